/*
 * Checks the Cord stream and the message helpers against Cords whose chunk boundaries the tests
 * choose. Fragmented cuts a text at given sizes, and the same expectations then run over several
 * cuts, so a result that depended on the boundaries would show. The stream is compared with a
 * plain position in the text; the helpers are compared with the bytes protobuf itself serialises.
 */
#include "file/base/streams/cord_stream.h"

#include <string>
#include <vector>

#include "absl/strings/cord.h"
#include "absl/strings/cord_test_helpers.h"
#include "absl/strings/string_view.h"
#include "file/base/streams/whole_file_test.pb.h"
#include "google/protobuf/io/zero_copy_stream_impl_lite.h"
#include "gtest/gtest.h"

namespace {

// A Cord of the text cut into pieces of the given sizes (the last piece takes
// the rest).
absl::Cord Fragmented(absl::string_view text, const std::vector<size_t>& sizes) {
  std::vector<std::string> pieces;
  size_t at = 0;
  for (size_t size : sizes) {
    // A size larger than what was left moves `at` past the end, where substr would throw.
    if (at >= text.size()) break;
    // substr shortens the last piece to what is left, and a size of 0 gives an empty piece.
    pieces.emplace_back(text.substr(at, size));
    at += size;
  }
  if (at < text.size()) pieces.emplace_back(text.substr(at));
  return absl::MakeFragmentedCord(pieces);
}

std::string Text(size_t n) {
  std::string s;
  // Gives "ahovc..." from the offsets 0, 7, 14, 21 and 28 % 26 = 2. The letters repeat only after
  // 26 places, so a piece read from a slightly wrong position does not compare equal.
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i * 7 % 26));
  return s;
}

// One call of a script: back up `back` bytes of the next piece (clamped to
// its size), then skip `skip` bytes when not 0.
struct Step {
  int back;
  int skip;
};

// The script is the same for every cut, but the pieces Next returns are not, so `pos` is advanced
// by the size actually returned.
TEST(CordInputStreamTest, AgreesWithAPositionModelWhateverTheChunks) {
  const std::string text = Text(100);
  const std::vector<Step> script = {{0, 0}, {3, 0}, {0, 5}, {7, 2},  {1, 40},
                                    {0, 0}, {2, 0}, {0, 1}, {0, 100}, {0, 0}};
  for (const auto& sizes : std::vector<std::vector<size_t>>{
           {100}, {1, 1, 1, 97}, {10, 20, 30, 40}, {33, 0, 33, 34}, {5, 5, 5, 5, 5, 75}}) {
    SCOPED_TRACE(testing::PrintToString(sizes));
    absl::Cord cord = Fragmented(text, sizes);
    file::CordInputStream stream(&cord);
    size_t pos = 0;  // the model: bytes consumed so far
    for (const Step& step : script) {
      const void* data;
      int size;
      const bool got = stream.Next(&data, &size);
      EXPECT_EQ(got, pos < text.size());
      if (got) {
        ASSERT_GT(size, 0);
        EXPECT_EQ(absl::string_view(static_cast<const char*>(data), size),
                  absl::string_view(text).substr(pos, size));
        // A piece may be a single byte, and backing up more than the piece would fail the stream's
        // check.
        const int back = std::min(step.back, size);
        stream.BackUp(back);
        pos += size - back;
      }
      EXPECT_EQ(stream.ByteCount(), static_cast<int64_t>(pos));
      if (step.skip != 0) {
        EXPECT_EQ(stream.Skip(step.skip), pos + step.skip <= text.size());
        // A skip past the end still consumes the rest. The step that skips 100 therefore brings
        // every cut to the end, and the last step sees Next fail.
        pos = std::min(pos + step.skip, text.size());
        EXPECT_EQ(stream.ByteCount(), static_cast<int64_t>(pos));
      }
    }
    EXPECT_EQ(pos, text.size());
  }
}

TEST(CordInputStreamTest, BackUpReturnsBytesAndSkipCrossesChunks) {
  absl::Cord cord = Fragmented("abcdefghij", {4, 3, 3});
  file::CordInputStream stream(&cord);
  const void* data;
  int size;
  ASSERT_TRUE(stream.Next(&data, &size));
  EXPECT_EQ(absl::string_view(static_cast<const char*>(data), size), "abcd");
  // Takes the position from 4 back to 2, so the next piece is the returned tail "cd" and not the
  // following chunk.
  stream.BackUp(2);
  EXPECT_EQ(stream.ByteCount(), 2);
  ASSERT_TRUE(stream.Next(&data, &size));
  EXPECT_EQ(absl::string_view(static_cast<const char*>(data), size), "cd");
  EXPECT_TRUE(stream.Skip(4));  // efg and h
  EXPECT_EQ(stream.ByteCount(), 8);
  ASSERT_TRUE(stream.Next(&data, &size));
  EXPECT_EQ(absl::string_view(static_cast<const char*>(data), size), "ij");
  EXPECT_FALSE(stream.Next(&data, &size));
  EXPECT_FALSE(stream.Skip(1));
  // A negative count is refused without moving, so the position stays at 10.
  EXPECT_FALSE(stream.Skip(-1));
  EXPECT_EQ(stream.ByteCount(), 10);
}

TEST(CordProtoTest, RoundTripsAcrossChunks) {
  file_test::TestRecord record;
  record.set_name("root");
  record.set_count(-7);
  // Tag lengths run from 0 to 36, so empty strings are covered and cuts fall at varied places
  // within the fields.
  for (int i = 0; i < 200; ++i) record.add_tags(Text(i % 37));
  record.mutable_child()->set_name("child");
  std::string wire;
  ASSERT_TRUE(record.SerializeToString(&wire));

  // The uncut wire can take the contiguous path of the parser; the small cuts split tags, lengths
  // and strings across chunks.
  for (const auto& sizes : std::vector<std::vector<size_t>>{
           {wire.size()}, {1, 2, 3, 4, 5}, {4096, 1}, {17, 17, 17, 17, 17, 17}}) {
    file_test::TestRecord parsed;
    parsed.set_count(99);  // cleared by the parse
    ASSERT_TRUE(file::ParsePartialFromCord(Fragmented(wire, sizes), &parsed));
    EXPECT_EQ(parsed.SerializeAsString(), wire);
  }

  absl::Cord out("prefix");
  ASSERT_TRUE(file::AppendToCord(record, &out));
  EXPECT_EQ(std::string(out), "prefix" + wire);
}

// In the malformed bytes the length says 5 while only "ab" follows, and the cut puts tag and
// length in chunks of their own.
TEST(CordProtoTest, MalformedAndPartialInput) {
  file_test::TestRecord parsed;
  // A length-delimited field that runs past the end.
  EXPECT_FALSE(file::ParsePartialFromCord(Fragmented("\x0a\x05" "ab", {1, 1, 2}), &parsed));
  // Missing the required name is not checked here.
  file_test::TestRecord partial;
  partial.set_count(3);
  absl::Cord out;
  // Serialising is partial too, so the missing name does not make the append fail.
  ASSERT_TRUE(file::AppendToCord(partial, &out));
  ASSERT_TRUE(file::ParsePartialFromCord(out, &parsed));
  EXPECT_FALSE(parsed.IsInitialized());
  EXPECT_EQ(parsed.count(), 3);
}

}  // namespace
