/*
 * Checks the hex digests against OpenSSL and fixed values, and checks that paths which are not
 * readable regular files give errors. The fixture gives each test its own temporary directory and
 * removes it afterwards.
 */
#include "platform/crypto/sha256.h"

#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "absl/strings/escaping.h"
#include "gtest/gtest.h"

namespace platform::crypto {
namespace {

std::string OpenSslSha256Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
  return absl::BytesToHexString(absl::string_view(reinterpret_cast<const char*>(digest), size));
}

class Sha256FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp() overwrites the X characters in place, so this must be a writable array.
    char dir[] = "/tmp/sha256_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = dir_ + "/" + name;
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  std::string dir_;
};

TEST_F(Sha256FileTest, FileDigestsMatchOpenSsl) {
  // Sizes around the read piece, so the streaming joins pieces correctly.
  const std::string big(kSha256ReadChunkBytes * 2 + 17, 'q');
  // Sizes 0, 3, 1048576 and 2097169: the last fills two pieces and leaves 17 bytes for a third.
  const std::string cases[] = {"", "abc", std::string(kSha256ReadChunkBytes, '\x7f'), big};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes.size());
    absl::StatusOr<std::string> digest = Sha256HexOfFile(Write("f", bytes));
    ASSERT_TRUE(digest.ok()) << digest.status();
    EXPECT_EQ(*digest, OpenSslSha256Hex(bytes));
    EXPECT_EQ(Sha256Hex(bytes), *digest);
  }
  EXPECT_EQ(*Sha256HexOfFile(Write("empty", "")),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST_F(Sha256FileTest, UnreadablePathsFailAtOnce) {
  absl::StatusOr<std::string> missing = Sha256HexOfFile(dir_ + "/missing");
  // Opening fails with ENOENT, which maps to this code.
  EXPECT_EQ(missing.status().code(), absl::StatusCode::kNotFound);
  EXPECT_FALSE(Sha256HexOfFile(dir_).ok());  // a directory
  // A pipe with no writer would block a plain open or read.
  const std::string fifo = dir_ + "/fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // The non-blocking open succeeds, so the regular-file check gives this code.
  EXPECT_EQ(Sha256HexOfFile(fifo).status().code(), absl::StatusCode::kFailedPrecondition);
}

}  // namespace
}  // namespace platform::crypto
