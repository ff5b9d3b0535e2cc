/*
 * Exercises the shared decoder steps through a probe subclass that makes protected methods
 * callable, over a small input lattice, a token dictionary and an expander built in SetUp. Data
 * and settings are enrolled before the managers refresh, and MakeDecoder reads setting_, so a test
 * changes setting_ before making its decoder. The recorders belong to the fixture and are shared
 * by the decoders a test makes, which is why scores are read from them directly. The comparator is
 * tested separately at the end, with fixed strings and strategy scores in place of a decoder.
 */
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_decoder_base.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "absl/log/globals.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_decoders/token_string_provider.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/token_expander_manager.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "i18n/input/schemas/engine_hmm_dictionary.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace i18n_input::engine::hmm {
namespace token_decoder_base_test {

using lib::lattice::EdgeStub;
using lib::lattice::LatticeBestPathToEndRecorder;
using lib::lattice::Range;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr char kEngine[] = "E";
constexpr char kUser[] = "default_user";
constexpr float kLowest = std::numeric_limits<float>::lowest();

// Category 1 keeps these ids apart from unknown tokens, whose category is 7.
constexpr uint64_t Id(uint32_t index) { return token_utils::WithCategory(index, 1); }
constexpr uint64_t kA = Id(1);
constexpr uint64_t kB = Id(2);
constexpr uint64_t kAB = Id(3);
constexpr uint64_t kAB2 = Id(4);
// An expansion the decoder must drop.
constexpr uint64_t kDropped = Id(5) | token_utils::kNotExpandableBit;
// The initial bit brings this id under the repeat-expansion check; kInitial2 lacks the bit.
constexpr uint64_t kInitial = Id(6) | token_utils::kInitialBit;
constexpr uint64_t kInitial2 = Id(7);

// Exposes the shared steps; decodes nothing itself.
class BaseProbeDecoder : public TokenDecoderBase {
 public:
  using TokenDecoderBase::TokenDecoderBase;
  // Resetting is enough for the tests that need vertices cut back and the start vertex returned.
  int DecodeFrom(int vertex) override {
    ResetFrom(vertex);
    return vertex;
  }
  void SetTokenDictionary(const TokenDictionaryInterface* dictionary) override {
    set_token_dictionary(dictionary);
  }
  void SetTokenSelectionManager(const TokenSelectionManager*) override {}

  using TokenDecoderBase::AddTokenEdgeFilter;
  using TokenDecoderBase::AddTokenEdgeToLattice;
  using TokenDecoderBase::AddUnknownTokenToLattice;
  using TokenDecoderBase::ExpandTokenEdgeToVector;
  using TokenDecoderBase::FilterAndAddTokenEdges;
  using TokenDecoderBase::SaveInputPath;
};

// Drops the edges of some ids and remembers what it was shown.
class DropIdsFilter : public TokenEdgeFilter {
 public:
  // The vectors belong to the test, because the decoder owns the filter and destroys it in
  // ResetDecoderSetting while the records are still wanted.
  DropIdsFilter(std::set<uint64_t> dropped, std::vector<size_t>* batch_sizes,
                std::vector<int>* resets)
      : dropped_(std::move(dropped)), batch_sizes_(batch_sizes), resets_(resets) {}
  void Filter(const std::vector<TokenEdge>& batch, std::vector<bool>* keep) override {
    batch_sizes_->push_back(batch.size());
    keep->clear();
    // Writes one verdict per edge in batch order, as FilterAndAddTokenEdges matches verdicts to
    // edges by index.
    for (const TokenEdge& edge : batch) keep->push_back(!dropped_.count(edge.value.token_id()));
  }
  void ResetFrom(int v) override { resets_->push_back(v); }

 private:
  std::set<uint64_t> dropped_;
  std::vector<size_t>* batch_sizes_;
  std::vector<int>* resets_;
};

// AB expands to AB2 (-1) and to an id that is never expanded to (-2); the
// initial expands to its full token (-0.5). Other values of the language
// pass unchanged.
std::string InitialExpanderFile() {
  tolva_testing::InMemoryImage image;
  image.meta.set_type(proto::INITIAL);
  image.meta.set_category(-1);
  // Matches the language that Token() gives its values.
  image.meta.set_language(5);
  // Pass-through is what brings kA, which is not among the keys, back unchanged in the expansion
  // test.
  image.meta.set_pass_through(true);
  image.keys = {kAB, kInitial};
  // The counts divide the targets among the keys in order: the first two belong to kAB and the
  // last to kInitial. They must add up to the three targets, and the scores run parallel to those.
  image.counts = {2, 1};
  image.target_ids = {kAB2, kDropped, kInitial2};
  image.scores = {-1.0f, -2.0f, -0.5f};
  return tolva_testing::WithNameHeader("InMemoryTokenExpander",
                                       tolva_testing::InMemoryBody(image));
}

class TokenDecoderBaseTest : public testing::Test {
 protected:
  void SetUp() override {
    // Trie keys are stored reversed.
    const std::string tokens = tolva_testing::TrieTokenDictionaryImage(
        1, 5, {{"a", kA}, {"b", kB}, {"ba", kAB}, {"cc", kAB2}});
    // Data is enrolled under an id, the setting then names that id, and RefreshData comes last
    // because it works from both.
    ASSERT_TRUE(data_.EnrollData(
        "tokens", DataInfo(proto::TOKEN_DICTIONARY_DATA, dir_.Write("tokens.bin", tokens))));
    proto::TokenDictionaryDataSetting dictionaries;
    dictionaries.add_data_id("tokens");
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                        dictionaries.SerializeAsString()));
    ASSERT_TRUE(tokens_.RefreshData());

    ASSERT_TRUE(data_.EnrollData("initials", DataInfo(proto::TOKEN_EXPANDER_DICTIONARY_DATA,
                                                      dir_.Write("initials.bin",
                                                                 InitialExpanderFile()))));
    proto::DataIdList expanders;
    expanders.add_data_id("initials");
    ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::TOKEN_EXPANDER_DATA_SETTING,
                                        expanders.SerializeAsString()));
    expanders_.RefreshData();

    // The capacity is set first so that it is in force for the edges below.
    input_.set_max_in_edge_num(8);
    // The edges form a chain from vertex 0 to 6, one step each, with two alternatives only at
    // vertex 3.
    input_.AddEdge(InputEdge(-0.1f, -0.2f, KEY_INPUT, "a", 0, 1));
    input_.AddEdge(InputEdge(-0.3f, -0.4f, KEY_INPUT, "b", 1, 2));
    // A non-confident edge beside a confident one with the same span, so that a choice between
    // them shows.
    input_.AddEdge(InputEdge(-2, -2, /*is_confident=*/false, KEY_INPUT, "zz", "ab", -1, 5, 2, 3));
    // The language needs more than 16 bits; its low 16 bits are 5.
    input_.AddEdge(InputEdge(-1, -1, true, KEY_INPUT, "ab", "ab", -1, 0x10005, 2, 3));
    // An empty text, for the fallback code point of unknown tokens.
    input_.AddEdge(InputEdge(-1, -1, KEY_INPUT, "", 3, 4));
    // The only edge ending at vertex 5 is non-confident, so no unknown token can arise there.
    input_.AddEdge(InputEdge(-1, -1, false, KEY_INPUT, "q", "r", 4, 5));
    // The text starts with a two-byte character, so taking the first byte instead of the first
    // code point would give another id.
    input_.AddEdge(InputEdge(-1, -1, KEY_INPUT, "\xC3\xA9t\xC3\xA9", 5, 6));

    setting_.set_token_lattice_max_in_edge_num(8);
    // A beam above zero turns score recording on.
    setting_.set_token_score_beam(1);
  }

  std::unique_ptr<BaseProbeDecoder> MakeDecoder(
      const proto::TokenDecoderSetting& token_setting = {}) {
    auto decoder = std::make_unique<BaseProbeDecoder>(input_, separators_, &path_recorder_,
                                                      &score_recorder_, token_setting);
    // Also resets the shared recorders from vertex 0, so scores of an earlier decoder do not leak
    // into this one.
    decoder->ResetDecoderSetting(setting_);
    decoder->SetTokenDictionary(&tokens_);
    return decoder;
  }

  // The in-edge index of the input edge with `text` ending at `vertex`.
  uint32_t InputIndex(int vertex, const std::string& text) const {
    // Searching by text keeps the tests independent of the order in which the lattice holds its
    // in-edges.
    for (size_t i = 0; i < input_.in_edge_size(vertex); ++i) {
      if (input_.in_edge_at(vertex, i).text == text) return static_cast<uint32_t>(i);
    }
    // ADD_FAILURE does not stop the test, so an index still has to be returned.
    ADD_FAILURE() << "no input " << text << " at " << vertex;
    return 0;
  }

  // A token over the input edges of `texts` (the last one first) ending at
  // `end`, its path stored in the decoder.
  TokenEdge Token(BaseProbeDecoder* decoder, uint64_t id, int start, int end,
                  const std::vector<std::string>& texts, float score, float ranking,
                  bool confident = true) {
    std::vector<EdgeStub> path;
    int vertex = end;
    // Walks backwards through the input. For texts b, a ending at 2, b is found at vertex 2 and
    // starts at 1, so a is looked up at vertex 1. The start argument is not compared with where
    // the walk ends.
    for (const std::string& text : texts) {
      path.push_back(EdgeStub{vertex, InputIndex(vertex, text)});
      vertex = input_.in_edge_at(vertex, path.back().index).start_vertex;
    }
    // The path lives in this decoder's store, so the token is meaningful only with the same
    // decoder.
    std::optional<uint32_t> reference = decoder->SaveInputPath(end, path);
    EXPECT_TRUE(reference.has_value());
    const TokenValue value("", id, 5);
    // Value and original value are the same, which marks the token as not yet expanded.
    return TokenEdge(value, value, confident, score, ranking, reference.value_or(0),
                     static_cast<int16_t>(start), static_cast<int16_t>(end));
  }

  // The texts of the input edges of the token's path, last edge first.
  std::vector<std::string> PathTexts(const TokenDecoderBase& decoder, const TokenEdge& edge) {
    std::vector<std::string> texts;
    for (auto it = decoder.GetIterator(edge); !it.Done(); it.Next()) {
      texts.push_back(it.edge().text);
    }
    return texts;
  }

  // The managers further down take pointers to the data and settings, so those are declared first
  // and destroyed last.
  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  // The dictionary is not in forward order, in line with the reversed keys written in SetUp.
  TokenDictionaryManager tokens_{&data_, &settings_, kEngine, kUser, /*is_forward_order=*/false};
  TokenExpanderManager expanders_{&data_, &settings_, kEngine, kUser};
  InputLattice input_;
  SeparatorManager separators_;
  LatticeBestPathToEndRecorder path_recorder_{8};
  LatticeBestPathToEndRecorder score_recorder_{8};
  proto::DecoderSetting setting_;
};

