// Secret lookup: turns a credential reference from the configuration (such as
// "wincred:shopify/token") into the secret held in the operating system's credential store.
//
// The secret is the blob of the generic credential whose target name is the reference, a
// full stop and the service name "corvane" (wincred:shopify/token.corvane), read as UTF-16
// little-endian text without a terminating zero. The reference is used unchanged. Only
// reads: nothing is written, deleted, logged or retried, and no error text carries the
// secret. Thread-safety: `get_secret` may be called from any thread, also concurrently.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "service/security/credential_store.h"

namespace service::security {

// Why a lookup failed.
struct CredentialError {
  enum class Kind {
    NotFound,  // "no credential found for reference: {reference}"
    Store,     // "failed to create credential entry: {description}" or
               // "credential store error: {description}"
  };
  Kind kind = Kind::Store;
  std::string message;

  // `message` as it is; it never carries the secret.
  std::string to_message() const;

  bool operator==(const CredentialError&) const = default;
};

class WindowsCredentialManager {
 public:
  // Reads this platform's credential store (`platform_credential_store`).
  WindowsCredentialManager();
  // Reads `store`, which must not be null. The manager shares it; its reads may come from
  // any thread, as `CredentialStore` implementations allow.
  explicit WindowsCredentialManager(std::shared_ptr<const CredentialStore> store);

  // The secret stored for `reference`. `NotFound` when the store holds no credential under
  // its target name; `Store` when the target name cannot be formed (invalid UTF-8, the
  // character U+0000, or longer than the store admits: refused before any lookup), the
  // read fails, or the blob is not valid UTF-16 little-endian text (odd length, unpaired
  // surrogate).
  [[nodiscard]] std::expected<std::string, CredentialError> get_secret(
      std::string_view reference) const;

 private:
  std::shared_ptr<const CredentialStore> store_;
};

}  // namespace service::security
