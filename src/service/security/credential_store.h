// The operating system's credential store, read side: the platform layer under the
// credential lookup.
//
// On Windows the store is the Credential Manager (generic credentials read with CredReadW).
// Elsewhere there is no such store, and an in-process stand-in takes its place: it holds
// generic credentials by target name and applies the Credential Manager's own rules (target
// names of at most 32,767 UTF-16 code units without U+0000; blobs handed back as stored).
// Tests fill a stand-in of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/mutex.h"

namespace service::security {

// The longest target name the Credential Manager admits, in UTF-16 code units.
inline constexpr std::size_t kMaxTargetNameLength = 32767;

// Why a read failed. `description` is the store's own wording; it never holds blob content.
struct CredentialStoreFailure {
  enum class Kind {
    InvalidTargetName,  // the entry cannot be formed (too long, not valid text)
    NotFound,           // no generic credential under the target name
    ReadFailed,         // any other failure of the store
  };
  Kind kind = Kind::ReadFailed;
  std::string description;

  // The store's description as it is.
  std::string to_message() const;

  bool operator==(const CredentialStoreFailure&) const = default;
};

// Reads generic credentials. Implementations are thread-safe.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // The blob of the generic credential whose target name is `target_name` (UTF-8), byte for
  // byte as stored.
  [[nodiscard]] virtual std::expected<std::vector<std::uint8_t>, CredentialStoreFailure>
  read_generic(std::string_view target_name) const = 0;
};

// `target_name` as the UTF-16 text the store works with; `InvalidTargetName` when it is
// not valid UTF-8, holds the character U+0000 (which would end the name early), or is
// longer than `kMaxTargetNameLength`. Every store forms its target names here before any
// lookup.
[[nodiscard]] std::expected<std::u16string, CredentialStoreFailure> encode_target_name(
    std::string_view target_name);

// The stand-in store: generic credentials held in this process. Thread-safe.
class InProcessCredentialStore final : public CredentialStore {
 public:
  // Stores the generic credential under `target_name`, replacing any earlier one. Fails
  // like a read when the target name cannot be formed.
  [[nodiscard]] std::expected<void, CredentialStoreFailure> write_generic(
      std::string_view target_name, std::vector<std::uint8_t> blob);

  [[nodiscard]] std::expected<std::vector<std::uint8_t>, CredentialStoreFailure> read_generic(
      std::string_view target_name) const override;

 private:
  mutable common::Mutex mutex_;
  std::map<std::u16string, std::vector<std::uint8_t>> credentials_ GUARDED_BY(mutex_);
};

// The credential store of this platform: the Credential Manager on Windows, elsewhere one
// process-wide stand-in that nothing in the core writes to (so every lookup finds nothing).
// Created once; every call hands out a handle to the same store, which lives for as long as
// any holder keeps it and may be shared by any number of threads.
std::shared_ptr<const CredentialStore> platform_credential_store();

}  // namespace service::security
