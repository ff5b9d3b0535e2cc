/*
 * Runs the reverse converter over a small handwritten model whose word costs make the winning path
 * easy to work out. The fixture builds one image and one converter for each test, and Segments()
 * flattens the best path into a string for comparison. The tests go from best and N-best readings
 * to refused input, unbroken digit and letter runs, and undecodable bytes. The rest check the
 * constraint builder alone, set-up from broken bytes, a file and a data set, and calls from
 * several threads.
 */
#include "i18n/cjk/ja/i18n_kenro/japanese_reverse_converter.h"

#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/cjk/ja/i18n_kenro/tokenizer/embedded_data_set.h"
#include "testing/cjk_data/kenro_data_set_writer.h"
#include "testing/cjk_data/kenro_model_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_kenro {
namespace {

using tokenizer::SegmentationConstraint;
using tolva_testing::AlignedBytes;
using tolva_testing::KenroReadingWord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

// A few kanji words, no kana keys: kana read as themselves.
std::string ModelImage() {
  // Names the part-of-speech ids pos0 to pos27, which covers the ids 10 and 12 used by the words
  // and lets a test look for "pos10".
  tolva_testing::KenroDataSet d;
  for (int i = 0; i < 28; ++i) d.pos_strings.push_back(absl::StrCat("pos", i));
  // 東京 as one word costs 3000 against 4000 + 4000 for 東 and 京, so the whole word wins and the
  // split comes second. The bar inside the reading of 一昨日 is there to show that readings come out
  // unchanged.
  return tolva_testing::KenroReadingModelImage(
      {
          {"日本", "にほん", 3000, 10, 10},
          {"東京", "とうきょう", 3000, 10, 10},
          {"東", "ひがし", 4000, 10, 10},
          {"京", "きょう", 4000, 10, 10},
          {"語", "ご", 2000, 12, 12},
          {"一昨日", "おと|とい", 2000, 10, 10},
      },
      d);
}

class JapaneseReverseConverterTest : public ::testing::Test {
 protected:
  JapaneseReverseConverterTest()
      : image_(ModelImage()), converter_(image_.view().data(), image_.view().size()) {}

  // "surface:reading" per segment of the first path.
  std::string Segments(absl::string_view text) {
    // A refused text becomes "(false)", which no real segmentation can equal because each segment
    // contains a colon.
    std::vector<std::vector<ResultSegment>> paths;
    if (!converter_.ReverseConvertToSegments(text, &paths)) return "(false)";
    EXPECT_EQ(paths.size(), 1u);
    std::vector<std::string> parts;
    for (const ResultSegment& s : paths[0]) parts.push_back(absl::StrCat(s.surface, ":", s.reading));
    return absl::StrJoin(parts, " ");
  }

