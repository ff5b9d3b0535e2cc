// The en->es package through the translation front end, loaded as the
// dictionary manager loads it: everyday sentences keep their final marks,
// a damaged language model fails only the sentences that meet it, and a
// sentence far longer than the search takes is decoded in pieces.
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/packages/demo_package/demo_package.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"

namespace tolva_testing {
namespace {

namespace md = translating::native_app::mergeddict;

// The en->es direction over the package's files, which it points into.
class EnEsPackage {
 public:
  // `edit` may change the bytes of "..._from_en.bin" first.
  template <typename Edit>
  explicit EnEsPackage(Edit edit) {
    absl::StatusOr<ZipEntries> entries = EnEsPackageEntries();
    if (!entries.ok()) {
      error_ = entries.status().ToString();
      return;
    }
    for (const char* suffix : {"_both.bin", "_from_en.bin", "_update.bin"}) {
      for (const ZipEntry& entry : *entries) {
        if (absl::EndsWith(entry.name, suffix)) files_.push_back(entry.data);
      }
    }
    if (files_.size() != 3) {
      error_ = "the package lacks a dictionary file";
      return;
    }
    if (const absl::Status edited = edit(&files_[1]); !edited.ok()) {
      error_ = edited.ToString();
      return;
    }
    md::InitMergedDict("en", "es", "", "", "", "", "", "", &state_);
    for (const std::string& file : files_) {
      state_.memory_areas.push_back(
          {reinterpret_cast<const uint8_t*>(file.data()), static_cast<uint32_t>(file.size())});
    }
    if (!md::InitAndCrosscheckLoadedDict(&state_)) error_ = "the dictionary does not load";
  }
  EnEsPackage() : EnEsPackage([](std::string*) { return absl::OkStatus(); }) {}

  // Empty when the package loaded.
  const std::string& error() const { return error_; }

  absl::StatusOr<std::string> Translate(absl::string_view english) const {
    std::string translation;
    md::ExecutionInfo info;
    const absl::Status status = md::DoTranslate(state_, "en", "es", english, true, nullptr,
                                                &translation, nullptr, &info, nullptr);
    if (!status.ok()) return status;
    return translation;
  }

 private:
  std::vector<std::string> files_;
  md::MergedDictState state_;
  std::string error_;
};

// Whatever the words become, a translation ends in the mark its sentence
// ends in, and holds that mark nowhere else.
TEST(EnEsPackageTest, EverydaySentencesKeepTheirFinalMarks) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  const std::string text = ReadFileBytes(TOLVA_EN_ES_EVERYDAY_SENTENCES);
  int sentences = 0;
  std::vector<std::string> moved;
  for (absl::string_view line : absl::StrSplit(text, '\n', absl::SkipEmpty())) {
    if (absl::StartsWith(line, "#")) continue;
    ++sentences;
    const char mark = line.back();
    ASSERT_TRUE(mark == '.' || mark == '?' || mark == '!') << line;
    const absl::StatusOr<std::string> spanish = package.Translate(line);
    ASSERT_TRUE(spanish.ok()) << line << ": " << spanish.status();
    if (spanish->empty() || spanish->back() != mark ||
        spanish->find(mark) != spanish->size() - 1) {
      moved.push_back(absl::StrCat(line, " -> ", *spanish));
    }
  }
  EXPECT_EQ(sentences, 200);
  EXPECT_THAT(moved, ::testing::IsEmpty());
}

// A table entry damaged so that the model answers its look-up with a
// contradiction (as a package with one flipped value and re-sealed
// checksums does): the sentences that meet it fail with an error, the
// others still translate.
TEST(EnEsPackageTest, ADamagedLanguageModelFailsOnlyTheSentencesThatMeetIt) {
  const EnEsPackage package([](std::string* from_en) {
    return DamageEnEsLanguageModelEntry({"la", "casa", "es"}, 0xfffffff0, from_en);
  });
  ASSERT_EQ(package.error(), "");
  for (int run = 0; run < 2; ++run) {
    const absl::StatusOr<std::string> failed = package.Translate("The house is small.");
    EXPECT_EQ(failed.status().code(), absl::StatusCode::kDataLoss) << failed.status();
    const absl::StatusOr<std::string> served = package.Translate("The dog is big.");
    ASSERT_TRUE(served.ok()) << served.status();
    EXPECT_EQ(*served, "El perro es grande.");
  }
  // The entry must be there to be damaged.
  const EnEsPackage missing([](std::string* from_en) {
    return DamageEnEsLanguageModelEntry({"casa", "casa", "casa"}, 0, from_en);
  });
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("no one entry of \"casa casa casa\""));
}

TEST(EnEsPackageTest, ASentenceOfFortyThousandWordsIsTranslatedInPieces) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  std::string english;
  for (int i = 0; i < 20000; ++i) absl::StrAppend(&english, i == 0 ? "" : " ", "the house");
  const absl::StatusOr<std::string> spanish = package.Translate(english);
  ASSERT_TRUE(spanish.ok()) << spanish.status();
  const std::vector<absl::string_view> words = absl::StrSplit(*spanish, ' ');
  EXPECT_EQ(words.size(), 40000u);
  EXPECT_EQ(words.back(), "casa");
}

}  // namespace
}  // namespace tolva_testing
