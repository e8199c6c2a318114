// The credential lookup against the real Windows Credential Manager: each test writes its
// own generic credentials (test code only; the core never writes) and deletes them after.

// windows.h must come first: wincred.h relies on its types.
#include <windows.h>

#include <wincred.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/utf16.h"
#include "service/security/windows_credential_manager.h"

namespace service::security {
namespace {

class WindowsCredentialLookup : public testing::Test {
 protected:
  ~WindowsCredentialLookup() override {
    for (const std::wstring& target : written_) CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0);
  }

  // Stores `blob` as the generic credential `target_name`, with the reference as user name.
  void write(const std::string& target_name, std::vector<std::uint8_t> blob) {
    const auto target16 = common::utf8_to_utf16(target_name);
    ASSERT_TRUE(target16.has_value()) << target16.error();
    std::wstring target(target16->begin(), target16->end());
    std::wstring user = L"corvane-test";
    CREDENTIALW credential{};
    credential.Type = CRED_TYPE_GENERIC;
    credential.TargetName = target.data();
    credential.UserName = user.data();
    credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
    credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
    credential.CredentialBlob = blob.empty() ? nullptr : blob.data();
    ASSERT_TRUE(CredWriteW(&credential, 0)) << GetLastError();
    written_.push_back(target);
  }

  // A reference no other test (or earlier run) uses.
  std::string reference(const std::string& name) const {
    return "wincred:corvane-test/" + name + "-" + std::to_string(GetCurrentProcessId());
  }

  static std::vector<std::uint8_t> utf16le(std::u16string_view text) {
    std::vector<std::uint8_t> bytes;
    for (char16_t unit : text) {
      bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
  }

  WindowsCredentialManager manager_;
  std::vector<std::wstring> written_;
};

TEST_F(WindowsCredentialLookup, FindsTheSecretUnderReferenceDotCorvane) {
  const std::string ref = reference("token");
  write(ref + ".corvane", utf16le(u"shpat_\u00e9\u20ac\U0001F600 x"));
  EXPECT_EQ(manager_.get_secret(ref), "shpat_\u00e9\u20ac\U0001F600 x");
}

TEST_F(WindowsCredentialLookup, EmptyBlobIsTheEmptySecret) {
  const std::string ref = reference("empty");
  write(ref + ".corvane", {});
  EXPECT_EQ(manager_.get_secret(ref), "");
}

TEST_F(WindowsCredentialLookup, MissingOrBareReferenceIsNotFound) {
  const std::string missing = reference("missing-token");
  EXPECT_EQ(manager_.get_secret(missing),
            std::unexpected(CredentialError{CredentialError::Kind::NotFound,
                                            "no credential found for reference: " + missing}));

  const std::string bare = reference("bare");
  write(bare, utf16le(u"secret"));  // under the reference itself, without ".corvane"
  const auto result = manager_.get_secret(bare);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, CredentialError::Kind::NotFound);
}

TEST_F(WindowsCredentialLookup, OddLengthBlobIsAStoreErrorWithoutTheSecret) {
  const std::string ref = reference("odd");
  write(ref + ".corvane", {'s', 0, 'e', 0, 'x'});
  const auto result = manager_.get_secret(ref);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, CredentialError::Kind::Store);
  EXPECT_EQ(result.error().to_message().rfind("credential store error: ", 0), 0u);
}

TEST_F(WindowsCredentialLookup, OverLongTargetNameIsAStoreError) {
  const auto result = manager_.get_secret(std::string(40000, 'r'));
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, CredentialError::Kind::Store);
  EXPECT_EQ(result.error().to_message().rfind("failed to create credential entry: ", 0), 0u);
}

// CredReadW would stop at the U+0000 and read the credential named by what comes before it.
TEST_F(WindowsCredentialLookup, ReferenceWithANulCharacterIsRefused) {
  const std::string ref = reference("nul");
  write(ref + ".corvane", utf16le(u"hunter2"));
  const auto result = manager_.get_secret(ref + ".corvane" + std::string(1, '\0') + "x");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().kind, CredentialError::Kind::Store);
  EXPECT_EQ(result.error().to_message().rfind("failed to create credential entry: ", 0), 0u);
  EXPECT_EQ(result.error().to_message().find("hunter2"), std::string::npos);
}

}  // namespace
}  // namespace service::security