TEST_F(TokenDecoderBaseTest, CapacityZeroKeepsNoEdgeWhileBothRecordersSeeEveryEdge) {
  // The recorder expectations are the same for both capacities; only the number of edges in the
  // lattice differs.
  for (const int capacity : {0, 8}) {
    SCOPED_TRACE(capacity);
    setting_.set_token_lattice_max_in_edge_num(capacity);
    std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
    // Two single steps compete with one direct edge from 0 to 2. By ranking score the steps total
    // -1 + -3 = -4 against -9, and by score -2 + -4 = -6 against -10, so the steps win in both
    // recorders.
    decoder->AddTokenEdgeToLattice(Token(decoder.get(), kA, 0, 1, {"a"}, -2, -1));
    decoder->AddTokenEdgeToLattice(Token(decoder.get(), kB, 1, 2, {"b"}, -4, -3));
    decoder->AddTokenEdgeToLattice(Token(decoder.get(), kAB, 0, 2, {"b", "a"}, -10, -9));
    EXPECT_EQ(decoder->token_lattice().in_edge_size(1), capacity == 0 ? 0u : 1u);
    EXPECT_EQ(decoder->token_lattice().in_edge_size(2), capacity == 0 ? 0u : 2u);
    // Ranking scores to the path recorder, scores to the score recorder.
    EXPECT_FLOAT_EQ(path_recorder_.GetBestScoreToEnd(0), -4);
    EXPECT_FLOAT_EQ(score_recorder_.GetBestScoreToEnd(0), -6);
    decoder->ResetFrom(0);
  }
  // Without score recording the score recorder hears nothing.
  setting_.set_token_score_beam(0);
  // A new decoder is needed because the beam is read in ResetDecoderSetting, not when an edge is
  // added.
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  EXPECT_FALSE(decoder->score_recording());
  decoder->AddTokenEdgeToLattice(Token(decoder.get(), kA, 0, 1, {"a"}, -2, -1));
  EXPECT_FLOAT_EQ(path_recorder_.GetBestScoreToEnd(0), -1);
  // The minimum score is what the recorder reports for a vertex it has heard nothing about.
  EXPECT_FLOAT_EQ(score_recorder_.GetBestScoreToEnd(1), LatticeBestPathToEndRecorder::kMinScore);
}

