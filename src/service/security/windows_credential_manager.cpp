/*
 * Turns a reference into a secret. It appends a full stop and the service name to form a target
 * name, then reads that generic credential through the shared store. Each store failure is mapped
 * to a credential error, and the blob is decoded from UTF-16 little-endian to UTF-8.
 */
#include "service/security/windows_credential_manager.h"

#include <utility>

#include "common/utf16.h"

namespace service::security {
namespace {

constexpr std::string_view kServiceName = "corvane";

}  // namespace

// Delegates to the store constructor, so both constructors fill the one store member.
WindowsCredentialManager::WindowsCredentialManager()
    : WindowsCredentialManager(platform_credential_store()) {}

WindowsCredentialManager::WindowsCredentialManager(std::shared_ptr<const CredentialStore> store)
    : store_(std::move(store)) {}

std::expected<std::string, CredentialError> WindowsCredentialManager::get_secret(
    std::string_view reference) const {
  // For the reference "a/b" the target name is "a/b." plus the service name; the reference is
  // neither trimmed nor escaped.
  std::string target_name(reference);
  target_name += '.';
  target_name += kServiceName;

  auto blob = store_->read_generic(target_name);
  if (!blob) {
    const CredentialStoreFailure& failure = blob.error();
    switch (failure.kind) {
      case CredentialStoreFailure::Kind::NotFound:
        return std::unexpected(
            CredentialError{CredentialError::Kind::NotFound,
                            "no credential found for reference: " + std::string(reference)});
      case CredentialStoreFailure::Kind::InvalidTargetName:
        return std::unexpected(
            CredentialError{CredentialError::Kind::Store,
                            "failed to create credential entry: " + failure.to_message()});
      // A read failure leaves the switch and reaches the common return below, which also covers
      // any kind the switch does not list.
      case CredentialStoreFailure::Kind::ReadFailed:
        break;
    }
    return std::unexpected(CredentialError{CredentialError::Kind::Store,
                                           "credential store error: " + failure.to_message()});
  }

  // An odd-length blob or an unpaired surrogate fails here, and the decoder's own text becomes the
  // description.
  auto secret = common::utf16le_to_utf8(*blob);
  if (!secret) {
    return std::unexpected(
        CredentialError{CredentialError::Kind::Store, "credential store error: " + secret.error()});
  }
  return std::move(*secret);
}

std::string CredentialError::to_message() const { return message; }

}  // namespace service::security
