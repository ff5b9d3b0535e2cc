#include "translating/native_app/dictionary/dictionary.h"

#include <stdlib.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <regex>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/functional/function_ref.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/strings/str_replace.h"
#include "absl/strings/str_split.h"
#include "absl/types/span.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/prodlm/offline_lm_approx_map.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/zip_writer.h"
#include "thread/thread_pool.h"
#include "translating/native_app/dictionary/decoder_worker_option.h"
#include "translating/native_app/dictionary/mergeddictstate.h"
#include "translating/native_app/dictionary/text_layout.h"

namespace translating::native_app::mergeddict {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::translating::offline::service::DictSpec;
using ::translating::offline::service::TranslateRequest;
using ::translating::offline::service::TranslateResponse;

constexpr char kBoth[] = "merged_dict_de_en_25_both.bin";
constexpr char kFromEn[] = "merged_dict_de_en_25_from_en.bin";
constexpr char kUpdate[] = "merged_dict_de_en_25_update.bin";

// The start of a merged-dictionary file: file header and an encoding segment
// carrying `date`.
std::string FileWithBuildDate(uint32_t date, size_t size = 2416) {
  std::string bytes(size, '\0');
  auto put = [&bytes](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) bytes[at + i] = static_cast<char>(v >> 8 * i);
  };
  put(0, 0xE8E959A1, 4);
  put(4, 0x21F1, 2);
  put(48, 3, 2);
  put(76, date, 4);
  return bytes;
}

class DictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = ::testing::TempDir() + "/dictionary_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // A directory under the test's root holding the named files.
  std::string MakeDir(const std::string& name,
                      const std::vector<std::string>& files) {
    const std::string dir = root_ + "/" + name;
    std::filesystem::create_directories(dir);
    for (const std::string& f : files) Write(dir + "/" + f, "bytes of " + f);
    return dir;
  }

  static void Write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
  }

  static DictSpec Spec(const std::string& from, const std::string& to,
                       const std::string& dir) {
    DictSpec spec;
    spec.set_source_language(from);
    spec.set_target_language(to);
    spec.set_dictionary_dir(dir);
    return spec;
  }

  static std::vector<std::string> Paths(const MergedDictionary& dict) {
    std::vector<std::string> paths;
    for (int t = PACKAGE_FILE_BOTH; t <= PACKAGE_FILE_UPDATE; ++t) {
      paths.push_back(
          dict.GetPackageFile(static_cast<PackageFileType>(t))->path());
    }
    return paths;
  }

  std::string root_;
};

TEST_F(DictionaryTest, PackageFileNames) {
  const struct {
    const char* from;
    const char* to;
    const char* variant;
    const char* pair;
    const char* from_name;
  } kCases[] = {
      {"en", "de", nullptr, "de_en_25", "en"},
      {"de", "en", nullptr, "de_en_25", "de"},
      {"zh-Hans", "en", nullptr, "en_zh_25", "zh"},
      {"en", "zh-Hant", nullptr, "en_zh_25", "en"},
      {"zh-Hant", "en", nullptr, "en_zh_25", "zh"},
      {"sr-Cyrl", "en", "24", "en_sr_24", "sr"},
  };
  for (const auto& c : kCases) {
    DictSpec spec = Spec(c.from, c.to, "/d");
    if (c.variant != nullptr) spec.set_variant(c.variant);
    const std::string prefix = std::string("/d/merged_dict_") + c.pair;
    MergedDictionary dict(spec);
    EXPECT_THAT(Paths(dict),
                ElementsAre(prefix + "_both.bin",
                            prefix + "_from_" + c.from_name + ".bin", "",
                            prefix + "_update.bin"))
        << c.from << " -> " << c.to;
  }
}

TEST_F(DictionaryTest, ChecksumsAndOptionalFlag) {
  DictSpec spec = Spec("en", "de", "/d");
  (*spec.mutable_package_file_checksums())[kUpdate] = "abc";
  (*spec.mutable_package_file_checksums())["merged_dict_de_en_25_from_de.bin"] =
      "other direction";
  MergedDictionary required(spec);
  EXPECT_EQ(required.GetPackageFile(PACKAGE_FILE_UPDATE)->checksum(), "abc");
  EXPECT_EQ(required.GetPackageFile(PACKAGE_FILE_FROM)->checksum(), "");
  EXPECT_FALSE(required.GetPackageFile(PACKAGE_FILE_BOTH)->IsOptional());

  spec.mutable_packages()->mutable_offline_dictionary_package();
  MergedDictionary optional(spec);
  for (int t = PACKAGE_FILE_BOTH; t <= PACKAGE_FILE_UPDATE; ++t) {
    EXPECT_TRUE(
        optional.GetPackageFile(static_cast<PackageFileType>(t))->IsOptional());
  }
}

TEST_F(DictionaryTest, PackageLocations) {
  DictSpec spec = Spec("en", "de", "");
  spec.mutable_packages()->mutable_merged_dict_package()->set_package_dir(
      "/pkg");
  EXPECT_EQ(MergedDictionary(spec).GetPackageFile(PACKAGE_FILE_BOTH)->path(),
            std::string("/pkg/") + kBoth);

  auto* uris = spec.mutable_packages()
                   ->mutable_merged_dict_package()
                   ->mutable_mobstore_file_uri_map()
                   ->mutable_file_name_to_uri();
  (*uris)[kBoth] = "/store/both";
  (*uris)[kUpdate] = "/store/update";
  EXPECT_THAT(Paths(MergedDictionary(spec)),
              ElementsAre("/store/both", "", "", "/store/update"));

  // An explicit directory wins over the packages.
  spec.set_dictionary_dir("/d");
  EXPECT_EQ(MergedDictionary(spec).GetPackageFile(PACKAGE_FILE_BOTH)->path(),
            std::string("/d/") + kBoth);
}

TEST_F(DictionaryTest, MissingRequiredFileFailsWithBuildDate) {
  const std::string dir = MakeDir("p", {kFromEn});
  Write(dir + "/" + kBoth, FileWithBuildDate(20200115));
  LogCapture log;
  MergedDictionary dict(Spec("en", "de", dir));
  EXPECT_EQ(dict.Load(), DICT_ERR_FILE_NOT_FOUND);
  EXPECT_EQ(dict.GetBuildDateCarefully(), 20200115u);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to load a new file: " + dir + "/" + kUpdate,
                          "Dictionary build date: 20200115"));
  EXPECT_FALSE(dict.IsFullyLoaded());
}

TEST_F(DictionaryTest, BuildDateNeedsWholeHeader) {
  std::string bad_signature = FileWithBuildDate(20200115);
  bad_signature[4] = 0;
  std::string bad_segment = FileWithBuildDate(20200115);
  bad_segment[48] = 4;
  const std::string kCases[] = {FileWithBuildDate(20200115, 2415),
                                bad_signature, bad_segment};
  const std::string dir = MakeDir("p", {});
  for (const std::string& content : kCases) {
    Write(dir + "/" + kBoth, content);
    MergedDictionary dict(Spec("en", "de", dir));
    EXPECT_EQ(dict.Load(), DICT_ERR_FILE_NOT_FOUND);
    EXPECT_FALSE(dict.GetPackageFile(PACKAGE_FILE_BOTH)->IsEmpty());
    EXPECT_EQ(dict.GetBuildDateCarefully(), 0u);
  }
}

TEST_F(DictionaryTest, BadChecksumStopsTheLoad) {
  const std::string dir = MakeDir("p", {kBoth, kFromEn, kUpdate});
  DictSpec spec = Spec("en", "de", dir);
  (*spec.mutable_package_file_checksums())[kFromEn] = std::string(64, '0');
  LogCapture log;
  MergedDictionary dict(spec);
  EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Failed to load: " + dir + "/" + kFromEn));
  EXPECT_TRUE(dict.GetPackageFile(PACKAGE_FILE_UPDATE)->IsEmpty());
  // The rejected bytes are gone: a second load reads and checks them again.
  EXPECT_TRUE(dict.GetPackageFile(PACKAGE_FILE_FROM)->IsEmpty());
  EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
}