TEST_F(TokenDecoderBaseTest, EdgeNotEndingAfterItsStartIsLeftOutOfTheLattice) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  decoder->AddTokenEdgeToLattice(Token(decoder.get(), kA, 0, 1, {"a"}, -2, -1));
  TokenEdge backwards = Token(decoder.get(), kB, 1, 2, {"b"}, -4, -3);
  // The path was stored for a valid span; only the start moves, which makes the edge run from 2 to
  // 2.
  backwards.start_vertex = 2;
  decoder->AddTokenEdgeToLattice(backwards);
  // Vertices 0 and 1 are all there is: the refused edge did not extend the lattice to vertex 2.
  EXPECT_EQ(decoder->token_lattice().vertex_size(), 2u);
  EXPECT_EQ(decoder->token_lattice().in_edge_size(1), 1u);
}

TEST_F(TokenDecoderBaseTest, UnknownTokenIdsCarryTheFirstCodePoint) {
  EXPECT_EQ(UnknownTokenId("ab"), 0xF4000061u);
  EXPECT_EQ(UnknownTokenId(""), 0xF400F8FFu);
  // The bytes C3 A9 decode to U+00E9, and the characters after it play no part.
  EXPECT_EQ(UnknownTokenId("\xC3\xA9t\xC3\xA9"), 0xF40000E9u);
  // U+1F600 does not fit in 16 bits, which shows that the index bits hold larger code points
  // whole.
  EXPECT_EQ(UnknownTokenId("\xF0\x9F\x98\x80"), 0xF401F600u);
  EXPECT_TRUE(token_utils::IsUnknown(UnknownTokenId("ab")));
  EXPECT_TRUE(token_utils::IsNotJoinable(UnknownTokenId("ab")));
  EXPECT_EQ(token_utils::GetCategory(UnknownTokenId("ab")), 7);
}

