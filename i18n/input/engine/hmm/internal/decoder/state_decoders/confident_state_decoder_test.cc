/*
 * Runs ConfidentStateDecoder over small hand-built token lattices and checks the states, words,
 * scores, flags and log messages that come out. A test adds tokens to the fixture's lattice, makes
 * a decoder over the fixture's shared tables, decodes and then reads the state lattice back
 * through StatesAt or Described. Because the tables are shared, tests that loop over cases reset
 * the tokens and the decoded results before each case. The first fixture's words are mostly those
 * of single tokens; the second picks its dictionaries per test. A scripted model near the end
 * feeds the decoder entries it cannot read.
 */
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/confident_state_decoder.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/state_decoders/token_path_state_testing.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"

namespace i18n_input::engine::hmm {
namespace confident_state_decoder_test {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using Sub = proto::SubStateDecoderSetting;

// Both ids are 1 plus a single flag bit, so a token given one of them differs from a token with
// the bare id 1 in that flag alone.
constexpr uint64_t kInitialId = 1 | token_utils::kInitialBit;
constexpr uint64_t kCharacterId = 1 | token_utils::kCharacterTokenBit;

// One dictionary serves these tests. The key "kami" gives K-M rather than KAMI so that a result
// shows how it was built: K-M comes from a look-up of the whole joined key, KAMI from the words of
// "ka" and "mi" put together.
class ConfidentStateDecoderTest : public TokenPathStateTest {
 protected:
  ConfidentStateDecoderTest() {
    UseDictionaries({{{KeyOf({"ka"}), "KA"},
                      {KeyOf({"ki"}), "KI"},
                      {KeyOf({"mi"}), "MI"},
                      {KeyOf({"a"}), "A"},
                      // The whole-path word of "ka"+"mi".
                      {KeyOf({"kami"}), "K-M"}}});
  }