TEST_F(DictionaryTest, OptionalFilesMayBeMissing) {
  const std::string dir = MakeDir("p", {kBoth});
  DictSpec spec = Spec("en", "de", "");
  spec.mutable_packages()->mutable_merged_dict_package()->set_package_dir(dir);
  spec.mutable_packages()->mutable_offline_dictionary_package();
  LogCapture log;
  MergedDictionary dict(spec);
  EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Failed to cross-check loaded dict."));
  EXPECT_THAT(log.Messages(), Not(Contains(HasSubstr("Failed to load"))));
  ASSERT_EQ(dict.merged_dict_state().memory_areas.size(), 1);
  EXPECT_EQ(dict.merged_dict_state().memory_areas[0].data,
            dict.GetPackageFile(PACKAGE_FILE_BOTH)->data().data());
}

TEST_F(DictionaryTest, LoadedFilesReachTheCrossCheckOnce) {
  const std::string dir = MakeDir("p", {kBoth, kFromEn, kUpdate});
  MergedDictionary dict(Spec("en", "de", dir));
  {
    LogCapture log;
    EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
    const std::vector<std::string> errors =
        log.Messages(absl::LogSeverity::kError);
    ASSERT_GE(errors.size(), 2);
    EXPECT_THAT(std::vector<std::string>(errors.end() - 2, errors.end()),
                ElementsAre("Failed to cross-check loaded dict.",
                            "Error when initializing a dictionary: 2"));
  }
  std::vector<uint32_t> sizes;
  for (const auto& area : dict.merged_dict_state().memory_areas) sizes.push_back(area.size);
  EXPECT_THAT(sizes, ElementsAre(sizeof("bytes of ") - 1 + sizeof(kBoth) - 1,
                                 sizeof("bytes of ") - 1 + sizeof(kFromEn) - 1,
                                 sizeof("bytes of ") - 1 + sizeof(kUpdate) - 1));
  EXPECT_FALSE(dict.IsFullyLoaded());
  EXPECT_FALSE(dict.IsFullyLoaded("", ""));

  // Files that hold bytes are not read again.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
  EXPECT_EQ(dict.merged_dict_state().memory_areas.size(), 3);

  EXPECT_EQ(dict.Unload(), DICT_ERR_OK);
  EXPECT_TRUE(dict.GetPackageFile(PACKAGE_FILE_BOTH)->IsEmpty());
  EXPECT_THAT(dict.merged_dict_state().memory_areas, IsEmpty());
  EXPECT_EQ(dict.Load(), DICT_ERR_FILE_NOT_FOUND);
}

TEST_F(DictionaryTest, UnloadedDictionaryRefusesRequests) {
  MergedDictionary dict(Spec("en", "de", "/d"));
  LogCapture log;
  TranslateRequest request;
  request.set_text("Hallo");
  TranslateResponse expected;
  expected.set_result(translating::offline::service::RESULT_ERROR_NOT_READY);
  EXPECT_EQ(dict.DoTranslate(request).SerializeAsString(),
            expected.SerializeAsString());
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Got a translate request without fully loaded "
                          "dictionary."));
}

TEST_F(DictionaryTest, NewManagerAnswersNotReady) {
  DictionaryManager manager;
  TranslateRequest request;
  request.set_text("Hallo");
  request.set_produce_lexicon(true);
  request.set_produce_transliteration(true);
  TranslateResponse expected;
  expected.set_result(translating::offline::service::RESULT_ERROR_NOT_READY);
  EXPECT_EQ(manager.DoTranslate(request).SerializeAsString(),
            expected.SerializeAsString());
  EXPECT_FALSE(manager.FullyLoaded());
  EXPECT_FALSE(manager.FullyLoaded("en", "de"));
  EXPECT_EQ(manager.UnloadDictionary(), 0);
}

TEST_F(DictionaryTest, FailedDirectLoadEmptiesTheSlot) {
  const DictSpec spec = Spec("en", "de", root_ + "/no_such_dir");
  DictionaryManager manager;
  for (int attempt = 0; attempt < 2; ++attempt) {
    // A kept dictionary would answer 0 for the equivalent `DictSpec`.
    LogCapture log;
    EXPECT_EQ(manager.LoadDictionary(spec), DICT_ERR_FILE_NOT_FOUND);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                Contains("Failed to load a new file: " + root_ +
                         "/no_such_dir/" + kBoth));
    EXPECT_FALSE(manager.FullyLoaded());
  }
  EXPECT_EQ(manager.DoTranslate(TranslateRequest()).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);

  const std::string dir = MakeDir("p", {kBoth, kFromEn, kUpdate});
  EXPECT_EQ(manager.LoadDictionary(Spec("en", "de", dir)), DICT_ERR_BAD_FILE);
  EXPECT_FALSE(manager.FullyLoaded());
}

TEST_F(DictionaryTest, BridgedLoadStopsAtAFailedFirstLeg) {
  const std::string second = MakeDir(
      "second", {"merged_dict_en_fr_25_both.bin",
                 "merged_dict_en_fr_25_from_en.bin",
                 "merged_dict_en_fr_25_update.bin"});
  DictionaryManager manager;
  LogCapture log;
  EXPECT_EQ(manager.LoadDictionaryBridged(
                Spec("de", "en", root_ + "/first"), Spec("en", "fr", second)),
            DICT_ERR_FILE_NOT_FOUND);
  EXPECT_THAT(log.Messages(), Not(Contains(HasSubstr(second))));
  EXPECT_FALSE(manager.FullyLoaded());
  EXPECT_EQ(manager.DoTranslate(TranslateRequest()).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);
}


TEST(DictionaryLexiconTest, ItemsFollowCategoryByteOrder) {
  const std::multimap<std::string, std::string> lexicon = {
      {"a", "x"}, {"a", "y"}, {"B", "z"}};
  TranslateResponse response;
  AppendLexiconItems(lexicon, &response);
  ASSERT_EQ(response.lexicon_items().items_size(), 2);
  EXPECT_EQ(response.lexicon_items().items(0).category(), "B");
  EXPECT_THAT(response.lexicon_items().items(0).translations(),
              ElementsAre("z"));
  EXPECT_EQ(response.lexicon_items().items(1).category(), "a");
  EXPECT_THAT(response.lexicon_items().items(1).translations(),
              ElementsAre("x", "y"));

  TranslateResponse untouched;
  AppendLexiconItems({}, &untouched);
  EXPECT_FALSE(untouched.has_lexicon_items());
}

TEST(DictionaryZipTest, EntryPatternMatchesAsTheRegularExpression) {
  const std::regex pattern("dict.(.*)_(.*)_(.*)/merged_dict_(.*)_(.*)_(.*)_both.bin",
                           std::regex::ECMAScript);
  const std::string kNames[] = {
      "dict.de_en_25/merged_dict_de_en_25_both.bin",
      "dict.a_b_c_d/merged_dict_a_b_c_d_both.bin",
      "dictXde_en_25/merged_dict_de_en_25_bothXbin",
      "dict._____/merged_dict_____both.bin",
      "dict.x_y_z/q/merged_dict_x_y_z/q_both.bin",
      "dict.x_y_z/merged_dict_x_y_z/merged_dict_a_b_c_both.bin",
      "dict.de_en_25/merged_dict_de_en_25_both.bi",
      "dict.de_en_25\nmerged_dict_de_en_25_both.bin",
      "dict.de\r_en_25/merged_dict_de_en_25_both.bin",
      "dict.de_en/merged_dict_de_en_25_both.bin",
      "dict_a_b/merged_dict_a_b__both.bin",
      "",
  };
  for (const std::string& name : kNames) {
    SCOPED_TRACE(name);
    std::smatch match;
    std::array<std::string, 6> groups;
    const bool matched = std::regex_match(name, match, pattern);
    ASSERT_EQ(MatchDictionaryBothFileEntry(name, &groups), matched);
    for (int i = 0; matched && i < 6; ++i) EXPECT_EQ(groups[i], match[i + 1]) << i;
  }
  // Names a regular expression engine would backtrack through for hours.
  std::array<std::string, 6> groups;
  EXPECT_FALSE(MatchDictionaryBothFileEntry(
      "dict." + std::string(500, '_') + "/merged_dict_" + std::string(500, '_') + "_both.biX",
      &groups));
  ASSERT_TRUE(MatchDictionaryBothFileEntry(
      "dict." + std::string(500, '_') + "/merged_dict_" + std::string(500, '_') + "_both.bin",
      &groups));
  EXPECT_EQ(groups[0], std::string(498, '_'));
  EXPECT_EQ(groups[3], std::string(498, '_'));
}