  // Must stay declared before converter_, which reads these bytes in place from its construction
  // to its destruction.
  AlignedBytes image_;
  JapaneseReverseConverterImpl converter_;
};

TEST_F(JapaneseReverseConverterTest, BestReading) {
  ASSERT_TRUE(converter_.init_status().ok()) << converter_.init_status();
  // は has no key and reads as itself, while カー comes out in hiragana with its long mark kept. 日本語
  // has no key either and is joined from 日本 and 語.
  struct Case {
    const char* text;
    const char* reading;
  } cases[] = {
      {"東京", "とうきょう"},
      {"日本語", "にほんご"},
      {"きょうは", "きょうは"},
      {"東京はカー", "とうきょうはかー"},
      {"一昨日", "おと|とい"},
  };
  for (const Case& c : cases) {
    // The entry already present shows that results are appended and that nothing is cleared.
    std::vector<std::string> readings = {"kept"};
    ASSERT_TRUE(converter_.ReverseConvert(c.text, &readings)) << c.text;
    EXPECT_THAT(readings, ElementsAre("kept", c.reading)) << c.text;
  }
}

TEST_F(JapaneseReverseConverterTest, NBestLimits) {
  std::vector<std::string> readings;
  // n = 0 appends nothing and answers that there is a path.
  EXPECT_TRUE(converter_.ReverseConvert("きょうは", 0, &readings));
  EXPECT_THAT(readings, IsEmpty());
  // A negative n behaves as 0: true because a path exists, with nothing appended.
  EXPECT_TRUE(converter_.ReverseConvert("東京", -4, &readings));
  EXPECT_THAT(readings, IsEmpty());
  // Three asked, two paths.
  EXPECT_TRUE(converter_.ReverseConvert("東京", 3, &readings));
  EXPECT_THAT(readings, ElementsAre("とうきょう", "ひがしきょう"));
  std::vector<std::pair<std::string, int>> with_costs;
  // The costs are the plain sums of the word costs, 3000 and 4000 + 4000, so connections add
  // nothing in this model.
  EXPECT_TRUE(converter_.ReverseConvert("東京", 5, &with_costs));
  EXPECT_THAT(with_costs, ElementsAre(Pair("とうきょう", 3000), Pair("ひがしきょう", 8000)));
  std::vector<std::vector<ResultSegment>> paths;
  EXPECT_TRUE(converter_.ReverseConvertToSegments("東京", 1, &paths));
  ASSERT_EQ(paths.size(), 1u);
  ASSERT_EQ(paths[0].size(), 1u);
  EXPECT_EQ(paths[0][0].reading, "とうきょう");
  // The name is the entry of pos_strings at the word's left id, 10.
  EXPECT_EQ(paths[0][0].left_pos, "pos10");
  EXPECT_EQ(paths[0][0].lid, 10);
}

TEST_F(JapaneseReverseConverterTest, FailuresAppendNothing) {
  LogCapture log;
  // One byte over the tokenizer's limit of 2,048.
  const std::string too_long(2049, 'a');
  for (const std::string& text : {std::string(), too_long}) {
    std::vector<std::string> readings;
    std::vector<std::pair<std::string, int>> with_costs;
    std::vector<std::vector<ResultSegment>> paths;
    EXPECT_FALSE(converter_.ReverseConvert(text, &readings));
    EXPECT_FALSE(converter_.ReverseConvert(text, 2, &readings));
    // Even n = 0, which asks only whether a path exists, is false for refused input.
    EXPECT_FALSE(converter_.ReverseConvert(text, 0, &with_costs));
    EXPECT_FALSE(converter_.ReverseConvertToSegments(text, &paths));
    EXPECT_FALSE(converter_.ReverseConvertToSegments(text, 2, &paths));
    EXPECT_THAT(readings, IsEmpty());
    EXPECT_THAT(with_costs, IsEmpty());
    EXPECT_THAT(paths, IsEmpty());
  }
  // The log covers both texts: the empty one is reported as an error, the long one only as a
  // warning.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ::testing::Contains("Input is empty"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ::testing::Contains("Input is too long"));
}

TEST_F(JapaneseReverseConverterTest, RunsOfDigitsAndLettersStayWhole) {
  EXPECT_EQ(Segments("2024"), "2024:2024");
  // 年 is not in the model, so it stands as its own segment and reads as itself.
  EXPECT_EQ(Segments("東京2024年"), "東京:とうきょう 2024:2024 年:年");
  // Full-width letters are held together in the same way as ASCII ones.
  EXPECT_EQ(Segments("ＡＢＣ"), "ＡＢＣ:ＡＢＣ");
  // A digit next to a letter may split.
  EXPECT_EQ(Segments("12ab"), "12:12 ab:ab");
  // Without the constraints lower then upper case would split.
  EXPECT_EQ(Segments("aB"), "aB:aB");
}

TEST_F(JapaneseReverseConverterTest, UndecodableBytes) {
  const std::string text = "\x80\xE6\x9D\xB1";  // a lone continuation byte, then 東
  std::vector<std::vector<ResultSegment>> paths;
  // Segments are refused as a whole when part of the text does not decode, even though 東 alone
  // would be found.
  EXPECT_FALSE(converter_.ReverseConvertToSegments(text, &paths));
  EXPECT_THAT(paths, IsEmpty());
  std::vector<std::string> readings;
  // Plain readings are more lenient: the stray byte is carried through unchanged in front of the
  // reading of 東.
  EXPECT_TRUE(converter_.ReverseConvert(text, &readings));
  EXPECT_THAT(readings, ElementsAre("\x80ひがし"));
  EXPECT_TRUE(converter_.ReverseConvert(text, 1, &readings));
  // One reading from each of the two calls, since the vector was not cleared between them.
  EXPECT_EQ(readings.size(), 2u);
}

TEST(CreateConstraintForConsecutiveAlphanumericTest, Positions) {
  std::vector<SegmentationConstraint> constraints;
  // Byte offsets: a 0, b 1, 1 at 2, ２ at 3 to 5, 3 at 6, 東 at 7 to 9, c 10, D 11. Width and case
  // do not end a run, but a change between letters and digits does.
  EXPECT_TRUE(CreateConstraintForConsecutiveAlphanumeric("ab1２3東cD", &constraints));
  std::vector<size_t> begins;
  for (const SegmentationConstraint& c : constraints) {
    EXPECT_EQ(c.type, SegmentationConstraint::NO_BOUNDARY);
    EXPECT_EQ(c.length, 0u);
    EXPECT_TRUE(c.reading.empty());
    begins.push_back(c.begin);
  }
  // b; ２ after 1; 3 after ２; D after c.
  EXPECT_THAT(begins, ElementsAre(1, 3, 6, 11));
  constraints.clear();
  // The literal is split so that 34 is not read as part of the hex escape. Scanning stops at the
  // bad byte, so only the 2 is constrained and the 4 is never reached.
  EXPECT_FALSE(CreateConstraintForConsecutiveAlphanumeric("12\xFF" "34", &constraints));
  ASSERT_EQ(constraints.size(), 1u);
  EXPECT_EQ(constraints[0].begin, 1u);
}

TEST(JapaneseReverseConverterInitTest, BrokenModelData) {
  const std::string good = ModelImage();
  // Half of a valid image, so that the data ends too early.
  const AlignedBytes cut(absl::string_view(good).substr(0, good.size() / 2));
  LogCapture log;
  JapaneseReverseConverterImpl converter(cut.view().data(), cut.view().size());
  EXPECT_EQ(converter.init_status().code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(converter.init_status().message(),
            "Model data is broken or has an unexpected format. Possibly, the provided data is "
            "old and incompatible with the current tokenizer version.");
  std::vector<std::string> readings;
  EXPECT_FALSE(converter.ReverseConvert("東京", &readings));
  // With no usable model even the question whether a path exists is answered with false.
  EXPECT_FALSE(converter.ReverseConvert("東京", 0, &readings));
  EXPECT_THAT(readings, IsEmpty());

  // A null pointer with size 0 must fail in the same orderly way.
  JapaneseReverseConverterImpl empty(nullptr, 0);
  EXPECT_FALSE(empty.init_status().ok());
  EXPECT_FALSE(empty.ReverseConvert("東京", &readings));
}

TEST(JapaneseReverseConverterInitTest, FromAFileAndFromADataSet) {
  const std::string image = ModelImage();
  tolva_testing::ScratchDir dir;
  JapaneseReverseConverterImpl from_file(dir.Write("model.data", image));
  ASSERT_TRUE(from_file.init_status().ok()) << from_file.init_status();
  std::vector<std::string> readings;
  EXPECT_TRUE(from_file.ReverseConvert("日本語", &readings));

  // The bytes and both data-set objects are declared before the converter, so they outlive it.
  const AlignedBytes bytes(image);
  tokenizer::AllocatedDataSet allocated;
  tokenizer::EmbeddedDataSet data_set;
  ASSERT_TRUE(tokenizer::DeserializeEmbeddedDataSet(bytes.view(), &allocated, &data_set));
  JapaneseReverseConverterImpl from_data_set(data_set);
  ASSERT_TRUE(from_data_set.init_status().ok()) << from_data_set.init_status();
  EXPECT_TRUE(from_data_set.ReverseConvert("東京", &readings));
  // One reading from each converter, in call order, because both calls append to the same vector.
  EXPECT_THAT(readings, ElementsAre("にほんご", "とうきょう"));
}

TEST_F(JapaneseReverseConverterTest, ConcurrentCallsAgree) {
  std::vector<std::string> expected;
  ASSERT_TRUE(converter_.ReverseConvert("日本語と東京2024", &expected));
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so no lock is needed. The slots are read after all
  // threads have joined.
  std::vector<int> mismatches(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([this, t, &expected, &mismatches] {
      for (int i = 0; i < 200; ++i) {
        std::vector<std::string> readings;
        // Compared with the result of a single-threaded call made beforehand. The threads only
        // count, and the assertion is left to the main thread.
        if (!converter_.ReverseConvert("日本語と東京2024", &readings) || readings != expected) {
          ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_THAT(mismatches, ElementsAre(0, 0, 0, 0));
}

}  // namespace
}  // namespace i18n_kenro