  // The to-end recorder is passed twice because the second one is not read. The setting may be a
  // temporary, since the decoder copies it; the model, lattices and recorders are only borrowed
  // and live in the fixture.
  std::unique_ptr<ConfidentStateDecoder> MakeDecoder(const Sub& setting = Sub()) {
    return std::make_unique<ConfidentStateDecoder>(
        tokens_, &model_, separators_, selections_, /*token_builder=*/nullptr, &from_start_,
        &to_end_, &to_end_, 0, 0, 0, 0, 0, false, &paths_, &states_, setting);
  }
};

TEST_F(ConfidentStateDecoderTest, EachVertexGetsItsBestConfidentPath) {
  Sub no_lookahead;
  no_lookahead.set_enumerate_all_token_edges(false);
  // In the initial-token case a+ka ranks above a+ki (-1 against -3 for the second token) but holds
  // one initial token against none, so AKI is expected. In the separator case "ki" ranks highest
  // with 5 but starts at 0, below the separator at 2, so vertex 4 gets MI instead.
  struct Case {
    std::string name;
    std::vector<TokenSpec> tokens;
    // One string per state, written as start-end, the word, then the tokens joined by plus signs.
    // An empty list means that no vertex gets a state.
    std::vector<std::string> expected;
    // Zero stands for no separator, which leaves the input start as the floor of every path.
    int hard_separator = 0;
    Sub setting = Sub();
  } cases[] = {
      {"a confident in-edge shuts out the unconfident ones",
       {{0, 2, "ka", -1, -1}, {0, 2, "ki", -1, 0, 1, 0, /*confident=*/false}},
       {"0-2 KA ka"}},
      {"without a confident in-edge all count",
       {{0, 2, "ka", -1, -1, 1, 0, false}, {0, 2, "ki", 0, 0, 1, 0, false}},
       {"0-2 KI ki"}},
      // No key spells a+ka or a+ki: the token path makes the state.
      {"fewer initial tokens win over a higher ranking",
       {{0, 1, "a"}, {1, 3, "ka", -1, -1, kInitialId}, {1, 3, "ki", -1, -3}},
       {"0-1 A a", "0-3 AKI a+ki"}},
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
    // The decoder refers to the fixture's tokens and separators instead of copying them, so both
    // are renewed first, and a new decoder per case starts with empty per-vertex tables.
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
  // If both edges were compared, "ki" would win with no initial token against one. Its ranking of
  // -3 against -1 places it second, so it is not looked at once "ka" has passed.
  AddToken({0, 2, "ki", -1, -3});
  // Guards the premise: the test proves something only while the lattice keeps "ka" as in-edge 0.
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
    // The values differ in 0x04 alone, the kStateInViterbi bit. One token without id bit 24 clears
    // it for the whole path, and setting field 16 keeps it: 0x030C against 0x0308.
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
    // No key spells ka+ki.
    AddToken({0, 1, "ka", -1.5f, -1, kCharacterId});
    AddToken({1, 2, "ki", -2.0f, -1, c.second_id});
    Sub setting;
    setting.set_field_16(c.keep_in_search);
    auto decoder = MakeDecoder(setting);
    DecodeAll(decoder.get());
    const std::vector<const DecodingState*> at2 = StatesAt(2);
    ASSERT_EQ(at2.size(), 1u);
    const DecodingState& s = *at2[0];
    // All ones in the low 14 bits mark a state without a dictionary source, which is why
    // GetPrimaryDataSource gives -1. The bits above them grow from state to state, so the state at
    // vertex 2 has a larger number than the one at vertex 1.
    EXPECT_EQ(s.entry_id & 0x3FFF, 0x3FFFu);
    EXPECT_GT(s.entry_id >> 14, StatesAt(1)[0]->entry_id >> 14);
    EXPECT_EQ(decoder->GetPrimaryDataSource(&s), -1);
    EXPECT_EQ(decoder->GetCandidateType(&s), proto::CandidateStatus::CONFIDENT_TOKEN_PATH);
    EXPECT_EQ(s.flags, c.flags);
    EXPECT_EQ(s.start_vertex, 0);
    // The channel score sums the token scores, -1.5 - 2.0 = -3.5. With the fixed word score of -80
    // the path score is -83.5, while the recorders are given the -80 without the channel score.
    EXPECT_FLOAT_EQ(s.channel_score, -3.5f);
    EXPECT_FLOAT_EQ(s.word_score, -80);
    EXPECT_FLOAT_EQ(s.path_score, -83.5f);
    EXPECT_EQ(s.data_source_mask, 0x02000000u);
    EXPECT_EQ(s.payload_id, 0u);
    // The tokens start at vertices 0 and 1, first token first; the end vertex 2 is not a break
    // point.
    EXPECT_THAT(decoder->break_points(), ElementsAre(0, 1));
    // Reported to the recorders at the fixed score.
    EXPECT_FLOAT_EQ(from_start_.GetBestScoreFromStart(2), -80);
  }
}

TEST_F(ConfidentStateDecoderTest, AfterANewModelDecodingMustStartAgainAtVertexOne) {
  for (int v = 0; v < 3; ++v) AddToken({v, v + 1, "a"});
  auto decoder = MakeDecoder();
  // The model is the one already in use, yet setting it still makes the decoder refuse any vertex
  // until vertex 1 has been decoded.
  decoder->SetGenerationModel(&model_);
  LogCapture log;
  // Jumping straight to vertex 3 must warn and add nothing, because the tables for vertices 1 and
  // 2 hold no paths to extend. The full run below, which begins at vertex 1, then works normally.
  decoder->DecodeVertexPreViterbi(3);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("Must decode from start vertex if generation model is reset, 3"));
  EXPECT_THAT(StatesAt(3), IsEmpty());
  DecodeAll(decoder.get());
  EXPECT_THAT(Described(), ElementsAre("0-1 A a", "0-2 AA a+a", "0-3 AAA a+a+a"));
}

// A path reference names at most 255 edges: a longer path makes no state
// rather than one that reads other edges.
TEST_F(ConfidentStateDecoderTest, PathsBeyondTheReferenceLimitMakeNoState) {
  // Each token covers one vertex, so the path to vertex n has n edges. Vertex 255 is the last that
  // a reference can name, and vertex 256 is the first beyond it.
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
  // With this setting a token extends the path even if no dictionary has its string. Under the
  // default setting the same "zz" gives no state, as the table of cases above shows.
  setting.set_update_confident_path_by_any_edge(true);
  setting.set_enumerate_all_token_edges(false);
  AddToken({0, 2, "zz"});
  auto decoder = MakeDecoder(setting);
  DecodeAll(decoder.get());
  // Any token makes a path, but its input string cannot be read here.
  const std::vector<const DecodingState*> at2 = StatesAt(2);
  ASSERT_EQ(at2.size(), 1u);
  std::string word;
  // SetTokenDictionary was not called, so the state exists but its word cannot be built, and
  // GetWord has to say so by returning false.
  EXPECT_FALSE(at2[0]->GetWord(&word));
}

TEST_F(ConfidentStateDecoderTest, ResetFromReDecodesFromTheLastBreakPointInPlace) {
  AddToken({0, 1, "ka"});
  // "zz" has no word, so vertices 2 and 3 get no path and the break points stay those of the path
  // to vertex 1, which is {0}.
  AddToken({1, 2, "zz"});
  AddToken({2, 3, "zz"});
  auto decoder = MakeDecoder();
  DecodeAll(decoder.get());
  ASSERT_THAT(Described(), ElementsAre("0-1 KA ka"));
  // Ids are numbered as states are made. A changed id is therefore the proof that vertex 1 was
  // decoded again, since its description reads the same before and after.
  const uint64_t first_id = StatesAt(1)[0]->entry_id;
  EXPECT_THAT(decoder->break_points(), ElementsAre(0));
  // What the framework forgets from vertex 3 on.
  states_.ResetFrom(3);
  paths_.Resize(3);
  // Comes after the shared tables have been cut back to vertex 3. The last break point is 0, so
  // decoding is repeated for vertices 1 and 2 and stops below 3.
  decoder->ResetFrom(3);
  // Vertex 1 is decoded again: its state is replaced, not added.
  EXPECT_THAT(Described(), ElementsAre("0-1 KA ka"));
  EXPECT_NE(StatesAt(1)[0]->entry_id, first_id);
}

// A word the dictionaries know over a span from the separator floor makes
// the vertex's state, even where no confident token path reaches.
class ConfidentDictionaryStateTest : public TokenPathStateTest {
 protected:
  // Two words of the second dictionary.
  void UseKamiDictionaries() {
    // The "zz" entry only fills dictionary 0, so that a source index of 1 in the results must have
    // been read from the matched entry. Neither "ka" nor "mi" is a key, so no token path competes
    // with the whole word.
    UseDictionaries({{{"zz", "ZZ"}},
                     {{"kami", "KAMI", 10, 20, 7, /*property_bits=*/0x02, 3},
                      {"kamo", "KAMO", 10, 20, 7, /*property_bits=*/0x04, 3}}});
  }
  // Takes the model as an argument, so that a test can put a scripted one in place of the
  // fixture's.
  std::unique_ptr<ConfidentStateDecoder> MakeDecoder(const GenerationModelInterface* model) {
    return std::make_unique<ConfidentStateDecoder>(
        tokens_, model, separators_, selections_, /*token_builder=*/nullptr, &from_start_,
        &to_end_, &to_end_, 0, 0, 0, 0, 0, false, &paths_, &states_, Sub());
  }
};

TEST_F(ConfidentDictionaryStateTest, DictionaryWordsMakeStatesWithTheirScoresAndSource) {
  const struct {
    std::string second;
    uint64_t second_id;
    std::string word;
    // 0x031D and 0x0319 differ in 0x04, the in-search bit. 0x0299 has 0x80 for property 2 where
    // the others have 0x100 for property 1, and it lacks 0x04 although both of its tokens have bit
    // 24.
    uint16_t flags;
  } cases[] = {
      {"mi", kCharacterId, "KAMI", 0x031D},
      {"mi", 1, "KAMI", 0x0319},  // a token lacks id bit 24: kept out of the search
      {"mo", kCharacterId, "KAMO", 0x0299},  // property bit 2 instead of bit 1
  };
  UseKamiDictionaries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.flags);
    tokens_.ResetFrom(0);
    ClearDecoded();
    AddToken({0, 1, "ka", -1.5f, -1, kCharacterId});
    AddToken({1, 2, c.second, -2.0f, -1, c.second_id});
    auto decoder = MakeDecoder(&model_);
    DecodeAll(decoder.get());
    // "ka" alone is no word: only the dictionary makes a state.
    EXPECT_THAT(StatesAt(1), IsEmpty());
    const std::vector<const DecodingState*> at2 = StatesAt(2);
    ASSERT_EQ(at2.size(), 1u);
    const DecodingState& s = *at2[0];
    EXPECT_EQ(decoder->GetPrimaryDataSource(&s), 1);
    // The low 14 bits of the id hold the source index, here dictionary 1, where a token path has
    // all ones.
    EXPECT_EQ(s.entry_id & 0x3FFF, 1u);
    EXPECT_EQ(s.flags, c.flags);
    // The entry's key cost of 10 becomes -20 * 10 / 255, about -0.784. Added to the token scores
    // of -3.5 it gives a channel score of about -4.284, and the path score adds the word score to
    // that.
    const float key_score = -20.0f * 10 / 255;
    const float word_score = WordScoreOf(c.word);
    EXPECT_NEAR(s.channel_score, key_score - 3.5f, 1e-4);
    EXPECT_FLOAT_EQ(s.word_score, word_score);
    EXPECT_NEAR(s.path_score, key_score - 3.5f + word_score, 1e-4);
    // Token-path states have 0x02000000 alone; a state made from this dictionary entry has 0x2 as
    // well.
    EXPECT_EQ(s.data_source_mask, 0x02000002u);
    EXPECT_EQ(s.payload_id, 7u);
    EXPECT_EQ(s.payload_sub_id, 3u);
    EXPECT_EQ(s.start_vertex, 0);
    EXPECT_THAT(Described(), ElementsAre("0-2 " + c.word + " ka+" + c.second));
    EXPECT_THAT(decoder->break_points(), ElementsAre(0, 1));
  }
}

