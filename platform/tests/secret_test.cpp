// Data protection: a protected text reads back on this root, anything
// else does not; the host key is owner-only and lives where the setting
// says.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "plat/registry.h"
#include "plat/root.h"
#include "plat/secret.h"

namespace {

namespace sec = plat::secret;

TEST(SecretTest, ProtectedTextReadsBackAndOtherTextsDoNot) {
  const auto text = sec::protect("tsecret123456");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  EXPECT_EQ(sec::unprotect(*text), "tsecret123456");
  EXPECT_NE(sec::protect("tsecret123456"), text);  // a fresh IV each time

  std::string tampered = *text;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  for (const std::string& other : {std::string("tsecret123456"), std::string(""), std::string("AAAA"), tampered,
                                   text->substr(0, text->size() - 4)})
    EXPECT_FALSE(sec::unprotect(other)) << other;

  struct stat st {};
  ASSERT_EQ(::stat(sec::keyFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(sec::keyFile(), plat::rootPath(sec::kDefaultKeyFile));
}

// A key file others may read (left so by an older writer, or copied in by
// hand) keeps its key and is owner-only again once it is used.
TEST(SecretTest, AKeyFileOthersMayReadIsMadeOwnerOnly) {
  const auto text = sec::protect("ksecret123456");
  ASSERT_TRUE(text);
  const std::filesystem::path file = sec::keyFile();
  for (const mode_t wide : {0644u, 0640u, 0604u, 0666u}) {
    SCOPED_TRACE(wide);
    ASSERT_EQ(::chmod(file.c_str(), wide), 0);
    EXPECT_EQ(sec::unprotect(*text), "ksecret123456");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
}

TEST(SecretTest, AnotherKeyFileDoesNotReadTheText) {
  const auto text = sec::protect("isecret12345");
  ASSERT_TRUE(text);
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, sec::kSettingsKey, sec::kKeyFileValue,
                                 plat::rootPath("other.key").string()),
            0u);
  EXPECT_EQ(sec::keyFile(), plat::rootPath("other.key"));
  EXPECT_FALSE(sec::unprotect(*text));
  const auto again = sec::protect("isecret12345");
  ASSERT_TRUE(again);
  EXPECT_EQ(sec::unprotect(*again), "isecret12345");
  // An empty value is the default file again.
  ASSERT_EQ(plat::reg::setString(plat::reg::Hive::LocalMachine, sec::kSettingsKey, sec::kKeyFileValue, ""), 0u);
  EXPECT_EQ(sec::unprotect(*text), "isecret12345");
}

}  // namespace
