/*
 * Turns a UTF-8 target name into the UTF-16 key the credential stores look up, and reads generic
 * credentials either from a map kept in the process or, on Windows, from the Credential Manager.
 * Every read and write first passes the name through `encode_target_name`, so a bad name fails as
 * `InvalidTargetName` before any lookup. `platform_credential_store` hands out one store per
 * process, chosen at build time.
 */
#include "service/security/credential_store.h"

#ifdef _WIN32
// windows.h must come first: wincred.h relies on its types.
#include <windows.h>

#include <wincred.h>
#endif

#include <memory>

#include "common/utf16.h"

namespace service::security {

std::string CredentialStoreFailure::to_message() const { return description; }

std::expected<std::u16string, CredentialStoreFailure> encode_target_name(
    std::string_view target_name) {
  // The Credential Manager takes a target name as a zero-terminated text: one holding a
  // U+0000 would name the credential before it.
  if (target_name.find('\0') != std::string_view::npos) {
    return std::unexpected(CredentialStoreFailure{CredentialStoreFailure::Kind::InvalidTargetName,
                                                  "target name contains the character U+0000"});
  }
  auto wide = common::utf8_to_utf16(target_name);
  if (!wide) {
    return std::unexpected(CredentialStoreFailure{CredentialStoreFailure::Kind::InvalidTargetName,
                                                  "target name: " + wide.error()});
  }
  // Counted in UTF-16 code units, not characters: a character outside the Basic Multilingual Plane
  // counts as two.
  if (wide->size() > kMaxTargetNameLength) {
    return std::unexpected(CredentialStoreFailure{
        CredentialStoreFailure::Kind::InvalidTargetName,
        "target name is " + std::to_string(wide->size()) + " UTF-16 code units long; at most " +
            std::to_string(kMaxTargetNameLength) + " are admitted"});
  }
  return std::move(*wide);
}

std::expected<void, CredentialStoreFailure> InProcessCredentialStore::write_generic(
    std::string_view target_name, std::vector<std::uint8_t> blob) {
  auto key = encode_target_name(target_name);
  if (!key) return std::unexpected(key.error());
  // The name is encoded before the lock is taken, so a rejected name never waits on the mutex.
  common::MutexLock lock(mutex_);
  // An existing blob under the same key is overwritten.
  credentials_[std::move(*key)] = std::move(blob);
  return {};
}

std::expected<std::vector<std::uint8_t>, CredentialStoreFailure>
InProcessCredentialStore::read_generic(std::string_view target_name) const {
  auto key = encode_target_name(target_name);
  if (!key) return std::unexpected(key.error());
  common::MutexLock lock(mutex_);
  auto stored = credentials_.find(*key);
  if (stored == credentials_.end()) {
    return std::unexpected(CredentialStoreFailure{CredentialStoreFailure::Kind::NotFound,
                                                  "no generic credential under the target name"});
  }
  // Returns a copy of the stored blob, made while the lock is still held.
  return stored->second;
}

#ifdef _WIN32

namespace {

// The Windows Credential Manager, read through CredReadW.
class WindowsCredentialStore final : public CredentialStore {
 public:
  [[nodiscard]] std::expected<std::vector<std::uint8_t>, CredentialStoreFailure> read_generic(
      std::string_view target_name) const override {
    auto key = encode_target_name(target_name);
    if (!key) return std::unexpected(key.error());
    // Widens each UTF-16 code unit to `wchar_t`, which is 16 bits on Windows, so the text is
    // unchanged.
    const std::wstring wide_target(key->begin(), key->end());
    PCREDENTIALW raw = nullptr;
    if (!CredReadW(wide_target.c_str(), CRED_TYPE_GENERIC, 0, &raw)) {
      // Read at once, before another call can replace the thread's last error.
      const DWORD code = GetLastError();
      if (code == ERROR_NOT_FOUND) {
        return std::unexpected(CredentialStoreFailure{
            CredentialStoreFailure::Kind::NotFound, "no generic credential under the target name"});
      }
      return std::unexpected(
          CredentialStoreFailure{CredentialStoreFailure::Kind::ReadFailed,
                                 "CredReadW failed with Windows error " + std::to_string(code)});
    }
    // Frees the buffer that CredReadW allocated with CredFree on every return below.
    const std::unique_ptr<CREDENTIALW, decltype(&CredFree)> credential(raw, &CredFree);
    const std::uint8_t* blob = credential->CredentialBlob;
    // A credential with no blob reads as an empty vector.
    if (blob == nullptr) return std::vector<std::uint8_t>();
    return std::vector<std::uint8_t>(blob, blob + credential->CredentialBlobSize);
  }
};

}  // namespace

std::shared_ptr<const CredentialStore> platform_credential_store() {
  // A function-local static: it is built once, even when several threads call at the same time.
  static const std::shared_ptr<const CredentialStore> store =
      std::make_shared<const WindowsCredentialStore>();
  return store;
}

#else

std::shared_ptr<const CredentialStore> platform_credential_store() {
  static const std::shared_ptr<const CredentialStore> store =
      std::make_shared<const InProcessCredentialStore>();
  return store;
}

#endif

}  // namespace service::security
