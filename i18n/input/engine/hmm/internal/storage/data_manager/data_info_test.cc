/*
 * Covers the path from a description of a data set to a loaded model. The first tests check which
 * descriptions are accepted, what is logged for the others, and how one is printed. The next pins
 * the names registered in this test binary, and the fixture tests then run the generic creator on
 * memory chunks, mapped files and descriptor ranges. A small test model that exposes the bytes it
 * was given shows which part of the source reached it.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "absl/strings/str_format.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/test_data_model.h"
#include "i18n/input/engine/hmm/public/token_encoding_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;

TEST(DataInfoTest, InvalidEntriesLogTheirFirstBrokenRule) {
  // Both helpers take the entry by value and return the changed copy, which lets the table below
  // set fields that no constructor combines.
  auto with_creator = [](DataInfo info, const std::string& creator) {
    info.creator_type_name = creator;
    return info;
  };
  auto with_fd = [](DataInfo info, int fd) {
    info.fd = fd;
    return info;
  };
  // `logged` is the complete list of error messages expected, so an entry that breaks a rule must
  // log that one and nothing more; an empty list means a refusal without a message.
  struct Case {
    DataInfo info;
    std::vector<std::string> logged;
  };
  // Descriptors 5 and 3 need not be open, since validation looks only at the numbers.
  const Case cases[] = {
      {DataInfo(proto::STATIC_DICTIONARY_DATA, 5, 0, 0), {"Invalid offset 0 or length 0"}},
      {DataInfo(proto::STATIC_DICTIONARY_DATA, 5, -1, 4), {"Invalid offset -1 or length 4"}},
      {DataInfo("X", "/p"), {"Invalid data type: X"}},
      {DataInfo(proto::UNKNOWN_DATA_TYPE, "/p"), {"Invalid data type."}},
      {with_creator(DataInfo(1, "/p"), "NoSuchCreator"),
       {"Invalid data model creator type: NoSuchCreator"}},
      {DataInfo(1, "/p", DataInfo::NON_MMAP_FILE),
       {"NON_MMAP_FILE is only supported for server use."}},
      {DataInfo(1, "/p", DataInfo::MEMORY_CHUNK),
       {"File type must be either MMAP_FILE or NON_MMAP_FILE."}},
      {with_fd(DataInfo(1, "/p"), 3), {"Should not specify both file_path and fd."}},
      {DataInfo(1, -2, 0, 4), {}},
  };
  for (const Case& c : cases) {
    // A new capture for each entry keeps the messages of one case out of the next comparison.
    LogCapture log;
    EXPECT_FALSE(c.info.IsValid()) << c.info.DebugString();
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError), c.logged) << c.info.DebugString();
  }
}

TEST(DataInfoTest, ValidEntries) {
  LogCapture log;
  // The test class passes under its alias and under its class name, and a chunk passes even when
  // empty. The range (5, 0, 1) is the smallest accepted: offset 0 and one byte.
  for (const DataInfo& info :
       {DataInfo("Tested", "/p"), DataInfo("TestModel", "/p"), DataInfo(1, ChunkOf("x")),
        DataInfo(1, MemoryChunk()), DataInfo(1, 5, 0, 1), DataInfo(1, "/p")}) {
    EXPECT_TRUE(info.IsValid()) << info.DebugString();
  }
  DataInfo named(1, "/p");
  named.creator_type_name = "GenericDataModelCreator";
  EXPECT_TRUE(named.IsValid());
  EXPECT_THAT(log.Messages(), IsEmpty());
}

TEST(DataInfoTest, DebugStringListsTheFieldsButNotTheLoadOptions) {
  // The descriptor constructor sets the file type to MMAP_FILE, hence the 0 printed below although
  // there is no path.
  DataInfo info(7, 4, 16, 32);
  info.type_name = "T";
  // Set so that the exact comparison would fail if the options were ever printed.
  info.load_options = "secret-ish";
  EXPECT_EQ(info.DebugString(),
            absl::StrFormat("Data info %p\n  data_type: 7\n  type_name: T\n  creator_type_name: "
                            "\n  file_type: 0\n  data_path: \n  fd: 4 offset: 16 length: 32\n"
                            "  memory chunk size: 0",
                            static_cast<const void*>(&info)));
}

// The names registered with the libraries linked so far. Each reader,
// dictionary and filter adds its own rows as it lands.
TEST(DataModelRegistriesTest, NamesLinkedSoFar) {
  // ElementsAre compares order as well as content, so linking in another registered class changes
  // the result and its name has to be added at the right place in these lists.
  EXPECT_THAT(DataModelCreatorInterfaceRegisterer::GetNames(),
              ElementsAre("GenericDataModelCreator"));
  EXPECT_THAT(DataModelInterfaceRegisterer::GetNames(),
              ElementsAre("AnnotationDictionary", "ArrayBigramModelReader",
                          "BasePolyphoneWordDictionary", "BigramModelReader",
                          "BloomFilterBlacklist", "ClassBigramModelReader", "ClassNGramModelReader",
                          "CompactLoudsNgramModelReader", "CompactLoudsReverseNgramModelReader",
                          "ComposedNGramModelReader",
                          "DirectMappingTokenExpander", "DirectTokenDictionary",
                          "DoubleLevelLanguageModelReader",
                          "DoubleTrieUserDictionary", "EncodedSingleTrieStaticDictionary",
                          "FakeLstmNetwork", "ForwardTokenDictionary", "InMemoryTokenExpander",
                          "KoreanSMTokenDictionary", "KoreanTokenDictionary", "Louds16NgramModelReader",
                          "Louds8NgramModelReader", "LoudsReverse16NgramModelReader",
                          "LoudsReverse8NgramModelReader", "MutableDictionary",
                          "SimpleMappingTokenDictionary", "SingleTrieMutableDictionary",
                          "SingleTrieStaticDictionary", "SingleTrieUserDictionary",
                          "StaticDictionary", "TestModel", "TinyReader", "TokenDictionary",
                          "WordIDTable"));
  // Aliases are the names a class can be asked for by. Some equal the class name, such as
  // WordIDTable, and others differ, such as Tested for TestModel, so the two lists do not match
  // row by row.
  EXPECT_THAT(DataModelInterfaceRegisterer::GetAliases(),
              ElementsAre("AnnotationDictionary", "ArrayBigramModel", "BasePolyphoneWordDictionary",
                          "BigramModel", "ClassBigramModel", "ClassNGramModel",
                          "CompactLoudsNgramModel", "CompactLoudsReverseNgramModel",
                          "ComposedNGramModelReader", "DirectMappingTokenExpander",
                          "DirectTokenDictionary", "DoubleLevelLanguageModel",
                          "DoubleTrieUserDictionary",
                          "EncodedSingleTrieStaticDictionary", "ForwardTokenDictionary",
                          "InMemoryTokenExpander", "KoreanSMTokenDictionary",
                          "KoreanTokenDictionary", "Louds16NgramModel",
                          "Louds8NgramModel", "LoudsReverse16NgramModel", "LoudsReverse8NgramModel",
                          "MutableDictionary", "PostprocesseTable", "SimpleBigramModel",
                          "SimpleMappingTokenDictionary",
                          "SingleTrieMutableDictionary", "SingleTrieStaticDictionary",
                          "SingleTrieUserDictionary", "StaticDictionary", "Tested", "Tiny",
                          "TrieTokenDictionary", "WordIDTable"));
  // Resolving goes from alias to class name. The result is a pointer, and dereferencing it relies
  // on the alias being registered.
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName("Louds8NgramModel"),
            "Louds8NgramModelReader");
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName("TrieTokenDictionary"), "TokenDictionary");
  EXPECT_THAT(TokenEncodingInterfaceRegisterer::GetNames(),
              ElementsAre("UnicodeBlock256Encoding", "UnicodeBlockEncoding"));
  EXPECT_THAT(DataInstallerInterfaceRegisterer::GetNames(), IsEmpty());
}

// Holds one creator for all the loads of a test, with a scratch directory for those that need a
// real file.
class GenericDataModelCreatorTest : public testing::Test {
 protected:
  // Takes ownership of the raw pointer that the creator returns; a failed creation arrives as a
  // null pointer.
  std::unique_ptr<DataModelInterface> Create(const DataInfo& info) {
    return std::unique_ptr<DataModelInterface>(creator_.Create("id", &info));
  }
  static std::string Bytes(const std::unique_ptr<DataModelInterface>& model) {
    auto* test_model = dynamic_cast<TestModel*>(model.get());
    // The cast gives null both for a failed creation and for a model of another class, and the
    // marker text keeps either from looking like a test model with no bytes.
    return test_model == nullptr ? "<none>" : test_model->bytes;
  }

  GenericDataModelCreator creator_{nullptr};
  tolva_testing::ScratchDir dir_;
};

TEST_F(GenericDataModelCreatorTest, TheClassComesFromTypeTableHeaderOrTypeName) {
  DataInfo named(proto::SPECIFIED_TYPE_NAME, ChunkOf("abcdefgh"));
  // The chunk constructor does not set the type name, so it has to be filled in afterwards for
  // data whose class is given by name.
  named.type_name = "Tested";
  EXPECT_EQ(Bytes(Create(named)), "abcdefgh");
  // The header is a 4-byte length of 9, the nine letters of the name and three zero bytes: 4 + 9 +
  // 3 = 16, a multiple of 8. The explicit size is needed because the string would otherwise end at
  // the first zero byte.
  std::string header("\x09\0\0\0TestModel\0\0\0", 16);
  // The type table has no class for this data type, as the last check of this test shows, so the
  // name comes from the header. The model then gets only the bytes after those 16.
  EXPECT_EQ(Bytes(Create(DataInfo(proto::TOKEN_DICTIONARY_DATA, ChunkOf(header + "12345678")))),
            "12345678");
  // These eight bytes hold no usable header, and neither data type yields a model, so the result
  // is null instead of a model of some default class.
  EXPECT_EQ(Create(DataInfo(proto::TNG_MODEL_DATA, ChunkOf("abcdefgh"))), nullptr);
  EXPECT_EQ(Create(DataInfo(proto::DEPRECATED_BINARY_SEARCH_BIGRAM_MODEL_DATA,
                            ChunkOf("abcdefgh"))),
            nullptr);
  EXPECT_EQ(*GenericDataModelCreator::TypeName(proto::WORD_ID_TABLE_DATA), "WordIDTable");
  // The table gives a class name even when that class is not registered here: this one is absent
  // from the registry lists above.
  EXPECT_EQ(*GenericDataModelCreator::TypeName(proto::LSTM_LANGUAGE_MODEL_DATA_TFLITE),
            "TFLiteLstmLM");
  EXPECT_EQ(GenericDataModelCreator::TypeName(proto::TOKEN_DICTIONARY_DATA), nullptr);
}

TEST_F(GenericDataModelCreatorTest, ReadsMappedFilesAndDescriptorRanges) {
  const std::string path = dir_.Write("model.bin", "0123456789abcdef");
  // The file has 16 bytes and the test model reports the first 8, so mapping began at offset 0.
  EXPECT_EQ(Bytes(Create(DataInfo("TestModel", path))), "01234567");
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // Offset 8 is not a multiple of the page size, which mmap requires of its offset, so the range
  // also checks that the model starts at the requested byte and not at the start of the page.
  DataInfo range(proto::SPECIFIED_TYPE_NAME, fd, 8, 8);
  range.type_name = "TestModel";
  EXPECT_EQ(Bytes(Create(range)), "89abcdef");
  // The descriptor remains the test's own through the load, so it is closed here.
  close(fd);
}

TEST_F(GenericDataModelCreatorTest, AMappedFileThatFailsToLoadFallsBackToTheFileLoader) {
  LogCapture log;
  const std::string path = dir_.Write("bad.bin", "X1234567");
  // The first load attempt, from the mapping, is refused because of the content, and the fallback
  // cannot produce a model either, so the caller gets null.
  EXPECT_EQ(Create(DataInfo("TestModel", path)), nullptr);
  // Only the fallback loader gives this message, which makes it the proof that a second attempt
  // was made; Contains allows for other errors logged by the first.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Reading file into memory chunk directly is not supported on this platform"));
}

}  // namespace
}  // namespace i18n_input::engine::hmm
