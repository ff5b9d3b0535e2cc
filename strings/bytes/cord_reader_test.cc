/*
 * Checks the cord reader and the cord sink on cords whose chunk borders are set by the test, so
 * that reads, skips and copies have to cross them. Sharing is shown by comparing chunk addresses
 * with those of the source cord, since equal contents alone would also fit a copy. A recording
 * sink separates copied pieces from lent ones, and captured error messages confirm that an overrun
 * is reported once.
 */
#include "strings/bytes/cord_reader.h"

#include <string>
#include <vector>

#include "absl/flags/flag.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/strings/cord_test_helpers.h"
#include "gtest/gtest.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/cord_byte_sink.h"
#include "testing/fixtures/log_capture.h"

namespace {

// A sink that records what it was lent by reference.
class RecordingSink : public TOLVAx_strings::ByteSink {
 public:
  explicit RecordingSink(size_t min_external) : min_external_(min_external) {}
  void Append(const char* bytes, size_t n) override {
    data.append(bytes, n);
    ++copies;
  }
  // The bytes are copied into data and the releaser runs at once, so lent keeps addresses for
  // comparison, not for reading.
  void AppendExternalMemory(absl::string_view piece, void* arg,
                            void (*releaser)(void*)) override {
    data.append(piece.data(), piece.size());
    lent.push_back(piece.data());
    releaser(arg);
  }
  size_t MinAppendExternalMemoryLength() const override { return min_external_; }

  std::string data;
  int copies = 0;
  std::vector<const char*> lent;

 private:
  size_t min_external_;
};

std::string Pattern(size_t n, char base) {
  std::string s(n, '\0');
  // The cycle of 23 gives neighbouring bytes different values, so a read that is off by one shows
  // up as a mismatch.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(base + i % 23);
  return s;
}

absl::Cord ThreeFragments() {
  // 700 and 900 lie above the default 512-byte sharing threshold and 10 below kCordMaxInlineBytes;
  // together they make 1610 bytes.
  return absl::MakeFragmentedCord(
      {Pattern(700, 'a'), Pattern(10, 'A'), Pattern(900, '0')});
}

TEST(CordReaderTest, WalksFragmentsInOrder) {
  const absl::Cord cord = ThreeFragments();
  TOLVAx_CordReader reader(cord);
  EXPECT_EQ(reader.Available(), 1610u);
  EXPECT_EQ(reader.Peek().size(), 700u);
  reader.Skip(699);
  EXPECT_EQ(reader.Peek().size(), 1u);
  reader.Skip(3);  // across the fragment border
  EXPECT_EQ(reader.Position(), 702u);
  absl::string_view fragment;
  // The skip of 3 took the last byte of the first fragment and 2 of the second, so 8 of its 10
  // bytes remain.
  ASSERT_TRUE(reader.ReadFragment(&fragment));
  EXPECT_EQ(fragment, Pattern(10, 'A').substr(2));
  ASSERT_TRUE(reader.ReadFragment(&fragment));
  EXPECT_EQ(fragment.size(), 900u);
  EXPECT_FALSE(reader.ReadFragment(&fragment));
  EXPECT_TRUE(reader.Peek().empty());

  TOLVAx_CordReader idle;
  EXPECT_EQ(idle.Available(), 0u);
  EXPECT_TRUE(idle.Peek().empty());
  reader.ResetInternal(&cord);
  // A skip past the end is clamped to the 1610 bytes there are.
  reader.Skip(5000);
  EXPECT_EQ(reader.Available(), 0u);
}

TEST(CordReaderTest, FixedWidthReadsAcrossFragments) {
  const absl::Cord cord =
      absl::MakeFragmentedCord({"\x01\x02", "\x03\x04\x05", "\x06\x07\x08\x09"});
  TOLVAx_CordReader reader(cord);
  uint32_t v32 = 0;
  // The four bytes come from two fragments, 01 02 and 03 04; the first byte is the lowest, which
  // gives 0x04030201.
  ASSERT_TRUE(reader.Read32(&v32));
  EXPECT_EQ(v32, 0x04030201u);
  uint64_t v64 = 0;
  EXPECT_FALSE(reader.Read64(&v64));  // only 5 bytes left
  EXPECT_EQ(reader.Available(), 5u);
  char buf[5];
  reader.ReadN(5, buf);
  EXPECT_EQ(std::string(buf, 5), "\x05\x06\x07\x08\x09");
  EXPECT_FALSE(reader.Read32(&v32));

  const absl::Cord eight = absl::MakeFragmentedCord({"\x11\x22\x33", "\x44\x55\x66\x77\x88"});
  TOLVAx_CordReader r8(eight);
  ASSERT_TRUE(r8.Read64(&v64));
  EXPECT_EQ(v64, 0x8877665544332211u);
}

TEST(CordReaderTest, ReadCordSharesStorage) {
  const absl::Cord cord = ThreeFragments();
  const std::string flat(cord);
  {
    TOLVAx_CordReader reader(cord);
    const absl::Cord all = reader.ReadCord(cord.size());
    EXPECT_EQ(all, cord);
    EXPECT_EQ(reader.Available(), 0u);
  }
  TOLVAx_CordReader reader(cord);
  reader.Skip(100);
  // Bytes 100 to 1099 span the three fragments: 600 + 10 + 390.
  const absl::Cord piece = reader.ReadCord(1000);
  EXPECT_EQ(std::string(piece), flat.substr(100, 1000));
  // The first chunk of the piece points into the source's first fragment.
  const absl::string_view first_chunk = *piece.Chunks().begin();
  EXPECT_EQ(first_chunk.data(), (*cord.Chunks().begin()).data() + 100);

  const absl::Cord small = reader.ReadCord(5);
  EXPECT_EQ(std::string(small), flat.substr(1100, 5));

  LogCapture log;
  // The reader stands at 1105, so 505 bytes are left to return out of the 10000 asked for.
  const absl::Cord rest = reader.ReadCord(10000);
  EXPECT_EQ(std::string(rest), flat.substr(1105));
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError)[0], "CordReader::ReadCord() overran input.");
}

