/*
 * Exercises the checks on dictionaries built in memory by the writer helpers. The usual pattern
 * takes a valid file or segment, overwrites one field and reseals it, so that the rejection comes
 * from that field and not from the checksum. Failure texts are tested as well as results, with log
 * lines and standard output captured separately. The closing tests run a sample dictionary through
 * the stages in their working order and read back a full segment printout.
 */
#include "translating/native_app/dictionary/mergeddictsanity.h"

#include <cstdio>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/match.h"
#include "absl/strings/str_split.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/inputs/guarded_buffer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/merged_dict_writer.h"

namespace translating::native_app::mergeddict {
namespace {

namespace sdw = tolva_testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The area only points into `bytes`, so the string must outlive it. A temporary passed here lasts
// until the end of the full expression, long enough for a direct call.
MemoryArea SanityArea(const std::string& bytes) {
  return MemoryArea{reinterpret_cast<const uint8_t*>(bytes.data()),
                    static_cast<uint32_t>(bytes.size())};
}

bool SanityFileOk(const std::string& file) {
  return SanityCheckFile(file.data(), static_cast<uint32_t>(file.size()));
}

// Each call walks into a fresh list, so the segment limit counts from zero.
bool SanityWalkOk(const std::string& file) {
  std::vector<SegmentArea> segments;
  return AddSegments(file.data(), static_cast<uint32_t>(file.size()), &segments);
}

// A small dictionary file: Encoding, a word segment, End.
std::string SanitySmallFile(const std::string& lang_a = "de", const std::string& lang_b = "en") {
  const sdw::EncodingTables latin = sdw::Latin1EncodingTables();
  return sdw::MakeMergedDictFile(
      lang_a, lang_b,
      {sdw::MakeEncodingSegment(latin),
       sdw::MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2}, latin, {"haus"},
                            nullptr)});
}

TEST(MergedDictSanityTest, FileChecks) {
  const std::string good = SanitySmallFile();
  ASSERT_TRUE(SanityFileOk(good));
  EXPECT_TRUE(SanityWalkOk(good));
  EXPECT_FALSE(SanityCheckFile(nullptr, 100));

  // Bytes past the length field are neither summed nor walked.
  EXPECT_TRUE(SanityFileOk(good + "garbage!"));
  EXPECT_TRUE(SanityWalkOk(good + "garbage!"));

  EXPECT_FALSE(SanityFileOk(std::string(63, '\0')));
  // 47 is one byte less than a file header, 50 is not a multiple of 4, and the last value claims 4
  // bytes more than the string holds.
  for (uint32_t length : {47u, 50u, static_cast<uint32_t>(good.size()) + 4}) {
    std::string file = good;
    sdw::SetU32(&file, 8, length);
    sdw::ResealFile(&file);
    EXPECT_FALSE(SanityFileOk(file)) << length;
  }
  // A header alone: a valid file, but without a segment to walk.
  std::string header_only = good;
  // At 48 the checksum covers just the header, which SanityCheckFile accepts, while AddSegments
  // requires a length above 48.
  sdw::SetU32(&header_only, 8, 48);
  sdw::ResealFile(&header_only);
  EXPECT_TRUE(SanityFileOk(header_only));
  EXPECT_FALSE(SanityWalkOk(header_only));

  // Bytes 0 to 3 are compared as the signature word and 4 to 5 as the half, so the first two cases
  // reach separate tests. Bytes 31 and 47 are the last of the two language codes.
  const struct {
    const char* name;
    size_t offset;
    char value;
  } kBytes[] = {{"signature", 0, 0x11}, {"signature half", 5, 0x22}, {"major version", 6, 0},
                {"langA unterminated", 31, 'x'}, {"langB unterminated", 47, 'x'}};
  for (const auto& c : kBytes) {
    std::string file = good;
    file[c.offset] = c.value;
    sdw::ResealFile(&file);
    EXPECT_FALSE(SanityFileOk(file)) << c.name;
  }
  std::string bad_sum = good;
  // One flipped bit without a reseal leaves the header fields valid and only the checksum wrong.
  bad_sum[good.size() - 1] ^= 1;
  EXPECT_FALSE(SanityFileOk(bad_sum));

  // Equal codes are in order; "fr" sorts after "de", so that pair is refused.
  EXPECT_TRUE(SanityFileOk(SanitySmallFile("en", "en")));
  EXPECT_FALSE(SanityFileOk(SanitySmallFile("fr", "de")));
}

