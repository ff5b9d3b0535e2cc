/*
 * Runs the tagger end to end on tiny models built in memory, whose network makes the expected tag
 * readable from a word's first byte. PosNetworkBytes makes that network, PosModel packs it with a
 * tag map and parameters into an image and opens it as a task context, and PosSentence and PosTags
 * convert between words, tokens and tags. Sentences start with the tag "OLD", so a token the
 * tagger never reached differs from one it tagged. Failure cases also match the logged error,
 * which tells which check refused the model or token.
 */
#include "nlp/pomar/components/postags/mobile/simple_pos_tagger.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/pomar/components/common/mobile/embedding_network.pb.h"
#include "nlp/pomar/components/common/mobile/in_memory_model.h"
#include "testing/fixtures/log_capture.h"
#include "testing/translator_data/memory_image_writer.h"

namespace nlp_pomar {
namespace mobile {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// A network over one "word-byte" feature: the bytes 'a', 'b' and 'c' have
// the one-hot embeddings of outputs 0, 1 and 2 (of `outputs`), every other
// byte zeros; the output layer copies the embedding, so other bytes tie.
std::string PosNetworkBytes(int outputs = 3, int rows = 257) {
  // Fewer `rows` leave the higher bytes without an embedding, which is how a test provokes a
  // scoring failure.
  EmbeddingNetworkProto proto;
  MatrixParams* embedding = proto.add_embeddings();
  embedding->set_rows(rows);
  embedding->set_cols(outputs);
  for (int r = 0; r < rows; ++r) {
    // Row 98, for 'b', gets its 1 in column 98 - 97 = 1, so a word starting with "b" selects
    // output 1.
    for (int k = 0; k < outputs; ++k) embedding->add_value(r - 'a' == k ? 1.0f : 0.0f);
  }
  proto.add_embedding_num_features(1);
  MatrixParams* softmax = proto.mutable_softmax();
  softmax->set_rows(outputs);
  softmax->set_cols(outputs);
  // An identity matrix with zero bias: the scores equal the embedding of the single feature.
  for (int j = 0; j < outputs; ++j) {
    for (int k = 0; k < outputs; ++k) softmax->add_value(j == k ? 1.0f : 0.0f);
  }
  MatrixParams* bias = proto.mutable_softmax_bias();
  bias->set_rows(outputs);
  bias->set_cols(1);
  for (int k = 0; k < outputs; ++k) bias->add_value(0.0f);
  return proto.SerializeAsString();
}

// Holds a model image together with the context opened on it. `image` is declared first, so it is
// filled before the model is made and destroyed after it.
struct PosModel {
  std::string image;
  std::unique_ptr<ScopedInMemoryModel> model;