TEST(DictionaryZipTest, FindsTheDictionaryDirectory) {
  tolva_testing::ScratchDir dir;
  const std::string out = dir.Path("out");
  std::filesystem::create_directories(out);
  struct Case {
    std::vector<std::string> entries;
    DictErr code;
    std::string lang1, lang2, variant;
  };
  const Case kCases[] = {
      {{"dict.de_en_25/", "dict.de_en_25/merged_dict_de_en_25_both.bin"},
       DICT_ERR_OK, "de", "en", "25"},
      {{"dict.de_en_25/merged_dict_de_en_24_both.bin"}, DICT_ERR_BAD_FILE},
      // Groups are greedy, the earlier first, as in the entry pattern
      // dict.(.*)_(.*)_(.*)/merged_dict_(.*)_(.*)_(.*)_both.bin, whose
      // dots stand for any character.
      {{"dict.a_b_c_d/merged_dict_a_b_c_d_both.bin"}, DICT_ERR_OK, "a_b", "c", "d"},
      {{"dict.de_en_25/merged_dict_de_en_25_both.binX"}, DICT_ERR_BAD_FILE},
      // The first qualifying entry wins.
      {{"dict.de_en_25/merged_dict_de_en_24_both.bin",
        "dict.en_fr_25/merged_dict_en_fr_25_both.bin",
        "dict.de_en_25/merged_dict_de_en_25_both.bin"},
       DICT_ERR_OK, "en", "fr", "25"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.entries.back());
    tolva_testing::ZipEntries entries;
    for (const std::string& name : c.entries) entries.push_back({name, "x"});
    const std::string archive = dir.Path("a.zip");
    ASSERT_TRUE(tolva_testing::WriteZipFile(archive, entries).ok());
    ExtractedDictionaryInfo info;
    LogCapture log;
    EXPECT_EQ(ExtractDictionaryZipFile(out, archive, &info), c.code);
    EXPECT_EQ(info.lang1, c.lang1);
    EXPECT_EQ(info.lang2, c.lang2);
    EXPECT_EQ(info.variant, c.variant);
    if (c.code == DICT_ERR_OK) {
      EXPECT_EQ(info.dict_dir, out + "/dict." + c.lang1 + "_" + c.lang2 + "_" +
                                   c.variant);
      EXPECT_TRUE(std::filesystem::exists(info.dict_dir));
      EXPECT_EQ(ExtractDictionaryZipFile(out, archive, nullptr), DICT_ERR_OK);
    } else {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  ElementsAre("Missing a dictionary file"));
      // The extracted files stay.
      EXPECT_TRUE(std::filesystem::exists(out + "/" + c.entries[0]));
      std::filesystem::remove_all(out);
      std::filesystem::create_directories(out);
    }
  }
  EXPECT_EQ(ExtractDictionaryZipFile(dir.Path("none"), dir.Path("a.zip"), nullptr),
            DICT_ERR_DIR_NOT_FOUND);
  EXPECT_EQ(ExtractDictionaryZipFile(out, dir.Path("none.zip"), nullptr),
            DICT_ERR_FILE_NOT_FOUND);
  dir.Write("bad.zip", "not a zip");
  LogCapture log;
  EXPECT_EQ(ExtractDictionaryZipFile(out, dir.Path("bad.zip"), nullptr),
            DICT_ERR_BAD_FILE);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to unzip dictionary"));
}

// The generated de<->en package, unpacked once per test into its own
// directory (tests remove or replace files in it).
class DemoDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir_.Path("zip")).ok());
    const std::string out = dir_.Path("unpacked");
    std::filesystem::create_directories(out);
    ExtractedDictionaryInfo info;
    ASSERT_EQ(ExtractDictionaryZipFile(
                  out, dir_.Path(std::string("zip/") + tolva_testing::kDemoPackageFile),
                  &info),
              DICT_ERR_OK);
    EXPECT_EQ(info.lang1, "de");
    EXPECT_EQ(info.lang2, "en");
    EXPECT_EQ(info.variant, "25");
    dict_dir_ = info.dict_dir;
  }

  DictSpec DemoSpec(const std::string& from, const std::string& to) const {
    DictSpec spec;
    spec.set_source_language(from);
    spec.set_target_language(to);
    spec.set_dictionary_dir(dict_dir_);
    spec.set_variant("25");
    return spec;
  }

  // The en->es demo package, unpacked beside the de-en one.
  DictSpec UnpackedEnEsSpec() {
    ExtractedDictionaryInfo info;
    const std::string out = dir_.Path("unpacked/es");
    std::filesystem::create_directories(out);
    EXPECT_EQ(ExtractDictionaryZipFile(
                  out, dir_.Path(std::string("zip/") + tolva_testing::kDemoEnEsPackageFile), &info),
              DICT_ERR_OK);
    DictSpec spec;
    spec.set_source_language("en");
    spec.set_target_language("es");
    spec.set_dictionary_dir(info.dict_dir);
    spec.set_variant("25");
    return spec;
  }

  static TranslateRequest Request(const std::string& text) {
    TranslateRequest request;
    request.set_text(text);
    request.set_split_into_sentences(true);
    return request;
  }

  tolva_testing::ScratchDir dir_;
  std::string dict_dir_;
};

TEST_F(DemoDictionaryTest, ManagerTranslatesTheDemoSentences) {
  DictionaryManager manager;
  ASSERT_EQ(manager.LoadDictionary(DemoSpec("de", "en")), DICT_ERR_OK);
  EXPECT_TRUE(manager.FullyLoaded());
  EXPECT_TRUE(manager.FullyLoaded("en", "de"));
  EXPECT_FALSE(manager.FullyLoaded("de", "fr"));
  const std::pair<std::string, std::string> kCases[] = {
      {"Das Haus ist klein.", "The house is small."},
      {"Hallo", "Hello"},
      {"Guten Morgen", "Good morning"},
      // Words the model does not know pass through, never as nothing.
      {"Qwzx", "Qwzx"},
  };
  std::vector<absl::string_view> inputs;
  std::vector<std::string> expected;
  for (const auto& [text, translation] : kCases) {
    SCOPED_TRACE(text);
    const TranslateResponse response = manager.DoTranslate(Request(text));
    EXPECT_EQ(response.translation(), translation);
    EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
    // Without transliteration or lexicon only these three are present.
    EXPECT_TRUE(response.has_translation());
    EXPECT_TRUE(response.has_execution_info());
    EXPECT_FALSE(response.has_source_transliteration());
    EXPECT_FALSE(response.has_target_transliteration());
    EXPECT_FALSE(response.has_lexicon_items());
    inputs.push_back(text);
    expected.push_back(translation);
  }

  TranslateRequest translit = Request("Hallo");
  translit.set_produce_transliteration(true);
  const TranslateResponse with_translit = manager.DoTranslate(translit);
  EXPECT_TRUE(with_translit.has_source_transliteration());
  EXPECT_TRUE(with_translit.has_target_transliteration());
  EXPECT_EQ(with_translit.translation(), "Hello");

  // Invalid UTF-8 still succeeds, with an empty translation.
  const TranslateResponse invalid = manager.DoTranslate(Request("\xff\xfe"));
  EXPECT_EQ(invalid.result(), translating::offline::service::RESULT_SUCCESS);
  EXPECT_EQ(invalid.translation(), "");

  ThreadPool pool(2);
  pool.StartWorkers();
  for (ThreadPool* p : {static_cast<ThreadPool*>(nullptr), &pool}) {
    std::vector<std::string> outputs = {"stale"};
    EXPECT_TRUE(manager.DoTranslate(inputs, p, 2, &outputs));
    EXPECT_EQ(outputs, expected);
  }

  EXPECT_EQ(manager.UnloadDictionary(), 0);
  EXPECT_EQ(manager.DoTranslate(Request("Hallo")).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);
  std::vector<std::string> outputs;
  EXPECT_FALSE(manager.DoTranslate(inputs, nullptr, 1, &outputs));
  EXPECT_TRUE(manager.DoTranslate({}, nullptr, 1, nullptr));
}

