/*
 * Tests model creation by name header, by alias and from a file, using TestModel as the registered
 * class. Inputs are built as a header plus body bytes, and results are judged by the model's
 * recorded bytes, the consumed count and the count of live models, which shows whether failed
 * loads free what they created.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/test_data_model.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::tolva_testing::ChunkOf;

// A 32-bit little-endian length, the name and zero bytes to a multiple of 8.
std::string NameHeader(const std::string& name, uint32_t length) {
  // The length is taken separately from the name and copied in the machine's own byte order.
  std::string header(reinterpret_cast<const char*>(&length), 4);
  header += name;
  // The outer remainder keeps an already aligned header from gaining 8 needless bytes. "TestModel"
  // gives 13 bytes, 13 % 8 is 5, so 3 zeros bring it to 16.
  header.append((8 - header.size() % 8) % 8, '\0');
  return header;
}
std::string NameHeader(const std::string& name) {
  return NameHeader(name, static_cast<uint32_t>(name.size()));
}

TEST(CreateModelWithNameHeaderTest, LoadsTheNamedClassFromTheBytesAfterTheHeader) {
  const std::string header = NameHeader("TestModel");
  ASSERT_EQ(header.size(), 16u);
  size_t consumed = 0;
  std::unique_ptr<DataModelInterface> model(storage_utils::CreateModelWithNameHeader(
      ChunkOf(header + "12345678" + "tail"), "options", &consumed));
  ASSERT_NE(model, nullptr);
  // 16 header bytes plus the 8 the model reads; "tail" is left over and does not make the load
  // fail.
  EXPECT_EQ(consumed, 24u);
  auto* test_model = dynamic_cast<TestModel*>(model.get());
  ASSERT_NE(test_model, nullptr);
  EXPECT_EQ(test_model->bytes, "12345678");
  EXPECT_EQ(test_model->load_options, "options");
}

// Also covers a null consumed pointer on a successful load.
TEST(CreateModelWithNameHeaderTest, AnAliasCreatesTheSameClass) {
  std::unique_ptr<DataModelInterface> model(
      storage_utils::CreateModelWithNameHeader(ChunkOf(NameHeader("Tested") + "abcdefgh"), "",
                                               nullptr));
  EXPECT_NE(dynamic_cast<TestModel*>(model.get()), nullptr);
  EXPECT_TRUE(DataModelFactory::IsValidTypeName("Tested"));
  std::unique_ptr<DataModelInterface> by_name(DataModelFactory::CreateByTypeName("TestModel"));
  std::unique_ptr<DataModelInterface> by_alias(DataModelFactory::CreateByTypeName("Tested"));
  ASSERT_NE(by_alias, nullptr);
  EXPECT_EQ(typeid(*by_name), typeid(*by_alias));
}

TEST(CreateModelWithNameHeaderTest, RefusedHeadersNamesAndLoadsGiveNullAndLeakNothing) {
  // The counter is shared by the whole process, so the test compares it with its starting value
  // and not with zero.
  const int live = TestModel::live.load();
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string long_name(129, 'a');
  // The explicit length 6 keeps the zero bytes inside the literal. The cases run from unreadable
  // headers through an unknown name to failed loads; only the last two create a TestModel, so they
  // are the ones that would show a leak.
  const Case cases[] = {
      {"empty chunk", ""},
      {"shorter than the length", std::string("\x04\0\0\0Te", 6)},
      {"padding missing", NameHeader("TestModel").substr(0, 14)},
      {"length above 128", NameHeader(long_name)},
      {"a byte above 127", NameHeader("Test\xC3\xA9")},
      {"an unregistered name", NameHeader("NoSuchModel") + "12345678"},
      {"a class whose load fails", NameHeader("TestModel") + "X2345678"},
      {"a body too short", NameHeader("TestModel") + "1234"},
  };
  for (const Case& c : cases) {
    // An arbitrary start value that must survive, since a failure may not write to consumed.
    size_t consumed = 77;
    EXPECT_EQ(storage_utils::CreateModelWithNameHeader(ChunkOf(c.bytes), "", &consumed), nullptr)
        << c.what;
    EXPECT_EQ(consumed, 77u) << c.what;
  }
  EXPECT_EQ(TestModel::live.load(), live);
  EXPECT_EQ(DataModelFactory::CreateByTypeName("NoSuchModel"), nullptr);
}

// TestModel does not override LoadFromFile, so the base class's error is what turns into the
// logged platform message.
TEST(CreateModelFromFileByNameTest, AClassWithoutAFileLoaderGivesNull) {
  LogCapture log;
  EXPECT_EQ(storage_utils::CreateModelFromFileByName("TestModel", "/nonexistent", ""), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Reading file into memory chunk directly is not supported on this platform"));
  // An unregistered name returns null before any load is tried.
  EXPECT_EQ(storage_utils::CreateModelFromFileByName("NoSuchModel", "/nonexistent", ""), nullptr);
}

TEST(DataModelInterfaceTest, BaseLoadsAreUnimplemented) {
  DataModelInterface model;
  EXPECT_THAT(model.LoadFromMemoryChunk(ChunkOf("x"), "").status().message(),
              HasSubstr("LoadFromMemoryChunk is not implemented for this data model."));
  EXPECT_EQ(model.LoadFromFile("p", "").message(),
            "LoadFromFile is not implemented for this data model.");
}

}  // namespace
}  // namespace i18n_input::engine::hmm
