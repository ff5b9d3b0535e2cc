/*
 * Checks which token path each vertex gets, what its state carries and how its word is read, over
 * a small dictionary. Tests put tokens into the fixture's lattice with AddToken, decode them with
 * a decoder from MakeDecoder, and compare the lines of Described, which show span, word and
 * tokens. Later tests cover a change of model, the limit on path length and decoding again after a
 * reset.
 */
#include "i18n/input/engine/hmm/internal/decoder/confident_state_decoder.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/token_path_state_testing.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/log_capture.h"

namespace i18n_input::engine::hmm {
namespace confident_state_decoder_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Sub = proto::SubStateDecoderSetting;

// Both are token id 1 with one flag bit added, so tokens using them differ from a plain id 1 only
// in that flag.
constexpr uint64_t kInitialId = 1 | token_utils::kInitialBit;
constexpr uint64_t kCharacterId = 1 | token_utils::kCharacterTokenBit;

class ConfidentStateDecoderTest : public TokenPathStateTest {
 protected:
  ConfidentStateDecoderTest() {
    // K-M differs on purpose from KA joined to MI, which is KAMI, so the expected word shows which
    // way GetWord read the path.
    UseDictionaries({{{KeyOf({"ka"}), "KA"},
                      {KeyOf({"ki"}), "KI"},
                      {KeyOf({"mi"}), "MI"},
                      {KeyOf({"a"}), "A"},
                      // The whole-path word of "ka"+"mi".
                      {KeyOf({"kami"}), "K-M"}}});
  }

  // States keep a plain pointer to their decoder, so it has to stay alive while a test reads their
  // words or types. No token builder is passed, which rules out GetWord's any-edge route.
  std::unique_ptr<ConfidentStateDecoder> MakeDecoder(const Sub& setting = Sub()) {
    return std::make_unique<ConfidentStateDecoder>(
        tokens_, &model_, separators_, selections_, /*token_builder=*/nullptr, &from_start_,
        &to_end_, &to_end_, 0, 0, 0, 0, 0, false, &paths_, &states_, setting);
  }
};

TEST_F(ConfidentStateDecoderTest, EachVertexGetsItsBestConfidentPath) {
  Sub no_lookahead;
  no_lookahead.set_enumerate_all_token_edges(false);
  // In the first case ka wins with ranking -1 against 0 because it alone is confident. In the
  // last, the edge 0-4 loses despite its ranking of 5 because it starts before the separator at 2.
  struct Case {
    std::string name;
    std::vector<TokenSpec> tokens;
    std::vector<std::string> expected;
    int hard_separator = 0;
    Sub setting = Sub();
  } cases[] = {
      {"a confident in-edge shuts out the unconfident ones",
       {{0, 2, "ka", -1, -1}, {0, 2, "ki", -1, 0, 1, 0, /*confident=*/false}},
       {"0-2 KA ka"}},
      {"without a confident in-edge all count",
       {{0, 2, "ka", -1, -1, 1, 0, false}, {0, 2, "ki", -1, 0, 1, 0, false}},
       {"0-2 KI ki"}},
      {"fewer initial tokens win over a higher ranking",
       {{0, 2, "ka", -1, -1, kInitialId}, {0, 2, "ki", -1, -3}},
       {"0-2 KI ki"}},
      {"tokens without a word make no path", {{0, 2, "zz"}}, {}},
      {"not joinable and unknown tokens make no path",
       {{0, 2, "ka", -1, -1, 1 | token_utils::kNotJoinableBit},
        {0, 2, "ki", -1, -1, 1 | token_utils::kUnknownBit}},
       {}},
      {"a path of two tokens reads as its whole word",
       {{0, 1, "ka"}, {1, 2, "mi"}},
       {"0-1 KA ka", "0-2 K-M ka+mi"}},
      {"without the look-ahead the words are built token by token",
       {{0, 1, "ka"}, {1, 2, "mi"}},
       {"0-1 KA ka", "0-2 KAMI ka+mi"},
       0,
       no_lookahead},
      {"paths start at the last hard separator",
       {{0, 2, "ka"}, {2, 4, "mi"}, {0, 4, "ki", -1, 5}},
       {"0-2 KA ka", "2-4 MI mi"},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The lattices and separators belong to the fixture, so without these resets one case would
    // decode the tokens of the one before.
    tokens_.ResetFrom(0);
    ClearDecoded();
    separators_ = SeparatorManager();
    if (c.hard_separator > 0) separators_.set_separator_at(c.hard_separator, WORD_SEPARATOR);
    for (const TokenSpec& t : c.tokens) AddToken(t);
    auto decoder = MakeDecoder(c.setting);
    DecodeAll(decoder.get());
    EXPECT_THAT(Described(), ElementsAreArray(c.expected));
  }
}

TEST_F(ConfidentStateDecoderTest, WithoutTheLookAheadOnlyTheFirstPassingEdgeCounts) {
  // "ka" ranks first in the vertex but carries an initial token.
  AddToken({0, 2, "ka", -1, -1, kInitialId});
  AddToken({0, 2, "ki", -1, -3});
  // The result rests on ka being the first in-edge, as enumeration stops after it. With the
  // look-ahead ki would win, having no initial token.
  ASSERT_EQ(tokens_.in_edge_at(2, 0).value.string(), "ka");
  Sub setting;
  setting.set_enumerate_all_token_edges(false);
  auto decoder = MakeDecoder(setting);
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), ElementsAre("0-2 KA ka"));
}

