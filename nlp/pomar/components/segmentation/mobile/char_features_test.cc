/*
 * Tests which value each character feature gives for known, unknown, break and outside characters,
 * and which feature strings and contexts are refused. A fixture registers a provider with two tiny
 * token lists and puts its generated name into a TaskContext, through which the features find
 * their maps. A rig takes an extractor from feature string to ready state and turns a sentence or
 * parser state into a list of values.
 */
#include "nlp/pomar/components/segmentation/mobile/char_features.h"

#include <memory>
#include <string>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/hash.h"
#include "nlp/pomar/components/segmentation/mobile/model_provider.h"
#include "testing/fixtures/log_capture.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Characters a, b, 漢 (n = 3) and bigrams ab, b漢 (m = 2).
constexpr char kCharFeatureChars[] = "a\0b\0\xE6\xBC\xA2\0";
// The written NUL ends the last entry and the literal's implicit NUL is the empty entry that ends
// the list; without the final \0, TokenIdMap would read past the array.
constexpr char kCharFeatureBigrams[] = "ab\0b\xE6\xBC\xA2\0";

class SmallMapsProvider : public segmenter::ModelProvider {
 public:
  SmallMapsProvider() : chars_(kCharFeatureChars), bigrams_(kCharFeatureBigrams) {}
  const TaskContext* GetTaskContext() const override { return &context_; }
  const EmbeddingNetworkParams* GetNnParams() const override { return nullptr; }
  const segmenter::CJKTCharacterMap* GetCharMap() const override { return &chars_; }
  const segmenter::CJKTCharBigramMap* GetCharBigramMap() const override { return &bigrams_; }

 private:
  TaskContext context_;
  segmenter::CJKTCharacterMap chars_;
  segmenter::CJKTCharBigramMap bigrams_;
};

// A sentence of characters with their byte offsets in its text.
Sentence CharFeatureSentence(const std::vector<std::string>& chars) {
  Sentence sentence;
  std::string text;
  for (const std::string& c : chars) {
    Token* token = sentence.add_token();
    token->set_word(c);
    token->set_first_byte(static_cast<int>(text.size()));
    text += c;
    // Offsets are inclusive, so the last byte is one less than the text's new length: in a漢 the
    // second token spans bytes 1 to 3.
    token->set_last_byte(static_cast<int>(text.size()) - 1);
  }
  sentence.set_sentence_text(text);
  return sentence;
}

template <class OBJ, class... ARGS>
struct CharFeatureRig {
  FeatureExtractor<OBJ, ARGS...> extractor;
  WorkspaceRegistry registry;
  bool ok = false;

  CharFeatureRig(const std::string& fel, TaskContext* context) {
    // When Parse or Setup fails, no workspaces are requested and Init is not called, so a test
    // must check ok before it calls Values.
    ok = extractor.Parse(fel) && extractor.Setup(context);
    if (!ok) return;
    extractor.RequestWorkspaces(&registry);
    ok = extractor.Init(context);
  }

  std::vector<FeatureValue> Values(OBJ* object, ARGS... args) const {
    // The workspaces are new for each call, so a sentence changed between two calls is
    // preprocessed again.
    WorkspaceSet workspaces;
    workspaces.Reset(registry);
    extractor.Preprocess(&workspaces, object);
    FeatureVector features;
    extractor.ExtractFeatures(workspaces, *object, args..., &features);
    std::vector<FeatureValue> values;
    for (int i = 0; i < features.size(); ++i) values.push_back(features.value(i));
    return values;
  }

  std::vector<FeatureValue> Domains() const {
    std::vector<FeatureValue> domains;
    for (const FeatureType* type : extractor.feature_types()) {
      domains.push_back(type->GetDomainSize());
    }
    return domains;
  }
};

class CharFeatureTest : public ::testing::Test {
 protected:
  CharFeatureTest() : registrar_(std::make_unique<SmallMapsProvider>()) {
    // The scoped name is random, so the context has to carry it. registrar_ is declared first and
    // destroyed last, after context_ and the test's own rig.
    context_.SetParameter(segmenter::ModelProvider::GetTaskContextParameterName(),
                          registrar_.name());
  }

  segmenter::ScopedModelProviderRegistrar registrar_;
  TaskContext context_;
};

TEST(CharFeatureRegistryTest, ListsItsNames) {
  EXPECT_THAT(SentenceFeature::registry()->Names(),
              UnorderedElementsAre("offset", "capitalization", "hashed-char-ngrams", "word-byte",
                                   "char", "char-bigram", "hashed-char"));
  EXPECT_THAT(ParserIndexFeatureFunction::registry()->Names(),
              UnorderedElementsAre("offset", "token", "hashed-word", "no-morvane-tag",
                                   "approx-map-cluster", "char", "char-bigram"));
  EXPECT_THAT(ParserFeatureFunction::registry()->Names(), UnorderedElementsAre("input", "stack"));
}