TEST_F(TokenDecoderBaseTest, UnknownTokenOverTheFirstConfidentInEdge) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  // Visits vertex 5 as well, where the call has to add nothing.
  for (int v = 1; v <= 6; ++v) decoder->AddUnknownTokenToLattice(v);
  const TokenLattice& lattice = decoder->token_lattice();
  const struct {
    int vertex;
    uint64_t id;
    std::string text;
    int start;
    int16_t language;
  } expected[] = {
      {1, 0xF4000061, "a", 0, kUnknownLanguage},
      {2, 0xF4000062, "b", 1, kUnknownLanguage},
      // The non-confident zz is passed over; the language keeps its low bits.
      {3, 0xF4000061, "ab", 2, 5},
      {4, 0xF400F8FF, "", 3, kUnknownLanguage},
      {6, 0xF40000E9, "\xC3\xA9t\xC3\xA9", 5, kUnknownLanguage},
  };
  for (const auto& e : expected) {
    SCOPED_TRACE(e.vertex);
    ASSERT_EQ(lattice.in_edge_size(e.vertex), 1u);
    const TokenEdge& edge = lattice.in_edge_at(e.vertex, 0);
    EXPECT_EQ(edge.value.token_id(), e.id);
    EXPECT_EQ(edge.original_value.token_id(), e.id);
    EXPECT_EQ(edge.value.string(), e.text);
    EXPECT_EQ(edge.value.language(), e.language);
    EXPECT_FALSE(edge.value.prefix_matched());
    EXPECT_EQ(edge.start_vertex, e.start);
    EXPECT_EQ(edge.end_vertex, e.vertex);
    EXPECT_TRUE(edge.confident);
    // The lowest float in both scores marks a token that no dictionary scored.
    EXPECT_EQ(edge.score, kLowest);
    EXPECT_EQ(edge.ranking_score, kLowest);
    // The path holds exactly one input edge, the one whose text the token carries.
    EXPECT_THAT(PathTexts(*decoder, edge), ElementsAre(e.text));
  }
  // Vertex 5 has only a non-confident in-edge.
  EXPECT_EQ(lattice.in_edge_size(5), 0u);
}