TEST_F(ConfidentStateDecoderTest, DictionaryWordsMustStartAtTheSeparatorFloor) {
  // "ka" is a key but "aka" is not.
  for (int separator : {0, 1}) {
    SCOPED_TRACE(separator);
    tokens_.ResetFrom(0);
    ClearDecoded();
    separators_ = SeparatorManager();
    // Without a separator the floor is 0, and the look-up of "ka" over 1-2 starts above it. A
    // separator at 1 lifts the floor to exactly where "ka" starts.
    if (separator > 0) separators_.set_separator_at(separator, WORD_SEPARATOR);
    AddToken({0, 1, "a"});
    AddToken({1, 2, "ka"});
    auto decoder = MakeDecoder();
    DecodeAll(decoder.get());
    const std::vector<const DecodingState*> at2 = StatesAt(2);
    ASSERT_EQ(at2.size(), 1u);
    if (separator == 0) {
      // The entry starts above the floor: the token path a+ka stands.
      EXPECT_EQ(decoder->GetPrimaryDataSource(at2[0]), -1);
      EXPECT_THAT(Described(), ElementsAre("0-1 A a", "0-2 AKA a+ka"));
    } else {
      // The entry now spans the whole stretch from the floor, so the state takes its source from
      // dictionary 0 instead of the -1 of a token path.
      EXPECT_EQ(decoder->GetPrimaryDataSource(at2[0]), 0);
      EXPECT_THAT(Described(), ElementsAre("0-1 A a", "1-2 KA ka"));
    }
  }
}