TEST_F(CharFeatureTest, CharIdsBreaksUnknownAndOutside) {
  Sentence sentence = CharFeatureSentence({"a", " ", "\xE6\xBC\xA2", "z", "\t", "b"});
  CharFeatureRig<Sentence, int> rig(
      "char offset(1).char offset(2).char offset(3).char offset(4).char offset(5).char "
      "offset(-1).char offset(6).char",
      &context_);
  ASSERT_TRUE(rig.ok);
  EXPECT_THAT(rig.Domains(), ::testing::Each(6));
  // With n = 3 the known ids are 0 to 2, followed by break 3, unknown 4 and outside 5, hence the
  // domain of 6. Space and tab both give 3, z gives 4, and positions -1 and 6 give 5.
  EXPECT_THAT(rig.Values(&sentence, 0), ElementsAre(0, 3, 2, 4, 3, 1, 5, 5));
}

TEST_F(CharFeatureTest, BigramIdsUnknownAndOutside) {
  Sentence sentence = CharFeatureSentence({"a", "b", "\xE6\xBC\xA2", "z"});
  CharFeatureRig<Sentence, int> rig(
      "char-bigram offset(1).char-bigram offset(2).char-bigram offset(3).char-bigram "
      "offset(-1).char-bigram",
      &context_);
  ASSERT_TRUE(rig.ok);
  EXPECT_THAT(rig.Domains(), ::testing::Each(4));
  // The last character has no bigram: outside, not unknown.
  EXPECT_THAT(rig.Values(&sentence, 0), ElementsAre(0, 1, 2, 3, 3));
  // Offsets that do not lie in the text name no bigram.
  sentence.mutable_token(1)->set_last_byte(99);
  // A bigram runs from its character's first byte to the next one's last byte, so the bad end of b
  // spoils only the bigram at 0, which turns from 0 to unknown 2. The one at 1 needs only b's
  // first byte and stays 1.
  EXPECT_THAT(rig.Values(&sentence, 0), ElementsAre(2, 1, 2, 3, 3));
  Sentence one = CharFeatureSentence({"a"});
  EXPECT_THAT(rig.Values(&one, 0), ElementsAre(3, 3, 3, 3, 3));
}

TEST_F(CharFeatureTest, HashedCharsStayBelowTheOutsideValue) {
  Sentence sentence = CharFeatureSentence({"a", "\xE6\xBC\xA2", "z", "\xE0\xB8\x81"});
  CharFeatureRig<Sentence, int> rig(
      "hashed-char offset(1).hashed-char(char_id_dimension=7) offset(2).hashed-char "
      "offset(3).hashed-char(char_id_dimension=7) offset(-1).hashed-char "
      "offset(9).hashed-char(char_id_dimension=7)",
      &context_);
  ASSERT_TRUE(rig.ok);
  EXPECT_THAT(rig.Domains(), ElementsAre(1000, 7, 1000, 7, 1000, 7));
  // The modulus is one less than the dimension, which keeps the top value free for outside:
  // dimension 7 gives characters 0 to 5 and outside 6, and dimension 1000 gives 0 to 998 and 999.
  const auto hash = [&](int i, uint32_t modulus) -> FeatureValue {
    const std::string& w = sentence.token(i).word();
    return utils::Hash32(w.data(), w.size(), 0xBEEF) % modulus;
  };
  // Functions of two dimensions in one extractor keep their own values.
  EXPECT_THAT(rig.Values(&sentence, 0),
              ElementsAre(hash(0, 999), hash(1, 6), hash(2, 999), hash(3, 6), 999, 6));
}

TEST_F(CharFeatureTest, DimensionBelowTwoOrNoProviderRefusesTheModel) {
  // A dimension of 1 would make the modulus 0, so 2 is the smallest that works.
  for (const char* fel : {"hashed-char(char_id_dimension=1)", "hashed-char(char_id_dimension=0)",
                          "hashed-char(char_id_dimension=-4)"}) {
    LogCapture log;
    CharFeatureRig<Sentence, int> rig(fel, &context_);
    EXPECT_FALSE(rig.ok) << fel;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(::testing::HasSubstr("char_id_dimension of at least 2")));
  }
  TaskContext no_provider;
  for (const char* fel : {"char", "char-bigram"}) {
    // GetModelProvider logs only for a null context, so a context that names no provider yields
    // just the one error expected below.
    LogCapture log;
    CharFeatureRig<Sentence, int> rig(fel, &no_provider);
    EXPECT_FALSE(rig.ok) << fel;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(std::string("No model provider for ") + fel));
  }
}

TEST_F(CharFeatureTest, ParserVariantsAddTheRoot) {
  Sentence sentence = CharFeatureSentence({"b", "\xE6\xBC\xA2", "q"});
  ParserState state(&sentence, nullptr);
  CharFeatureRig<ParserState> rig(
      "input.char input(-1).char input(2).char input(3).char input.char-bigram "
      "input(-1).char-bigram input(1).char-bigram input(2).char-bigram",
      &context_);
  ASSERT_TRUE(rig.ok);
  EXPECT_THAT(rig.Domains(), ElementsAre(7, 7, 7, 7, 5, 5, 5, 5));
  // The root takes one more id after outside: 3 + 4 = 7 character values with root 6, and 2 + 3 =
  // 5 bigram values with root 4. Here q is unknown (4), 漢q is an unknown bigram (2) and input(3)
  // lies outside (5).
  EXPECT_THAT(rig.Values(&state), ElementsAre(1, 6, 4, 5, 1, 4, 2, 3));
  const FeatureType* root_type = rig.extractor.feature_types()[1];
  EXPECT_EQ(root_type->GetFeatureValueName(6), "<ROOT>");
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
