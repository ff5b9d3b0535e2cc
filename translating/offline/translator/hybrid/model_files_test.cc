/*
 * Exercises OpenModelFiles on real files in a scratch directory: each test writes a small package,
 * fills model_files and checks either the mapped bytes or the error. Short plain strings serve as
 * file contents, since opening maps the files without parsing them as graphs.
 */
#include "translating/offline/translator/hybrid/model_files.h"

#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/scratch_dir.h"

namespace translating::offline::translator::hybrid {
namespace {

using vantor::device::mt::embedded::FileHandleMap;

std::string ModelFileBytes(const FileHandleMap& files, const std::string& name) {
  const auto& handle = files.at(name);
  // The length is given explicitly because mapped bytes need not end in a null.
  return std::string(static_cast<const char*>(handle->data()), handle->length());
}

TEST(OpenModelFilesTest, MapsEveryNamedFileUnderItsName) {
  tolva_testing::ScratchDir dir;
  dir.Write("pair/enc.tflite", "encoder");
  dir.Write("pair/sub/dec.tflite", "decoder");
  HybridModelParams params;
  auto& model_files = *params.mutable_model_files();
  model_files["encoder_0"] = "enc.tflite";
  model_files["decoder_init_0"] = "sub/dec.tflite";
  model_files["decoder_step_0"] = "sub/dec.tflite";

  // A trailing slash on the directory must not change the result.
  for (const std::string& model_dir : {dir.Path("pair"), dir.Path("pair") + "/"}) {
    absl::StatusOr<FileHandleMap> files = OpenModelFiles(model_dir, params);
    ASSERT_TRUE(files.ok()) << files.status();
    // Three signatures name two distinct files, as both decoder signatures share sub/dec.tflite,
    // so two entries remain.
    EXPECT_EQ(files->size(), 2u);
    EXPECT_EQ(ModelFileBytes(*files, "enc.tflite"), "encoder");
    EXPECT_EQ(ModelFileBytes(*files, "sub/dec.tflite"), "decoder");
  }

  // With no names both loops are skipped, and the result is an empty map rather than an error.
  absl::StatusOr<FileHandleMap> none = OpenModelFiles(dir.Path("pair"), HybridModelParams());
  ASSERT_TRUE(none.ok()) << none.status();
  EXPECT_TRUE(none->empty());
}

TEST(OpenModelFilesTest, AMissingFileFailsWithTheStorageError) {
  tolva_testing::ScratchDir dir;
  dir.Write("pair/enc.tflite", "encoder");
  HybridModelParams params;
  (*params.mutable_model_files())["encoder_0"] = "enc.tflite";
  (*params.mutable_model_files())["decoder_step_0"] = "step.tflite";
  absl::StatusOr<FileHandleMap> files = OpenModelFiles(dir.Path("pair"), params);
  // Only step.tflite is absent, so the error is the same whichever order the map yields the two
  // names in.
  EXPECT_EQ(files.status().code(), absl::StatusCode::kNotFound);
  EXPECT_THAT(files.status().message(), ::testing::HasSubstr(dir.Path("pair/step.tflite")));
}

TEST(OpenModelFilesTest, NamesThatLeaveTheDirectoryAreRefused) {
  tolva_testing::ScratchDir dir;
  dir.Write("outside.tflite", "secret");
  dir.Write("pair/enc.tflite", "encoder");
  // The check goes by components, not by where the path ends up: "sub/.." would resolve to the
  // package directory itself and is still refused. No "sub" directory is written here, so
  // kInvalidArgument rather than kNotFound also shows that the name was refused before any lookup.
  for (const std::string& name :
       {dir.Path("outside.tflite"), std::string("../outside.tflite"),
        std::string("sub/../../outside.tflite"), std::string("sub/.."), std::string("..")}) {
    SCOPED_TRACE(name);
    HybridModelParams params;
    (*params.mutable_model_files())["encoder_0"] = "enc.tflite";
    (*params.mutable_model_files())["decoder_step_0"] = name;
    absl::StatusOr<FileHandleMap> files = OpenModelFiles(dir.Path("pair"), params);
    EXPECT_EQ(files.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_THAT(files.status().message(), ::testing::HasSubstr(name));
    // The signature reaches the message through the annotation made in the name check.
    EXPECT_THAT(files.status().message(), ::testing::HasSubstr("decoder_step_0"));
  }
  // Dots inside a component are an ordinary name.
  dir.Write("pair/..enc..", "dots");
  HybridModelParams params;
  (*params.mutable_model_files())["encoder_0"] = "..enc..";
  absl::StatusOr<FileHandleMap> files = OpenModelFiles(dir.Path("pair"), params);
  ASSERT_TRUE(files.ok()) << files.status();
  EXPECT_EQ(ModelFileBytes(*files, "..enc.."), "dots");
}

}  // namespace
}  // namespace translating::offline::translator::hybrid
