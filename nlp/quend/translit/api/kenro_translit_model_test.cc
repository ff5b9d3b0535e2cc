/*
 * Builds Japanese models through ModelBuilder from a small demo model and checks both the romaji
 * they return and the errors of a failed load. The same demo bytes are served from a memory
 * handle, from a directory and from a directly named file, which covers each source that Load()
 * can take. The failure cases compare message fragments, because the status passes through several
 * layers that add text of their own.
 */
#include "nlp/quend/translit/api/kenro_translit_model.h"

#include <filesystem>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/uniform_model.h"
#include "testing/cjk_data/kenro_demo_model.h"
#include "testing/translator_data/rapid_response_rules.h"
#include "testing/fixtures/scratch_dir.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace translit {
namespace api {
namespace {

using ::testing::HasSubstr;
using ::vantor::device::mt::embedded::MemoryFileHandle;

// The defaults leave out handles and rules. With an empty `path` the model must come from
// `resources`, since Load() looks at the handles only then.
absl::StatusOr<std::unique_ptr<const UniformModel>> BuildKenro(
    const std::string& path, const ResourceToFileHandle& resources = {},
    const std::string& rules = "") {
  return ModelBuilder()
      .SetLanguage("ja")
      .SetMethodType(METHOD_KENRO)
      .SetModelPath(path)
      .SetResourceToFileHandle(resources)
      .SetRapidResponse(rules)
      .Build();
}

TEST(KenroTranslitModelTest, ReadsTheModelFromAHandle) {
  const ResourceToFileHandle resources = {
      {"model.data", std::make_shared<MemoryFileHandle>(tolva_testing::KenroDemoModelData())}};
  // The rule's key 語 is also the last character of 日本語, which must still come out as "nihongo"
  // with no "GO" in it.
  auto model = BuildKenro("", resources, testing_translit::RapidResponseRules({{"語", "GO"}}));
  ASSERT_TRUE(model.ok()) << model.status();
  // Each piece alone: a rule answers a whole piece only.
  EXPECT_EQ((*model)->GetTransliteration("日本語 語\n東京"), "nihongo GO\ntoukyou");
  // A lone space holds no piece to read, so the separator itself must survive.
  EXPECT_EQ((*model)->GetTransliteration(" "), " ");
}

TEST(KenroTranslitModelTest, ModelPathMayNameTheFileItself) {
  tolva_testing::ScratchDir dir;
  // The name differs from "model.data" on purpose: the build can succeed only if the path itself
  // is read, not a file looked up below it.
  const std::string file = dir.Write("reading.bin", tolva_testing::KenroDemoModelData());
  auto model = BuildKenro(file);
  ASSERT_TRUE(model.ok()) << model.status();
  EXPECT_EQ((*model)->GetTransliteration("東京"), "toukyou");
}

TEST(KenroTranslitModelTest, AModelReplacedByALinkIsRefused) {
  tolva_testing::ScratchDir dir;
  dir.Write("plain/model.data", tolva_testing::KenroDemoModelData());
  const std::string copy = dir.Write("elsewhere/model.data", tolva_testing::KenroDemoModelData());
  std::filesystem::create_directories(dir.Path("linked"));
  // The link points to good model bytes, so the refusal below can be due to the link alone.
  std::filesystem::create_symlink(copy, dir.Path("linked/model.data"));
  auto plain = BuildKenro(dir.Path("plain"));
  ASSERT_TRUE(plain.ok()) << plain.status();
  EXPECT_EQ((*plain)->GetTransliteration("東京"), "toukyou");
  auto linked = BuildKenro(dir.Path("linked"));
  // This code is not NotFound, so InitFromModelDir() returns the read's status as it is, without
  // asking GetFilePath().
  EXPECT_EQ(linked.status().code(), absl::StatusCode::kInvalidArgument);
  EXPECT_THAT(linked.status().message(),
              HasSubstr("\"model.data\": it passes through a symbolic link"));
}

TEST(KenroTranslitModelTest, LoadFailures) {
  tolva_testing::ScratchDir dir;
  // Bytes that are no data set fail the load: a model that could only
  // return its input is no model.
  dir.Write("broken/model.data", std::string(64, '\x7F'));
  auto broken = BuildKenro(dir.Path("broken"));
  ASSERT_FALSE(broken.ok());
  EXPECT_THAT(broken.status().message(),
              HasSubstr("Model data is broken or has an unexpected format."));
  EXPECT_THAT(broken.status().message(), HasSubstr("Load() failed for <ja, , >."));

  // The handle route must give the same message as the directory route, since both meet in
  // ResetConverter().
  const ResourceToFileHandle broken_handle = {
      {"model.data", std::make_shared<MemoryFileHandle>("not a model")}};
  EXPECT_THAT(BuildKenro("", broken_handle).status().message(),
              HasSubstr("Model data is broken or has an unexpected format."));

  // The bytes are a valid model under another key, which shows that the lookup goes by name and
  // not by content.
  const ResourceToFileHandle other = {
      {"model.fst", std::make_shared<MemoryFileHandle>(tolva_testing::KenroDemoModelData())}};
  auto unnamed = BuildKenro("", other);
  EXPECT_EQ(unnamed.status().code(), absl::StatusCode::kInternal);
  EXPECT_THAT(unnamed.status().message(), HasSubstr("Failed to find resource: model.data"));

  // The directory exists but lacks "model.data". The message must hold both the text of the path
  // lookup and the one InitFromModelDir() appends.
  dir.Write("empty/other.bin", "x");
  auto missing = BuildKenro(dir.Path("empty"));
  ASSERT_FALSE(missing.ok());
  EXPECT_THAT(missing.status().message(),
              HasSubstr("Couldn't access model file from: '" + dir.Path("empty") + "'"));
  EXPECT_THAT(missing.status().message(),
              HasSubstr("Failed to access the file: " + dir.Path("empty")));
}

}  // namespace
}  // namespace api
}  // namespace translit
