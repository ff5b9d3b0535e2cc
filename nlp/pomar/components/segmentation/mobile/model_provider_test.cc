/*
 * Checks the provider registry and the built-in model. The registry tests follow ownership through
 * providers that set a flag when deleted: a refused or scoped one must go, a registered one must
 * stay. The static-data tests compare token lists, task parameters and matrix shapes, since ids,
 * feature counts and layer sizes have to agree for the network to work. Registrations can outlast
 * a test, so the tests use different names.
 */
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/embedding_network.h"
#include "nlp/pomar/components/segmentation/mobile/segmenter_model_data.h"
#include "nlp/pomar/components/segmentation/mobile/static_model_provider.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace segmenter {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A provider with nothing in it that reports its deletion.
class DeletionReportingProvider : public ModelProvider {
 public:
  // The flag must outlive the provider. A provider registered for good may still point at a test's
  // local flag, because the registry never deletes it and so never writes the flag after the test.
  explicit DeletionReportingProvider(bool* deleted) : deleted_(deleted) {}
  ~DeletionReportingProvider() override { *deleted_ = true; }
  const TaskContext* GetTaskContext() const override { return nullptr; }
  const EmbeddingNetworkParams* GetNnParams() const override { return nullptr; }
  const CJKTCharacterMap* GetCharMap() const override { return nullptr; }
  const CJKTCharBigramMap* GetCharBigramMap() const override { return nullptr; }

 private:
  bool* deleted_;
};

// Walks the list independently of TokenIdMap, so that an entry's index here can be checked against
// the id the map gives it.
std::vector<std::string> TokenListEntries(const char* list) {
  std::vector<std::string> entries;
  for (const char* p = list; *p != '\0'; p += std::strlen(p) + 1) entries.emplace_back(p);
  return entries;
}

TEST(ModelProviderRegistryTest, RegisterAndLookUp) {
  EXPECT_STREQ(ModelProvider::registry()->kind(), "model provider");
  // Names() belongs to the class registry; RegisterModelProvider puts instances into a different
  // map and does not change this list.
  EXPECT_THAT(ModelProvider::registry()->Names(), IsEmpty());
  EXPECT_EQ(ModelProvider::GetTaskContextParameterName(), "segmentation-model-provider-#%12");
  EXPECT_EQ(GetModelProvider("model-provider-test-never-registered"), nullptr);

  bool first_deleted = false;
  bool second_deleted = false;
  auto* first = new DeletionReportingProvider(&first_deleted);
  EXPECT_TRUE(RegisterModelProvider("model-provider-test-twice", first));
  EXPECT_FALSE(RegisterModelProvider("model-provider-test-twice",
                                     new DeletionReportingProvider(&second_deleted)));
  // RegisterModelProvider takes ownership even when it returns false: the newcomer is gone by the
  // time the call returns, and the first provider still answers to the name.
  EXPECT_TRUE(second_deleted);
  EXPECT_FALSE(first_deleted);
  EXPECT_EQ(GetModelProvider("model-provider-test-twice"), first);

  TaskContext context;
  // The context has no provider parameter yet, so the lookup uses the default name and finds
  // nothing.
  EXPECT_EQ(GetModelProvider(&context), nullptr);
  context.SetParameter(ModelProvider::GetTaskContextParameterName(), "model-provider-test-twice");
  EXPECT_EQ(GetModelProvider(&context), first);
  LogCapture log;
  EXPECT_EQ(GetModelProvider(static_cast<TaskContext*>(nullptr)), nullptr);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("context is nullptr"));
}

