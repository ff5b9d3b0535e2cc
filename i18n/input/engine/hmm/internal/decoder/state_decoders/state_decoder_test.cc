/*
 * Checks how StateDecoder drives its decoders, mostly with recording decoders that log each call
 * and turn tokens into states. The fixture holds a small token lattice, and Configure applies a
 * setting without decoders and then adds the recorders, which write into the lattice and buckets
 * of the decoder under test. The tests read the shared log for the order of calls, and the state
 * lattice for what was kept, moved to the front or dropped. Two more tests apply settings that
 * list decoder kinds and look at the decoders made from them or at the errors logged. The real
 * decoders are only constructed there and never run, so the null models and recorders do no harm.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/state_decoder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/auto_completion_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/bfs_dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/confident_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/dictionary_state_decoder.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/unknown_state_decoder.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace state_decoder_test {

using lib::lattice::kMaxVertexIndex;
using lib::lattice::Range;
using testing::ElementsAre;

// Makes one state per token edge ending at the vertex (its token path is
// that edge), once per entry of `scores`, and logs every call.
class RecordingStateDecoder : public StateDecoderBase {
 public:
  RecordingStateDecoder(std::string name, const TokenLattice& tokens, StateLattice* states,
                        StateDecoder::TokenPathBuckets* paths, std::vector<std::string>* log)
      : name_(std::move(name)), tokens_(tokens), states_(states), paths_(paths), log_(log) {}

  // StateDecoder calls none of the four read-outs from here on; they are defined so that the class
  // can be instantiated.
  bool GetWord(const DecodingState* state, std::string* word) const override {
    *word = "w" + std::to_string(state->entry_id);
    return true;
  }
  bool GetWordFingerprint(const DecodingState*, uint16_t*) const override { return false; }
  int GetPrimaryDataSource(const DecodingState*) const override { return -1; }
  proto::CandidateStatus_Type GetCandidateType(const DecodingState*) const override {
    return proto::CandidateStatus::STATE;
  }

  // Vertex 0 has no incoming token, so the call is logged but makes no state. With scores {-3, -1,
  // -2} a vertex with one token gets three states in that order.
  void DecodeVertexPreViterbi(int vertex) override {
    log_->push_back(name_ + " pre " + std::to_string(vertex));
    for (size_t k = 0; k < tokens_.in_edge_size(vertex); ++k) {
      for (float score : scores)
        AddState(tokens_.in_edge_at(vertex, k).start_vertex, vertex, k, score);
    }
  }
  // Logs even when it changes nothing. Otherwise post_changed_from must be a vertex where a token
  // ends, 1 to 5 in the fixture, since its first incoming edge is read without a check. The new
  // score of 0 beats the default -1, so the state should move to the front.
  void DecodeFromPostViterbi(int vertex, int* changed_from) override {
    log_->push_back(name_ + " post " + std::to_string(vertex));
    if (post_changed_from < 0) return;
    // A better state at the changed vertex, behind the others.
    AddState(tokens_.in_edge_at(post_changed_from, 0).start_vertex, post_changed_from, 0, 0.0f);
    *changed_from = post_changed_from;
  }
  void ResetFrom(int vertex) override {
    log_->push_back(name_ + " reset " + std::to_string(vertex));
  }
  void SetGenerationModel(const GenerationModelInterface* model) override {
    generation_model = model;
  }
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    token_dictionary = dictionary;
  }

  // One state is made per entry and token, in this order; tests change it before decoding.
  std::vector<float> scores = {-1.0f};
  int post_changed_from = -1;  // -1: leaves changed_from alone
  const GenerationModelInterface* generation_model = nullptr;
  const TokenDictionaryInterface* token_dictionary = nullptr;

 private:
  void AddState(int start, int end, size_t token_edge_index, float score) {
    // The path is a single number: the index of the token among the edges that end at the same
    // vertex.
    const int path[] = {static_cast<int>(token_edge_index)};
    DecodingState state;
    // Ids count up from 1 within one recorder, so two recorders can give out the same id.
    state.entry_id = ++made_;
    state.decoder = this;
    state.start_vertex = static_cast<int16_t>(start);
    state.end_vertex = static_cast<int16_t>(end);
    state.path_score = score;
    // The path is saved under `end`, the same vertex the state carries as its end, because
    // GetIterator looks the reference up in that vertex's bucket.
    state.path_reference = *lib::lattice::SavePath(paths_, end, std::begin(path), std::end(path));
    states_->AddEdge(state);
  }

  std::string name_;
  const TokenLattice& tokens_;
  StateLattice* states_;
  StateDecoder::TokenPathBuckets* paths_;
  std::vector<std::string>* log_;
  uint64_t made_ = 0;
};

// Makes the protected test hooks usable, so that recorders write into the very lattice and buckets
// the tests look at.
class StateDecoderUnderTest : public StateDecoder {
 public:
  using StateDecoder::StateDecoder;

  RecordingStateDecoder* AddRecorder(const std::string& name, const TokenLattice& tokens,
                                     std::vector<std::string>* log) {
    auto decoder = std::make_unique<RecordingStateDecoder>(
        name, tokens, mutable_state_lattice_for_test(), mutable_token_path_buckets_for_test(), log);
    // Taken before the move, which leaves the unique_ptr empty. The decoder list owns the
    // recorder, so this pointer is good only until the next ResetDecoderSetting.
    RecordingStateDecoder* raw = decoder.get();
    AddStateDecoderForTest(std::move(decoder));
    return raw;
  }
};

TokenEdge TokenOver(int start, int end) {
  // Gives each token of the fixture a value of its own, such as 34 for the one over (3, 4).
  const TokenValue value("", static_cast<uint64_t>(start * 10 + end), 5);
  return TokenEdge(value, value, true, 0, 0, 0, static_cast<int16_t>(start),
                   static_cast<int16_t>(end));
}

// Token lattice of six vertices: 0-1-2 is a dead branch beside 0-3-4-5.
class StateDecoderTest : public testing::Test {
 protected:
  void SetUp() override {
    tokens_.set_max_in_edge_num(8);
    // Exactly one token ends at each of the vertices 1 to 5, so the number of states expected
    // there is the number of recorders times the number of scores.
    for (const TokenEdge& e :
         {TokenOver(0, 1), TokenOver(1, 2), TokenOver(0, 3), TokenOver(3, 4), TokenOver(4, 5)}) {
      tokens_.AddEdge(e);
    }
  }

  // Applies a setting without state decoders, then adds `n` recorders.
  void Configure(int max_states, int top_states, int n) {
    proto::DecoderSetting setting;
    setting.set_state_lattice_max_in_edge_num(max_states);
    setting.set_max_viterbi_states_per_vertex(top_states);
    // Has to come before the recorders are added, because it destroys the decoders already in the
    // list.
    decoder_.ResetDecoderSetting(setting);
    for (int i = 0; i < n; ++i) {
      // Recorders are named A, B, C in the order they run. The pointers are appended, so a test
      // that configures twice must clear the list itself.
      recorders_.push_back(
          decoder_.AddRecorder(std::string(1, static_cast<char>('A' + i)), tokens_, &log_));
    }
  }

  size_t StatesEndingAt(int v) const { return decoder_.state_lattice().in_edge_size(v); }

  // The decoder keeps references to these three members, so they are declared before it: they are
  // built earlier and destroyed later.
  TokenLattice tokens_;
  SeparatorManager separators_;
  TokenSelectionManager token_selections_{tokens_};
  StateDecoderUnderTest decoder_{tokens_,           nullptr, nullptr, separators_, nullptr,
                                 token_selections_, nullptr, nullptr, nullptr};
  // Not owned; the recorders belong to decoder_.
  std::vector<RecordingStateDecoder*> recorders_;
  std::vector<std::string> log_;
};

TEST_F(StateDecoderTest, DecodesVertexByVertexAndResetsFromAVertex) {
  Configure(4, 0, 2);
  EXPECT_EQ(decoder_.state_lattice().max_in_edge_num(), 4);
  decoder_.DecodeFromPreViterbi(0);
  EXPECT_THAT(log_, ElementsAre("A pre 0", "B pre 0", "A pre 1", "B pre 1", "A pre 2", "B pre 2",
                                "A pre 3", "B pre 3", "A pre 4", "B pre 4", "A pre 5", "B pre 5"));
  ASSERT_EQ(decoder_.state_lattice().vertex_size(), 6u);
  // One state from each recorder for the token 4-5.
  ASSERT_EQ(StatesEndingAt(5), 2u);

  // The iterator walks the state's token path back from its end.
  auto it = decoder_.GetIterator(decoder_.state_lattice().in_edge_at(5, 1));
  ASSERT_FALSE(it.Done());
  EXPECT_EQ(it.edge().start_vertex, 4);
  EXPECT_EQ(it.edge().end_vertex, 5);
  it.Next();
  // The state covers one token, so a single step ends the walk.
  EXPECT_TRUE(it.Done());

  log_.clear();
  decoder_.ResetFrom(3);
  // Vertices 0 to 2 remain. The buckets checked below shrink to the same size, since lattice and
  // paths are cut together.
  EXPECT_EQ(decoder_.state_lattice().vertex_size(), 3u);
  for (int v : {3, 4, 5}) EXPECT_EQ(StatesEndingAt(v), 0u) << v;
  EXPECT_EQ(StatesEndingAt(2), 2u);
  EXPECT_EQ(decoder_.token_path_buckets().size(), 3u);
  EXPECT_THAT(log_, ElementsAre("A reset 3", "B reset 3"));

  // Re-decoding from 4 forgets nothing before it; beyond the token lattice
  // no decoder runs and the states stay.
  decoder_.DecodeFromPreViterbi(0);
  log_.clear();
  decoder_.DecodeFromPreViterbi(4);
  EXPECT_THAT(log_, ElementsAre("A pre 4", "B pre 4", "A pre 5", "B pre 5"));
  EXPECT_EQ(StatesEndingAt(3), 2u);
  // Two and not four: the states of the earlier run were dropped before the vertex was decoded
  // again.
  EXPECT_EQ(StatesEndingAt(5), 2u);
  log_.clear();
  // 6 is the first vertex past both lattices and 100 lies far beyond, so there is neither anything
  // to cut nor a vertex to decode.
  for (int v : {6, 100}) {
    decoder_.DecodeFromPreViterbi(v);
    EXPECT_TRUE(log_.empty()) << v;
    EXPECT_EQ(decoder_.state_lattice().vertex_size(), 6u);
    for (int u = 1; u <= 5; ++u) EXPECT_EQ(StatesEndingAt(u), 2u) << u;
  }
}

TEST_F(StateDecoderTest, BestStatesMoveToTheFrontOfEachVertex) {
  const struct {
    int top_states;
    // With no top states asked for, the order of adding stays and -3 is in front; with one, the
    // best score of -1 moves there.
    float front_score;
  } cases[] = {{0, -3.0f}, {1, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.top_states);
    // Configure destroys the recorder of the round before, so its pointer must go first; otherwise
    // index 0 would still name it.
    recorders_.clear();
    Configure(4, c.top_states, 1);
    recorders_[0]->scores = {-3.0f, -1.0f, -2.0f};
    decoder_.DecodeFromPreViterbi(0);
    for (int v = 1; v <= 5; ++v) {
      EXPECT_EQ(decoder_.state_lattice().in_edge_at(v, 0).path_score, c.front_score) << v;
    }
  }
}

TEST_F(StateDecoderTest, PostViterbiReportsTheFirstChangedVertex) {
  int changed_from = 0;
  // No decoder exists yet, so the result is the value for no change, and it replaces the 0 set
  // above.
  decoder_.DecodeFromPostViterbi(3, &changed_from);
  EXPECT_EQ(changed_from, kMaxVertexIndex);

  Configure(8, 1, 3);
  decoder_.DecodeFromPreViterbi(0);
  // A reports 4, B reports 2 and C nothing. The smallest lies in the middle of the list, so taking
  // the first or the last report would not pass, and 2 is even before the vertex 3 asked for.
  recorders_[0]->post_changed_from = 4;
  recorders_[1]->post_changed_from = 2;
  log_.clear();
  decoder_.DecodeFromPostViterbi(3, &changed_from);
  EXPECT_EQ(changed_from, 2);
  EXPECT_THAT(log_, ElementsAre("A post 3", "B post 3", "C post 3"));
  // The states each added behind the others moved to the front.
  for (int v : {2, 4}) EXPECT_EQ(decoder_.state_lattice().in_edge_at(v, 0).path_score, 0.0f) << v;
}

TEST_F(StateDecoderTest, CompactsOnlyARangeEndingAtTheLastVertex) {
  Configure(4, 0, 1);
  // The recorder makes one state per token, so the dead token branch 0-1-2 becomes a dead branch
  // of states.
  decoder_.DecodeFromPreViterbi(0);
  // The last vertex is 5 and all three ranges end before it, so each is refused and the states
  // stay.
  for (const Range& range : {Range(0, 4), Range(0, 3), Range(0, 0)}) {
    EXPECT_FALSE(decoder_.Compact(range));
    for (int v = 1; v <= 5; ++v) EXPECT_EQ(StatesEndingAt(v), 1u) << v;
  }
  ASSERT_TRUE(decoder_.Compact(Range(0, 5)));
  for (int v : {1, 2}) EXPECT_EQ(StatesEndingAt(v), 0u) << v;  // cannot reach vertex 5
  for (int v : {3, 4, 5}) EXPECT_EQ(StatesEndingAt(v), 1u) << v;
}

TEST_F(StateDecoderTest, KindsWithoutADecoderAreLoggedAndSkipped) {
  // Puts a recorder in the list first, so the empty list checked below also shows that a new
  // setting removes the decoders already there.
  Configure(4, 0, 1);
  proto::DecoderSetting setting;
  for (auto kind : {proto::SubStateDecoderSetting::CONTEXT_STATE_DECODER,
                    proto::SubStateDecoderSetting::UNKNOWN_STATE_DECODER_TYPE,
                    proto::SubStateDecoderSetting::PHONETIC_STATE_DECODER}) {
    setting.add_sub_state_decoder_setting()->set_state_decoder_type(kind);
  }
  LogCapture log;
  decoder_.ResetDecoderSetting(setting);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unknown decoder type : 3", "Unknown decoder type : 0",
                          "Unknown decoder type : 5"));
  EXPECT_TRUE(decoder_.state_decoders().empty());
  decoder_.DecodeFromPreViterbi(0);
  // The token lattice still has its five tokens, but without decoders no state is made.
  EXPECT_EQ(decoder_.state_lattice().vertex_size(), 0u);
}

TEST_F(StateDecoderTest, SettingKindsMakeTheirDecodersInOrder) {
  using Sub = proto::SubStateDecoderSetting;
  proto::DecoderSetting setting;
  // Seven kinds are listed and the second has no decoder, so six are made and those after it move
  // up one place: the third kind is found at index 1.
  for (auto kind : {Sub::DICTIONARY_STATE_DECODER, Sub::CONTEXT_STATE_DECODER,
                    Sub::UNKNOWN_STATE_DECODER, Sub::T13N_DICTIONARY_STATE_DECODER,
                    Sub::AUTO_COMPLETION_STATE_DECODER, Sub::CONFIDENT_STATE_DECODER,
                    Sub::BFS_DICTIONARY_STATE_DECODER}) {
    setting.add_sub_state_decoder_setting()->set_state_decoder_type(kind);
  }
  LogCapture log;
  decoder_.ResetDecoderSetting(setting);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unknown decoder type : 3"));
  const auto& made = decoder_.state_decoders();
  ASSERT_EQ(made.size(), 6u);
  EXPECT_NE(dynamic_cast<const DictionaryStateDecoder*>(made[0].get()), nullptr);
  // The cast above would also succeed for a class derived from DictionaryStateDecoder, so this
  // second check tells the two dictionary kinds apart.
  EXPECT_EQ(dynamic_cast<const T13nDictionaryStateDecoder*>(made[0].get()), nullptr);
  EXPECT_NE(dynamic_cast<const UnknownStateDecoder*>(made[1].get()), nullptr);
  EXPECT_NE(dynamic_cast<const T13nDictionaryStateDecoder*>(made[2].get()), nullptr);
  EXPECT_NE(dynamic_cast<const AutoCompletionStateDecoder*>(made[3].get()), nullptr);
  EXPECT_NE(dynamic_cast<const ConfidentStateDecoder*>(made[4].get()), nullptr);
  EXPECT_NE(dynamic_cast<const BFSDictionaryStateDecoder*>(made[5].get()), nullptr);
}

TEST_F(StateDecoderTest, ModelsReachEveryDecoder) {
  Configure(4, 0, 2);
  // Never dereferenced: only handed on.
  const int model_stand_in = 0;
  const auto* model = reinterpret_cast<const GenerationModelInterface*>(&model_stand_in);
  const auto* dictionary = reinterpret_cast<const TokenDictionaryInterface*>(&model_stand_in);
  // The recorders are already in the list, so this covers handing on to existing decoders, not the
  // passing to ones created later.
  decoder_.SetGenerationModel(model);
  decoder_.SetTokenDictionary(dictionary);
  for (const RecordingStateDecoder* r : recorders_) {
    EXPECT_EQ(r->generation_model, model);
    EXPECT_EQ(r->token_dictionary, dictionary);
  }
}

}  // namespace state_decoder_test
}  // namespace i18n_input::engine::hmm