// A direction is declared by the neural model settings the package
// holds for it.
TEST_F(DemoDictionaryTest, ModelSettingsDeclareTheDirections) {
  EXPECT_TRUE(DeclaresNeuralModel(DemoSpec("de", "en")));
  EXPECT_TRUE(DeclaresNeuralModel(DemoSpec("en", "de")));
  std::filesystem::remove(std::filesystem::path(dict_dir_) / "translate_ende" /
                          "translation_model.pb");
  EXPECT_TRUE(DeclaresNeuralModel(DemoSpec("de", "en")));
  EXPECT_FALSE(DeclaresNeuralModel(DemoSpec("en", "de")));
  EXPECT_FALSE(DeclaresNeuralModel(DemoSpec("de", "fr")));
  DictSpec no_directory = DemoSpec("de", "en");
  no_directory.clear_dictionary_dir();
  EXPECT_FALSE(DeclaresNeuralModel(no_directory));
}

// The dictionary names the directions a package serves: de_en both ways,
// en_fr and en_es one way each. A file that is there but unusable names
// its direction (loading it then says why); a missing one names nothing.
TEST_F(DemoDictionaryTest, TheDictionaryNamesTheDirectionsAPackageServes) {
  const auto unpack = [this](const char* package) {
    const std::string out = dir_.Path(absl::StrCat("unpacked/", package));
    std::filesystem::create_directories(out);
    ExtractedDictionaryInfo info;
    EXPECT_EQ(ExtractDictionaryZipFile(out, dir_.Path(std::string("zip/") + package), &info),
              DICT_ERR_OK);
    return info.dict_dir;
  };
  const std::string fr = unpack(tolva_testing::kDemoEnFrPackageFile);
  const std::string es = unpack(tolva_testing::kDemoEnEsPackageFile);
  const auto spec = [](const std::string& from, const std::string& to, const std::string& dir) {
    DictSpec spec;
    spec.set_source_language(from);
    spec.set_target_language(to);
    spec.set_dictionary_dir(dir);
    spec.set_variant("25");
    return spec;
  };
  // Without its model settings en->de is still named.
  std::filesystem::remove(std::filesystem::path(dict_dir_) / "translate_ende" /
                          "translation_model.pb");
  const struct {
    DictSpec spec;
    bool named;
    bool declared;
  } cases[] = {
      {DemoSpec("de", "en"), true, true},
      {DemoSpec("en", "de"), true, true},
      {spec("fr", "en", fr), true, true},
      {spec("en", "fr", fr), false, false},
      {spec("en", "es", es), true, true},
      {spec("es", "en", es), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.spec.source_language(), "->", c.spec.target_language()));
    const absl::StatusOr<bool> named = MergedDictionary(c.spec).NamesDirection();
    ASSERT_TRUE(named.ok()) << named.status();
    EXPECT_EQ(*named, c.named);
    EXPECT_EQ(DeclaresDirection(c.spec), c.declared);
  }

  const std::filesystem::path from_es = std::filesystem::path(es) / "merged_dict_en_es_25_from_es.bin";
  std::ofstream(from_es, std::ios::binary) << "not a dictionary file";
  EXPECT_FALSE(MergedDictionary(spec("es", "en", es)).NamesDirection().ok());
  EXPECT_TRUE(DeclaresDirection(spec("es", "en", es)));
  std::filesystem::remove(from_es);
  EXPECT_FALSE(DeclaresDirection(spec("es", "en", es)));
}

// What a check of a loaded direction translates: words spread over its
// source vocabulary up to its last piece, and one sentence as long as its
// model takes (32 pieces: 30 words, the full stop and the end), which the
// direction translates; a phrase-based direction gives words of its
// dictionary and no such sentence.
TEST_F(DemoDictionaryTest, TheSampleOfASourceVocabularyReachesItsEnds) {
  DictionaryManager manager;
  EXPECT_THAT(manager.SampleSourceVocabulary(8).words, IsEmpty());
  ASSERT_EQ(manager.LoadDictionary(DemoSpec("de", "en")), DICT_ERR_OK);
  const SourceVocabularySample all = manager.SampleSourceVocabulary(1000);
  EXPECT_THAT(all.words, Contains("Hallo"));
  EXPECT_THAT(all.words, Contains("nein")) << "the last piece";
  EXPECT_THAT(all.words, Not(Contains("<unk>")));
  // The first, middle and last ids; the first is the unknown piece's.
  const SourceVocabularySample few = manager.SampleSourceVocabulary(3);
  ASSERT_EQ(few.words.size(), 2u);
  EXPECT_EQ(few.words.back(), "nein");
  const std::vector<std::string> words = absl::StrSplit(all.longest_sentence, ' ');
  EXPECT_EQ(words.size(), 30u) << all.longest_sentence;
  const TranslateResponse response = manager.DoTranslate(Request(all.longest_sentence));
  EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
  // Four times as long: translated only through the package's sentence
  // splitting.
  const std::vector<std::string> overlong = absl::StrSplit(all.overlong_sentence, ' ');
  EXPECT_EQ(overlong.size(), 120u) << all.overlong_sentence;
  EXPECT_EQ(manager.DoTranslate(Request(all.overlong_sentence)).result(),
            translating::offline::service::RESULT_SUCCESS);

  ASSERT_EQ(manager.LoadDictionary(UnpackedEnEsSpec()), DICT_ERR_OK);
  const SourceVocabularySample phrase_based = manager.SampleSourceVocabulary(16);
  EXPECT_EQ(phrase_based.words.size(), 16u);
  EXPECT_EQ(phrase_based.longest_sentence, "");
  EXPECT_EQ(phrase_based.overlong_sentence, "");
}

// The tokens of a sentence as the en->es language model was made of them:
// lower case, a final mark apart.
std::vector<std::string> LowerTokens(absl::string_view sentence) {
  std::vector<std::string> tokens;
  for (absl::string_view piece : absl::StrSplit(sentence, ' ', absl::SkipEmpty())) {
    while (!piece.empty() && absl::string_view(".,?!;:").find(piece.back()) != piece.npos) {
      piece.remove_suffix(1);
    }
    if (!piece.empty()) tokens.push_back(absl::AsciiStrToLower(piece));
  }
  return tokens;
}

// The n-grams of words, orders 1 to `orders`, of each sentence.
std::set<std::vector<std::string>> WordNgrams(const std::vector<std::string>& sentences,
                                              int orders) {
  std::set<std::vector<std::string>> ngrams;
  for (const std::string& sentence : sentences) {
    const std::vector<std::string> tokens = LowerTokens(sentence);
    for (size_t end = 1; end <= tokens.size(); ++end) {
      for (size_t n = 1; n <= static_cast<size_t>(orders) && n <= end; ++n) {
        ngrams.insert(std::vector<std::string>(tokens.begin() + (end - n), tokens.begin() + end));
      }
    }
  }
  return ngrams;
}

