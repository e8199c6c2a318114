/*
 * Tests how WindowsCredentialManager turns a secret reference into a credential target name by
 * appending ".corvane", reads that blob from the shared InProcessCredentialStore, and returns it
 * decoded from UTF-16LE. Missing credentials give NotFound errors naming the reference.
 * Undecodable blobs and target names the store cannot form give Store errors that never contain
 * the secret.
 */
#include "service/security/windows_credential_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/log.h"

namespace service::security {
namespace {

// Emits each UTF-16 code unit low byte first, so u"é" (0x00E9) becomes E9 00; a supplementary
// character is already two surrogate units here and becomes four bytes.
std::vector<std::uint8_t> utf16le(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

// credentials_ is declared before manager_, so the store exists when the manager is built on it
// and every blob written through store() is what get_secret reads.
class CredentialLookup : public testing::Test {
 protected:
  // A refused write fails the test, though the ASSERT returns only from this helper.
  void store(std::string_view target_name, std::vector<std::uint8_t> blob) {
    ASSERT_TRUE(credentials_->write_generic(target_name, std::move(blob)));
  }

  std::shared_ptr<InProcessCredentialStore> credentials_ =
      std::make_shared<InProcessCredentialStore>();
  WindowsCredentialManager manager_{credentials_};
};

// Surrounding and inner spaces survive decoding, a supplementary character comes back as its four
// UTF-8 bytes, and an empty blob gives an empty string rather than an error.
TEST_F(CredentialLookup, ReadsTheBlobUnderReferenceDotCorvane) {
  store("wincred:shopify/token.corvane", utf16le(u" shpat_AbC 123 "));
  store("wincred:unicode.corvane", utf16le(u"é\u20AC\U0001F600"));
  store("wincred:empty.corvane", {});

  EXPECT_EQ(manager_.get_secret("wincred:shopify/token"), " shpat_AbC 123 ");
  EXPECT_EQ(manager_.get_secret("wincred:unicode"), "é\u20AC\U0001F600");
  EXPECT_EQ(manager_.get_secret("wincred:empty"), "");
}

// Only the exact "<reference>.corvane" target matches: a credential under the bare reference or
// another suffix is not found, and the empty reference fails the same way.
TEST_F(CredentialLookup, MissingCredentialIsNotFoundWithTheReference) {
  store("wincred:shopify/bare", utf16le(u"secret"));  // bare reference, no ".corvane"
  store("wincred:shopify/token.other", utf16le(u"secret"));

  for (const char* reference :
       {"wincred:shopify/missing-token", "wincred:shopify/bare", "wincred:shopify/token", ""}) {
    EXPECT_EQ(manager_.get_secret(reference),
              std::unexpected(
                  CredentialError{CredentialError::Kind::NotFound,
                                  std::string("no credential found for reference: ") + reference}));
  }
}

// Three undecodable blobs: an odd byte count, a trailing high surrogate with no low one, and a
// leading low surrogate. None may leak the decoded text into the error or into any log line.
TEST_F(CredentialLookup, BlobThatIsNotUtf16IsAStoreErrorWithoutTheSecret) {
  std::vector<std::uint8_t> odd = utf16le(u"hunter2");
  odd.push_back('x');
  store("odd.corvane", odd);
  store("unpaired.corvane", utf16le(u"hunter2\xD800"));
  store("lone-low.corvane", utf16le(u"\xDC00hunter2"));

  common::ScopedLogCapture log;
  for (const char* reference : {"odd", "unpaired", "lone-low"}) {
    auto secret = manager_.get_secret(reference);
    ASSERT_FALSE(secret) << reference;
    EXPECT_EQ(secret.error().kind, CredentialError::Kind::Store);
    EXPECT_TRUE(secret.error().to_message().starts_with("credential store error: "))
        << secret.error().to_message();
    EXPECT_EQ(secret.error().to_message().find("hunter2"), std::string::npos);
  }
  EXPECT_TRUE(log.lines().empty());
}

// For the 'r' strings, the reference limit is kMaxTargetNameLength - 8: one more character, or
// max-9 characters plus an emoji worth two units, gives max+1 units after the suffix.
TEST_F(CredentialLookup, TargetNameTheStoreCannotFormIsAStoreError) {
  // The target name is the reference plus ".corvane" (8 more characters).
  const std::string longest(kMaxTargetNameLength - 8, 'r');
  store(longest + ".corvane", utf16le(u"fits"));
  EXPECT_EQ(manager_.get_secret(longest), "fits");

  // Length counts UTF-16 code units: one supplementary character takes two.
  for (const std::string& reference :
       {longest + "r", std::string(kMaxTargetNameLength - 9, 'r') + "\U0001F600"}) {
    auto secret = manager_.get_secret(reference);
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().kind, CredentialError::Kind::Store);
    EXPECT_TRUE(secret.error().to_message().starts_with("failed to create credential entry: "))
        << secret.error().to_message();
  }
  // The store enforces the same limit on its own writes.
  EXPECT_FALSE(credentials_->write_generic(longest + "r.corvane", {}));

  // A reference that is not valid UTF-8 cannot be converted to a target name and fails like an
  // overlong one.
  auto invalid = manager_.get_secret("bad\xFF");
  ASSERT_FALSE(invalid);
  EXPECT_TRUE(invalid.error().to_message().starts_with("failed to create credential entry: "));
}

// The Credential Manager reads a target name only up to its first U+0000, so a reference
// holding one would silently read another credential: such a reference is refused before
// any lookup, without the secret it might have reached.
TEST_F(CredentialLookup, ReferenceWithANulCharacterIsRefused) {
  store("wincred:shopify/token.corvane", utf16le(u"hunter2"));
  const std::string references[] = {
      std::string("wincred:shopify/token.corvane\0", 30),
      std::string("wincred:shopify/token.corvane\0other", 35),
      std::string("\0", 1),
  };
  for (const std::string& reference : references) {
    // Traces by size, since printing the string would stop at or hide its NUL.
    SCOPED_TRACE(reference.size());
    auto secret = manager_.get_secret(reference);
    ASSERT_FALSE(secret);
    EXPECT_EQ(secret.error().kind, CredentialError::Kind::Store);
    EXPECT_TRUE(secret.error().to_message().starts_with("failed to create credential entry: "))
        << secret.error().to_message();
    EXPECT_EQ(secret.error().to_message().find("hunter2"), std::string::npos);
  }
  // The store refuses NUL-holding names on write as well.
  EXPECT_FALSE(credentials_->write_generic(std::string("nul\0.corvane", 12), {}));
}

// Without the injected store, the default manager reports NotFound instead of a Store error on
// platforms other than Windows.
TEST(PlatformCredentialStore, DefaultManagerFindsNothingOffWindows) {
  WindowsCredentialManager manager;
  auto secret = manager.get_secret("wincred:shopify/token");
  ASSERT_FALSE(secret);
  EXPECT_EQ(secret.error().kind, CredentialError::Kind::NotFound);
}

}  // namespace
}  // namespace service::security