TEST(MergedDictSanityTest, SegmentWalk) {
  const std::string end = sdw::MakeEndSegment();
  const std::string blob = sdw::MakeBlobSegment({.type = kSegNMTGraphLangA}, "g");
  // MakeMergedDictFile appends an End segment unless its last argument is false, so this file
  // holds the blob and then End.
  EXPECT_TRUE(SanityWalkOk(sdw::MakeMergedDictFile("de", "en", {blob})));
  // Four spare bytes after End, inside the length.
  EXPECT_FALSE(SanityWalkOk(sdw::MakeMergedDictFile("de", "en", {blob, end, std::string(4, '\0')}, false)));
  // The length reached on a segment that is not End.
  EXPECT_FALSE(SanityWalkOk(sdw::MakeMergedDictFile("de", "en", {blob}, false)));
  // End in the middle: the walk stops there, short of the length.
  EXPECT_FALSE(SanityWalkOk(sdw::MakeMergedDictFile("de", "en", {end, blob})));
  // A segment running past the length.
  std::string past = sdw::MakeMergedDictFile("de", "en", {blob});
  // The file header takes 48 bytes, so 48 + 8 is the length field of the first segment. No reseal
  // is needed, because AddSegments does not compute checksums.
  sdw::SetU32(&past, 48 + 8, 4096);
  EXPECT_FALSE(SanityWalkOk(past));
  // A segment of length 0 does not advance: the segment limit ends the walk.
  std::string zero = sdw::MakeMergedDictFile("de", "en", {blob});
  sdw::SetU32(&zero, 48 + 8, 0);
  std::vector<SegmentArea> segments;
  EXPECT_FALSE(AddSegments(zero.data(), zero.size(), &segments));
  // Each turn adds the same position again until the limit of 100, and a failed walk leaves its
  // entries in the list.
  EXPECT_EQ(segments.size(), 100u);
  // A length field beyond the bytes held is not walked.
  std::string cut = sdw::MakeMergedDictFile("de", "en", {blob});
  // The list is still full here, but the length test fails before the walk starts, so its contents
  // do not matter.
  EXPECT_FALSE(AddSegments(cut.data(), 60, &segments));
  // With 8 bytes held, the length field at byte 8 lies just outside, so the size must be refused
  // before that field is read.
  GuardedBuffer header_part(absl::string_view(cut).substr(0, 8));
  EXPECT_FALSE(AddSegments(header_part.data(), header_part.size(), &segments));

  // The 101st segment fails, whichever file holds it.
  const std::string fifty = sdw::MakeMergedDictFile("de", "en", std::vector<std::string>(49, blob));
  // Even without segments of its own, the file gets an End, which becomes the 101st entry.
  const std::string one = sdw::MakeMergedDictFile("de", "en", {});
  std::vector<MemoryArea> files = {SanityArea(fifty), SanityArea(fifty)};
  segments.clear();
  EXPECT_TRUE(ExtractSegments(files, &segments));
  EXPECT_EQ(segments.size(), 100u);
  files.push_back(SanityArea(one));
  segments.clear();
  EXPECT_FALSE(ExtractSegments(files, &segments));
  EXPECT_EQ(segments.size(), 100u);
  // Entry 50 is the first one of the second file. Offsets count from the start of each file, hence
  // 48 again.
  EXPECT_EQ(segments[50].offset, 48u);
}