// A phrase-based direction's sample reaches every order of its language
// model: translated, its sentences (the words eight to a sentence, as the
// install check takes them, and the n-gram sentences) hold word n-grams of
// each order of the text the model was made of.
TEST_F(DemoDictionaryTest, ThePhraseBasedSampleReachesEveryOrderOfItsLanguageModel) {
  MergedDictionary dictionary(UnpackedEnEsSpec());
  ASSERT_EQ(dictionary.Load(), DICT_ERR_OK);
  ASSERT_NE(dictionary.merged_dict_state().lm_approx_map, nullptr);
  const int orders = dictionary.merged_dict_state().lm_approx_map->metadata().maxorder();
  ASSERT_GE(orders, 2);
  const absl::StatusOr<std::vector<std::pair<std::string, std::string>>> pairs =
      tolva_testing::EnEsDemoPairs();
  ASSERT_TRUE(pairs.ok()) << pairs.status();
  std::vector<std::string> model_text;
  for (const auto& [english, spanish] : *pairs) model_text.push_back(spanish);
  const std::set<std::vector<std::string>> stored = WordNgrams(model_text, orders);

  const SourceVocabularySample sample = dictionary.SampleSourceVocabulary(96);
  std::vector<std::string> texts = sample.ngram_sentences;
  for (size_t i = 0; i < sample.words.size(); i += 8) {
    const auto end = sample.words.begin() + std::min(sample.words.size(), i + 8);
    texts.push_back(absl::StrCat(absl::StrJoin(sample.words.begin() + i, end, " "), "."));
  }
  std::vector<std::string> translations;
  for (const std::string& text : texts) {
    const TranslateResponse response = dictionary.DoTranslate(Request(text));
    ASSERT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS) << text;
    translations.push_back(response.translation());
  }
  std::vector<int> reached(orders + 1, 0);
  for (const std::vector<std::string>& ngram : WordNgrams(translations, orders)) {
    if (stored.count(ngram) > 0) ++reached[ngram.size()];
  }
  for (int n = 1; n <= orders; ++n) {
    EXPECT_GT(reached[n], 0) << "no " << n << "-gram of the model in: "
                             << absl::StrJoin(translations, " | ");
  }
}

// A failed load or translation keeps its cause, which names what was read.
// The combining marks of `text`, in order.
std::vector<UChar32> CombiningMarks(absl::string_view text) {
  std::vector<UChar32> marks;
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(text.data(), i, size, c);
    if (c >= 0 && (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0) marks.push_back(c);
  }
  return marks;
}

// The phrase-based path copies a word it does not know with every mark it
// was written with -- on a letter no precomposed form holds, stacked, or on
// no base -- and marks alone are copied as they stand, never refused; a
// word whose marks compose into letters the dictionary spells is
// translated as before.
TEST_F(DemoDictionaryTest, ThePhraseBasedPathCopiesWordsWithTheirMarks) {
  DictionaryManager manager;
  ASSERT_EQ(manager.LoadDictionary(UnpackedEnEsSpec()), DICT_ERR_OK);
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\u0301";
  const std::pair<std::string, std::string> kCases[] = {
      {"Ad\u00E9b\u00E1y\u1ECD\u0300 is small.", "Ad\u00E9b\u00E1y\u1ECD\u0300 es peque\u00F1o."},
      {"\u1ECC\u0300y\u1ECD\u0301 is big.", "\u1ECC\u0300y\u1ECD\u0301 es grande."},
      {"The g\u0303 house", "La casa g\u0303"},
      {"The house is small. " + twenty, "La casa es peque\u00F1a. " + twenty},
      {twenty, twenty},
      {"\u0301", "\u0301"},
      {"\u0301The house is small.", "\u0301The casa es peque\u00F1a."},
      {"The ho\u0301use is small.", "La casa es peque\u00F1a."},
      {"The house is small.", "La casa es peque\u00F1a."},
  };
  for (const auto& [text, translation] : kCases) {
    SCOPED_TRACE(text);
    const TranslateResponse response = manager.DoTranslate(Request(text));
    EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
    EXPECT_EQ(response.translation(), translation);
  }
  // Marks on an unknown word, beside it, before and after the sentence, on
  // their own: each answer keeps the known words translated and every mark.
  const std::string kMarks[] = {"\u0300", "\u0301", "\u0303", "\u0323\u0300", "\u0301\u0302\u0303",
                                "\u064E", twenty};
  for (const std::string& marks : kMarks) {
    for (const std::string& text :
         {"The house is Qwzx" + marks + ".", "The house is Q" + marks + "wzx.",
          "The house is " + marks + " Qwzx.", marks + "The house is Qwzx.",
          marks + " The house is Qwzx.", "The house is Qwzx. " + marks, marks}) {
      SCOPED_TRACE(text);
      const TranslateResponse response = manager.DoTranslate(Request(text));
      ASSERT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
      EXPECT_EQ(CombiningMarks(response.translation()), CombiningMarks(text));
      if (text != marks) {
        EXPECT_THAT(response.translation(), HasSubstr("casa"));
        EXPECT_THAT(response.translation(), HasSubstr("wzx"));  // the case is the engine's
      }
    }
  }
}

TEST_F(DemoDictionaryTest, AFailureKeepsItsCause) {
  DictionaryManager manager;
  EXPECT_EQ(manager.LastFailure(), "");
  EXPECT_EQ(manager.DoTranslate(Request("Hallo")).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);
  EXPECT_THAT(manager.LastFailure(), HasSubstr("not loaded"));
  std::filesystem::remove(std::filesystem::path(dict_dir_) / "translate_ende" / "encode.tflite");
  EXPECT_EQ(manager.LoadDictionary(DemoSpec("en", "de")), DICT_ERR_BAD_FILE);
  EXPECT_THAT(manager.LastFailure(), HasSubstr("translate_ende/encode.tflite"));
  std::filesystem::remove(std::filesystem::path(dict_dir_) / kFromEn);
  EXPECT_EQ(manager.LoadDictionary(DemoSpec("en", "de")), DICT_ERR_FILE_NOT_FOUND);
  EXPECT_THAT(manager.LastFailure(), HasSubstr(kFromEn));
}

TEST_F(DemoDictionaryTest, EquivalentDictSpecKeepsTheLoadedDictionary) {
  DictionaryManager manager;
  DictSpec spec = DemoSpec("de", "en");
  spec.clear_variant();
  ASSERT_EQ(manager.LoadDictionary(spec), DICT_ERR_OK);
  // The files are gone: only a kept dictionary can still answer.
  std::filesystem::remove_all(dict_dir_);
  DictSpec same = DemoSpec("de", "en");
  same.set_nmt_rapid_response_path("/elsewhere/rules.pb");
  EXPECT_EQ(manager.LoadDictionary(same), DICT_ERR_OK);
  EXPECT_EQ(manager.DoTranslate(Request("Hallo")).translation(), "Hello");

  // A different `DictSpec` replaces it, and its failure leaves the
  // manager unloaded.
  EXPECT_EQ(manager.LoadDictionary(DemoSpec("en", "de")), DICT_ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(manager.FullyLoaded());
  EXPECT_EQ(manager.DoTranslate(Request("Hallo")).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);
}

TEST_F(DemoDictionaryTest, FailedBridgedLoadOfALoadedManagerUnloadsIt) {
  DictionaryManager manager;
  ASSERT_EQ(manager.LoadDictionaryBridged(DemoSpec("de", "en"), DemoSpec("en", "de")),
            DICT_ERR_OK);
  DictSpec missing = DemoSpec("en", "fr");
  EXPECT_EQ(manager.LoadDictionaryBridged(DemoSpec("de", "en"), missing),
            DICT_ERR_FILE_NOT_FOUND);
  EXPECT_FALSE(manager.FullyLoaded());
  EXPECT_EQ(manager.DoTranslate(Request("Hallo")).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);
  std::vector<std::string> outputs;
  EXPECT_FALSE(manager.DoTranslate({"Hallo"}, nullptr, 1, &outputs));
}

TEST_F(DemoDictionaryTest, BridgedTranslationRunsBothLegs) {
  DictionaryManager manager;
  ASSERT_EQ(manager.LoadDictionaryBridged(DemoSpec("de", "en"), DemoSpec("en", "de")),
            DICT_ERR_OK);
  EXPECT_TRUE(manager.FullyLoaded("de", "de"));
  TranslateRequest request = Request("Das Haus ist klein.");
  request.set_produce_lexicon(true);
  request.set_produce_transliteration(true);
  const TranslateResponse response = manager.DoTranslate(request);
  EXPECT_EQ(response.translation(), "Das Haus ist klein.");
  EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
  EXPECT_FALSE(response.has_lexicon_items());
  EXPECT_TRUE(response.has_source_transliteration());

  std::vector<std::string> outputs;
  EXPECT_TRUE(manager.DoTranslate({"Hallo", "Guten Morgen"}, nullptr, 1, &outputs));
  EXPECT_THAT(outputs, ElementsAre("Hallo", "Guten Morgen"));
}

TEST_F(DemoDictionaryTest, UnloadClearsTheStateViewsAndReloadReadsAgain) {
  MergedDictionary dict(DemoSpec("de", "en"));
  ASSERT_EQ(dict.Load(), DICT_ERR_OK);
  const MergedDictState& state = dict.merged_dict_state();
  EXPECT_EQ(state.memory_areas.size(), 3);
  EXPECT_FALSE(state.segments.empty());
  EXPECT_NE(state.src_encoding, nullptr);
  EXPECT_GT(dict.GetBuildDateCarefully(), 0u);

  EXPECT_EQ(dict.Unload(), DICT_ERR_OK);
  EXPECT_FALSE(dict.IsFullyLoaded());
  EXPECT_THAT(state.memory_areas, IsEmpty());
  EXPECT_THAT(state.segments, IsEmpty());
  EXPECT_EQ(state.src_encoding, nullptr);
  EXPECT_EQ(state.trg_encoding, nullptr);
  EXPECT_THAT(state.translate_segments, IsEmpty());
  EXPECT_EQ(dict.DoTranslate(Request("Hallo")).result(),
            translating::offline::service::RESULT_ERROR_NOT_READY);

  {
    LogCapture log;
    ASSERT_EQ(dict.Load(), DICT_ERR_OK);
    ASSERT_EQ(dict.Load(), DICT_ERR_OK);
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                Contains("Loading dictionary when it is already fully loaded."));
  }
  EXPECT_EQ(dict.DoTranslate(Request("Hallo")).translation(), "Hello");
  std::vector<std::string> outputs;
  EXPECT_TRUE(dict.DoTranslate({"Hallo"}, DecoderWorkerOption(nullptr, 1), &outputs));
  EXPECT_THAT(outputs, ElementsAre("Hello"));
}

