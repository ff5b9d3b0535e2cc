#include "translating/native_app/dictionary/mergeddictdump.h"

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/translator_data/merged_dict_writer.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What a printer writes, through a memory stream.
template <typename Print>
std::string Printed(Print print) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  print(out);
  std::fclose(out);
  std::string text(buffer, size);
  std::free(buffer);
  return text;
}

TEST(MergedDictDumpTest, ThousandsSeparators) {
  const struct {
    int n;
    const char* text;
  } cases[] = {{0, "0"},           {999, "999"},           {1000, "1,000"},
               {1234567, "1,234,567"}, {1000001, "1,000,001"}, {2000000000, "2,000,000,000"}};
  for (const auto& c : cases) EXPECT_EQ(DT(c.n), c.text) << c.n;
}

TEST(MergedDictDumpTest, BarLettersPerScale) {
  std::string bar;
  int running = 0;
  SummaryAppend('W', 10000000, 200000, &bar, &running);
  EXPECT_EQ(bar, std::string(50, 'W'));
  // The running total carries fractions over: 150000 + 150000 is one letter.
  bar.clear();
  running = 0;
  SummaryAppend('p', 150000, 200000, &bar, &running);
  SummaryAppend('L', 150000, 200000, &bar, &running);
  EXPECT_EQ(bar, "L");
  EXPECT_EQ(running, 300000);
}

TEST(MergedDictDumpTest, NothingLoaded) {
  MergedDictState state;
  EXPECT_EQ(Printed([&](FILE* out) { DumpDictionary(out, state, kDumpSummary | kDumpHeaders); }),
            "DumpDictionary no valid dictionary loaded\n");
}

TEST(MergedDictDumpTest, HexDumpFoldsRepeatedLines) {
  // The header's line, a line of 0x11 and 3 more like it, one of 0x22,
  // then one of 0x11 and 1 more like it.
  tolva_testing::LongHeader header{.type = kSegTargetLangModelLangA};
  std::string body(32 * 7, '\x11');
  body.replace(32 * 4, 32, std::string(32, '\x22'));
  const std::string segment = tolva_testing::MakeDataSegment(header, body);
  const std::string dump = Printed([&](FILE* out) {
    DumpHex(out, reinterpret_cast<const GenericSegment*>(segment.data()));
  });
  EXPECT_THAT(dump, HasSubstr("  (repeats 3 times)\n0000a0 22222222"));
  EXPECT_THAT(dump, HasSubstr("000020 11111111 11111111"));
  // The second run reaches the end: no count after it.
  EXPECT_THAT(dump, Not(HasSubstr("(repeats 1 times)")));
  EXPECT_TRUE(absl::EndsWith(dump, "\n\n"));
}