// The fourth value of an entry is a cost, so 0 scores higher than 50. The winner is in the second
// dictionary for "ka" and "ki" but in the first for "mi", so always taking the first or the last
// entry found would fail a case.
TEST_F(ConfidentDictionaryStateTest, EntriesWithoutPropertyBitZeroWinThenTheHigherScore) {
  // Each key has a word in both dictionaries; the payload id tells which won.
  UseDictionaries(
      {{{"ka", "KA", 0, 0, 1, 0x01}, {"ki", "KI", 0, 50, 1}, {"mi", "MI", 0, 0, 1, 0x01}},
       {{"ka", "KB", 0, 50, 2}, {"ki", "KJ", 0, 0, 2}, {"mi", "MJ", 0, 50, 2, 0x01}}});
  const struct {
    std::string key;
    uint32_t payload;
  } cases[] = {
      {"ka", 2},  // the better-scored entry carries bit 0
      {"ki", 2},  // the higher score
      {"mi", 1},  // both carry bit 0: the higher score
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    tokens_.ResetFrom(0);
    ClearDecoded();
    AddToken({0, 1, c.key});
    auto decoder = MakeDecoder(&model_);
    DecodeAll(decoder.get());
    const std::vector<const DecodingState*> at1 = StatesAt(1);
    ASSERT_EQ(at1.size(), 1u);
    EXPECT_EQ(at1[0]->payload_id, c.payload);
  }
}

// Breadth-first entries as scripted: unreadable ones and ones whose path
// cannot be read back.
class ScriptedEntryIterator : public GenerationModelInterface::BFSIterator {
 public:
  // The one path id that can be read back; every other id makes GetReversedLatticeEdgePath fail.
  static constexpr uint64_t kReadablePath = 1;
  struct Entry {
    bool readable;
    uint64_t path_id;
  };