TEST(ModelProviderRegistryTest, CachedRegistrationCallsTheFactoryOncePerName) {
  int failing_calls = 0;
  const auto failing = [&failing_calls](std::unique_ptr<ModelProvider>* out) {
    ++failing_calls;
    return false;
  };
  EXPECT_EQ(RegisterModelProviderCached("model-provider-test-cached-failure", failing), "");
  // The failure is remembered, so this call returns without running the factory and the counter
  // stays at 1.
  EXPECT_EQ(RegisterModelProviderCached("model-provider-test-cached-failure", failing), "");
  EXPECT_EQ(failing_calls, 1);
  EXPECT_EQ(GetModelProvider("model-provider-test-cached-failure"), nullptr);

  // A factory that says yes but hands nothing over fails too.
  EXPECT_EQ(RegisterModelProviderCached("model-provider-test-cached-empty",
                                        [](std::unique_ptr<ModelProvider>*) { return true; }),
            "");

  int calls = 0;
  bool deleted = false;
  const auto factory = [&](std::unique_ptr<ModelProvider>* out) {
    ++calls;
    *out = std::make_unique<DeletionReportingProvider>(&deleted);
    return true;
  };
  const std::string name = "model-provider-test-cached";
  EXPECT_EQ(RegisterModelProviderCached(name, factory), name);
  ModelProvider* registered = GetModelProvider(name);
  EXPECT_NE(registered, nullptr);
  // This answer comes from the cached outcome. Running the factory again would build a second
  // provider, which the registry would refuse because the name is taken.
  EXPECT_EQ(RegisterModelProviderCached(name, factory), name);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetModelProvider(name), registered);
  EXPECT_FALSE(deleted);

  // A name taken outside the cache: the factory's provider is refused.
  bool refused_deleted = false;
  EXPECT_TRUE(RegisterModelProvider("model-provider-test-taken",
                                    new DeletionReportingProvider(&refused_deleted)));
  bool newcomer_deleted = false;
  // The cache has no outcome for this name, so the factory does run. Its provider then meets the
  // taken name, is deleted by RegisterModelProvider and leaves a failure as the outcome.
  EXPECT_EQ(RegisterModelProviderCached("model-provider-test-taken",
                                        [&](std::unique_ptr<ModelProvider>* out) {
                                          *out = std::make_unique<DeletionReportingProvider>(
                                              &newcomer_deleted);
                                          return true;
                                        }),
            "");
  EXPECT_TRUE(newcomer_deleted);
  EXPECT_FALSE(refused_deleted);
}

TEST(ModelProviderRegistryTest, ScopedRegistrationLivesWithTheRegistrar) {
  bool deleted = false;
  std::string name;
  {
    ScopedModelProviderRegistrar a(std::make_unique<DeletionReportingProvider>(&deleted));
    // Declared before b, so the flag still exists when b's destructor deletes the provider that
    // writes to it.
    bool other_deleted = false;
    ScopedModelProviderRegistrar b(std::make_unique<DeletionReportingProvider>(&other_deleted));
    name = a.name();
    EXPECT_THAT(name, StartsWith("scoped-provider"));
    // The prefix has 15 characters and 16 pieces of one or two digits follow, so the length lies
    // between 31 and 47.
    EXPECT_GE(name.size(), 15u + 16u);
    EXPECT_LE(name.size(), 15u + 32u);
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 15), std::string::npos);
    EXPECT_NE(a.name(), b.name());
    EXPECT_NE(GetModelProvider(name), nullptr);
    EXPECT_FALSE(deleted);
  }
  EXPECT_TRUE(deleted);
  EXPECT_EQ(GetModelProvider(name), nullptr);
}