// The ru<->en, ja<->en, ko<->en and zh<->en packages load as the SDK loads
// them and romanize their source text: Russian through the rules compiled
// into the program, Japanese through the package's reading model, Korean and
// Chinese through the package's input-method engine data (Chinese after the
// traditional characters are made simplified: 國 is read as 国).
// Unpacks the demo package `package` that `dir` holds under "zip/" and
// loads its `source`->`target` direction into `manager`.
void LoadDemoDirection(const tolva_testing::ScratchDir& dir, const char* package,
                       const std::string& source, const std::string& target,
                       DictionaryManager* manager) {
  const std::string out = dir.Path(absl::StrCat("unpacked/", source, target));
  std::filesystem::create_directories(out);
  ExtractedDictionaryInfo info;
  ASSERT_EQ(ExtractDictionaryZipFile(out, dir.Path(std::string("zip/") + package), &info),
            DICT_ERR_OK);
  DictSpec spec;
  spec.set_source_language(source);
  spec.set_target_language(target);
  spec.set_dictionary_dir(info.dict_dir);
  spec.set_variant("25");
  ASSERT_EQ(manager->LoadDictionary(spec), DICT_ERR_OK);
}

TEST(DemoRomanizationTest, ManagerAnswersTheSourceTransliteration) {
  tolva_testing::ScratchDir dir;
  ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir.Path("zip")).ok());
  const struct {
    const char* package;
    const char* language;
    const char* text;
    const char* romanized;
    // A text of the lexicon's words and its translation.
    const char* words;
    const char* translation;
  } cases[] = {
      {tolva_testing::kDemoEnRuPackageFile, "ru", "щука и юрий", "shchuka i yuriy",
       "щука и юрий", "pike and Yuri"},
      {tolva_testing::kDemoEnJaPackageFile, "ja", "ゔ か ん", "vu ka n", "東京 日本",
       "Tokyo Japan"},
      {tolva_testing::kDemoEnKoPackageFile, "ko", "한 국 어", "han guk eo", "한국 서울",
       "Korea Seoul"},
      {tolva_testing::kDemoEnZhPackageFile, "zh", "你 好 國", "nǐ hǎo guó", "人 好",
       "person good"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.package);
    DictionaryManager manager;
    ASSERT_NO_FATAL_FAILURE(LoadDemoDirection(dir, c.package, c.language, "en", &manager));
    TranslateRequest request;
    request.set_text(c.text);
    request.set_split_into_sentences(true);
    request.set_produce_transliteration(true);
    const TranslateResponse response = manager.DoTranslate(request);
    EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
    EXPECT_EQ(response.source_transliteration(), c.romanized);
    // English has no romanizer: the target's comes from the dictionary's
    // table, which these packages leave empty.
    EXPECT_TRUE(response.has_target_transliteration());
    EXPECT_EQ(response.target_transliteration(), "");
    request.set_text(c.words);
    EXPECT_EQ(manager.DoTranslate(request).translation(), c.translation);
  }
}

// Every path the demo packages give answers a text with an invisible mark
// that shapes nothing in these scripts at its start, inside or between its
// words or at its end as it answers the text without it: the neural models
// (de<->en), the phrase-based decoder (en->es), the embedded pipeline
// (fr->en) and the romanizers (ru, ja, ko and zh to en), translation and
// transliterations alike, one text at a time and in one batch. The marks:
// zero-width spaces, joiners and the word joiner; direction marks,
// embeddings and isolates; invisible operators, the grapheme joiner and the
// soft hyphen; Hangul fillers; variation selectors (after a Han ideograph
// too: they pick a glyph of the same character); Mongolian marks; tags and
// the code points kept for future marks.
TEST(DemoZeroWidthMarkTest, EveryPathAnswersAsWithoutTheMark) {
  tolva_testing::ScratchDir dir;
  ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir.Path("zip")).ok());
  struct Text {
    std::string text;
    std::string translation;
  };
  const struct {
    const char* package;
    const char* source;
    const char* target;
    std::vector<Text> texts;
  } cases[] = {
      {tolva_testing::kDemoPackageFile, "de", "en",
       {{"Das Haus ist klein.", "The house is small."}, {"Hallo", "Hello"},
        {"Guten Morgen", "Good morning"}}},
      {tolva_testing::kDemoPackageFile, "en", "de", {{"The house is small.", "Das Haus ist klein."}}},
      {tolva_testing::kDemoEnEsPackageFile, "en", "es", {{"The red house.", "La casa roja."}}},
      {tolva_testing::kDemoEnFrPackageFile, "fr", "en",
       {{"Bonjour", "Hello"}, {"La maison est petite.", "The house is small."}}},
      {tolva_testing::kDemoEnRuPackageFile, "ru", "en", {{"щука и юрий", "pike and Yuri"}}},
      {tolva_testing::kDemoEnJaPackageFile, "ja", "en", {{"東京 日本", "Tokyo Japan"}}},
      {tolva_testing::kDemoEnKoPackageFile, "ko", "en", {{"한국 서울", "Korea Seoul"}}},
      {tolva_testing::kDemoEnZhPackageFile, "zh", "en", {{"人 好", "person good"}}},
  };
  const std::string marks[] = {
      "\xEF\xBB\xBF", "\xE2\x80\x8B", "\xE2\x81\xA0", "\xE2\x80\x8C", "\xE2\x80\x8D", "\u200E",
      "\u200F",       "\u061C",       "\u202A",       "\u2066",       "\u2061",       "\u2064",
      "\u034F",       "\u00AD",       "\u115F",       "\u1160",       "\u3164",       "\uFFA0",
      "\u180B",       "\u180E",       "\uFE00",       "\uFE0E",       "\uFE0F",       "\U000E0100",
      "\U000E0001",   "\U000E0067",   "\U000E007F",   "\u17B4",       "\U0001D173",   "\U000E0000",
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.source, "->", c.target));
    DictionaryManager manager;
    ASSERT_NO_FATAL_FAILURE(LoadDemoDirection(dir, c.package, c.source, c.target, &manager));
    auto translate = [&](const std::string& text) {
      TranslateRequest request;
      request.set_text(text);
      request.set_split_into_sentences(true);
      request.set_produce_transliteration(true);
      return manager.DoTranslate(request);
    };
    for (const Text& t : c.texts) {
      SCOPED_TRACE(t.text);
      const TranslateResponse plain = translate(t.text);
      ASSERT_EQ(plain.result(), translating::offline::service::RESULT_SUCCESS);
      ASSERT_EQ(plain.translation(), t.translation);
      // The mark at every character boundary of the text: a zero-width
      // space inside one of these words, which the engines know whole, is a
      // break hint.
      std::vector<std::string> marked;
      for (const std::string& mark : marks) {
        for (size_t i = 0; i <= t.text.size(); ++i) {
          if (i < t.text.size() && (static_cast<unsigned char>(t.text[i]) & 0xC0) == 0x80) continue;
          marked.push_back(t.text.substr(0, i) + mark + t.text.substr(i));
        }
      }
      for (const std::string& text : marked) {
        SCOPED_TRACE(absl::CHexEscape(text));
        const TranslateResponse response = translate(text);
        EXPECT_EQ(response.result(), plain.result());
        EXPECT_EQ(response.translation(), plain.translation());
        EXPECT_EQ(response.source_transliteration(), plain.source_transliteration());
        EXPECT_EQ(response.target_transliteration(), plain.target_transliteration());
      }
      std::vector<std::string> outputs;
      ASSERT_TRUE(manager.DoTranslate(std::vector<absl::string_view>(marked.begin(), marked.end()),
                                      nullptr, 1, &outputs));
      EXPECT_EQ(outputs, std::vector<std::string>(marked.size(), t.translation));
    }
  }
}