TEST_F(TokenDecoderBaseTest, EveryFilterSeesTheWholeBatchAndAnyDropRemovesAnEdge) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  // This setting asks for no filter.
  EXPECT_EQ(decoder->filter_count(), 0u);
  std::vector<size_t> first_sizes, second_sizes;
  std::vector<int> first_resets, second_resets;
  // The two filters overlap on kA, while kB is refused by the second alone; only kAB passes both.
  decoder->AddTokenEdgeFilter(std::make_unique<DropIdsFilter>(std::set<uint64_t>{kA},
                                                              &first_sizes, &first_resets));
  decoder->AddTokenEdgeFilter(std::make_unique<DropIdsFilter>(std::set<uint64_t>{kA, kB},
                                                              &second_sizes, &second_resets));
  const std::vector<TokenEdge> batch = {
      Token(decoder.get(), kA, 1, 2, {"b"}, -1, -1),
      Token(decoder.get(), kB, 1, 2, {"b"}, -2, -2),
      Token(decoder.get(), kAB, 0, 2, {"b", "a"}, -3, -3),
  };
  decoder->FilterAndAddTokenEdges(batch);
  EXPECT_THAT(first_sizes, ElementsAre(3));
  // The second filter still sees three edges although the first refused kA, because refusals are
  // applied after the last filter.
  EXPECT_THAT(second_sizes, ElementsAre(3));
  ASSERT_EQ(decoder->token_lattice().in_edge_size(2), 1u);
  EXPECT_EQ(decoder->token_lattice().in_edge_at(2, 0).value.token_id(), kAB);
  // The dropped edges never reached the recorders either.
  EXPECT_FLOAT_EQ(path_recorder_.GetBestScoreToEnd(0), -3);

  decoder->ResetFrom(1);
  // Checked before the next ResetDecoderSetting, which resets from 0 and would add another entry
  // before dropping the filters.
  EXPECT_THAT(first_resets, ElementsAre(1));
  EXPECT_THAT(second_resets, ElementsAre(1));
  // A new setting rebuilds the filter list from the setting alone.
  decoder->ResetDecoderSetting(setting_);
  EXPECT_EQ(decoder->filter_count(), 0u);
}

TEST_F(TokenDecoderBaseTest, WithoutFiltersEveryEdgeOfTheBatchIsAdded) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  decoder->FilterAndAddTokenEdges({Token(decoder.get(), kA, 1, 2, {"b"}, -1, -1),
                                   Token(decoder.get(), kAB, 0, 2, {"b", "a"}, -3, -3)});
  EXPECT_EQ(decoder->token_lattice().in_edge_size(2), 2u);
  // An empty batch is allowed and leaves the lattice as it was.
  decoder->FilterAndAddTokenEdges({});
  EXPECT_EQ(decoder->token_lattice().in_edge_size(2), 2u);
}

TEST_F(TokenDecoderBaseTest, ExpansionYieldsOnlyWhatTheExpanderGives) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  TokenEdge ab = Token(decoder.get(), kAB, 0, 2, {"b", "a"}, -3, -4);
  // A text unlike the dictionary's own makes it visible which source an expanded value took its
  // string from.
  ab.value.set_string("stored");
  ab.original_value = ab.value;
  // Set after the original value was copied, so the mark on the result can only come from the
  // edge's current value.
  ab.value.set_prefix_matched(true);
  std::vector<TokenEdge> out;

  // Without an expander the edge is its own expansion.
  ASSERT_TRUE(decoder->ExpandTokenEdgeToVector(ab, &out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value.token_id(), kAB);
  EXPECT_EQ(out[0].value.string(), "stored");

  decoder->SetTokenExpanderManager(&expanders_);
  // The vector still holds the earlier result; the size of one below also shows that it is cleared
  // first.
  ASSERT_TRUE(decoder->ExpandTokenEdgeToVector(ab, &out));
  // The never-expanded-to id is left out, and ab itself is not copied.
  ASSERT_EQ(out.size(), 1u);
  const TokenEdge& expanded = out[0];
  EXPECT_EQ(expanded.value.token_id(), kAB2);
  EXPECT_EQ(expanded.original_value.token_id(), kAB);
  EXPECT_EQ(expanded.original_value.string(), "stored");
  // The expected string is asked of the same dictionary, so the test does not depend on how it
  // encodes texts.
  TokenValue encoded("", kAB2, 5);
  ASSERT_TRUE(tokens_.UpdateEncodedString(&encoded));
  EXPECT_EQ(expanded.value.string(), encoded.string());
  EXPECT_TRUE(expanded.value.prefix_matched());
  // The expander's -1 is added to both scores: -3 becomes -4 here, and the ranking score goes from
  // -4 to -5.
  EXPECT_FLOAT_EQ(expanded.score, -4);
  EXPECT_FLOAT_EQ(expanded.ranking_score, -5);
  // Expansion changes the token, not the input it covers, so the stored path is shared.
  EXPECT_EQ(expanded.input_path, ab.input_path);
  EXPECT_EQ(expanded.start_vertex, 0);
  EXPECT_EQ(expanded.end_vertex, 2);
  EXPECT_TRUE(expanded.confident);

  // A value the expander does not handle comes back with its own text.
  TokenEdge a = Token(decoder.get(), kA, 0, 1, {"a"}, -1, -1);
  a.value.set_string("own");
  ASSERT_TRUE(decoder->ExpandTokenEdgeToVector(a, &out));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].value.token_id(), kA);
  EXPECT_EQ(out[0].value.string(), "own");

  decoder->SetTokenExpanderManager(nullptr);
  ASSERT_TRUE(decoder->ExpandTokenEdgeToVector(ab, &out));
  EXPECT_EQ(out[0].value.token_id(), kAB);
}

