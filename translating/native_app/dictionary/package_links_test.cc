// Every file of a package is read below the package's own directory with
// no symbolic link followed: a file or directory of the de<->en package
// replaced by a link to a copy outside it is refused with the reason, and
// the untouched package loads and translates.
#include <filesystem>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_join.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/demo_package/demo_package.h"
#include "translating/native_app/dictionary/dictionary.h"

namespace translating::native_app::mergeddict {
namespace {

namespace fs = std::filesystem;
using ::translating::offline::service::DictSpec;
using ::translating::offline::service::TranslateRequest;

class PackageLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(tolva_testing::WriteDemoPackage(dir_.Path("zip")).ok());
    Unpack("untouched");
  }

  // A fresh copy of the package in its own directory.
  void Unpack(const std::string& where) {
    const std::string out = dir_.Path("unpacked/" + where);
    fs::create_directories(out);
    ExtractedDictionaryInfo info;
    ASSERT_EQ(ExtractDictionaryZipFile(
                  out, dir_.Path(std::string("zip/") + tolva_testing::kDemoPackageFile), &info),
              DICT_ERR_OK);
    dict_dir_ = info.dict_dir;
    outside_ = dir_.Path("outside/" + where);
  }

  DictSpec Spec() const {
    DictSpec spec;
    spec.set_source_language("de");
    spec.set_target_language("en");
    spec.set_dictionary_dir(dict_dir_);
    spec.set_variant("25");
    return spec;
  }

  // Moves `name` (below the dictionary directory; empty for the directory
  // itself) out of the package and puts a link to the copy in its place.
  void ReplaceByLink(const std::string& name) {
    const fs::path inside = name.empty() ? fs::path(dict_dir_) : fs::path(dict_dir_) / name;
    const fs::path outside = fs::path(outside_) / inside.filename();
    fs::create_directories(outside.parent_path());
    fs::rename(inside, outside);
    if (fs::is_directory(outside)) {
      fs::create_directory_symlink(outside, inside);
    } else {
      fs::create_symlink(outside, inside);
    }
  }

  tolva_testing::ScratchDir dir_;
  std::string dict_dir_;
  std::string outside_;
};

TEST_F(PackageLinksTest, UntouchedPackageLoadsAndTranslates) {
  DictionaryManager manager;
  ASSERT_EQ(manager.LoadDictionary(Spec()), DICT_ERR_OK);
  TranslateRequest request;
  request.set_text("Das Haus ist klein.");
  request.set_split_into_sentences(true);
  EXPECT_EQ(manager.DoTranslate(request).translation(), "The house is small.");
  EXPECT_TRUE(DeclaresNeuralModel(Spec()));
}

TEST_F(PackageLinksTest, AFileOrDirectoryReplacedByALinkIsRefused) {
  const std::vector<std::string> cases = {
      "merged_dict_de_en_25_both.bin",
      "merged_dict_de_en_25_from_de.bin",
      "merged_dict_de_en_25_update.bin",
      "translate_deen/translation_model.pb",
      "translate_deen/processor_spec.pb",
      "translate_deen",
      "",  // the dictionary directory itself
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& name = cases[i];
    SCOPED_TRACE(name.empty() ? "(dictionary directory)" : name);
    Unpack("case" + std::to_string(i));
    ReplaceByLink(name);
    // The link still leads to the package's own bytes: only the rule refuses.
    EXPECT_TRUE(DeclaresNeuralModel(Spec()));
    LogCapture log;
    DictionaryManager manager;
    EXPECT_NE(manager.LoadDictionary(Spec()), DICT_ERR_OK);
    EXPECT_FALSE(manager.FullyLoaded());
    const std::string logged = absl::StrJoin(log.Messages(absl::LogSeverity::kError), "\n");
    const std::string shown = fs::path(name.empty() ? dict_dir_ : name).filename().string();
    EXPECT_THAT(logged, ::testing::HasSubstr(shown + "\": it passes through a symbolic link"))
        << logged;
  }
}

}  // namespace
}  // namespace translating::native_app::mergeddict