  explicit PosModel(const std::vector<std::pair<std::string, std::string>>& inputs,
                    const std::string& features = "word-byte") {
    TaskSpec spec;
    std::vector<std::pair<std::string, std::string>> files;
    for (const auto& [name, bytes] : inputs) {
      TaskInput* input = spec.add_input();
      input->set_name(name);
      // The same path is used in the spec and in the file list; that match is what leads from an
      // input name to its bytes.
      input->add_part()->set_file_path("pos/" + name);
      files.emplace_back("pos/" + name, bytes);
    }
    // The dimension is fixed at "3", which fits PosNetworkBytes only with its default of three
    // outputs.
    for (const auto& [name, value] :
         std::vector<std::pair<std::string, std::string>>{
             {"cortel_simple_pos_features", features},
             {"cortel_simple_pos_embedding_names", "bytes"},
             {"cortel_simple_pos_embedding_dims", "3"}}) {
      TaskSpec_Parameter* p = spec.add_parameter();
      p->set_name(name);
      p->set_value(value);
    }
    image = tolva_testing::WriteInMemoryModelImage(spec, files);
    model = std::make_unique<ScopedInMemoryModel>("pos-tagger-test", image);
  }
};

// The first line is the number of terms, then come the terms with counts that must not increase
// (9, 8, 8). Line order decides the output index: NN is 0, VB 1 and JJ 2.
constexpr char kThreeTags[] = "3\nNN 9\nVB 8\nJJ 8\n";

// An empty `tag` leaves the field unset.
Sentence PosSentence(const std::vector<std::string>& words, const std::string& tag = "") {
  Sentence sentence;
  for (const std::string& w : words) {
    Token* token = sentence.add_token();
    token->set_word(w);
    token->set_first_byte(0);
    token->set_last_byte(0);
    if (!tag.empty()) token->set_tag(tag);
  }
  return sentence;
}

std::vector<std::string> PosTags(const Sentence& sentence) {
  std::vector<std::string> tags;
  for (const Token& t : sentence.token()) tags.push_back(t.tag());
  return tags;
}

TEST(SimplePOSTaggerTest, TagsEveryTokenWithTheBestOutput) {
  PosModel model({{"tag-map", kThreeTags}, {"pos-network", PosNetworkBytes()}});
  SimplePOSTagger tagger(model.model.get());
  ASSERT_TRUE(tagger.IsValid());
  EXPECT_THAT(tagger.tags(), ElementsAre("NN", "VB", "JJ"));
  // A tie (no byte of a, b, c) goes to the lowest output; old tags go.
  Sentence sentence = PosSentence({"banana", "apple", "cherry", "xylophone"}, "OLD");
  EXPECT_TRUE(tagger.Analyze(&sentence));
  // "banana" scores {0, 1, 0} and takes tag 1, VB; "xylophone" scores {0, 0, 0} and takes tag 0,
  // NN.
  EXPECT_THAT(PosTags(sentence), ElementsAre("VB", "NN", "JJ", "NN"));

  // No tokens means nothing can fail, so an empty sentence succeeds while a null one does not.
  Sentence empty;
  EXPECT_TRUE(tagger.Analyze(&empty));
  EXPECT_EQ(empty.token_size(), 0);
  EXPECT_FALSE(tagger.Analyze(nullptr));
}

TEST(SimplePOSTaggerTest, AnOutputWithoutATagStopsAndFails) {
  PosModel model({{"tag-map", "2\nNN 9\nVB 8\n"}, {"pos-network", PosNetworkBytes()}});
  SimplePOSTagger tagger(model.model.get());
  // The tagger is valid even with two tags for three outputs; the mismatch matters only once
  // output 2 wins.
  ASSERT_TRUE(tagger.IsValid());
  Sentence sentence = PosSentence({"bee", "cat", "ant"}, "OLD");
  LogCapture log;
  EXPECT_FALSE(tagger.Analyze(&sentence));
  // "bee" keeps its new tag, "cat" picks output 2 and fails, and "ant" stays old although it could
  // have been tagged, because the loop stops at the first failure.
  EXPECT_THAT(PosTags(sentence), ElementsAre("VB", "OLD", "OLD"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid POS tag index 2 not in [0, 2)"));
}

TEST(SimplePOSTaggerTest, AFailedScoringIsNoTag) {
  // Rows for the bytes below 'd' only: "zebra" cannot be scored.
  PosModel model({{"tag-map", kThreeTags}, {"pos-network", PosNetworkBytes(3, 'd')}});
  SimplePOSTagger tagger(model.model.get());
  ASSERT_TRUE(tagger.IsValid());
  Sentence sentence = PosSentence({"ant", "zebra", "cat"}, "OLD");
  LogCapture log;
  EXPECT_FALSE(tagger.Analyze(&sentence));
  // 'd' is 100, so the rows run from 0 to 99 and 'c' is the last byte covered. "cat" could be
  // scored, and its old tag shows that the failure ends the run instead of skipping one token.
  EXPECT_THAT(PosTags(sentence), ElementsAre("NN", "OLD", "OLD"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains("Unable to score token 1"));
}

TEST(SimplePOSTaggerTest, ModelsThatCannotServeGiveAnInvalidTagger) {
  EmbeddingNetworkProto inconsistent;
  inconsistent.ParseFromString(PosNetworkBytes());
  // A tenth value in a 3 by 3 matrix still parses as a proto, so the refusal has to come from the
  // parameter check after parsing.
  inconsistent.mutable_softmax()->add_value(1.0f);
  struct PosCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> inputs;
    std::string features;
    const char* logged;
  };
  const std::string network = PosNetworkBytes();
  // The cases follow the order of the constructor's checks, each passing the earlier ones. The
  // last gets as far as creating impl_, which is then itself invalid, so IsValid has to look at
  // both.
  const PosCase cases[] = {
      {"no tag map", {{"pos-network", network}}, "word-byte",
       "Unable to find tag-map TaskInput bytes"},
      {"counts increase", {{"tag-map", "2\nNN 1\nVB 2\n"}, {"pos-network", network}}, "word-byte",
       "Unable to parse term frequency map"},
      {"no network", {{"tag-map", kThreeTags}}, "word-byte",
       "Unable to find pos-network TaskInput bytes"},
      {"not a network", {{"tag-map", kThreeTags}, {"pos-network", "\xFF\xFF\xFF"}}, "word-byte",
       "Unable to parse EmbeddingNetworkProto for pos-network"},
      {"inconsistent network",
       {{"tag-map", kThreeTags}, {"pos-network", inconsistent.SerializeAsString()}},
       "word-byte",
       "Unable to create EmbeddingNetworkParamsFromProto for simple pos tagger"},
      {"unknown feature", {{"tag-map", kThreeTags}, {"pos-network", network}}, "no-such-feature",
       "Unable to initialize POS taggers feature extractors"},
  };
  for (const PosCase& c : cases) {
    PosModel model(c.inputs, c.features);
    // Started after the model is built and renewed for each case, so a message from an earlier
    // case cannot satisfy this one.
    LogCapture log;
    SimplePOSTagger tagger(model.model.get());
    EXPECT_FALSE(tagger.IsValid()) << c.what;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.logged))) << c.what;
    // An invalid tagger must fail without changing the old tag.
    Sentence sentence = PosSentence({"apple"}, "OLD");
    EXPECT_FALSE(tagger.Analyze(&sentence)) << c.what;
    EXPECT_THAT(PosTags(sentence), ElementsAre("OLD")) << c.what;
  }
  LogCapture log;
  SimplePOSTagger no_context(nullptr);
  EXPECT_FALSE(no_context.IsValid());
  // The null check comes before anything else, so exactly one error is logged.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("null context"));
}

}  // namespace
}  // namespace mobile
}  // namespace nlp_pomar