TEST_F(TokenDecoderBaseTest, ExpandedNonConfidentInitialIsExpandedAgainOnlyWhenAllMayBe) {
  // The two originals decide whether the edge counts as expanded: full has another id than
  // kInitial, initial has the same one.
  const TokenValue initial("", kInitial, 5);
  const TokenValue full("", kAB, 5);
  const struct {
    bool confident;
    TokenValue original;
    int expand_all;
    bool expanded;
  } cases[] = {
      {false, full, 0, false},    // an expanded, non-confident initial
      {false, full, 1, true},     // ... when every edge may be expanded
      {true, full, 0, true},      // confident
      {false, initial, 0, true},  // not expanded yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.confident << " " << c.original.token_id() << " "
                                    << c.expand_all);
    // Has to precede MakeDecoder, which copies the limit into the decoder.
    setting_.set_token_expansion_limit(c.expand_all);
    std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
    decoder->SetTokenExpanderManager(&expanders_);
    TokenEdge edge = Token(decoder.get(), kInitial, 0, 1, {"a"}, -1, -1, c.confident);
    // Token() made both values equal, so the case's original is put in afterwards.
    edge.original_value = c.original;
    std::vector<TokenEdge> out;
    EXPECT_EQ(decoder->ExpandTokenEdgeToVector(edge, &out), c.expanded);
    if (c.expanded) {
      ASSERT_EQ(out.size(), 1u);
      EXPECT_EQ(out[0].value.token_id(), kInitial2);
      // The edge's score of -1 plus the expander's -0.5.
      EXPECT_FLOAT_EQ(out[0].score, -1.5f);
    } else {
      EXPECT_THAT(out, IsEmpty());
    }
  }
}

TEST_F(TokenDecoderBaseTest, ResetFromAndCompact) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  decoder->AddTokenEdgeToLattice(Token(decoder.get(), kA, 0, 1, {"a"}, -1, -1));
  decoder->AddTokenEdgeToLattice(Token(decoder.get(), kB, 1, 2, {"b"}, -1, -1));
  decoder->AddUnknownTokenToLattice(3);
  // Edges ending at 1, 2 and 3 make vertices 0 to 3, so the last vertex is 3.
  ASSERT_EQ(decoder->token_lattice().vertex_size(), 4u);

  // Only a range that ends at the last vertex compacts.
  EXPECT_FALSE(decoder->Compact(Range(0, 2)));
  EXPECT_EQ(decoder->token_lattice().in_edge_size(2), 1u);
  EXPECT_TRUE(decoder->Compact(Range(0, 3)));

  // Cutting from 2 removes vertices 2 and 3 and leaves 0 and 1, in the lattice and in the path
  // store alike.
  EXPECT_EQ(decoder->DecodeFrom(2), 2);
  EXPECT_EQ(decoder->token_lattice().vertex_size(), 2u);
  EXPECT_EQ(decoder->input_paths().size(), 2u);
  // Only the edge from 0 to 1 with ranking score -1 is left, so vertex 1 is now the end that
  // scores are measured to.
  EXPECT_FLOAT_EQ(path_recorder_.GetBestScoreToEnd(0), -1);
  // Paths stored afresh after the reset start at the bucket's beginning.
  const TokenEdge b = Token(decoder.get(), kB, 1, 2, {"b"}, -1, -1);
  // Bucket 2 held the path of the earlier b edge; without the cut the new path would have been
  // stored behind it.
  EXPECT_EQ(lib::lattice::PathOffset(b.input_path), 0u);
  // Storing a path for vertex 2 did not extend the lattice, so its last vertex is 1 and this range
  // qualifies.
  EXPECT_TRUE(decoder->Compact(Range(0, 1)));
}