TEST(MergedDictSanityTest, SegmentHeaderChecks) {
  const std::string end = sdw::MakeEndSegment();
  EXPECT_TRUE(SanityCheckSegment(end.data(), end.size()));
  // A 20-byte End has a matching checksum and a length divisible by 4; what refuses it is the
  // fixed End size.
  std::string end20 = end + std::string(4, '\0');
  sdw::SetU32(&end20, 8, 20);
  sdw::ResealSegment(&end20);
  EXPECT_FALSE(SanityCheckShort(reinterpret_cast<const SegmentHeaderFull*>(end20.data())));

  const std::string encoding = sdw::MakeEncodingSegment(sdw::Latin1EncodingTables());
  EXPECT_TRUE(SanityCheckSegment(encoding.data(), encoding.size()));
  std::string dependent = encoding;
  // Offset 4 holds the source dependency type. kSegEnd is within range for the common checks, so
  // the refusal comes from the rule that a short segment names no dependency.
  sdw::SetU16(&dependent, 4, kSegEnd);
  sdw::ResealSegment(&dependent);
  EXPECT_FALSE(SanityCheckSegment(dependent.data(), dependent.size()));

  const std::string blob = sdw::MakeBlobSegment({.type = kSegSrcWPMModelLangB}, "model");
  EXPECT_TRUE(SanityCheckSegment(blob.data(), blob.size()));
  // The string is whole, but the length passed in is what counts: 12 is below the minimum.
  EXPECT_FALSE(SanityCheckSegment(blob.data(), 12));
  EXPECT_FALSE(SanityCheckSegment(nullptr, 64));

  struct Case {
    const char* name;
    size_t offset;
    uint16_t value;
    bool prints;
  };
  // Type 48 is outside the range for the segment and for both dependencies. The 16-bit write at
  // offset 2 clears the major and the minor version together, of which only the major is checked.
  // 42 leaves a remainder of 2 when divided by 4.
  const Case kCases[] = {{"type 48", 0, 48, true},
                         {"major 0", 2, 0x0000, true},
                         {"depend-src type 48", 4, 48, true},
                         {"depend-targ type 48", 6, 48, true},
                         {"length not a multiple of 4", 8, 42, true}};
  for (const Case& c : kCases) {
    std::string s = blob;
    sdw::SetU16(&s, c.offset, c.value);
    sdw::ResealSegment(&s);
    testing::internal::CaptureStdout();
    const bool ok = SanityCheckSegment(s.data(), s.size());
    // Buffered output must be flushed before the capture is read, or the text could be missing
    // from it.
    std::fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(ok) << c.name;
    // SanityCheckShort and SanityCheckLong print the same line, so the expectation holds whichever
    // of them a changed type leads to.
    EXPECT_EQ(printed, "BAD: SanityCheckCommon not OK.\n") << c.name;
  }
  std::string bad_sum = blob;
  bad_sum[40] ^= 1;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SanityCheckSegment(bad_sum.data(), bad_sum.size()));
  std::fflush(stdout);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "BAD: SanityCheckCommon not OK.\n");
}

// Segments of one file for the cross checks, with dependencies.
struct SanityChain {
  // The members own the segment bytes and List only points into them, so the chain must stay alive
  // while its lists are in use.
  SanityChain() {
    const sdw::EncodingTables latin = sdw::Latin1EncodingTables();
    words_a = sdw::MakeWordSegment({.type = kSegSharedWordsLangA, .firstnum = 2}, latin,
                                   {"x", "y"}, nullptr);  // numbers 2 and 3
    // One word numbered from 2 gives nextnum 3.
    words_b = sdw::MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2}, latin, {"z"},
                                   nullptr);
  }
  std::vector<SegmentArea> List(const std::vector<const std::string*>& segments) const {
    std::vector<SegmentArea> list;
    for (const std::string* s : segments) {
      // Offset 0 is enough for each entry, because the cross checks read only the pointer and the
      // length.
      list.push_back(SegmentArea{s->data(), static_cast<uint32_t>(s->size()), 0});
    }
    return list;
  }
  std::string words_a, words_b;
};