TEST(CordReaderTest, CopyToCordSinkShares) {
  const absl::Cord cord = ThreeFragments();
  absl::Cord dest("head:");
  TOLVAx_CordByteSink sink(&dest);
  TOLVAx_CordReader reader(cord);
  reader.CopyTo(&sink, 1610);
  EXPECT_EQ(std::string(dest), "head:" + std::string(cord));
  bool shared = false;
  // "head:" comes first in dest, so the shared chunk is searched for rather than expected at the
  // front.
  for (absl::string_view chunk : dest.Chunks()) {
    if (chunk.data() == (*cord.Chunks().begin()).data()) shared = true;
  }
  EXPECT_TRUE(shared);
}

TEST(CordReaderTest, CopyToOtherSinksLendsLargeFragments) {
  const absl::Cord cord = ThreeFragments();
  RecordingSink sink(/*min_external=*/600);
  TOLVAx_CordReader reader(cord);
  reader.CopyTo(&sink, 1610);
  EXPECT_EQ(sink.data, std::string(cord));
  // The 700- and 900-byte fragments are lent, the 10-byte one is copied.
  ASSERT_EQ(sink.lent.size(), 2u);
  EXPECT_EQ(sink.lent[0], (*cord.Chunks().begin()).data());
  EXPECT_EQ(sink.copies, 1);

  // Below the sharing threshold everything is copied.
  RecordingSink small_sink(1);
  TOLVAx_CordReader reader2(cord);
  // This sink would accept loans from 1 byte up; the 300 bytes are copied because the request is
  // below 512.
  reader2.CopyTo(&small_sink, 300);
  EXPECT_TRUE(small_sink.lent.empty());
  EXPECT_EQ(small_sink.data, std::string(cord).substr(0, 300));
}

TEST(CordReaderTest, CopyToOverrunLogs) {
  const absl::Cord cord = ThreeFragments();
  LogCapture log;
  RecordingSink sink(1);
  TOLVAx_CordReader reader(cord);
  // After the 1610 bytes are delivered the loop meets an empty Peek, logs and stops.
  reader.CopyTo(&sink, 5000);
  EXPECT_EQ(sink.data.size(), 1610u);
  ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
  EXPECT_EQ(log.Messages(absl::LogSeverity::kError)[0], "CordReader::CopyTo() overran input.");
}

TEST(CordByteSinkTest, ExternalMemoryIsReleasedWhenTheCordDropsIt) {
  int released = 0;
  // The cord refers to these bytes directly, so they are declared outside the block and outlive
  // it.
  const std::string data = Pattern(600, 'k');
  {
    absl::Cord cord;
    TOLVAx_CordByteSink sink(&cord);
    EXPECT_EQ(sink.MinAppendExternalMemoryLength(), 512u);
    EXPECT_EQ(sink.GetTypeId(), TOLVAx_CordByteSink::ClassTypeId());
    sink.AppendExternalMemory(data, &released,
                              [](void* arg) { ++*static_cast<int*>(arg); });
    sink.Append("tail", 4);
    EXPECT_EQ(std::string(cord), data + "tail");
    EXPECT_EQ((*cord.Chunks().begin()).data(), data.data());
    EXPECT_EQ(released, 0);
  }
  // The cord held the last reference, so leaving the block ran the releaser.
  EXPECT_EQ(released, 1);
}

}  // namespace