TEST_F(TokenDecoderBaseTest, CorrectorIsBuiltFromANamedModelWithItsSetting) {
  struct Case {
    const char* name;
    const char* model;  // null: no name
    bool model_setting;
    bool built;
    size_t errors;
  };
  const Case cases[] = {
      {"no corrector setting", nullptr, false, false, 0},
      {"name without model setting", "LatinCorrectionModel", false, false, 0},
      {"name and model setting", "LatinCorrectionModel", true, true, 0},
      // Names come from downloaded settings: logged, not fatal.
      {"unregistered name", "NoSuchCorrectionModel", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture's setting is reused by the loop, so fields of the previous case have to go
    // first.
    setting_.clear_corrector_setting();
    if (c.model != nullptr) {
      proto::CorrectorSetting* corrector = setting_.mutable_corrector_setting();
      corrector->set_correction_model_name(c.model);
      corrector->set_pruning_threshold(2);
      corrector->set_track_min_edit_distance(true);
      // Calling the mutable accessor is enough to make the field present; the message itself stays
      // empty.
      if (c.model_setting) corrector->mutable_correction_model_setting();
    }
    // Capturing starts before MakeDecoder because the corrector is built, and its failure logged,
    // inside it.
    LogCapture log;
    std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
    // An incomplete setting is silent, whereas a name that cannot be created logs one error. In
    // both cases the decoder is still made, without a corrector.
    EXPECT_EQ(log.Messages(absl::LogSeverity::kError).size(), c.errors);
    ASSERT_EQ(decoder->corrector() != nullptr, c.built);
    if (!c.built) continue;
    // The pruning threshold of 2 comes back as the largest edit distance.
    EXPECT_EQ(decoder->corrector()->max_edit_distance(), 2);
    EXPECT_TRUE(decoder->corrector()->least_edit_distance());
  }
}

TEST_F(TokenDecoderBaseTest, DebugDumpOnlyAtAnEnabledVerbosity) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  decoder->AddTokenEdgeToLattice(Token(decoder.get(), kA, 0, 1, {"a"}, -2.5f, -1));
  const TokenEdge& edge = decoder->token_lattice().in_edge_at(1, 0);
  LogCapture log;
  // Verbosity 2 is not enabled yet, so the call returns before writing even the opening marker.
  decoder->DebugLogTokenLattice(2);
  EXPECT_THAT(log.Messages(), IsEmpty());
  // The level is set for the decoder's source file by its base name, and the call returns the
  // former level.
  const int saved = absl::SetVLogLevel("token_decoder_base", 2);
  decoder->DebugLogTokenLattice(2);
  // Restored at once, since the level is global to the process and would affect later tests.
  absl::SetVLogLevel("token_decoder_base", saved);
  // Vertex 0 is listed too, although nothing ends there. The score shown is -2.50, the edge's
  // score and not its ranking score of -1.
  EXPECT_THAT(log.Messages(),
              ElementsAre(">>>>>>>> Token Lattice >>>>>>>>", "token lattice at end vertex 0, size: 0",
                          "<<<<<<<< Token Lattice <<<<<<<<", "token lattice at end vertex 1, size: 1",
                          "[  0] 0 a " + edge.DebugString() + " score:-2.50",
                          "<<<<<<<< Token Lattice <<<<<<<<"));
}

TEST_F(TokenDecoderBaseTest, UnregisteredDecoderNameIsNotFound) {
  // The failure arrives as a status, so a caller holding a name from data can handle it.
  EXPECT_EQ(TokenDecoderBaseRegisterer::CreateByName("NoSuchTokenDecoder", input_, separators_,
                                                     &path_recorder_, &score_recorder_, {})
                .status()
                .code(),
            absl::StatusCode::kNotFound);
}

TEST_F(TokenDecoderBaseTest, TokenStringSpellsTheInputOrTheNormalizedToken) {
  std::unique_ptr<BaseProbeDecoder> decoder = MakeDecoder();
  // Added after the decoder was made; the decoder sees it because it holds a reference to the
  // input lattice.
  input_.AddEdge(InputEdge(-1, -1, NORMALIZED_TOKEN_INPUT, "x", 6, 7));
  const TokenStringProvider strings(decoder.get(), &tokens_);
  // The path lists b before a, so the provider has to reverse it to spell "ab".
  EXPECT_EQ(strings.GetTokenEdgeString(Token(decoder.get(), kAB, 0, 2, {"b", "a"}, -1, -1)),
            "ab");
  // The id is that of "a", yet the result is the two input texts: for key input the id has no
  // influence on the spelling.
  EXPECT_EQ(strings.GetTokenEdgeString(
                Token(decoder.get(), kA, 4, 6, {"\xC3\xA9t\xC3\xA9", "q"}, -1, -1)),
            "q\xC3\xA9t\xC3\xA9");
  // A normalized token input shows the dictionary's text of the original
  // value, in reading order.
  TokenEdge normalized = Token(decoder.get(), kAB, 6, 7, {"x"}, -1, -1);
  // The input text is "x" and the dictionary key is stored as "ba", so "ab" can only be the
  // dictionary's text turned into reading order.
  EXPECT_EQ(strings.GetTokenEdgeString(normalized), "ab");
  std::string text;
  EXPECT_TRUE(strings.GetTokenNormalizedString(TokenValue("", kAB, 5), &text));
  EXPECT_EQ(text, "ab");
  // Without a text from the dictionary the input spells it.
  normalized.original_value = TokenValue("", Id(99), 5);
  EXPECT_EQ(strings.GetTokenEdgeString(normalized), "x");
  const TokenStringProvider without_dictionary(decoder.get(), nullptr);
  EXPECT_FALSE(without_dictionary.GetTokenNormalizedString(TokenValue("", kAB, 5), &text));
}

