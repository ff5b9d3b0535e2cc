/*
 * Checks how a map of edits turns offsets in a source text into offsets in the edited text and
 * back, and how such maps are printed, copied, joined, composed and serialized. The tests build
 * maps span by span, in text order, and compare the compact debug string, so one expectation
 * covers the kind, length and order of the spans. Tests about malformed or ill-fitting input also
 * register a log sink, since the number of logged lines is part of what they check.
 */
#include "util/utf8/unicode/offsetmap.h"

#include <string>
#include <vector>

#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"

namespace {

// "abcdef" edited into "aXXdf": b and c replaced, e deleted.
OffsetMap SampleMap() {
  // The source lengths add up to 6 and the edited ones to 5; these are the last offsets in the
  // tables of MapsOffsetsBothWays.
  OffsetMap map;
  map.AddUnchanged(1);
  map.AddReplace(2, 2);
  map.AddUnchanged(1);
  map.AddReplace(1, 0);
  map.AddUnchanged(1);
  return map;
}

TEST(OffsetMapTest, DebugStringListsEverySpan) {
  OffsetMap map;
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits:}");
  // Neighbouring unchanged spans merge, so 3 and 2 print as =5. An insertion prints as +4 and a
  // deletion as -1 rather than as 0->4 and 1->0.
  map.AddUnchanged(3);
  map.AddUnchanged(2);
  map.AddReplace(9, 2);
  map.AddReplace(0, 4);
  map.AddReplace(1, 0);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =5 9->2 +4 -1}");
}

TEST(OffsetMapTest, MapsOffsetsBothWays) {
  OffsetMap map = SampleMap();
  // Source offsets 0..6 and the edited text's 0..5; an offset inside a
  // change maps to the change's end, one at a deletion to after it.
  const std::vector<int> forward = {0, 1, 3, 3, 4, 4, 5};
  for (int i = 0; i < static_cast<int>(forward.size()); ++i) {
    EXPECT_EQ(map.MapForward(i), forward[i]) << i;
  }
  const std::vector<int> back = {0, 1, 3, 3, 5, 6};
  for (int i = 0; i < static_cast<int>(back.size()); ++i) {
    EXPECT_EQ(map.MapBack(i), back[i]) << i;
  }
  // Appending after mapping refreshes the cached iterator.
  map.AddReplace(0, 3);
  // Three bytes inserted at the end make the edited text 5 + 3 = 8 long. Source offset 6, which
  // mapped to 5 above, now maps to 8, after the insertion.
  EXPECT_EQ(map.MapBack(8), 6);
  EXPECT_EQ(map.MapForward(6), 8);
}

TEST(OffsetMapTest, CopiesAndAppendsKeepTheSpans) {
  OffsetMap map = SampleMap();
  // Query before copying, so that the copy is taken from a map whose cached iterator has already
  // moved.
  map.MapBack(2);
  OffsetMap copy = map;
  EXPECT_EQ(copy.DebugString(), map.DebugString());
  EXPECT_EQ(copy.MapBack(4), 5);
  OffsetMap both;
  both.AddReplace(3, 1);
  both.AppendAll(map);
  EXPECT_EQ(both.DebugString(),
            "{Offsetmap icu::Edits: 3->1 =1 2->2 =1 -1 =1}");
}

TEST(OffsetMapTest, AlignedMappingLandsOnCharacterStarts) {
  // "aあb" (1 + 3 + 1 bytes) lower-cased into the same text: unchanged.
  const char* text = "a\xE3\x81\x82" "b";
  OffsetMap map;
  map.AddUnchanged(5);
  EXPECT_EQ(map.MapBackAligned(2, text, text), 1);  // second byte of あ
  EXPECT_EQ(map.MapBackAligned(3, text, text), 1);
  EXPECT_EQ(map.MapBackAligned(4, text, text), 4);
  EXPECT_EQ(map.MapForwardAligned(0, text, text), 0);
  EXPECT_EQ(map.MapForwardAligned(5, text, text), 5);
}

// Gathers the text of log messages while registered. It must be removed before it goes out of
// scope, because the registry keeps a pointer to it.
class CollectingSink : public absl::LogSink {
 public:
  void Send(const absl::LogEntry& entry) override {
    lines.emplace_back(entry.text_message());
  }
  std::vector<std::string> lines;
};

TEST(OffsetMapTest, ComposeJoinsMapsThatFit) {
  OffsetMap earlier;  // "abc" -> "aXc" with b replaced by two bytes
  earlier.AddUnchanged(1);
  earlier.AddReplace(1, 2);
  earlier.AddUnchanged(1);
  OffsetMap later;  // drops the first byte of the 4-byte middle text
  later.AddReplace(1, 0);
  later.AddUnchanged(3);
  OffsetMap result;
  // Composition must replace what the result held: no =7 is left in the string below.
  result.AddUnchanged(7);
  EXPECT_TRUE(OffsetMap::ComposeOffsetMap(&later, &earlier, &result));
  // The earlier map turns 3 bytes into 4 and the later one takes 4, so they fit. Dropping the
  // first byte deletes "a", the replacement of b stays 1->2, and c is unchanged.
  EXPECT_EQ(result.DebugString(), "{Offsetmap icu::Edits: -1 1->2 =1}");
  EXPECT_EQ(result.MapForward(3), 3);
}

