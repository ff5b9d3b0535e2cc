// The en->es package through the translation front end, loaded as the
// dictionary manager loads it: everyday sentences keep their final marks,
// a language model damaged anywhere is refused at load or translates every
// sentence, and a sentence far longer than the search takes is decoded in
// pieces.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/read_file.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/translator_data/merged_dict_writer.h"
#include "translating/native_app/dictionary/mergeddictformat.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/mergeddicttrans.h"

namespace tolva_testing {
namespace {

namespace md = translating::native_app::mergeddict;

// The package's dictionary files, built once: "..._both.bin",
// "..._from_en.bin" and "..._update.bin", in that order; empty when the
// package cannot be built.
const std::vector<std::string>& EnEsDictionaryFiles() {
  static const auto* files = [] {
    auto* files = new std::vector<std::string>;
    absl::StatusOr<ZipEntries> entries = EnEsPackageEntries();
    if (!entries.ok()) return files;
    for (const char* suffix : {"_both.bin", "_from_en.bin", "_update.bin"}) {
      for (const ZipEntry& entry : *entries) {
        if (absl::EndsWith(entry.name, suffix)) files->push_back(entry.data);
      }
    }
    if (files->size() != 3) files->clear();
    return files;
  }();
  return *files;
}

// The en->es direction over the package's files, which it points into.
class EnEsPackage {
 public:
  // `edit` may change the bytes of "..._from_en.bin" first.
  template <typename Edit>
  explicit EnEsPackage(Edit edit) : files_(EnEsDictionaryFiles()) {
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
  // Why the load was refused, in the dictionary's words.
  const std::string& failure() const { return state_.failure; }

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

// A table entry damaged so that it holds a code past the values of its
// table (as a package with one flipped word and re-sealed checksums does):
// the load refuses the model and names its segment.
TEST(EnEsPackageTest, ADamagedLanguageModelEntryIsRefusedAtLoad) {
  const EnEsPackage package([](std::string* from_en) {
    return DamageEnEsLanguageModelEntry({"la", "casa", "es"}, 0xfffffff0, from_en);
  });
  EXPECT_EQ(package.error(), "the dictionary does not load");
  EXPECT_THAT(package.failure(), ::testing::HasSubstr("segment type 11 (TargetLangModelLangB)"));
  // The entry must be there to be damaged.
  const EnEsPackage missing([](std::string* from_en) {
    return DamageEnEsLanguageModelEntry({"casa", "casa", "casa"}, 0, from_en);
  });
  EXPECT_THAT(missing.error(), ::testing::HasSubstr("no one entry of \"casa casa casa\""));
}

// The bytes [first, end) of a dictionary file that hold the data of its
// segment of `type` (after the segment's header); empty when none.
std::pair<size_t, size_t> SegmentData(const std::string& file, uint16_t type) {
  for (size_t at = md::kFileHeaderSize; at + md::kLongHeaderSize <= file.size();) {
    uint16_t found;
    std::memcpy(&found, file.data() + at, sizeof(found));
    const uint32_t length = md::LoadU32(file.data() + at + 8);
    if (length < md::kShortHeaderSize || length > file.size() - at) break;
    if (found == type) return {at + md::kLongHeaderSize, at + length};
    at += length;
  }
  return {0, 0};
}

// Every 32-bit word of the language model set in turn to 0xfffffff0, the
// checksums re-sealed: the package is refused at load, or every demo
// sentence still translates. No sentence may reach an entry that points
// outside the model.
TEST(EnEsPackageTest, EachDamagedWordOfTheLanguageModelIsRefusedAtLoadOrTranslates) {
  const absl::StatusOr<std::vector<std::pair<std::string, std::string>>> pairs = EnEsDemoPairs();
  ASSERT_TRUE(pairs.ok()) << pairs.status();
  const EnEsPackage intact;
  ASSERT_EQ(intact.error(), "");
  for (const auto& [english, spanish] : *pairs) {
    ASSERT_TRUE(intact.Translate(english).ok()) << english;
  }
  ASSERT_EQ(EnEsDictionaryFiles().size(), 3u);
  const auto [first, end] = SegmentData(EnEsDictionaryFiles()[1], md::kSegTargetLangModelLangB);
  ASSERT_LT(first, end);
  int refused = 0;
  int served = 0;
  std::vector<std::string> failures;
  static constexpr uint32_t kDamage = 0xfffffff0;
  for (size_t at = first; at + 4 <= end; at += 4) {
    if (md::LoadU32(EnEsDictionaryFiles()[1].data() + at) == kDamage) continue;
    const EnEsPackage package([at](std::string* from_en) {
      std::memcpy(from_en->data() + at, &kDamage, sizeof(kDamage));
      ResealFileAndSegments(from_en);
      return absl::OkStatus();
    });
    if (!package.error().empty()) {
      ++refused;
      continue;
    }
    ++served;
    for (const auto& [english, spanish] : *pairs) {
      const absl::StatusOr<std::string> translated = package.Translate(english);
      if (translated.ok()) continue;
      failures.push_back(absl::StrCat("word ", (at - first) / 4, ": ", english, ": ",
                                      translated.status().ToString()));
    }
  }
  EXPECT_THAT(failures, ::testing::IsEmpty());
  // Both ends of the rule are met.
  EXPECT_GT(refused, 0);
  EXPECT_GT(served, 0);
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
