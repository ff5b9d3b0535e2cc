#include "translating/native_app/dictionary/dictionary.h"

#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/log_capture.h"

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
  ASSERT_EQ(dict.memory_areas().size(), 1);
  EXPECT_EQ(dict.memory_areas()[0].data,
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
  for (const auto& area : dict.memory_areas()) sizes.push_back(area.size);
  EXPECT_THAT(sizes, ElementsAre(sizeof("bytes of ") - 1 + sizeof(kBoth) - 1,
                                 sizeof("bytes of ") - 1 + sizeof(kFromEn) - 1,
                                 sizeof("bytes of ") - 1 + sizeof(kUpdate) - 1));
  EXPECT_FALSE(dict.IsFullyLoaded());
  EXPECT_FALSE(dict.IsFullyLoaded("", ""));

  // Files that hold bytes are not read again.
  std::filesystem::remove_all(dir);
  EXPECT_EQ(dict.Load(), DICT_ERR_BAD_FILE);
  EXPECT_EQ(dict.memory_areas().size(), 3);

  EXPECT_EQ(dict.Unload(), DICT_ERR_OK);
  EXPECT_TRUE(dict.GetPackageFile(PACKAGE_FILE_BOTH)->IsEmpty());
  EXPECT_THAT(dict.memory_areas(), IsEmpty());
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

}  // namespace
}  // namespace translating::native_app::mergeddict