  explicit ScriptedEntryIterator(std::vector<Entry> entries) : entries_(std::move(entries)) {}
  void Add(int, const BFSIteratorInput&) override {}
  // Rewinds the script, so each vertex that is prepared sees the full list of entries again,
  // whatever was added before.
  void PrepareEntries(int) override { cursor_ = 0; }
  void ResetFrom(int) override {}
  bool GetReversedLatticeEdgePath(uint64_t path_id,
                                  std::vector<lib::lattice::EdgeStub>* path) const override {
    // On success the path is the single in-edge 0 of vertex 1, so a test using it must have put a
    // token there.
    if (path_id != kReadablePath) return false;
    *path = {{1, 0}};
    return true;
  }
  bool GetPathWeight(uint64_t, float* weight) const override {
    *weight = -1;
    return true;
  }
  bool GetWord(std::string*) const override { return false; }
  bool GetEntryData(GenerationModelInterface::EntryData* entry) const override {
    // A failed read leaves the cursor on the entry. The caller has to call Next after a failure
    // too, or it would never reach Done.
    if (!entries_[cursor_].readable) return false;
    *entry = GenerationModelInterface::EntryData();
    entry->entry_id = uint64_t{5} << 8;
    entry->path_id = entries_[cursor_].path_id;
    entry->word_score = -2;
    return true;
  }
  bool Done() const override { return cursor_ >= entries_.size(); }
  void Next() override { ++cursor_; }
  void SetPrunerFactory(BFSPrunerFactoryInterface*) override {}

 private:
  std::vector<Entry> entries_;
  size_t cursor_ = 0;
};

// The fixture's model, with scripted breadth-first look-ups.
class ScriptedEntryModel : public GenerationModelInterface {
 public:
  ScriptedEntryModel(const GenerationModelInterface& model,
                     std::vector<ScriptedEntryIterator::Entry> entries)
      : model_(model), entries_(std::move(entries)) {}
  // Exact look-ups go to the real model, so a token's own word is still found, or not found, as in
  // the fixture's dictionaries.
  TokenIterator* GetTokenIterator(DictionaryInterface::LookupType lookup) const override {
    return model_.GetTokenIterator(lookup);
  }
  WordIterator* GetWordIterator(DictionaryInterface::LookupType lookup) const override {
    return model_.GetWordIterator(lookup);
  }
  // Each call returns a new iterator with its own copy of the script, and the caller takes
  // ownership. The token and word kinds are scripted alike, so the test does not depend on which
  // one the decoder asks for.
  BFSIterator* GetBFSTokenIterator(const BFSIteratorOptions&) const override {
    return new ScriptedEntryIterator(entries_);
  }
  BFSIterator* GetBFSWordIterator(const BFSIteratorOptions&) const override {
    return new ScriptedEntryIterator(entries_);
  }
  bool GetWord(uint64_t id, std::string* word) const override { return model_.GetWord(id, word); }
  bool GetWordFingerprint(uint64_t id, uint16_t* fingerprint) const override {
    return model_.GetWordFingerprint(id, fingerprint);
  }
  int GetDictionaryNumber() const override { return model_.GetDictionaryNumber(); }
  bool GetDictionaryDataId(int index, std::string* id) const override {
    return model_.GetDictionaryDataId(index, id);
  }
  int GetDictionaryIndex(const std::string& id) const override {
    return model_.GetDictionaryIndex(id);
  }
  int GetPrimarySourceIndex(uint64_t id) const override { return model_.GetPrimarySourceIndex(id); }

 private:
  // Borrowed: the wrapped model must outlive this one.
  const GenerationModelInterface& model_;
  std::vector<ScriptedEntryIterator::Entry> entries_;
};

TEST_F(ConfidentDictionaryStateTest, UnreadableEntriesAndPathsAreLoggedAndSkipped) {
  AddToken({0, 1, "zy"});  // no word: no token path either
  // The four entries are met in order: an unreadable one, two with the unreadable path 9, and a
  // good one. Path 9 logs two messages at its first entry and none at its second, so three
  // messages are expected in all, and the good entry must still make a state.
  const ScriptedEntryModel model(
      model_, {{false, 0}, {true, 9}, {true, 9}, {true, ScriptedEntryIterator::kReadablePath}});
  auto decoder = MakeDecoder(&model);
  LogCapture log;
  DecodeAll(decoder.get());
  // The second entry of the unreadable path is skipped without a word.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Can't get the entry data.", "Can't get the reversed lattice edge path",
                          "Update token path info fail."));
  const std::vector<const DecodingState*> at1 = StatesAt(1);
  ASSERT_EQ(at1.size(), 1u);
  // The channel score is the scripted path weight of -1, and the entry's word score of -2 brings
  // the path score to -3.
  EXPECT_FLOAT_EQ(at1[0]->channel_score, -1);
  EXPECT_FLOAT_EQ(at1[0]->path_score, -3);
  // The entry id's own low 14 bits would read 5 << 8 = 1280, so a source of 0 shows that the state
  // was given an id of its own.
  EXPECT_EQ(decoder->GetPrimaryDataSource(at1[0]), 0);
}

}  // namespace confident_state_decoder_test
}  // namespace i18n_input::engine::hmm