// Invisible marks that shape text reach the engines, which pass words they
// do not know through as they came: joiners in Persian and Devanagari words
// and an emoji sequence, emoji-style selectors on an emoji and a keycap, a
// flag's tags, a Mongolian word's vowel separator and free variation
// selector, a selector on a Myanmar letter and the grapheme joiner that
// keeps Hebrew points apart. The neural models, the embedded pipeline and a romanizer's pair
// answer these texts with the marks in place, and answer them so with
// marks that shape nothing added around them.
TEST(DemoZeroWidthMarkTest, MarksThatShapeTextReachTheEngines) {
  tolva_testing::ScratchDir dir;
  ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir.Path("zip")).ok());
  const struct {
    const char* package;
    const char* source;
    const char* target;
  } cases[] = {
      {tolva_testing::kDemoPackageFile, "de", "en"},
      {tolva_testing::kDemoPackageFile, "en", "de"},
      {tolva_testing::kDemoEnFrPackageFile, "fr", "en"},
      {tolva_testing::kDemoEnRuPackageFile, "ru", "en"},
  };
  const std::string texts[] = {
      "\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645",                        // Persian
      "\u0915\u094D\u200D\u0937",                                                // Devanagari
      "\U0001F468\u200D\U0001F469\u200D\U0001F467",                              // a family
      "\u2764\uFE0F",                                                            // emoji style
      "\u263A\uFE0E",                                                            // text style
      "#\uFE0F\u20E3",                                                           // a keycap
      "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F",  // a flag
      "\u182C\u1820\u1837\u180E\u1820",                                          // Mongolian
      "\u182D\u180B\u1820\u1828",
      "\u1000\uFE00",                                                          // Myanmar
      "\u05D1\u05B8\u034F\u05B7",                                            // Hebrew
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(absl::StrCat(c.source, "->", c.target));
    DictionaryManager manager;
    ASSERT_NO_FATAL_FAILURE(LoadDemoDirection(dir, c.package, c.source, c.target, &manager));
    for (const std::string& text : texts) {
      for (const std::string& marked :
           {text, "\u200C" + text + "\u2060", "\u200D\uFEFF" + text + "\u200B\u200C",
            "\u200E\u2061" + text + "\u034F\u00AD"}) {
        SCOPED_TRACE(absl::CHexEscape(marked));
        TranslateRequest request;
        request.set_text(marked);
        request.set_split_into_sentences(true);
        const TranslateResponse response = manager.DoTranslate(request);
        EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
        EXPECT_EQ(absl::CHexEscape(response.translation()), absl::CHexEscape(text));
      }
    }
  }
}

// One demo direction and texts of words it knows.
struct DemoDirectionTexts {
  const char* package;
  const char* source;
  const char* target;
  // Two texts the direction translates.
  std::string first;
  std::string second;
  // A known word of `first` cut by a zero-width space (none where the
  // direction knows no word of two characters or more), and `first` with a
  // zero-width space in place of a space between two known words.
  std::string hinted;
  std::string unspaced;
};

std::vector<DemoDirectionTexts> TwelveDemoDirections() {
  const std::string z = "\u200B";
  return {
      {tolva_testing::kDemoPackageFile, "de", "en", "Das Haus ist klein.", "Guten Morgen",
       "Das Ha" + z + "us ist klein.", "Das" + z + "Haus ist klein."},
      {tolva_testing::kDemoPackageFile, "en", "de", "The house is small.", "Good morning",
       "The ho" + z + "use is small.", "The" + z + "house is small."},
      {tolva_testing::kDemoEnEsPackageFile, "en", "es", "The house is small.", "The red house.",
       "The ho" + z + "use is small.", "The" + z + "house is small."},
      {tolva_testing::kDemoEnFrPackageFile, "fr", "en", "La maison est petite.", "Bonjour",
       "La mai" + z + "son est petite.", "La" + z + "maison est petite."},
      {tolva_testing::kDemoEnRuPackageFile, "ru", "en", "щука и юрий", "дом",
       "щу" + z + "ка и юрий", "щука" + z + "и юрий"},
      {tolva_testing::kDemoEnRuPackageFile, "en", "ru", "pike and Yuri", "house",
       "pi" + z + "ke and Yuri", "pike" + z + "and Yuri"},
      {tolva_testing::kDemoEnJaPackageFile, "ja", "en", "東京 日本", "日本", "東" + z + "京 日本",
       "東京" + z + "日本"},
      {tolva_testing::kDemoEnJaPackageFile, "en", "ja", "Tokyo Japan", "Japan",
       "To" + z + "kyo Japan", "Tokyo" + z + "Japan"},
      {tolva_testing::kDemoEnKoPackageFile, "ko", "en", "한국 서울", "사람", "한" + z + "국 서울",
       "한국" + z + "서울"},
      {tolva_testing::kDemoEnKoPackageFile, "en", "ko", "Korea Seoul", "person",
       "Ko" + z + "rea Seoul", "Korea" + z + "Seoul"},
      {tolva_testing::kDemoEnZhPackageFile, "zh", "en", "人 好", "国", "", "人" + z + "好"},
      {tolva_testing::kDemoEnZhPackageFile, "en", "zh", "person good", "good",
       "per" + z + "son good", "person" + z + "good"},
  };
}

// Calls `check` with each of the twelve demo directions loaded on its own.
void ForEachDemoDirection(
    absl::FunctionRef<void(const DemoDirectionTexts&, DictionaryManager&)> check) {
  tolva_testing::ScratchDir dir;
  ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir.Path("zip")).ok());
  for (const DemoDirectionTexts& d : TwelveDemoDirections()) {
    SCOPED_TRACE(absl::StrCat(d.source, "->", d.target));
    DictionaryManager manager;
    ASSERT_NO_FATAL_FAILURE(LoadDemoDirection(dir, d.package, d.source, d.target, &manager));
    check(d, manager);
  }
}

// The answer to `text` with sentence splitting on, which must succeed.
std::string SplitAndTranslate(DictionaryManager& manager, const std::string& text) {
  TranslateRequest request;
  request.set_text(text);
  request.set_split_into_sentences(true);
  const TranslateResponse response = manager.DoTranslate(request);
  EXPECT_EQ(response.result(), translating::offline::service::RESULT_SUCCESS);
  return response.translation();
}

