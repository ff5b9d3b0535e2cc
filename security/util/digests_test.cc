/*
 * Tests the hash classes, the HMAC classes and ConstantTime against known answers and, where the
 * openssl command exists, against its output. Digest objects follow one cycle: Update any number
 * of times, Digest to finalize, then Reset before new data; HMAC objects need SetKey before that.
 * Several tests step outside the cycle on purpose and check the log records, the zero digest or
 * the process death that follows. The HexDigest helpers finalize the object they are given, which
 * matters for the order of steps in a test.
 */
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/flags/reflection.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/synchronization/mutex.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/strip.h"
#include "gtest/gtest.h"
#include "security/util/constant_time.h"
#include "security/util/hmac.h"
#include "security/util/md5.h"
#include "security/util/sha1.h"
#include "security/util/sha224.h"
#include "security/util/sha256.h"
#include "security/util/sha384.h"
#include "security/util/sha512.h"
#include "testing/fixtures/log_capture.h"

namespace security {
namespace {

// Takes a non-const reference because Digest finalizes the hash; the caller must Reset it before
// hashing something new.
std::string HexDigest(MerkleDamgaard& h) {
  return absl::BytesToHexString(h.Digest());
}

std::string HexDigest(MAC& m) { return absl::BytesToHexString(m.Digest()); }

TEST(DigestTest, PublishedVectors) {
  struct Case {
    // Held by pointer to the base class so that one loop can drive all six algorithms. This makes
    // Case move-only, hence the plain array walked by reference.
    std::unique_ptr<MerkleDamgaard> h;
    const char* name;
    int size;
    const char* empty;
    const char* abc;
  };
  Case cases[] = {
      {std::make_unique<SHA1>(), "SHA1", 20,
       "da39a3ee5e6b4b0d3255bfef95601890afd80709",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {std::make_unique<SHA224>(), "SHA224", 28,
       "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f",
       "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
      {std::make_unique<SHA256>(), "SHA256", 32,
       "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::make_unique<SHA384>(), "SHA384", 48,
       "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274ed"
       "ebfe76f65fbd51ad2f14898b95b",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086"
       "072ba1e7cc2358baeca134c825a7"},
      {std::make_unique<SHA512>(), "SHA512", 64,
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d"
       "13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192"
       "992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {std::make_unique<MD5>(), "MD5", 16, "d41d8cd98f00b204e9800998ecf8427e",
       "900150983cd24fb0d6963f7d28e17f72"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.h->GetName(), c.name);
    EXPECT_EQ(c.h->DigestSize(), c.size);
    EXPECT_EQ(c.h->GetTraits().digest_size(), c.size);
    // Nothing has been fed yet, so this is the digest of the empty message.
    EXPECT_EQ(HexDigest(*c.h), c.empty);
    EXPECT_EQ(HexDigest(*c.h), c.empty);  // finalized: same answer
    c.h->Reset();
    // The message is split across both Update overloads, so the result also shows that input is
    // joined across calls.
    c.h->Update("a", 1);
    c.h->Update(absl::string_view("bc"));
    EXPECT_EQ(HexDigest(*c.h), c.abc);
  }
}

// The clone is taken after "ab" and both objects then get "c" separately. Equal digests show that
// the clone had the earlier input and that the two no longer share state.
TEST(DigestTest, CloneCarriesTheRunningState) {
  SHA1 h;
  h.Update("ab");
  std::unique_ptr<MerkleDamgaard> clone = h.Clone();
  EXPECT_EQ(clone->GetName(), "SHA1");
  h.Update("c");
  clone->Update("c");
  // This also finalizes h, which the CopyState and death checks below rely on.
  EXPECT_EQ(HexDigest(*clone), HexDigest(h));

  SHA1 other;
  other.CopyState(h);  // a finalized state, digest included
  EXPECT_EQ(HexDigest(other), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // Clone refuses a finalized hash, whereas CopyState above accepts one. The death runs in a child
  // process, so h can still be used afterwards.
  EXPECT_DEATH(h.Clone(), "!h_->finalized\\(\\)");
  SHA256 wrong;
  // The running state of SHA1 means nothing to SHA256, so copying between different algorithms
  // ends the process.
  EXPECT_DEATH(wrong.CopyState(h), "different hash functions");
}

// Keeps the severities and texts of the records logged while it lives.
TEST(DigestTest, UpdateAfterDigestIsLoggedAtTheFlagsSeverity) {
  constexpr char kWarning[] =
      "Calling Update on a MerkleDamgaard hash function after finalization "
      "(a call to Digest) is undefined.";
  // Restores the severity flag when the test ends, so the values set below do not reach other
  // tests.
  absl::FlagSaver saver;
  LogCapture capture;
  SHA256 h;
  h.Update("abc");
  h.Update("");  // not finalized yet: nothing logged
  h.Digest();
  h.Update("more");
  // The flag is an unchecked number, so it is limited to the range from INFO to ERROR: 7 logs as
  // ERROR and not as FATAL, and -2 logs as INFO.
  absl::SetFlag(&FLAGS_merkledamgaard_update_after_digest_severity, 7);
  h.Update("x");
  absl::SetFlag(&FLAGS_merkledamgaard_update_after_digest_severity, -2);
  h.Update("y");
  using S = absl::LogSeverity;
  // Reduced to severity and text so that one comparison checks the count, the order and the
  // contents of the records.
  std::vector<std::pair<S, std::string>> seen;
  for (const CapturedLogRecord& r : capture.records()) seen.emplace_back(r.severity, r.message);
  EXPECT_EQ(seen, (std::vector<std::pair<S, std::string>>{{S::kWarning, kWarning},
                                                         {S::kError, kWarning},
                                                         {S::kInfo, kWarning}}));
}

TEST(HmacTest, Rfc4231Vectors) {
  // Test case 2 of RFC 4231 and the matching SHA-1 vector of RFC 2202.
  HMAC_SHA256 sha256;
  HMAC_SHA512 sha512;
  HMAC_SHA1 sha1;
  // Driven through the MAC base class, with the message in two pieces, so the three algorithms run
  // the same calls.
  for (MAC* m : std::vector<MAC*>{&sha256, &sha512, &sha1}) {
    m->SetKey("Jefe");
    m->Update("what do ya want ");
    m->Update("for nothing?");
  }
  EXPECT_EQ(HexDigest(sha256),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(HexDigest(sha512),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
            "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737");
  EXPECT_EQ(HexDigest(sha1), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
  EXPECT_EQ(sha256.GetName(), "HMAC-SHA256");
  EXPECT_EQ(sha256.GetTraits().digest_size(), 32);
  EXPECT_EQ(sha256.GetTraits().input_block_size(), 64);
  EXPECT_EQ(sha512.GetTraits().input_block_size(), 128);

  // Reset restarts with the same key; a clone carries key and state.
  sha256.Reset();
  sha256.Update("what do ya want ");
  std::unique_ptr<MAC> clone = sha256.Clone();
  // The clone gets just the second half; the right tag proves that it took over both the key and
  // the first half.
  clone->Update("for nothing?");
  EXPECT_EQ(HexDigest(*clone),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");

  // An empty key is still a key. Without this SetKey call the digest would be 32 zero bytes
  // instead of the tag expected here.
  HMAC_SHA256 empty_key;
  empty_key.SetKey("");
  EXPECT_EQ(HexDigest(empty_key),
            "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

// Update, the first Digest and the copy's Digest log one error each, while Reset without a key is
// silent; that gives the three records. The copy stays without a key and so returns zeros as well.
TEST(HmacTest, WithoutKeyDataIsIgnoredAndDigestIsZero) {
  LogCapture capture;
  HMAC_SHA256 m;
  m.Update("ignored");
  m.Reset();
  EXPECT_EQ(m.Digest(), std::string(32, '\0'));
  HMAC_SHA256 copy = m;
  EXPECT_EQ(copy.Digest(), std::string(32, '\0'));
  const std::vector<CapturedLogRecord> records = capture.records();
  // Stops the test before the vector is indexed if records are missing.
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].severity, absl::LogSeverity::kError);
  EXPECT_EQ(records[0].message, "Called BoringSSLHmac::Update before SetKey");
  EXPECT_EQ(records[1].message, "Called BoringSSLHmac::DigestData before SetKey");
}

TEST(ConstantTimeTest, AreEqualArrays) {
  EXPECT_TRUE(ConstantTime::AreEqualArrays("abc", 3, "abc", 3));
  EXPECT_FALSE(ConstantTime::AreEqualArrays("abc", 3, "abd", 3));
  // A matching prefix is not enough: the lengths 3 and 2 already decide the result.
  EXPECT_FALSE(ConstantTime::AreEqualArrays("abc", 3, "abc", 2));
  // Lengths differ: the bytes are not touched.
  EXPECT_FALSE(ConstantTime::AreEqualArrays(nullptr, 5, "abc", 3));
  EXPECT_TRUE(ConstantTime::AreEqualArrays(nullptr, 0, nullptr, 0));
}

// The hex digest that the openssl command prints ("NAME(file)= hex"), or ""
// when the command is not there.
std::string OpenSslDigest(const std::string& args) {
  // The arguments pass through the shell, so a caller has to quote a value that contains spaces.
  FILE* p = popen(("openssl dgst " + args + " 2>/dev/null").c_str(), "r");
  if (p == nullptr) return "";
  std::string out;
  char buf[256];
  while (fgets(buf, sizeof(buf), p) != nullptr) out += buf;
  // popen succeeds even when the command does not exist, because the shell itself starts. The
  // missing command shows up here as a non-zero exit status.
  if (pclose(p) != 0) return "";
  // Searches from the end because the file name is printed before the digest and could itself
  // contain "= ".
  const size_t eq = out.rfind("= ");
  if (eq == std::string::npos) return "";
  return std::string(absl::StripTrailingAsciiWhitespace(out.substr(eq + 2)));
}

TEST(DigestTest, AgreesWithOpenSslCommandLine) {
  std::string data;
  for (int i = 0; i < 100000; ++i) {
    // The i / 256 term shifts the pattern by one in each run of 256 bytes, so blocks do not
    // repeat: byte 0 is 0 and byte 256 is 1. The total of 100000 bytes is 1562 blocks of 64 plus
    // 32 bytes, which also exercises a partial last block.
    data.push_back(static_cast<char>(i * 7 + i / 256));
  }
  const std::string path =
      absl::StrCat(testing::TempDir(), "/digest_input.bin");
  // The temporary stream is destroyed at the end of this statement, so the file is flushed and
  // closed before openssl reads it.
  std::ofstream(path, std::ios::binary) << data;

  const std::string cli_sha = OpenSslDigest("-sha256 " + path);
  // Leaves the test as skipped, not failed, on machines without the command.
  if (cli_sha.empty()) GTEST_SKIP() << "no openssl command";
  SHA256 h;
  h.Update(data);
  EXPECT_EQ(HexDigest(h), cli_sha);

  HMAC_SHA256 m;
  m.SetKey("secret key");
  m.Update(data);
  EXPECT_EQ(HexDigest(m), OpenSslDigest("-sha256 -hmac 'secret key' " + path));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace security
