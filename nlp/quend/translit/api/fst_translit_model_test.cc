/*
 * Checks which transducer files an FST model reads, in what order it applies them, and how a
 * failed load is reported. The directory tests write small mapping files into a scratch directory
 * and build through ModelBuilder, so a load failure comes back in the returned status. The handle
 * test constructs FSTTranslitModel directly and calls Load itself before asking for a
 * transliteration. Mappings are written from output to input, so the pair {'a', 'z'} turns the
 * text z into a.
 */
#include "nlp/quend/translit/api/fst_translit_model.h"

#include <filesystem>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/fst_model_options.pb.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "testing/translator_data/fst_writer.h"
#include "testing/fixtures/scratch_dir.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translit {
namespace api {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Pair;
using ::vantor::device::mt::embedded::MemoryFileHandle;

// The order of `files` is kept in the options, and the order of the cascade follows from it.
std::string Options(std::initializer_list<std::string> files, bool space_after_digits = false) {
  FstTranslitModelOptions options;
  for (const std::string& f : files) options.add_model_filenames(f);
  options.set_space_after_digits(space_after_digits);
  return options.SerializeAsString();
}

// The status is returned unchecked, so that the failure tests can inspect its code and message.
absl::StatusOr<std::unique_ptr<const UniformModel>> BuildFst(const std::string& path) {
  return ModelBuilder().SetLanguage("hi").SetMethodType(METHOD_FST).SetModelPath(path).Build();
}

// gtest constructs a new fixture for each test, so `dir_` is not shared and tests can reuse names
// such as "plain".
class FstModelDirTest : public ::testing::Test {
 protected:
  tolva_testing::ScratchDir dir_;
};

// For "aq", two.fst comes first and turns a into b, then one.fst turns b into c. Applied the other
// way round the result could not be "cq", since one.fst has no mapping for a. The q is in neither
// file and passes through unchanged.
TEST_F(FstModelDirTest, OptionsListTheCascadeAppliedFromTheLastFile) {
  dir_.Write("m/one.fst", tolva_testing::MappingFstBytes({{'c', 'b'}}));
  dir_.Write("m/two.fst", tolva_testing::MappingFstBytes({{'b', 'a'}}));
  dir_.Write("m/fst_model_options.pb", Options({"one.fst", "two.fst"}));
  auto model = BuildFst(dir_.Path("m"));
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->GetTransliteration("aq"), "cq");
  // The one path through both mappings adds no cost, hence a single result scored 0.
  EXPECT_THAT((*model)->GetTopKTransliterations("aq"), ElementsAre(Pair("cq", 0)));
}

TEST_F(FstModelDirTest, OptionsTurnOnTheDigitRule) {
  dir_.Write("m/x.fst", tolva_testing::MappingFstBytes({{'a', 'b'}}));
  // The rule puts the space between "12" and the letters after it; the digits themselves have no
  // mapping and are kept.
  dir_.Write("m/fst_model_options.pb", Options({"x.fst"}, /*space_after_digits=*/true));
  auto model = BuildFst(dir_.Path("m"));
  ASSERT_TRUE(model.ok()) << model.status();
  // Files map the transliteration back to the text: b reads as a.
  EXPECT_EQ((*model)->GetTransliteration("12bb"), "12 aa");
}

TEST_F(FstModelDirTest, WhichFilesAreRead) {
  // In "zb" only z is mapped, so "ab" shows both that the file was loaded and that an unmapped
  // letter survives.
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'z'}});
  // A directory without options: its model.fst.
  dir_.Write("plain/model.fst", mapping);
  // A path naming a file, whatever its name.
  const std::string named = dir_.Write("named/anything.bin", mapping);
  for (const std::string& path : {dir_.Path("plain"), named}) {
    auto model = BuildFst(path);
    ASSERT_TRUE(model.ok()) << path << ": " << model.status();
    EXPECT_EQ((*model)->GetTransliteration("zb"), "ab") << path;
  }
}