TEST_F(ConfidentStateDecoderTest, TokenPathStatesCarryFixedScoresIdsAndFlags) {
  struct Case {
    std::string name;
    uint64_t second_id;
    bool keep_in_search;
    // The two values differ by 0x4, the bit cleared when a token lacks the character bit and
    // field_16 is off.
    uint16_t flags;
  } cases[] = {
      {"every token has id bit 24", kCharacterId, false, 0x030C},
      {"a token lacks id bit 24", 1, false, 0x0308},
      {"a token lacks id bit 24, kept in the search", 1, true, 0x030C},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tokens_.ResetFrom(0);
    ClearDecoded();
    AddToken({0, 1, "ka", -1.5f, -1, kCharacterId});
    AddToken({1, 2, "mi", -2.0f, -1, c.second_id});
    Sub setting;
    setting.set_field_16(c.keep_in_search);
    auto decoder = MakeDecoder(setting);
    DecodeAll(decoder.get());
    const std::vector<const DecodingState*> at2 = StatesAt(2);
    ASSERT_EQ(at2.size(), 1u);
    const DecodingState& s = *at2[0];
    EXPECT_EQ(s.entry_id & 0x3FFF, 0x3FFFu);
    // Vertex 1 is decoded before vertex 2, so its running number is smaller.
    EXPECT_GT(s.entry_id >> 14, StatesAt(1)[0]->entry_id >> 14);
    EXPECT_EQ(decoder->GetPrimaryDataSource(&s), -1);
    EXPECT_EQ(decoder->GetCandidateType(&s), proto::CandidateStatus::CONFIDENT_TOKEN_PATH);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.start_vertex, 0);
    // This is -1.5 for ka plus -2.0 for mi; the fixed word score of -80 then brings path_score to
    // -83.5.
    EXPECT_FLOAT_EQ(s.channel_score, -3.5f);
    EXPECT_FLOAT_EQ(s.word_score, -80);
    EXPECT_FLOAT_EQ(s.path_score, -83.5f);
    EXPECT_EQ(s.data_source_mask, 0x02000000u);
    EXPECT_EQ(s.payload_id, 0u);
    EXPECT_THAT(decoder->break_points(), ElementsAre(0, 1));
    // Reported to the recorders at the fixed score.
    EXPECT_FLOAT_EQ(from_start_.GetBestScoreFromStart(2), -80);
  }
}

TEST_F(ConfidentStateDecoderTest, AfterANewModelDecodingMustStartAgainAtVertexOne) {
  for (int v = 0; v < 3; ++v) AddToken({v, v + 1, "a"});
  auto decoder = MakeDecoder();
  decoder->SetGenerationModel(&model_);
  LogCapture log;
  // Vertex 3 is refused before any edge is looked at. DecodeAll below starts from the beginning,
  // which lifts the block.
  decoder->DecodeVertexPreViterbi(3);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Must decode from start vertex if generation model is reset, 3"));
  EXPECT_THAT(StatesAt(3), IsEmpty());
  DecodeAll(decoder.get());
  // The dictionary has no entry for aa or aaa, so GetWord falls back to joining the words of the
  // single tokens.
  EXPECT_THAT(Described(), ElementsAre("0-1 A a", "0-2 AA a+a", "0-3 AAA a+a+a"));
}

// A path reference names at most 255 edges: a longer path makes no state
// rather than one that reads other edges.
TEST_F(ConfidentStateDecoderTest, PathsBeyondTheReferenceLimitMakeNoState) {
  // Each edge spans one vertex, so the path to vertex 255 has exactly 255 edges and the one to
  // vertex 256 would need one more.
  for (int v = 0; v < 256; ++v) AddToken({v, v + 1, "a"});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  ASSERT_EQ(StatesAt(255).size(), 1u);
  EXPECT_EQ(TokenPath(*StatesAt(255)[0]).size(), 255u);
  std::string word;
  EXPECT_TRUE(StatesAt(255)[0]->GetWord(&word));
  EXPECT_EQ(word, std::string(255, 'A'));
  EXPECT_THAT(StatesAt(256), IsEmpty());
}

TEST_F(ConfidentStateDecoderTest, InputStringWordsNeedATokenDictionary) {
  Sub setting;
  // This accepts zz as a path without looking for its word, so the missing text shows up only in
  // GetWord.
  setting.set_update_confident_path_by_any_edge(true);
  setting.set_enumerate_all_token_edges(false);
  AddToken({0, 2, "zz"});
  auto decoder = MakeDecoder(setting);
  DecodeAll(decoder.get());
  // Any token makes a path, but its input string cannot be read here.
  const std::vector<const DecodingState*> at2 = StatesAt(2);
  ASSERT_EQ(at2.size(), 1u);
  std::string word;
  EXPECT_FALSE(at2[0]->GetWord(&word));
}

TEST_F(ConfidentStateDecoderTest, ResetFromReDecodesFromTheLastBreakPointInPlace) {
  AddToken({0, 1, "ka"});
  AddToken({1, 2, "zz"});
  AddToken({2, 3, "zz"});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  ASSERT_THAT(Described(), ElementsAre("0-1 KA ka"));
  const uint64_t first_id = StatesAt(1)[0]->entry_id;
  // Vertices 2 and 3 made no path, so the break points are still those of the path to vertex 1.
  EXPECT_THAT(decoder->break_points(), ElementsAre(0));
  // What the framework forgets from vertex 3 on.
  states_.ResetFrom(3);
  paths_.Resize(3);
  // The last break point is 0, so vertices 1 and 2 are decoded again, and 2 still makes no state.
  decoder->ResetFrom(3);
  // Vertex 1 is decoded again: its state is replaced, not added.
  EXPECT_THAT(Described(), ElementsAre("0-1 KA ka"));
  // A redo takes a new running number, so the changed id proves that the state was rewritten and
  // not merely left in place.
  EXPECT_NE(StatesAt(1)[0]->entry_id, first_id);
}

}  // namespace confident_state_decoder_test
}  // namespace i18n_input::engine::hmm
