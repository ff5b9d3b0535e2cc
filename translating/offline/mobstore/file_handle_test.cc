/*
 * Checks that a FileHandle shows exactly the bytes of its file, passes on the errors of FileUtils,
 * and keeps the bytes readable for as long as somebody holds it. Each test writes its files into a
 * scratch directory of its own and maps them through FileHandle::Create.
 */
#include "translating/offline/mobstore/file_handle.h"

#include <filesystem>
#include <memory>
#include <string>

#include "absl/status/status.h"
#include "gtest/gtest.h"
#include "mobstore/model_files/file_utils.h"
#include "testing/fixtures/scratch_dir.h"

namespace translating {
namespace offline {
namespace mobstore {
namespace {

using vantor::device::mt::embedded::FileHandleMap;
using HandlePtr = std::shared_ptr<const vantor::device::mt::embedded::FileHandle>;

std::string HandleBytes(const HandlePtr& handle) {
  return std::string(static_cast<const char*>(handle->data()), handle->length());
}

TEST(FileHandleTest, MapsTheWholeFile) {
  tolva_testing::ScratchDir dir;
  // The length is given because the text holds a zero byte: 5 + 1 + 5 = 11 bytes, where a plain C
  // string would end after 5.
  const std::string bytes("model\0bytes", 11);
  const std::string path = dir.Write("m/model.bin", bytes);
  for (const std::string& name : {path, "file:" + path}) {
    absl::StatusOr<HandlePtr> handle = FileHandle::Create(name);
    ASSERT_TRUE(handle.ok()) << handle.status();
    EXPECT_EQ(HandleBytes(*handle), bytes);
    EXPECT_EQ((*handle)->length(), 11u);
    // The handle hands out further owners of itself.
    HandlePtr again = (*handle)->shared_from_this();
    EXPECT_EQ(again.get(), handle->get());
    // The two owners are the StatusOr and `again`. A count of 1 would mean that `again` had come
    // from a separate ownership group.
    EXPECT_EQ(handle->use_count(), 2);
  }
}

TEST(FileHandleTest, FailsWithTheStorageError) {
  tolva_testing::ScratchDir dir;
  // A file that is not there, a path that is not absolute, and an existing file without bytes.
  for (const std::string& name : {dir.Path("missing.bin"), std::string("relative.bin"),
                                  dir.Write("empty.bin", "")}) {
    absl::StatusOr<HandlePtr> handle = FileHandle::Create(name);
    // The same name is mapped directly, so the expected code and message come from the storage and
    // are not spelled out here.
    absl::StatusOr<std::unique_ptr<::mobstore::ReadOnlyMemoryRegion>> region =
        FileUtils::GetInstance()->ReadMemoryMap(name);
    ASSERT_FALSE(region.ok()) << name;
    EXPECT_EQ(handle.status().code(), region.status().code()) << name;
    EXPECT_EQ(handle.status().message(), region.status().message()) << name;
  }
}

TEST(FileHandleTest, BytesOutliveTheMapWhileACopyIsHeld) {
  tolva_testing::ScratchDir dir;
  const std::string path = dir.Write("a.bin", "abcdef");
  HandlePtr kept;
  {
    FileHandleMap files;
    absl::StatusOr<HandlePtr> handle = FileHandle::Create(path);
    ASSERT_TRUE(handle.ok()) << handle.status();
    // Moving the pointer out leaves the map as its only owner; `kept` becomes the second and,
    // after the block, the last.
    files["a.bin"] = *std::move(handle);
    kept = files.at("a.bin");
  }
  // The file may even go: the mapping holds the bytes.
  std::filesystem::remove(path);
  EXPECT_EQ(HandleBytes(kept), "abcdef");
}

}  // namespace
}  // namespace mobstore
}  // namespace offline
}  // namespace translating