TEST(MergedDictSanityTest, DependenciesAndNumbering) {
  SanityChain chain;
  const sdw::EncodingTables latin = sdw::Latin1EncodingTables();
  // RefOf supplies the type and checksum of words_a, the pair that FindPriorSegment searches for.
  auto more_words = [&](uint32_t firstnum) {
    return sdw::MakeWordSegment({.type = kSegSourceOnlyWordsLangA,
                                 .src = sdw::RefOf(chain.words_a),
                                 .firstnum = firstnum},
                                latin, {"w"}, nullptr);
  };
  // words_a uses 2 and 3 and has nextnum 4, so a start at 4 continues it and a start at 5 skips a
  // number.
  const std::string follows = more_words(4);
  const std::string gap = more_words(5);
  // Exempt: a translate segment, a target language model, another language.
  const std::string translate = sdw::MakeTranslateSegment(
      {.type = kSegTranslatesLangA, .src = sdw::RefOf(chain.words_a), .firstnum = 9,
       .nextnum = 9},
      12, 9, {});
  const std::string lm = sdw::MakeDataSegment(
      {.type = kSegTargetLangModelLangA, .src = sdw::RefOf(chain.words_a), .firstnum = 7,
       .nextnum = 8},
      "lm");
  // This type is a LangB one and words_a a LangA one, so their lowest bits differ and 77 is not
  // compared with 4.
  const std::string other = sdw::MakeWordSegment(
      {.type = kSegSharedWordsLangB, .src = sdw::RefOf(chain.words_a), .firstnum = 77}, latin,
      {"q"}, nullptr);
  for (const std::string* s : {&follows, &translate, &lm, &other}) {
    const auto list = chain.List({&chain.words_a, s});
    EXPECT_TRUE(SanityCrossCheckSegment(list, 1, s->data()));
  }
  LogCapture log;
  auto list = chain.List({&chain.words_a, &gap});
  EXPECT_FALSE(SanityCrossCheckSegment(list, 1, gap.data()));
  // The dependency must come earlier in the list.
  list = chain.List({&follows, &chain.words_a});
  // Nothing comes before index 0, so words_a at index 1 is out of reach.
  EXPECT_FALSE(SanityCrossCheckSegment(list, 0, follows.data()));
  EXPECT_EQ(FindPriorSegment(list, 0, kSegSharedWordsLangA, sdw::RefOf(chain.words_a).checksum),
            -1);
  // Index 2 equals the list size, so the search begins at the last entry and finds it.
  EXPECT_EQ(FindPriorSegment(list, 2, kSegSharedWordsLangA, sdw::RefOf(chain.words_a).checksum),
            1);
  std::string backwards = chain.words_b;
  // The cross check does not verify checksums, so the changed segment needs no reseal to get as
  // far as the range test.
  sdw::SetU32(&backwards, 28, 1);  // nextnum below firstnum
  list = chain.List({&backwards});
  EXPECT_FALSE(SanityCrossCheckSegment(list, 0, backwards.data()));
  // One line for each of the three failures, in call order. The pair [1,0] names the segment and
  // then its dependency.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("CheckNumGap[1,0] src not OK.", "FindPriorSegment[0] src not OK.",
                          "FindPriorSegment[0] Source/Target range numbers wrong order."));

  // Source numbering wrong, target found and in order: one line, a failure.
  log.Clear();
  // The source expects 4 and gets 9. The target words_b is of the other language, so its numbering
  // is not compared and adds no line.
  const std::string both = sdw::MakeWordSegment(
      {.type = kSegSourceOnlyWordsLangA, .src = sdw::RefOf(chain.words_a),
       .targ = sdw::RefOf(chain.words_b), .firstnum = 9},
      latin, {"v"}, nullptr);
  list = chain.List({&chain.words_a, &chain.words_b, &both});
  EXPECT_FALSE(SanityCrossCheckSegment(list, 2, both.data()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("CheckNumGap[2,0] src not OK."));
  log.Clear();
  // No listed segment has the checksum 12345, so the target is not found. The source is unset and
  // its branch is skipped.
  const std::string lost_targ = sdw::MakeWordSegment(
      {.type = kSegSourceOnlyWordsLangA, .targ = {kSegSharedWordsLangB, 12345}, .firstnum = 9},
      latin, {"v"}, nullptr);
  list = chain.List({&chain.words_b, &lost_targ});
  EXPECT_FALSE(SanityCrossCheckSegments(list));
  // The list function adds its own line after the one from the failing check.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("FindPriorSegment[1] targ not OK.", "Segment not OK: 1"));
}

