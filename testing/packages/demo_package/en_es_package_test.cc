// The en->es package through the translation front end, loaded as the
// dictionary manager loads it: everyday sentences keep their final marks,
// a language model damaged anywhere is refused at load or translates every
// sentence, a sentence far longer than the search takes is decoded in
// pieces, marks stand where the source has them and as it writes them,
// dotted names are copied whole and every space separator parts words.
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_replace.h"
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
#include "unicode/uchar.h"
#include "unicode/utf8.h"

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

// Phrases of an adjective and a noun, which the package orders as Spanish
// does ("el gato negro"), parted by a mark: the first phrase translates as
// it does alone and the mark follows it, before the second.
TEST(EnEsPackageTest, AMarkStandsBetweenTheTranslationsOfThePhrasesItParts) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  const char* const adjectives[] = {"black", "white", "red",  "green", "big",  "small",
                                    "old",   "new",   "long", "short", "blue", "yellow"};
  const char* const nouns[] = {"cat",   "dog",  "car",    "house", "book",
                               "table", "door", "window", "tree",  "garden"};
  const char* const marks[] = {",", ";", ":", "!", "?"};
  std::vector<std::string> moved;
  for (int i = 0; i < 120; ++i) {
    const std::string first = absl::StrCat("The ", adjectives[i % 12], " ", nouns[i * 7 % 10]);
    const std::string second = absl::StrCat("the ", adjectives[(i * 5 + 3) % 12], " ",
                                            nouns[(i * 3 + 1) % 10], ".");
    const std::string sentence = absl::StrCat(first, marks[i % 5], " ", second);
    const absl::StatusOr<std::string> alone = package.Translate(first);
    const absl::StatusOr<std::string> spanish = package.Translate(sentence);
    ASSERT_TRUE(alone.ok() && spanish.ok()) << sentence;
    if (!absl::StartsWith(*spanish, absl::StrCat(*alone, marks[i % 5], " "))) {
      moved.push_back(absl::StrCat(sentence, " -> ", *spanish, " (", *alone, ")"));
    }
  }
  EXPECT_THAT(moved, ::testing::IsEmpty());
}

// A mark before a word, a pair around words and typographic marks come
// back as written, where the source has them.
TEST(EnEsPackageTest, MarksComeBackAsWrittenWhereTheSourceHasThem) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  const auto translated = [&package](absl::string_view english) {
    absl::StatusOr<std::string> spanish = package.Translate(english);
    return spanish.ok() ? *spanish : spanish.status().ToString();
  };
  const char* const before[] = {".", "\u3002", "!",      "?",      ",",      ";",
                                ":", "\u2026", "\u2014", "\u2013", "\u00A1", "\u00BF",
                                "-", "\u3001", "\uFF0C", "\u201C", "\u00AB", "\u2039"};
  for (const char* mark : before) {
    for (const char* word : {"house", "dog", "cat", "car", "book"}) {
      EXPECT_EQ(translated(absl::StrCat(mark, word)), absl::StrCat(mark, translated(word)));
    }
  }
  // "The P is small." translates as "<article> P' es ...": the pair
  // stands around P'.
  const std::pair<const char*, const char*> pairs[] = {
      {"\u201C", "\u201D"}, {"\u2018", "\u2019"}, {"\u00AB", "\u00BB"}, {"\u2039", "\u203A"},
      {"\u201A", "\u2018"}, {"\u201E", "\u201C"}, {"\u300C", "\u300D"}, {"(", ")"},
      {"\u2014", "\u2014"}, {"\u2013", "\u2013"}, {"\u2026", "\u2026"}, {"\u3001", "\uFF0C"},
  };
  for (const auto& [open, close] : pairs) {
    for (const char* phrase : {"house", "red car", "old book"}) {
      const std::string plain = translated(absl::StrCat("The ", phrase, " is small."));
      const size_t start = plain.find(' ') + 1;
      const size_t end = plain.find(" es ");
      ASSERT_NE(end, std::string::npos) << plain;
      EXPECT_EQ(translated(absl::StrCat("The ", open, phrase, close, " is small.")),
                absl::StrCat(plain.substr(0, start), open, plain.substr(start, end - start), close,
                             plain.substr(end)));
    }
  }
}

// A dot between letters or digits belongs to its word: the name is read
// as one word the package lacks, copied whole.
TEST(EnEsPackageTest, ADottedNameIsCopiedWhole) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  for (const char* name : {"Node.js", "libc.so.6", "Object.keys", "index.html", "os.path",
                           "v1.2.3", "Math.max", "house.cat", "www.example"}) {
    for (const char* frame : {"%s", "The %s is small.", "I like %s very much."}) {
      const absl::StatusOr<std::string> dotted =
          package.Translate(absl::StrReplaceAll(frame, {{"%s", name}}));
      const absl::StatusOr<std::string> unknown =
          package.Translate(absl::StrReplaceAll(frame, {{"%s", "Qwzx"}}));
      ASSERT_TRUE(dotted.ok() && unknown.ok()) << name;
      EXPECT_EQ(*dotted, absl::StrReplaceAll(*unknown, {{"Qwzx", name}})) << frame;
    }
  }
}

// Every space separator (Unicode's Zs) parts words as a space does and
// stands between the translations of the words it parts where the answer
// keeps their order; where it does not, a space stands there.
TEST(EnEsPackageTest, EverySpaceSeparatorPartsWordsAndStaysBetweenThem) {
  const EnEsPackage package;
  ASSERT_EQ(package.error(), "");
  const absl::StatusOr<std::string> kept = package.Translate("The house is small.");
  const absl::StatusOr<std::string> reordered = package.Translate("The red car is small.");
  ASSERT_TRUE(kept.ok() && reordered.ok());
  ASSERT_EQ(*kept, "La casa es pequeña.");
  ASSERT_EQ(*reordered, "El coche rojo es pequeño.");
  int separators = 0;
  for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
    if (c == ' ' || u_charType(c) != U_SPACE_SEPARATOR) continue;
    ++separators;
    std::string space;
    char bytes[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(bytes, length, c);
    space.assign(bytes, length);
    EXPECT_EQ(package.Translate(absl::StrCat("The house", space, "is small.")).value_or(""),
              absl::StrCat("La casa", space, "es pequeña."))
        << c;
    EXPECT_EQ(package.Translate(absl::StrCat("The red", space, "car is small.")).value_or(""),
              *reordered)
        << c;
  }
  EXPECT_EQ(separators, 16);
}

}  // namespace
}  // namespace tolva_testing