// A word segment written by hand whose side table may repeat one number
// throughout, and phrases that name that word over and over: each listed
// phrase searches the table, so the search must not walk a run of equal
// numbers one by one.
TEST(MergedDictDumpTest, SideTableRunsDoNotSlowTheListing) {
  constexpr uint32_t kEntries = 1 << 21;
  constexpr uint32_t kPhrases = 1 << 17;
  constexpr unsigned kGuardSeconds = 60;
  const struct {
    const char* name;
    uint32_t step;  // numbers between side-table entries; 0 repeats one
  } cases[] = {{"one number throughout", 0}, {"a number per entry", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body(16, '\0');
    tolva_testing::SetU32(&body, 0, sizeof(GenericSegment));  // side table
    tolva_testing::SetU32(&body, 4,
                          sizeof(GenericSegment) + 8 + 16 * (kEntries + 1));  // data
    std::vector<uint32_t> table = {kEntries, 0};
    for (uint32_t i = 0; i <= kEntries; ++i) table.insert(table.end(), {2 + i * c.step, 0, 8, 0});
    body.append(reinterpret_cast<const char*>(table.data()), table.size() * 4);
    body.append("abcdefgh");
    const std::vector<tolva_testing::Phrase> phrases(kPhrases, {{{0, {2}}}, false});
    tolva_testing::AlignedSegments store;
    const GenericSegment* words = store.Add(tolva_testing::MakeRawSegment(
        {.type = kSegSharedWordsLangA, .firstnum = 2, .nextnum = 3}, body));
    const GenericSegment* listing = store.Add(tolva_testing::MakePhraseSegment(
        {.type = kSegPhrasesLangA, .firstnum = 2}, 8, 8, 4, tolva_testing::FloatCostMap({}),
        phrases));
    MergedDictState state;
    for (const GenericSegment* segment : {words, listing}) {
      state.segments.push_back(
          {reinterpret_cast<const char*>(segment), segment->header.length, 0});
    }
    // In a child with a generous time bound, against a search that hangs:
    // it exits 0 once every phrase is listed with its word, whichever entry
    // of the run the search lands on.
    EXPECT_EXIT(
        {
          alarm(kGuardSeconds);
          const std::string dump =
              Printed([&](FILE* out) { PrintPhraseSegmentDetail(out, state, listing); });
          uint32_t named = 0;
          for (size_t at = dump.find(" #w1 a \n"); at != std::string::npos;
               at = dump.find(" #w1 a \n", at + 1)) {
            ++named;
          }
          std::_Exit(named == kPhrases ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

// The en_es demo package's dictionary, loaded as the manager loads it.
class EnEsDumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    absl::StatusOr<tolva_testing::ZipEntries> entries = tolva_testing::EnEsPackageEntries();
    ASSERT_TRUE(entries.ok()) << entries.status();
    for (const char* suffix : {"both", "from_en", "update"}) {
      for (const auto& entry : *entries) {
        if (absl::EndsWith(entry.name, absl::StrCat("_", suffix, ".bin"))) {
          files_.push_back(entry.data);
        }
      }
    }
    ASSERT_EQ(files_.size(), 3u);
    InitMergedDict("en", "es", "", "", "", "", "", "", &state_);
    for (const std::string& file : files_) {
      state_.memory_areas.push_back(
          {reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size())});
    }
    ASSERT_TRUE(InitAndCrosscheckLoadedDict(&state_));
  }

  std::vector<std::string> files_;
  MergedDictState state_;
};

TEST_F(EnEsDumpTest, SummaryOfAOneWayPair) {
  const std::string summary =
      Printed([&](FILE* out) { DumpDictionary(out, state_, kDumpSummary); });
  EXPECT_THAT(summary, HasSubstr("This dictionary translates between languages en and es,  "
                                 "en => es  only\n"));
  EXPECT_THAT(summary, HasSubstr("  It consists of 3 files totalling "));
  EXPECT_THAT(summary, HasSubstr("Translating en => es, there are "));
  EXPECT_THAT(summary, HasSubstr("  There is a target language model of ~"));
  EXPECT_THAT(summary, HasSubstr("  There is a decoder options segment of "));
  EXPECT_THAT(summary, Not(HasSubstr("Translating es => en")));
  EXPECT_THAT(summary, HasSubstr("\nen_es_"));
}

TEST_F(EnEsDumpTest, DetailsListWordsPhrasesAndTranslations) {
  const std::string dump = Printed([&](FILE* out) { DumpDictionary(out, state_, kDumpDetails); });
  // The dump is megabytes long: a failure names the text it misses, not
  // the dump.
  for (const char* text : {
           "File[0] ", "PrintWordSegmentDetail SharedWordsLangA (en)\n", "] house\n",
           "] peque\xC3\xB1" "a\n", "PrintTranslateSegmentDetail TranslatesLangA (en=>es)\n",
           // "small" has four forms: one phrase lists them by rank, 8 apart.
           "Non-opt  c0 #w1 peque\xC3\xB1o  c8 #w1 peque\xC3\xB1os  c16 #w1 peque\xC3\xB1" "a  "
           "c24 #w1 peque\xC3\xB1" "as \n",
           "PrintPrebuiltModelSegmentDetail"}) {
    EXPECT_TRUE(absl::StrContains(dump, text)) << text;
  }
  EXPECT_FALSE(absl::StrContains(dump, "Not done yet"));
}

// Headers that claim more numbers than a segment holds: the listing of each
// such segment stops at the ceiling and says so, whichever listing claims
// them and however many at once.
TEST_F(EnEsDumpTest, ClaimedCountsAreListedUpToTheCeiling) {
  // The loaded segments, in the files or the state's patched copy: bytes
  // this test owns, raised in place and put back after each case.
  std::vector<SegmentHeaderFull*> listings;
  for (const SegmentArea& area : state_.segments) {
    auto* header = const_cast<SegmentHeaderFull*>(
        reinterpret_cast<const SegmentHeaderFull*>(area.segment));
    const uint32_t type = header->segment;
    if ((type >= 4 && type <= 9) || (type >= kSegPhrasesLangA && type <= kSegTranslatesLangB)) {
      listings.push_back(header);
    }
  }
  ASSERT_GE(listings.size(), 4u);
  // Each listing alone claiming every number, then all of them together
  // claiming one past the ceiling.
  std::vector<std::pair<std::vector<SegmentHeaderFull*>, bool>> shapes;
  for (SegmentHeaderFull* header : listings) shapes.push_back({{header}, true});
  shapes.push_back({listings, false});
  for (const auto& [shape, all_numbers] : shapes) {
    SCOPED_TRACE(absl::StrCat(shape.size(), " raised, first of type ", shape[0]->segment,
                              all_numbers ? ", every number" : ", one past the ceiling"));
    std::vector<uint32_t> kept;
    for (SegmentHeaderFull* header : shape) {
      kept.push_back(header->nextnum);
      header->nextnum =
          all_numbers ? 0xFFFFFFFF : header->firstnum + kDumpEntriesPerSegment + 1;
    }
    const std::string dump =
        Printed([&](FILE* out) { DumpDictionary(out, state_, kDumpDetails); });
    for (size_t i = 0; i < shape.size(); ++i) shape[i]->nextnum = kept[i];
    int stops = 0;
    for (size_t at = dump.find(" more entries not shown\n"); at != std::string::npos;
         at = dump.find(" more entries not shown\n", at + 1)) {
      ++stops;
    }
    EXPECT_EQ(stops, static_cast<int>(shape.size()));
    // A listed word may add a side-table line; the rest of the dump is
    // what the demo files hold.
    const int64_t lines = std::count(dump.begin(), dump.end(), '\n');
    EXPECT_LE(lines, static_cast<int64_t>(listings.size()) * 2 * kDumpEntriesPerSegment);
  }
}

}  // namespace
}  // namespace translating::native_app::mergeddict