// A directory's files are its own: a model file, the options or a file they
// list replaced by a link to a copy elsewhere is refused.
TEST_F(FstModelDirTest, NoFileIsReadThroughALink) {
  // The link targets hold valid bytes, so a refusal can only come from the link and not from the
  // content.
  const std::string mapping = tolva_testing::MappingFstBytes({{'a', 'z'}});
  const std::string copy = dir_.Write("elsewhere/copy.fst", mapping);
  const std::string options = dir_.Write("elsewhere/options.pb", Options({"x.fst"}));
  dir_.Write("plain/model.fst", mapping);
  dir_.Write("listed/fst_model_options.pb", Options({"x.fst"}));
  dir_.Write("listed/x.fst", mapping);
  dir_.Write("linked-options/x.fst", mapping);
  // An empty `link` uses the directory as written above, and an empty `refused` means the model
  // must load. The first two cases are such controls, with the same contents as the refused ones.
  struct Case {
    std::string dir;
    std::string link;    // placed in the directory, naming `target`
    std::string target;
    std::string refused;  // the name the message gives
  };
  const Case cases[] = {
      {"plain", "", "", ""},
      {"listed", "", "", ""},
      {"model-link", "model.fst", copy, "model.fst"},
      {"listed-link", "x.fst", copy, "x.fst"},
      {"linked-options", "fst_model_options.pb", options, "fst_model_options.pb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir);
    // These options are a regular file, so loading gets as far as the listed x.fst, which is the
    // link.
    if (c.dir == "listed-link") dir_.Write("listed-link/fst_model_options.pb", Options({"x.fst"}));
    if (!c.link.empty()) {
      // Nothing was written to "model-link" before this, and a symlink cannot be created in a
      // directory that does not exist.
      std::filesystem::create_directories(dir_.Path(c.dir));
      std::filesystem::create_symlink(c.target, dir_.Path(c.dir + "/" + c.link));
    }
    auto model = BuildFst(dir_.Path(c.dir));
    if (c.refused.empty()) {
      ASSERT_TRUE(model.ok()) << model.status();
      EXPECT_EQ((*model)->GetTransliteration("zb"), "ab");
    } else {
      EXPECT_EQ(model.status().code(), absl::StatusCode::kInvalidArgument) << model.status();
      EXPECT_THAT(model.status().message(),
                  HasSubstr("\"" + c.refused + "\": it passes through a symbolic link"));
    }
  }
}

TEST_F(FstModelDirTest, FailuresSayWhatIsMissing) {
  dir_.Write("none/fst_model_options.pb", Options({}));
  auto none = BuildFst(dir_.Path("none"));
  EXPECT_EQ(none.status().code(), absl::StatusCode::kUnavailable);
  EXPECT_THAT(none.status().message(), HasSubstr("No FST models found in options!"));

  // The path ends in "model.fst", so it is taken as a file to load although neither it nor its
  // directory exists.
  const std::string missing = dir_.Path("gone/model.fst");
  auto gone = BuildFst(missing);
  ASSERT_FALSE(gone.ok());
  EXPECT_THAT(gone.status().message(),
              AllOf(HasSubstr("Could not read FST file: " + missing),
                    HasSubstr("Failed to load FST decoder")));

  // A well-formed transducer with zero states, as opposed to a file that cannot be read.
  dir_.Write("empty/model.fst", tolva_testing::FstFileBytes(0, {}, {}));
  auto empty = BuildFst(dir_.Path("empty"));
  ASSERT_FALSE(empty.ok());
  EXPECT_THAT(empty.status().message(), HasSubstr("Could not load empty FST."));
}

// The config has no model path, so Load turns to the handles and looks for the exact name
// "model.fst"; a valid transducer under another name does not count.
TEST(FstModelHandles, ModelFstHandleIsRequired) {
  TranslitModelConfig config;
  config.resource_to_file_handle["other.fst"] =
      std::make_shared<MemoryFileHandle>(tolva_testing::MappingFstBytes({{'a', 'b'}}));
  FSTTranslitModel without("hi", config, "", 1, "");
  const absl::Status s = without.Load();
  EXPECT_EQ(s.code(), absl::StatusCode::kInternal);
  EXPECT_THAT(s.message(), HasSubstr("Failed to find resource: model.fst"));

  config.resource_to_file_handle["model.fst"] =
      std::make_shared<MemoryFileHandle>(tolva_testing::MappingFstBytes({{'a', 'b'}}));
  FSTTranslitModel with("hi", config, "", 2, "");
  ASSERT_TRUE(with.Load().ok());
  EXPECT_EQ(with.GetTransliteration("bc"), "ac");

  // Replaces the good handle under the same key; the bytes are found this time but do not parse as
  // a transducer.
  config.resource_to_file_handle["model.fst"] = std::make_shared<MemoryFileHandle>("damaged");
  FSTTranslitModel damaged("hi", config, "", 1, "");
  EXPECT_THAT(damaged.Load().message(),
              HasSubstr("Failed to load FST decoder from the given input stream"));
  // After a failed Load the model still answers, giving back its input.
  EXPECT_EQ(damaged.GetTransliteration("ac"), "ac");
}

}  // namespace
}  // namespace api
}  // namespace translit