// On all twelve demo directions a line break or tab stays where it stood,
// as the text has it, and each line is answered as it is alone.
TEST(DemoLinesTest, EveryDirectionKeepsLinesAndTabs) {
  ForEachDemoDirection([](const DemoDirectionTexts& d, DictionaryManager& manager) {
    const auto translate = [&manager](const std::string& text) {
      return SplitAndTranslate(manager, text);
    };
    const std::string first = translate(d.first);
    const std::string second = translate(d.second);
    ASSERT_NE(first, d.first);
    ASSERT_NE(second, d.second);
    std::vector<std::string> texts;
    std::vector<std::string> answers;
    for (const std::string breaks :
         {"\n", "\r\n", "\r", "\t", "\n\n", " \r\n\t", "\u2028", "\u2029"}) {
      texts.push_back(d.first + breaks + d.second);
      answers.push_back(first + breaks + second);
      texts.push_back(breaks + d.first + breaks);
      answers.push_back(breaks + first + breaks);
    }
    // Two sentences on one line are joined with one space, as ever.
    texts.push_back(d.first + "  " + d.second);
    answers.push_back(translate(d.first + " " + d.second));
    for (size_t i = 0; i < texts.size(); ++i) {
      SCOPED_TRACE(absl::CHexEscape(texts[i]));
      EXPECT_EQ(absl::CHexEscape(translate(texts[i])), absl::CHexEscape(answers[i]));
    }
    std::vector<std::string> outputs;
    ASSERT_TRUE(manager.DoTranslate(std::vector<absl::string_view>(texts.begin(), texts.end()),
                                    nullptr, 1, &outputs));
    EXPECT_EQ(outputs, answers);
  });
}

// A text read as `as`, where `other` is the reading it is not.
struct MarkReading {
  std::string text;
  std::string as;
  std::string other;
};

// Each text answers as its `as` reading does, which answers otherwise than
// the `other` reading.
void ExpectMarksRead(DictionaryManager& manager, absl::Span<const MarkReading> readings) {
  for (const MarkReading& r : readings) {
    SCOPED_TRACE(absl::CHexEscape(r.text));
    const std::string as = SplitAndTranslate(manager, r.as);
    ASSERT_NE(as, SplitAndTranslate(manager, r.other));
    EXPECT_EQ(SplitAndTranslate(manager, r.text), as);
  }
}

// On all twelve demo directions a zero-width space inside a word the engine
// knows, or between two digits, is a break hint: the word stays one. Between
// two words it knows, whose joined form it does not, it parts them. Every
// other invisible mark that shapes nothing between two letters reads alike:
// the word joiner, the soft hyphen, the grapheme joiner, the byte order mark
// and the emoji style.
TEST(DemoZeroWidthMarkTest, AZeroWidthSpacePartsWordsButNoWord) {
  ForEachDemoDirection([](const DemoDirectionTexts& d, DictionaryManager& manager) {
    const std::string z = "\u200B";
    const std::string marks[] = {z, "\u2060", "\u00AD", "\u034F", "\uFEFF", "\uFE0F"};
    for (const std::string& mark : marks) {
      SCOPED_TRACE(absl::CHexEscape(mark));
      const std::string unspaced = absl::StrReplaceAll(d.unspaced, {{z, mark}});
      std::vector<MarkReading> readings = {
          {unspaced, d.first, absl::StrReplaceAll(d.unspaced, {{z, ""}})},
          {"1" + mark + "000", "1000", "1 000"},
          {d.first + " 2" + mark + "026", d.first + " 2026", d.first + " 2 026"},
      };
      if (!d.hinted.empty()) {
        readings.push_back({absl::StrReplaceAll(d.hinted, {{z, mark}}), d.first,
                            absl::StrReplaceAll(d.hinted, {{z, " "}})});
      }
      ExpectMarksRead(manager, readings);
    }
  });
}

// en->es knows many short English words, which a break hint cuts out of a
// foreign word ("son", "us", "rat"): the phrase-based path copies an
// unknown word whole, so such a word stays whole, and a word the pair knows
// stays parted from an unknown one where a capital starts that one.
TEST(DemoZeroWidthMarkTest, AForeignWordStaysWholeBesideAShortKnownWord) {
  tolva_testing::ScratchDir dir;
  ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir.Path("zip")).ok());
  DictionaryManager manager;
  ASSERT_NO_FATAL_FAILURE(
      LoadDemoDirection(dir, tolva_testing::kDemoEnEsPackageFile, "en", "es", &manager));
  const MarkReading readings[] = {
      {"La mai\u200Dson est petite.", "La maison est petite.", "La mai son est petite."},
      {"La mai\u200Bson est petite.", "La maison est petite.", "La mai son est petite."},
      {"Das Ha\u200Bus", "Das Haus", "Das Ha us"},
      {"The ho\u200Buse is small.", "The house is small.", "The ho use is small."},
      {"The\u200Bhouse is small.", "The house is small.", "Thehouse is small."},
      {"The cat\u200BMimi is small.", "The cat Mimi is small.", "The catMimi is small."},
      {"The Rat\u200Dhaus is big.", "The Rathaus is big.", "The Rat haus is big."},
  };
  ExpectMarksRead(manager, readings);
}

// `text` without a final sentence mark.
std::string WithoutFinalMark(std::string text) {
  for (const char* mark : {".", "\u3002"}) {
    if (absl::EndsWith(text, mark)) text.resize(text.size() - strlen(mark));
  }
  return text;
}

// `unit` repeated `times` times, a space in between.
std::string Spaced(const std::string& unit, size_t times) {
  std::string text = unit;
  for (size_t i = 1; i < times; ++i) absl::StrAppend(&text, " ", unit);
  return text;
}

// How a direction answers `unit` at a sentence's start and inside a
// sentence.
struct UnitAnswers {
  std::string first;
  std::string inside;
};
UnitAnswers AnswersOf(DictionaryManager& manager, const std::string& unit) {
  const std::string first = SplitAndTranslate(manager, unit);
  const std::string twice = SplitAndTranslate(manager, unit + " " + unit);
  EXPECT_TRUE(absl::StartsWith(twice, first + " ")) << twice;
  return {first, twice.substr(std::min(twice.size(), first.size() + 1))};
}

// On all twelve demo directions a sentence longer than a piece is cut at
// its white space, of whatever kind, which stays in the answer where it
// stood, and the piece after the cut is answered as the inside of the
// sentence, as the same text short enough not to be cut would be: no word
// is written as a sentence's start there.
TEST(DemoLongSentenceTest, ACutChangesNoCharacter) {
  ForEachDemoDirection([](const DemoDirectionTexts& d, DictionaryManager& manager) {
    const std::string unit = WithoutFinalMark(d.first);
    const auto [first, inside] = AnswersOf(manager, unit);
    for (const std::string space : {" ", "\u00A0", "\u202F", "\u3000", "\u1680", "\u2003"}) {
      SCOPED_TRACE(absl::CHexEscape(space));
      // Units before the cut, spaced so that `space` ends the reach of the
      // first piece, and as many after it.
      const size_t units = (kLongSentenceBytes - space.size()) / (unit.size() + 1);
      std::string before = Spaced(unit, units);
      before.insert(unit.size(), kLongSentenceBytes - space.size() - before.size(), ' ');
      const std::string text = before + space + Spaced(unit, units);
      std::string expected = first;
      for (size_t i = 1; i < units; ++i) absl::StrAppend(&expected, " ", inside);
      absl::StrAppend(&expected, space, inside);
      for (size_t i = 1; i < units; ++i) absl::StrAppend(&expected, " ", inside);
      const std::string answer = SplitAndTranslate(manager, text);
      EXPECT_TRUE(answer == expected) << absl::CHexEscape(answer.substr(0, 200));
    }
  });
}

// On all twelve demo directions a word longer than a piece comes back
// whole, as written, alone and between words, which are answered as they
// are inside a sentence.
TEST(DemoLongSentenceTest, AWordACutPartsComesBackWhole) {
  ForEachDemoDirection([](const DemoDirectionTexts& d, DictionaryManager& manager) {
    const std::string unit = WithoutFinalMark(d.first);
    const auto [first, inside] = AnswersOf(manager, unit);
    const std::string word = std::string(kLongSentenceBytes - 1, 'x') + "Haus";
    const struct {
      std::string text;
      std::string answer;
    } cases[] = {
        {word, word},
        {word + " " + unit, word + " " + inside},
        {unit + " " + word + " " + unit, first + " " + word + " " + inside},
    };
    for (const auto& c : cases) {
      const std::string answer = SplitAndTranslate(manager, c.text);
      EXPECT_TRUE(answer == c.answer) << absl::CHexEscape(answer.substr(0, 40)) << "..."
                                      << absl::CHexEscape(answer.substr(kLongSentenceBytes - 20));
    }
  });
}

}  // namespace
}  // namespace translating::native_app::mergeddict