TEST(OffsetMapTest, ComposeOfMapsThatDoNotFitFailsQuietly) {
  CollectingSink sink;
  absl::AddLogSink(&sink);
  OffsetMap earlier;
  earlier.AddUnchanged(4);
  OffsetMap later;
  later.AddUnchanged(9);
  OffsetMap result;
  // The earlier map yields 4 bytes but the later one expects 9.
  EXPECT_FALSE(OffsetMap::ComposeOffsetMap(&later, &earlier, &result));
  absl::RemoveLogSink(&sink);
  EXPECT_TRUE(sink.lines.empty());
}

TEST(OffsetMapTest, SerializesANineToTwoEdit) {
  OffsetMap map;
  map.AddReplace(9, 2);
  const std::string bytes = map.Serialize();
  // Nine bytes of prefix, a span count of 1, then two bytes for the span make 12.
  EXPECT_EQ(bytes, std::string("OffEdits1\x01\xFA\x09", 12));
  OffsetMap back(bytes);
  EXPECT_EQ(back.DebugString(), "{Offsetmap icu::Edits: 9->2}");
  EXPECT_EQ(back.MapForward(9), 2);
  EXPECT_EQ(back.MapForward(0), 0);
  EXPECT_EQ(back.MapBack(2), 9);
  EXPECT_EQ(back.MapBack(0), 0);
}

TEST(OffsetMapTest, SerializedFormRoundTrips) {
  OffsetMap map;
  // 190 and 191 lie on either side of a change in encoding: 190 is written as the single byte BE,
  // while 191 starts with BF, as the 2^30 span does in the limit test below.
  map.AddUnchanged(190);
  map.AddReplace(0, 4);
  map.AddUnchanged(191);
  map.AddReplace(3, 0);
  map.AddUnchanged(70000);
  map.AddReplace(7, 7);
  map.AddReplace(6, 200);
  map.AddReplace(1, 1);
  const std::string bytes = map.Serialize();
  // The count byte is 08 for the eight spans added above.
  EXPECT_EQ(bytes.substr(0, 13),
            std::string("OffEdits1\x08\xBE\xC4\xBF", 13));
  OffsetMap back(bytes);
  EXPECT_EQ(back.DebugString(), map.DebugString());
  EXPECT_EQ(back.Serialize(), bytes);
  EXPECT_EQ(OffsetMap(OffsetMap().Serialize()).DebugString(),
            "{Offsetmap icu::Edits:}");
}

TEST(OffsetMapTest, CutOffSerializedFormKeepsTheWholeSpans) {
  OffsetMap map;
  map.AddUnchanged(5);
  map.AddReplace(300, 1);
  const std::string bytes = map.Serialize();
  CollectingSink sink;
  absl::AddLogSink(&sink);
  // Starting at 10 keeps the prefix and the count byte whole. The =5 span takes one byte, so it
  // appears from a cut of 11 on, while the 300->1 span stays incomplete at these cuts.
  for (size_t cut = 10; cut < bytes.size(); ++cut) {
    GuardedBuffer buf(absl::string_view(bytes).substr(0, cut));
    OffsetMap part(buf.view());
    EXPECT_EQ(part.DebugString(), cut <= 10 ? "{Offsetmap icu::Edits:}"
                                            : "{Offsetmap icu::Edits: =5}");
  }
  absl::RemoveLogSink(&sink);
  // One message is expected per cut, and the loop runs bytes.size() - 10 times.
  EXPECT_EQ(sink.lines.size(), bytes.size() - 10);
}

TEST(OffsetMapTest, SerializedSpansPastTheOffsetLimitAreNotRead) {
  // 2^30 unchanged, 1000 -> 7, then 2^30 unchanged again: the old text
  // would end past 2^31 - 1. The varint of 2^30 is 80 80 80 80 04.
  const std::string big("\x80\x80\x80\x80\x04", 5);
  // E8 07 is the varint of 1000: 0x68 + 7 * 128.
  const std::string bytes = std::string("OffEdits1\x03", 10) + "\xBF" + big +
                            "\xFF\xE8\x07\x07" + "\xBF" + big;
  CollectingSink sink;
  absl::AddLogSink(&sink);
  OffsetMap map(bytes);
  absl::RemoveLogSink(&sink);
  EXPECT_EQ(sink.lines.size(), 1u);
  EXPECT_EQ(map.DebugString(), "{Offsetmap icu::Edits: =1073741824 1000->7}");
  // The shortened map must itself serialize to a form that reads back unchanged.
  EXPECT_EQ(OffsetMap(map.Serialize()).Serialize(), map.Serialize());
}

TEST(OffsetMapDeathTest, SerializedFormNeedsItsPrefix) {
  // The pattern contains the text of the checked expression, so renaming the constructor's
  // parameter or rewording the check breaks this test.
  EXPECT_DEATH(OffsetMap("OffEdits2\x00"),
               "Check failed: 0 == serialized_offset_map.compare\\(0, 9, "
               "\"OffEdits1\", 9\\)");
}

}  // namespace