TEST(StaticModelProviderTest, BuiltInMapsAndTaskContext) {
  const std::string name = RegisterModelProviderFromStaticData();
  EXPECT_EQ(name, "model-provider-from-static-data");
  EXPECT_EQ(RegisterModelProviderFromStaticData(), name);
  const ModelProvider* provider = GetModelProvider(name);
  ASSERT_NE(provider, nullptr);

  struct ListCase {
    const TokenIdMap* map;
    const char* list;
    size_t size;
    size_t chars_per_entry;
  };
  for (const ListCase& c :
       {ListCase{provider->GetCharMap(), model_data::chars::kMergedTokens, 6000, 1},
        ListCase{provider->GetCharBigramMap(), model_data::char_bigrams::kMergedTokens, 15000,
                 2}}) {
    const std::vector<std::string> entries = TokenListEntries(c.list);
    ASSERT_EQ(entries.size(), c.size);
    EXPECT_EQ(c.map->size(), static_cast<int32_t>(c.size));
    for (size_t id = 0; id < entries.size(); ++id) {
      // Ids select rows of the embedding matrices, so a shifted entry would pair a token with
      // another token's weights.
      ASSERT_EQ(c.map->Find(entries[id]), static_cast<int32_t>(id)) << entries[id];
      // Each entry is whole three-byte characters of the fixed ranges.
      ASSERT_EQ(entries[id].size(), 3 * c.chars_per_entry) << id;
    }
    // The entries just checked have three or six bytes, so a one-byte letter cannot match.
    EXPECT_EQ(c.map->Find("a"), -1);
  }
  EXPECT_EQ(provider->GetCharMap()->Find("\xE0\xB8\x81"), 0);  // U+0E01 first

  const TaskContext* context = provider->GetTaskContext();
  ASSERT_NE(context, nullptr);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"bin_segmenter_embedding_dims", "16;32"},
      {"bin_segmenter_embedding_names", "bigrams;chars"},
      {"bin_segmenter_features",
       "offset(-2).char-bigram offset(-1).char-bigram char-bigram offset(1).char-bigram; "
       "offset(-3).char offset(-2).char offset(-1).char offset.char offset(1).char "
       "offset(2).char offset(3).char"},
      {"bin_segmenter_features_predicate_maps", "none;none"},
      {"language", "zh"},
      {"brevan_feature_syntax_version", "2"},
      {"space_as_unk", "false"},
      {"use_embedding_network", "true"},
      {"document_analyzer", "pomar"}};
  // The count together with the lookups rules out extra parameters, and the default <absent> tells
  // a missing key from an empty value.
  EXPECT_EQ(context->parameters().size(), expected.size());
  for (const auto& [key, value] : expected) EXPECT_EQ(context->Get(key, "<absent>"), value) << key;
}

TEST(StaticModelProviderTest, TaskSpecBytesAndNetworkShapes) {
  // The nine parameters need 487 bytes on the wire.
  EXPECT_EQ(model_data::kTaskSpecSerializationSize, 487);
  SegmenterParams params;
  const TaskSpec* spec = params.GetTaskSpec();
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(spec->parameter_size(), 9);
  EXPECT_EQ(spec->parameter(0).name(), "bin_segmenter_embedding_dims");
  EXPECT_EQ(spec->parameter(8).name(), "document_analyzer");
  // Getting the same bytes back shows that parsing kept the whole embedded spec, including the
  // order of its parameters.
  EXPECT_EQ(spec->SerializeAsString(),
            std::string(model_data::kTaskSpecSerializationBytes,
                        model_data::kTaskSpecSerializationSize));
  // The same pointer comes back, so a second call does not parse the spec into a new object.
  EXPECT_EQ(params.GetTaskSpec(), spec);

  EXPECT_TRUE(params.is_valid());
  EXPECT_FALSE(params.has_is_precomputed());
  const EmbeddingNetworkParams::Matrix bigrams = params.GetEmbeddingMatrix(0);
  const EmbeddingNetworkParams::Matrix chars = params.GetEmbeddingMatrix(1);
  // Rows are the tokens plus the special ids: 15000 bigrams with unknown and outside make 15002,
  // and 6000 characters with break, unknown and outside make 6003.
  EXPECT_EQ(bigrams.rows, 15002);
  EXPECT_EQ(bigrams.cols, 16);
  EXPECT_EQ(chars.rows, 6003);
  EXPECT_EQ(chars.cols, 32);
  EXPECT_EQ(chars.quant_type, QuantizationType::UINT8);
  EXPECT_NE(chars.quant_scales, nullptr);
  EXPECT_EQ(params.GetHiddenLayerMatrix(0).rows, 288);
  EXPECT_EQ(params.GetHiddenLayerMatrix(1).cols, 256);
  EXPECT_EQ(params.GetSoftmaxMatrix().cols, 2);
  EXPECT_EQ(params.GetSoftmaxMatrix().quant_type, QuantizationType::NONE);
  EXPECT_EQ(params.embedding_num_features(0), 4);
  EXPECT_EQ(params.embedding_num_features(1), 7);
  EmbeddingNetwork network(&params);
  EXPECT_TRUE(network.is_valid()) << network.error();
  // Four bigram features of 16 columns and seven character features of 32 make 64 + 224 = 288,
  // which must equal the row count of the first hidden layer.
  EXPECT_EQ(network.concat_layer_size(), 288);
}

}  // namespace
}  // namespace segmenter
}  // namespace mobile
}  // namespace nlp_pomar