// Fixed strings and strategy scores by token id.
class FixedStrings : public TokenStringProviderInterface {
 public:
  explicit FixedStrings(std::map<uint64_t, std::string> texts) : texts_(std::move(texts)) {}
  std::string GetTokenEdgeString(const TokenEdge& edge) const override {
    // at() throws for an unknown id, so each edge whose string is compared needs an entry in the
    // map.
    return texts_.at(edge.value.token_id());
  }

 private:
  std::map<uint64_t, std::string> texts_;
};

class FixedStrategy : public TokenCandidateStrategyScoreProvider {
 public:
  explicit FixedStrategy(std::map<uint64_t, float> scores) : scores_(std::move(scores)) {}
  float GetStrategyScore(const TokenEdge& edge) const override {
    auto it = scores_.find(edge.value.token_id());
    // Ids without an entry score 0 and so tie with each other, which passes the decision on to the
    // totals.
    return it == scores_.end() ? 0 : it->second;
  }

 private:
  std::map<uint64_t, float> scores_;
};

TEST(TokenCandidateComparatorTest, StrategyThenTotalThenLongerThenSmallerString) {
  // Best scores to the end: vertex 2: 0, vertex 1: -2, vertex 0: -3.
  LatticeBestPathToEndRecorder recorder(8);
  // Vertex 2 is the end with score 0. Vertex 1 reaches it for -2, and vertex 0 for -1 + -2 = -3.
  recorder.AddEdge(lib::lattice::ScoredEdge(0, 1, -1));
  recorder.AddEdge(lib::lattice::ScoredEdge(1, 2, -2));
  const FixedStrings strings({{1, "ab"}, {2, "abc"}, {3, "abd"}, {4, "abe"}, {5, "b"},
                              {6, "zzzz"}, {7, "ab"}});
  // Only id 6 has a strategy score, so the other cases are settled by totals and strings.
  const FixedStrategy strategy(std::map<uint64_t, float>{{6, 1000}});
  const TokenCandidateComparator before(&strings, &recorder, &strategy);
  // Start vertex, score and path are fixed because the comparator with these sources reads only
  // the id, the end vertex and the ranking score.
  auto edge = [](uint64_t id, int end, float ranking) {
    return TokenEdge(TokenValue("", id), TokenValue("", id), true, 0, ranking, 0, 0,
                     static_cast<int16_t>(end));
  };
  // Totals in the later cases: id 5 gets 0 + -1 = -1 against -2 + -1 = -3 and wins with the
  // shorter string. Id 6 totals -2 + -50 = -52 against 0, but its strategy score of 1000 is
  // compared first.
  const struct {
    TokenEdge a;
    TokenEdge b;
    bool a_first;
    bool b_first;
  } cases[] = {
      // Equal strategy scores and totals (-2 + -1 = 0 + -3).
      {edge(2, 1, -1), edge(1, 2, -3), true, false},  // abc before ab
      {edge(3, 2, -3), edge(4, 1, -1), true, false},  // abd before abe
      {edge(1, 2, -3), edge(7, 1, -1), false, false},  // same text
      // The higher total wins whatever the string.
      {edge(5, 2, -1), edge(2, 1, -1), true, false},
      // The strategy score wins whatever the total.
      {edge(6, 1, -50), edge(2, 2, 0), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.value.token_id() << " " << c.b.value.token_id());
    EXPECT_EQ(before(c.a, c.b), c.a_first);
    // The swapped call checks that the order is strict: at most one direction is true, and both
    // are false for equal candidates.
    EXPECT_EQ(before(c.b, c.a), c.b_first);
  }
}

}  // namespace token_decoder_base_test
}  // namespace i18n_input::engine::hmm
