/*
 * Exercises version identifiers and the conversions between record, message and properties, mostly
 * by writing a record to a message and reading it back. The cases concentrate on what a round trip
 * loses or changes: mode bits, fractions of a second, times out of range and absent fields. The
 * last test runs each conversion with a null output in a process of its own.
 */
#include "file/base/options/file_stat.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>

#include "gtest/gtest.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace file {
namespace {

TEST(FileStatIdentifierTest, TextAndInt64) {
  EXPECT_EQ(FileStatIdentifier(int64_t{-5}).ToString(), "-5");
  std::ostringstream text;
  text << FileStatIdentifier(42);
  EXPECT_EQ(text.str(), "42");
  EXPECT_EQ(*FileStatIdentifier(int64_t{-5}).ToInt64(), -5);

  // One past the int64 maximum has the same low 64 bits as the int64 minimum, so a plain cast
  // would return a wrong number instead of failing.
  const FileStatIdentifier big(absl::int128(std::numeric_limits<int64_t>::max()) + 1);
  const absl::StatusOr<int64_t> too_big = big.ToInt64();
  ASSERT_FALSE(too_big.ok());
  EXPECT_EQ(too_big.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(too_big.status().message(),
            "FileStatIdentifier '9223372036854775808' can not be converted to an int64_t.");
  // These two differ only in the high half, so equality has to compare all 128 bits.
  EXPECT_NE(big, FileStatIdentifier(std::numeric_limits<int64_t>::min()));

  EXPECT_EQ(*FileStatIdentifier::FromVersion(" -12 "), FileStatIdentifier(-12));
  const auto bad = FileStatIdentifier::FromVersion("x");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_EQ(bad.status().message(), "Unparseable file version 'x'");
}

TEST(FileStatTest, InitialValuesAndClear) {
  FileStat stat;
  stat.length = 7;
  stat.spare = 3;
  stat.owner = "o";
  stat.properties.set_ttl_secs(4);
  stat.Clear();
  EXPECT_EQ(stat.length, -1);
  EXPECT_EQ(stat.spare, -1);
  EXPECT_EQ(stat.write_quantum, 1);
  EXPECT_EQ(stat.owner, "");
  // A cleared record has attribute bits 0, unlike one read from an empty message, which has
  // kAttrUnset.
  EXPECT_EQ(stat.attributes.bits, 0);
  EXPECT_FALSE(stat.properties.has_ttl_secs());
}

// Mode bits through the message and back.
TEST(FileStatTest, ModeAndTypeConversions) {
  // `message_mode` holds the permission bits the message carries, and `back` the mode after both
  // conversions; `back` differs from `mode` where the message has no place for a bit or type.
  struct Case {
    uint16_t mode;
    tech::file::FileType type;
    bool fifo;
    uint32_t message_mode;
    uint16_t back;
  } cases[] = {
      {0x11A4, tech::file::FILE, true, 0x1A4, 0x11A4},       // FIFO
      {0x41ED, tech::file::DIRECTORY, false, 0x1ED, 0x41ED},  // directory
      {0x89ED, tech::file::FILE, false, 0x1ED, 0x81ED},       // setuid is lost
      {0xA1FF, tech::file::FILE, false, 0x1FF, 0x81FF},       // a link reads as a file
  };
  for (const Case& c : cases) {
    FileStat stat;
    stat.mode = c.mode;
    tech::file::StatProto proto;
    ConvertFileStatToStatProto(stat, &proto);
    EXPECT_EQ(proto.file_type(), c.type) << c.mode;
    // Rows that are no FIFO accept an absent field as well as an explicit false.
    EXPECT_EQ(proto.has_fifo() && proto.fifo(), c.fifo) << c.mode;
    EXPECT_EQ(proto.mode(), c.message_mode) << c.mode;
    // The default identifier is written out as text, not left absent.
    EXPECT_EQ(proto.version(), "0");
    FileStat back;
    ConvertStatProtoToFileStat(proto, &back);
    EXPECT_EQ(back.mode, c.back) << c.mode;
    EXPECT_EQ(back.IsDirectory(), c.type == tech::file::DIRECTORY);
  }
}

TEST(FileStatTest, EmptyMessageGivesRegularFileWithZeros) {
  FileStat stat;
  stat.owner = "stale";
  ConvertStatProtoToFileStat(tech::file::StatProto(), &stat);
  // Absent message fields overwrite the record's own defaults: length goes from -1 to 0 and the
  // write quantum from 1 to 0.
  EXPECT_EQ(stat.length, 0);
  // The type of an empty message reads as FILE and its fifo as false, which together give the
  // regular-file bits.
  EXPECT_EQ(stat.mode, 0x8000);
  EXPECT_EQ(stat.write_quantum, 0);
  EXPECT_EQ(stat.identifier, kInvalidFileStatIdentifier);
  EXPECT_EQ(stat.owner, "");
  EXPECT_EQ(stat.attributes.bits, kAttrUnset.bits);
}

TEST(FileStatTest, FieldsRoundTrip) {
  FileStat stat;
  stat.length = 10;
  stat.mtime = 1700000000;
  stat.attributes = 0x08;
  stat.owner = "owner";
  stat.group = "group";
  stat.encoding = "gzip";
  stat.write_quantum = 4096;
  // 2^100 is far beyond int64, so it survives only if the version text carries the full 128-bit
  // value.
  stat.identifier = absl::int128(1) << 100;
  tech::file::StatProto proto;
  ConvertFileStatToStatProto(stat, &proto);
  EXPECT_EQ(proto.mtime_nsecs(), 1700000000 * int64_t{1000000000});
  EXPECT_TRUE(proto.immutable());
  // The field has to be present although false; an absent one would fail here.
  EXPECT_TRUE(proto.has_protected_() && !proto.protected_());
  FileStat back;
  ConvertStatProtoToFileStat(proto, &back);
  EXPECT_EQ(back.length, 10);
  EXPECT_EQ(back.mtime, 1700000000);
  EXPECT_EQ(back.attributes.bits, 0x08);
  EXPECT_EQ(back.owner, "owner");
  EXPECT_EQ(back.group, "group");
  EXPECT_EQ(back.encoding, "gzip");
  EXPECT_EQ(back.write_quantum, 4096);
  EXPECT_EQ(back.identifier, stat.identifier);

  // A version that is no number gives the invalid identifier, no error.
  proto.set_version("x");
  ConvertStatProtoToFileStat(proto, &back);
  EXPECT_EQ(back.identifier, kInvalidFileStatIdentifier);
}

TEST(FileStatTest, NanosecondsFloorToSeconds) {
  tech::file::StatProto proto;
  FileStat stat;
  // -1000000000 is exactly one second before the epoch and must not step down further; one
  // nanosecond earlier already falls into second -2.
  for (const auto& [nanos, seconds] : {std::pair<int64_t, int64_t>{-1, -1},
                                       {-1000000000, -1},
                                       {-1000000001, -2},
                                       {1999999999, 1}}) {
    proto.set_mtime_nsecs(nanos);
    ConvertStatProtoToFileStat(proto, &stat);
    EXPECT_EQ(stat.mtime, seconds) << nanos;
    // The properties keep the value unrounded, so flooring loses nothing overall.
    EXPECT_EQ(stat.properties.mtime_nsecs(), nanos);
  }
}

TEST(FileStatTest, ExtremeTimesSaturate) {
  tech::file::StatProto proto;
  proto.set_mtime_nsecs(std::numeric_limits<int64_t>::min());
  FileStat stat;
  ConvertStatProtoToFileStat(proto, &stat);
  // The minimum is -9223372036854775808 ns: truncation gives -9223372036, and the negative
  // remainder lowers it by one.
  EXPECT_EQ(stat.mtime, -9223372037);
  // The read left the exact nanoseconds in the properties, where they would override the seconds;
  // without them the multiplication itself is tested.
  stat.properties.Clear();
  ConvertFileStatToStatProto(stat, &proto);
  // -9223372037 seconds would be -9223372037000000000 ns, below the range, so the result is
  // clamped to the minimum.
  EXPECT_EQ(proto.mtime_nsecs(), std::numeric_limits<int64_t>::min());
  stat.mtime = std::numeric_limits<int64_t>::max();
  ConvertFileStatToStatProto(stat, &proto);
  EXPECT_EQ(proto.mtime_nsecs(), std::numeric_limits<int64_t>::max());
}

TEST(FileStatTest, PresentPropertiesOverrideTheRecord) {
  FileStat stat;
  stat.mtime = 5;
  // Five seconds and 123 ns: the fraction shows that the property, not the record's mtime, reached
  // the message.
  stat.properties.set_mtime_nsecs(5000000123);
  stat.properties.set_ttl_secs(60);
  stat.properties.mutable_space_used()->add_partitions()->set_partition("p");
  stat.properties.mutable_blob_v2_object()->set_int64_1(3);
  tech::file::StatProto proto;
  ConvertFileStatToStatProto(stat, &proto);
  EXPECT_EQ(proto.mtime_nsecs(), 5000000123);
  EXPECT_EQ(proto.ttl_secs(), 60);
  // An absent property must stay absent and not become a present zero.
  EXPECT_FALSE(proto.has_gc_delay_secs());
  EXPECT_EQ(proto.space_usage().partitions(0).partition(), "p");
  EXPECT_EQ(proto.blob_v2_object().int64_1(), 3);

  FileStat back;
  ConvertStatProtoToFileStat(proto, &back);
  EXPECT_EQ(back.mtime, 5);
  EXPECT_EQ(back.properties.mtime_nsecs(), 5000000123);
  EXPECT_EQ(back.properties.ttl_secs(), 60);
  EXPECT_EQ(back.properties.space_used().partitions_size(), 1);

  // The property conversion keeps what the message does not carry.
  FileProperties kept;
  kept.set_locality("here");
  tech::file::StatProto bucket;
  // Calling the mutable accessor is enough to make the empty submessage present, so it gets
  // copied.
  bucket.mutable_blob_v2_bucket();
  kept.mutable_blob_v2_object();
  ConvertStatProtoToFileProperties(bucket, &kept);
  EXPECT_EQ(kept.locality(), "here");
  // `bucket` has no time, yet the conversion stores an explicit 0.
  EXPECT_TRUE(kept.has_mtime_nsecs());
  // The object set on `kept` before the call was displaced, as both are members of one oneof.
  EXPECT_EQ(kept.fs_case(), FileProperties::kBlobV2Bucket);
}

// Each conversion given a null output returns; a copy of the program shows
// it, where a write through the null pointer would end it by a signal.
class FileStatNullOutputTest : public tolva_testing::ThreadsafeDeathTest {};

TEST_F(FileStatNullOutputTest, NullOutputsDoNothing) {
  // Both inputs hold data, so each conversion would have something to write if it went past its
  // null check.
  FileStat stat;
  stat.length = 5;
  stat.owner = "o";
  stat.properties.set_ttl_secs(4);
  tech::file::StatProto proto;
  proto.set_length(5);
  proto.set_owner("o");
  const std::function<void()> conversions[] = {
      [&] { ConvertFileStatToStatProto(stat, nullptr); },
      [&] { ConvertStatProtoToFileStat(proto, nullptr); },
      [&] { ConvertFilePropertiesToStatProto(stat.properties, nullptr); },
      [&] { ConvertStatProtoToFileProperties(proto, nullptr); },
  };
  for (size_t i = 0; i < std::size(conversions); ++i) {
    // The explicit exit is needed because a death test whose statement merely returns counts as
    // failed.
    EXPECT_EXIT(
        {
          conversions[i]();
          std::exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "conversion " << i;
  }
}

}  // namespace
}  // namespace file
