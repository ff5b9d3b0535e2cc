/*
 * Checks what a language-model reader gets without writing it: creation through the data model
 * factory and the behaviour inherited from its base classes. A tiny reader with fixed answers is
 * registered under a name and an alias. The first test creates it by both and casts one of the
 * objects to the language-model view; the second calls inherited methods on a reader of its own.
 * No model file is involved, and loading is tested only for its default error.
 */
#include "i18n/input/engine/hmm/internal/storage/lm_readers/language_model_reader_base.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/test_data_model.h"

namespace i18n_input::engine::hmm {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A reader whose vocabulary is "a" (0) and "b" (1); every other word is 2.
class TinyReader : public LanguageModelReaderBase {
 public:
  std::string LMType() const override { return "TinyReader"; }
  std::string WordID2String(uint32_t id) const override { return id == 0 ? "a" : "b"; }
  uint32_t VocSize() const override { return 2; }
  uint32_t MaxTermID() const override { return 1; }
  uint32_t SentenceStartID() const override { return 0; }
  uint32_t SentenceEndID() const override { return 1; }
  uint32_t UnkID() const override { return 2; }
  uint32_t NoneID() const override { return 3; }
  uint32_t UnkNotInTestvocID() const override { return 2; }
  uint64_t NullHistory() const override { return 0; }
  uint64_t SentenceStartHistory() const override { return 0; }
  float LookupNGram(const uint32_t*, int, uint64_t*, int*) const override { return -1; }
  bool FindHistory(const uint64_t&, uint32_t*, int*) const override { return false; }
  uint64_t GetHistoryFromNGram(const uint32_t*, int) const override { return 0; }
  int StoredMaxOrder() const override { return 1; }
  int UsedMaxOrder() const override { return 1; }
  void SetMaxOrder(int) override {}
  uint32_t StringPiece2WordID(absl::string_view word) const override {
    // Unknown words get the id that UnkID() returns: "zz" gives 2, one past MaxTermID().
    return word == "a" ? 0 : word == "b" ? 1 : 2;
  }
};

TOLVA_REGISTER_CLASS(DataModelInterfaceRegisterer, TinyReader, "TinyReader");
TOLVA_REGISTER_ALIAS(DataModelInterfaceRegisterer, "Tiny", "TinyReader");

TEST(LanguageModelReaderBaseTest, ReadersAreCreatedByNameOrAliasAndSeenAsLanguageModels) {
  std::unique_ptr<DataModelInterface> by_name(DataModelFactory::CreateByTypeName("TinyReader"));
  std::unique_ptr<DataModelInterface> by_alias(DataModelFactory::CreateByTypeName("Tiny"));
  LanguageModelReaderBase* lm = LanguageModelReaderBase::AsLanguageModel(by_alias.get());
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->LMType(), "TinyReader");
  // typeid of the dereferenced pointers gives the dynamic class, so this compares the classes of
  // the two objects and not the static type the pointers share.
  EXPECT_EQ(typeid(*by_name), typeid(*by_alias));
  EXPECT_EQ(LanguageModelReaderBase::AsLanguageModel(nullptr), nullptr);
  TestModel not_a_language_model;
  EXPECT_EQ(LanguageModelReaderBase::AsLanguageModel(&not_a_language_model), nullptr);
  // A name that merely starts with a registered one gives null.
  EXPECT_EQ(DataModelFactory::CreateByTypeName("TinyReaderReader"), nullptr);
}

TEST(LanguageModelReaderBaseTest, InheritedDefaults) {
  TinyReader reader;
  EXPECT_FALSE(reader.IsHistorySupported());
  EXPECT_TRUE(reader.IsValidWordId(12345));
  EXPECT_EQ(reader.String2WordID("b"), 1u);
  EXPECT_EQ(reader.String2WordID("zz"), 2u);
  // The default tag is 2^32 - 1, the largest uint32_t.
  EXPECT_EQ(reader.GetDefaultTag(), 4294967295u);
  EXPECT_EQ(reader.LoadFromFile("p", "").message(),
            "LoadFromFile is not implemented for this data model.");

  // Three stale entries for two words show that the output is resized as well as overwritten: {7,
  // 7, 7} becomes {1, 0}.
  std::vector<uint32_t> ids = {7, 7, 7};
  reader.StringPieces2WordIDs({"b", "a"}, &ids);
  EXPECT_THAT(ids, ElementsAre(1u, 0u));
  reader.StringPieces2WordIDs({}, &ids);
  EXPECT_THAT(ids, IsEmpty());
  // A null output must return before the resize; the call passes by not crashing.
  reader.StringPieces2WordIDs({"a"}, nullptr);
  std::vector<uint32_t> tags;
  reader.GetTagsUsed(&tags);
  EXPECT_THAT(tags, IsEmpty());
}

}  // namespace
}  // namespace i18n_input::engine::hmm