TEST(MergedDictSanityTest, ListChecksReportEveryFailingItem) {
  const std::string good = SanitySmallFile();
  std::string bad = good;
  // Byte 6 is the major version. Zero makes the file invalid by itself and also different from
  // `good` in the cross check further down.
  bad[6] = 0;
  sdw::ResealFile(&bad);
  const std::string tiny(20, '\0');
  LogCapture log;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SanityCheckFiles({SanityArea(good), SanityArea(bad), SanityArea(good)}));
  EXPECT_FALSE(SanityCheckFiles({SanityArea(tiny)}));
  std::fflush(stdout);
  const std::string printed = testing::internal::GetCapturedStdout();
  // Indexes count within one call, so the tiny file of the second call is number 0.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("File not OK: 1", "File not OK: 0", " File length too short: 20"));
  // Only `bad` is printed, since the tiny file has no whole header. The length is left-aligned in
  // 7 columns, so the padding depends on its digit count, and the checksum is read back from byte
  // 12.
  EXPECT_EQ(printed,
            "signature=a159e9e8f121 file_version=00.00 length=" +
                std::to_string(good.size()) + std::string(7 - std::to_string(good.size()).size(), ' ') +
                " rawchecksum=" + [&] {
                  char hex[9];
                  std::snprintf(hex, sizeof(hex), "%08x", sdw::GetU32(bad, 12));
                  return std::string(hex);
                }() + "\n    langA=de    langB=en\n");
  EXPECT_TRUE(SanityCheckFiles({}));

  // Cross checks: version and language codes against the first file; a
  // file too short for a header fails without being read.
  log.Clear();
  EXPECT_TRUE(SanityCrossCheckFiles({SanityArea(good), SanityArea(good)}));
  // File 1 differs in version, file 2 in langB, and file 3 is too short for a header.
  EXPECT_FALSE(SanityCrossCheckFiles(
      {SanityArea(good), SanityArea(bad), SanityArea(SanitySmallFile("de", "fr")),
       SanityArea(tiny)}));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("File not OK: 1", "File not OK: 2", "File not OK: 3"));

  // Segments: each bad one logged, a short one with its length.
  log.Clear();
  const std::string end = sdw::MakeEndSegment();
  std::string bad_end = end;
  // Byte 3 is the minor version, which the header checks do not examine, so only the checksum can
  // fail.
  bad_end[3] = 5;  // checksum now off
  // The last entry claims 8 bytes of a 16-byte segment. That is below the minimum, so its length
  // is logged and no header is printed.
  const std::vector<SegmentArea> segments = {
      {end.data(), 16, 48}, {bad_end.data(), 16, 64}, {end.data(), 8, 80}};
  testing::internal::CaptureStdout();
  EXPECT_FALSE(SanityCheckSegments(segments));
  std::fflush(stdout);
  // The second newline is the blank line that follows an End header. The checksum is taken from
  // `end` because bad_end still stores the same value.
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "BAD: SanityCheckCommon not OK.\n"
            "[1] segment=[0002] End                  version=01.05 length=16      rawchecksum=" +
                [&] {
                  char hex[9];
                  std::snprintf(hex, sizeof(hex), "%08x", sdw::GetU32(end, 12));
                  return std::string(hex);
                }() + "\n\n");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Segment not OK: 1", "Segment not OK: 2",
                          "Segment length too short: 8"));
  EXPECT_TRUE(SanityCrossCheckSegments({}));
}

TEST(MergedDictSanityTest, SampleDictionaryPassesEveryStage) {
  const sdw::SampleMergedDict sample = sdw::MakeSampleMergedDict();
  // With a single file, the cross check compares it with itself.
  const std::vector<MemoryArea> files = {SanityArea(sample.file)};
  std::vector<SegmentArea> segments;
  EXPECT_TRUE(SanityCheckFiles(files));
  EXPECT_TRUE(SanityCrossCheckFiles(files));
  EXPECT_TRUE(ExtractSegments(files, &segments));
  EXPECT_TRUE(SanityCheckSegments(segments));
  EXPECT_TRUE(SanityCrossCheckSegments(segments));
  ASSERT_EQ(segments.size(), 8u);
  for (const SegmentArea& s : segments) {
    EXPECT_TRUE(ValidateSegment(s.segment, s.length).ok());
  }
  EXPECT_EQ(sdw::GetU32(sample.file, kBuildDateFileOffset), 20240101u);
}

TEST(MergedDictSanityTest, PrintSegmentHeaderInFull) {
  const std::string words = sdw::MakeWordSegment({.type = kSegSharedWordsLangB, .firstnum = 2},
                                                 sdw::Latin1EncodingTables(), {"ab"}, nullptr);
  char text[1024] = {};
  FILE* out = fmemopen(text, sizeof(text), "w");
  PrintSegmentHeader(out, reinterpret_cast<const SegmentHeaderFull*>(words.data()), 3, false);
  // Closing the stream flushes it into `text`, so the buffer is read only afterwards.
  std::fclose(out);
  const std::vector<std::string> lines = absl::StrSplit(text, '\n');
  ASSERT_GE(lines.size(), 4u);
  EXPECT_TRUE(absl::StartsWith(
      lines[0], "[3] segment=[0005] SharedWordsLangB     version=01.00 length=108     rawchecksum="))
      << lines[0];
  // The number in parentheses is nextnum minus firstnum, here 3 - 2 for the single word.
  EXPECT_EQ(lines[1], "     depend_src=00000000, depend_targ=00000000, firstnum=2, nextnum=3 (1)");
  // These are bytes 32 to 47. The third word is zero, so the six widths unpacked from it are zero
  // too.
  EXPECT_EQ(lines[2], "     00000030 00000068 00000000 00000000 (0 0 0 0 0 0)");
  EXPECT_EQ(lines[3], "     00000002 00000000 00000002 00000000");
  // A length of 108 meets the 96-byte limit, so the rows at 64 and 80 are both printed.
  EXPECT_EQ(lines.size(), 7u);  // two more lines of words, then the final newline
}

}  // namespace
}  // namespace translating::native_app::mergeddict
