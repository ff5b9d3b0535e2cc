/*
 * Builds small forward token dictionaries from specs and checks what their iterators, string
 * encodings, lexicon view and persisted images give back. A spec's keys form a trie, and a key
 * reaches rows of the token tables either through a stored position range or through its node id.
 * Depth-first look-ups push segments in reverse, then a separator, and then read the matches. The
 * breadth-first iterator instead takes edges between vertices and is asked for the entries at one
 * vertex. The persistence tests reload an image and compare bytes, then cut and garble it to check
 * that a failed load changes nothing.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/forward_token_dictionary.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/engine/hmm/internal/storage/token_encodings/unicode_block_encoding.h"
#include "i18n/input/engine/hmm/public/lexicon_interface.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/forward_token_dictionary_writer.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace forward_token_dictionary_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::PersistedBytes;
using Meta = proto::ForwardTokenDictionaryMetaData;
using BFSInput = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;

// Shared by BaseMeta() and Id(), so that the dictionaries and the token ids expected of them agree
// on the category.
constexpr int kCategory = 2;

using Spec = ::tolva_testing::ForwardTokenSpec;

// The end is exclusive: Range(3, 7) stands for the rows 3, 4, 5 and 6.
uint32_t Range(uint32_t begin, uint32_t end) { return tolva_testing::PositionRange(begin, end); }

std::unique_ptr<ForwardTokenDictionary> Make(const Spec& spec) {
  return tolva_testing::BuildForwardTokenDictionary(spec);
}

// Look-ups return full ids with the category included, while the token code functions take the
// bare index that GetIndex recovers.
uint64_t Id(uint32_t index) { return token_utils::WithCategory(index, kCategory); }

// The language matters to the push tests: a dictionary with a language refuses segments of another
// one, so tests that push Hindi targets reset it to unknown.
Meta BaseMeta() {
  Meta meta;
  meta.set_category(kCategory);
  meta.set_language(proto::BENGALI);
  return meta;
}

// The token ids a depth-first look-up of the segments (pushed last first)
// yields, with their prefix flags.
std::vector<std::pair<uint64_t, bool>> LookUp(TokenDictionaryIterator* it,
                                              const std::vector<std::string>& segments) {
  // Reverse order makes the first segment of the text the last one pushed. A later Pop() therefore
  // removes the front of the text, so after {"a", "b", "d"} it takes away "a".
  for (auto s = segments.rbegin(); s != segments.rend(); ++s) {
    EXPECT_TRUE(it->PushSource(kAnyCategory, kUnknownLanguage, *s));
  }
  // The separator closes the query and makes the matches available. After it the iterator refuses
  // further segments until something is popped or it is reset, so a second LookUp() on the same
  // iterator needs that first.
  EXPECT_TRUE(it->PushSeparator());
  std::vector<std::pair<uint64_t, bool>> found;
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    EXPECT_TRUE(it->GetTokenValue(&value));
    found.emplace_back(value.token_id(), value.prefix_matched());
  }
  return found;
}

TEST(ForwardTokenDictionaryTest, GenerationLogProbabilitiesHaveTheirFloatBits) {
  // Comparing bit patterns pins the constants exactly, with no rounding tolerance. The two
  // patterns are the floats nearest ln 0.9 (about -0.10536) and ln 0.1 (about -2.30259).
  auto bits = [](float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  EXPECT_EQ(bits(ForwardTokenDictionary::kFullMatchGenerationLogProb), 0xBDD7C741u);
  EXPECT_EQ(bits(ForwardTokenDictionary::kPrefixMatchGenerationLogProb), 0xC0135D8Eu);
  EXPECT_EQ(ForwardTokenDictionary::kDefaultGenerationLogProb, 0.0f);
}

TEST(ForwardTokenDictionaryTest, AValueNamesARunOfPositionsAnEmptyOneTheNodeId) {
  MemoryChunk value;
  value.Resize(4);
  // A stored value is four little-endian bytes holding the packed range, so the test writes it in
  // that byte order whatever the host uses.
  absl::little_endian::Store32(value.GetBasePointer(), Range(3, 7));
  unsigned begin, end;
  ForwardTokenDictionary::GetPosRange(11, value, &begin, &end);
  EXPECT_EQ(begin, 3u);
  EXPECT_EQ(end, 7u);
  // With no value the node id itself is the position, as a run of one: node 11 gives begin 11 and
  // end 12.
  ForwardTokenDictionary::GetPosRange(11, MemoryChunk(), &begin, &end);
  EXPECT_EQ(begin, 11u);
  EXPECT_EQ(end, 12u);

  // Through the iterator: the key "ab" stands for positions 3 to 6.
  Spec spec;
  spec.meta = BaseMeta();
  spec.keys = {{"ab", Range(3, 7)}};
  // Row i holds Id(10 + i), so the ids found show which rows were read: rows 3 to 6 must give 13
  // to 16. Rows 0 to 2 and 7 carry the same source and would show up if the range were ignored or
  // its end included.
  for (uint32_t i = 0; i < 8; ++i) spec.tokens.push_back({Id(10 + i), "ab"});
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  std::vector<uint64_t> ids;
  for (const auto& [id, prefix] : LookUp(it.get(), {"ab"})) ids.push_back(id);
  EXPECT_THAT(ids, ElementsAre(Id(13), Id(14), Id(15), Id(16)));
}

TEST(ForwardTokenDictionaryTest, YieldsAtMostMaxNumTokensBestFirst) {
  // Levels 6, 1, 1 and 26 decode to about -0.5, -0.1, -0.1 and -2; the
  // full match at position 4 scores 0.
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_has_token_scores(true);
  spec.keys = {{"ab", Range(0, 5)}};
  // The full match sits in the last row with the poor level 200. It can come first only if full
  // matches ignore their stored level, and a limit applied before ranking would lose it.
  spec.tokens = {{Id(1), "abc", 6}, {Id(2), "abc", 1}, {Id(3), "abc", 1}, {Id(4), "abc", 26},
                 {Id(5), "ab", 200}};
  auto dict = Make(spec);
  dict->SetMaxNumTokens(2);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // Id(2) and Id(3) tie on level 1 and compete for the second place. The tie goes to the earlier
  // row, so Id(2) is kept.
  EXPECT_THAT(LookUp(it.get(), {"ab"}),
              ElementsAre(std::make_pair(Id(5), false), std::make_pair(Id(2), true)));

  // Without a limit every match comes, still best first.
  dict->SetMaxNumTokens(127);
  it->Pop();
  it->Pop();
  std::vector<uint64_t> ids;
  for (const auto& [id, prefix] : LookUp(it.get(), {"ab"})) ids.push_back(id);
  // Full match first, then rising levels: 1, 1, 6 and 26. The two equal levels stay in row order.
  EXPECT_THAT(ids, ElementsAre(Id(5), Id(2), Id(3), Id(1), Id(4)));
}

TEST(ForwardTokenDictionaryTest, ScoresSeparateFullAndPrefixMatches) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_has_token_scores(true);
  spec.meta.set_distinguish_full_match(true);
  spec.keys = {{"ab", Range(0, 2)}};
  // Both rows have the same level, so any difference in the reported scores comes from the kind of
  // match and not from the stored level.
  spec.tokens = {{Id(1), "ab", 51}, {Id(2), "abc", 51}};
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  ASSERT_EQ(LookUp(it.get(), {"ab"}).size(), 2u);
  // LookUp() has run the iterator to its end. One pop takes off the single segment and reopens the
  // query, so that the matches can be read again one by one with their scores.
  it->Pop();
  it->PushSource(kAnyCategory, kUnknownLanguage, "ab");
  it->PushSeparator();
  // The full match ranks first (score 0) and reports ln 0.9.
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(value.token_id(), Id(1));
  EXPECT_FALSE(value.prefix_matched());
  EXPECT_EQ(it->GetScore(), ForwardTokenDictionary::kFullMatchGenerationLogProb);
  it->Next();
  ASSERT_TRUE(it->GetTokenValue(&value));
  EXPECT_EQ(value.token_id(), Id(2));
  EXPECT_TRUE(value.prefix_matched());
  // The reported score is ln 0.1, not the -4 that level 51 stands for in the lexicon test below.
  // With distinguish_full_match set, GetScore() tells the kind of match.
  EXPECT_EQ(it->GetScore(), ForwardTokenDictionary::kPrefixMatchGenerationLogProb);
}

TEST(ForwardTokenDictionaryTest, PositionsPastTheTablesAreSkipped) {
  // Package data naming rows the tables lack: the look-up yields the rows
  // that exist instead of stopping the process.
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_has_token_scores(true);
  // The tables have the rows 0 to 2. The range of "a" starts inside them and runs over the end,
  // leaving rows 1 and 2, while the range of "b" starts beyond them and leaves nothing.
  spec.keys = {{"a", Range(1, 9)}, {"b", Range(40, 60)}};
  spec.tokens = {{Id(1), "a"}, {Id(2), "a"}, {Id(3), "a"}};
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  EXPECT_THAT(LookUp(it.get(), {"a"}),
              ElementsAre(std::make_pair(Id(2), false), std::make_pair(Id(3), false)));
  // Reset() drops the whole query at once, so the next look-up can push without popping each
  // segment.
  it->Reset();
  EXPECT_THAT(LookUp(it.get(), {"b"}), IsEmpty());

  // A key without value whose node id is past the tables.
  Spec bare;
  bare.meta = BaseMeta();
  bare.values = false;
  bare.keys = {{"a", 0}, {"b", 0}, {"c", 0}};
  // A single row serves three keys. "a" finds it through its node id, and "c" has a node id
  // without a row, which must end in an empty result.
  bare.tokens = {{Id(1), "a"}};
  auto by_node = Make(bare);
  scoped_destroyable_ptr<TokenDictionaryIterator> node_it(by_node->GetIterator());
  EXPECT_THAT(LookUp(node_it.get(), {"a"}), ElementsAre(std::make_pair(Id(1), false)));
  node_it->Reset();
  EXPECT_THAT(LookUp(node_it.get(), {"c"}), IsEmpty());
}

TEST(ForwardTokenDictionaryTest, SeparatorReplaysOnlyTheSegmentsThatChanged) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.values = false;
  // The two keys differ only in their last letter, which is the first segment pushed. A state left
  // over from "c" would therefore show up as wrong tokens for "abd".
  spec.keys = {{"abc", 0}, {"abd", 0}};
  spec.tokens = {{Id(1), "abc"}, {Id(2), "abd"}};
  auto dict = Make(spec);
  unsigned abc, abd;
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  const auto abc_tokens = LookUp(it.get(), {"a", "b", "c"});
  ASSERT_EQ(abc_tokens.size(), 1u);
  // Three segments take three pops and the fourth fails, so the separator does not count as an
  // entry of its own.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(it->Pop());
  EXPECT_FALSE(it->Pop());
  const auto abd_tokens = LookUp(it.get(), {"a", "b", "d"});
  ASSERT_EQ(abd_tokens.size(), 1u);
  EXPECT_NE(abc_tokens, abd_tokens);
  // The token code is the id without its category, hence GetIndex. The way back from code to node
  // and to source string has to work for tokens that a look-up returned.
  ASSERT_TRUE(dict->GetNodeIdByTokenCode(token_utils::GetIndex(abc_tokens[0].first), &abc));
  ASSERT_TRUE(dict->GetNodeIdByTokenCode(token_utils::GetIndex(abd_tokens[0].first), &abd));
  std::string key;
  ASSERT_TRUE(dict->GetSourceTokenFromTokenCode(token_utils::GetIndex(abd_tokens[0].first), &key));
  EXPECT_EQ(key, "abd");

  // Popping the last pushed segment ("a") and pushing it again gives the
  // same tokens again.
  EXPECT_TRUE(it->Pop());
  EXPECT_TRUE(it->PushSource(kAnyCategory, kUnknownLanguage, "a"));
  EXPECT_TRUE(it->PushSeparator());
  ASSERT_FALSE(it->Done());
  TokenValue value;
  it->GetTokenValue(&value);
  EXPECT_EQ(value.token_id(), abd_tokens[0].first);
  // No push after the separator until a pop.
  EXPECT_FALSE(it->PushSource(kAnyCategory, kUnknownLanguage, "x"));
  // The refused push must leave the query as it was: "a", "b" and "d" still make three segments.
  EXPECT_EQ(it->GetNumQuerySegments(), 3u);
}

TEST(ForwardTokenDictionaryTest, CaseInsensitiveDictionariesLowerSources) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_case_sensitive(false);
  spec.keys = {{"ab", Range(0, 1)}};
  spec.tokens = {{Id(1), "ab"}};
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  // The key is stored in lower case and the pushed "A" and "B" are lowered to meet it. The
  // lowering applies to the query, so keys of such a dictionary have to be lower case already.
  EXPECT_EQ(LookUp(it.get(), {"A", "B"}).size(), 1u);
  // Another category or language is refused.
  it->Reset();
  // kAnyCategory and kUnknownLanguage act as wildcards in the pushes above. A definite category
  // must equal the dictionary's own, and a definite language must fit too, so Hindi is turned away
  // by this Bengali dictionary.
  EXPECT_FALSE(it->PushSource(kCategory + 1, kUnknownLanguage, "a"));
  EXPECT_FALSE(it->PushSource(kAnyCategory, proto::HINDI, "a"));
}

TEST(ForwardTokenDictionaryTest, TargetsStandForTheirCharacter) {
  Spec spec;
  spec.meta = BaseMeta();
  // With the language left unknown the dictionary accepts a Hindi target and reports the language
  // given with the push.
  spec.meta.set_language(kUnknownLanguage);
  spec.keys = {{"x", Range(0, 1)}};
  spec.tokens = {{Id(7), "x"}};
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> it(dict->GetIterator());
  ASSERT_TRUE(it->PushTarget(kAnyCategory, proto::HINDI, "x"));
  EXPECT_TRUE(it->PushSeparator());
  TokenValue value;
  ASSERT_TRUE(it->GetTokenValue(&value));
  // The token is built from the character and the dictionary's category. It is not Id(7), the
  // token stored under the key "x", and the iterator is done after it, so the trie was not
  // consulted.
  EXPECT_EQ(value.token_id(), token_utils::MakeCharacterTokenId('x', kCategory));
  EXPECT_EQ(value.language(), proto::HINDI);
  it->Next();
  EXPECT_TRUE(it->Done());

  // Two characters are taken but yield nothing.
  it->Reset();
  // The length is not checked at the push. It shows when the value is read, which fails and logs,
  // so callers have to look at the result of GetTokenValue().
  ASSERT_TRUE(it->PushTarget(kAnyCategory, kUnknownLanguage, "xy"));
  {
    LogCapture log;
    EXPECT_FALSE(it->GetTokenValue(&value));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Only support target token of 1 character"));
  }

  // Targets as sources: the target is looked up.
  spec.meta.set_target_as_source(true);
  auto as_source = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryIterator> source_it(as_source->GetIterator());
  ASSERT_TRUE(source_it->PushTarget(kAnyCategory, kUnknownLanguage, "x"));
  source_it->PushSeparator();
  ASSERT_TRUE(source_it->GetTokenValue(&value));
  EXPECT_EQ(value.token_id(), Id(7));
}

TEST(ForwardTokenDictionaryTest, EncodedStrings) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_encoding_type(Meta::UTF8);
  // The stored token with code 0x41 would encode as "A", the same as the character token for
  // U+0041. Naming 0x41 as the replaced byte gives the stored token the byte 0xFF instead, which
  // cannot occur in UTF-8 text.
  spec.meta.set_replaced_byte(0x41);
  spec.keys = {{"a", Range(0, 1)}, {"b", Range(1, 2)}};
  spec.tokens = {{Id(0x41), "a"}, {Id(0x3042), "b"}};
  auto dict = Make(spec);
  const struct {
    uint64_t id;
    std::string encoded;
  } cases[] = {
      {Id(0x41), "\xFF"},
      {token_utils::MakeCharacterTokenId(0x41, kCategory), "A"},
      {Id(0x3042), "\u3042"},
  };
  for (const auto& c : cases) {
    // The string starts out as "stale" to show that the encoding replaces the old content and does
    // not append to it.
    TokenValue value("stale", c.id);
    ASSERT_TRUE(dict->UpdateEncodedString(&value));
    EXPECT_EQ(value.string(), c.encoded) << c.id;
  }
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  // Decoding reads code points as token codes: U+0041 is code 0x41 with source "a", and U+3042 is
  // code 0x3042 with source "b". The language reported for both is the dictionary's.
  EXPECT_TRUE(dict->GetTokenStringsFromEncodedString(kCategory, "A\u3042", &position, &tokens,
                                                     &languages));
  EXPECT_THAT(tokens, ElementsAre("a", "b"));
  EXPECT_THAT(languages, ElementsAre(proto::BENGALI, proto::BENGALI));
  position = 0;
  // "z" is code 0x7A, which no token has. The call fails and leaves the position where it was, so
  // a caller can try something else at the same place.
  EXPECT_FALSE(
      dict->GetTokenStringsFromEncodedString(kCategory, "z", &position, &tokens, &languages));
  EXPECT_EQ(position, 0);

  // Varints round-trip through the token codes.
  spec.meta.set_encoding_type(Meta::VARINT);
  auto varint = Make(spec);
  TokenValue value(std::string(), Id(0x3042));
  ASSERT_TRUE(varint->UpdateEncodedString(&value));
  tokens.clear();
  languages.clear();
  position = 0;
  EXPECT_TRUE(varint->GetTokenStringsFromEncodedString(kCategory, value.string(), &position,
                                                       &tokens, &languages));
  EXPECT_THAT(tokens, ElementsAre("b"));
}

TEST(ForwardTokenDictionaryTest, TheEmptyTokenEncodesAsNothing) {
  Spec spec;
  spec.meta = BaseMeta();
  // The token whose source is this key stands for empty output. Its encoded string must come out
  // empty, while the neighbouring token "a" still encodes to something.
  spec.meta.set_empty_token_key("%");
  spec.keys = {{"%", Range(0, 1)}, {"a", Range(1, 2)}};
  spec.tokens = {{Id(3), "%"}, {Id(4), "a"}};
  auto dict = Make(spec);
  TokenValue empty(std::string(), Id(3));
  ASSERT_TRUE(dict->UpdateEncodedString(&empty));
  EXPECT_EQ(empty.string(), "");
  TokenValue other(std::string(), Id(4));
  ASSERT_TRUE(dict->UpdateEncodedString(&other));
  EXPECT_NE(other.string(), "");
}

TEST(ForwardTokenDictionaryTest, BreadthFirstTargetsComeBeforeMatches) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_language(kUnknownLanguage);
  // One input "?" stands for all the expanded keys, so a single edge matches "a" and "b". The key
  // "ab" would take a second input and must not appear.
  spec.meta.set_expandable_key("?");
  spec.meta.add_expanded_keys("a");
  spec.meta.add_expanded_keys("b");
  spec.keys = {{"a", Range(0, 1)}, {"b", Range(1, 2)}, {"ab", Range(2, 3)}};
  spec.tokens = {{Id(1), "a"}, {Id(2), "b"}, {Id(3), "ab"}};
  auto dict = Make(spec);
  scoped_destroyable_ptr<TokenDictionaryBFSIterator> it(dict->GetBFSIterator());
  ASSERT_NE(it, nullptr);
  BFSInput source;
  source.from = 0;
  source.to = 1;
  source.text = "?";
  source.input_units = 1;
  source.edge_id = 4;
  it->Add(source);
  // Copying the source gives the target the same vertices and edge id. Both then end at vertex 1
  // and are offered together by PrepareEntries(1).
  BFSInput target = source;
  target.text = "z";
  target.input_type = TokenDictionaryBFSIterator::kTargetInput;
  target.language = proto::HINDI;
  target.weight = 1.5f;
  it->Add(target);
  it->PrepareEntries(1);

  std::vector<uint64_t> ids;
  std::vector<uint64_t> statuses;
  for (; !it->Done(); it->Next()) {
    TokenValue value;
    // ids is still empty for the first entry, which is the target. The trie matches after it carry
    // the dictionary's unknown language.
    ASSERT_TRUE(it->GetTokenValue(&value));
    // The target keeps its edge's language.
    EXPECT_EQ(value.language(), ids.empty() ? proto::HINDI : kUnknownLanguage);
    ids.push_back(value.token_id());
    uint64_t status;
    ASSERT_TRUE(it->GetStatusId(&status));
    statuses.push_back(status);
  }
  EXPECT_THAT(ids, ElementsAre(token_utils::MakeCharacterTokenId('z', kCategory), Id(1), Id(2)));
  // A status id is the handle for later questions: the range and the weight read below are looked
  // up by it, and they must be those of the target's edge, 0 to 1 and 1.5.
  EXPECT_EQ(statuses[0], uint64_t{1} | uint64_t{1} << 32);
  lib::lattice::Range range;
  ASSERT_TRUE(it->GetPathRange(statuses[0], &range));
  EXPECT_EQ(range.begin, 0);
  EXPECT_EQ(range.end, 1);
  float weight;
  ASSERT_TRUE(it->GetPathWeight(statuses[0], &weight));
  EXPECT_EQ(weight, 1.5f);
  std::vector<lib::lattice::EdgeStub> path;
  ASSERT_TRUE(it->GetReversedLatticeEdgePath(statuses[1], &path));
  EXPECT_EQ(path.size(), 1u);

  // Rewinding forgets the vertex and its targets.
  it->ResetFrom(1);
  EXPECT_TRUE(it->Done());
  EXPECT_FALSE(it->GetStatusId(&statuses[0]));
}

TEST(ForwardTokenDictionaryTest, AnEncodedTrieOnlyServesTheLexiconView) {
  UnicodeBlockEncoding encoding(false);
  ASSERT_TRUE(encoding.SetLanguage(proto::BENGALI));
  std::string ka, kakha;
  encoding.Encode("\u0995", &ka);
  encoding.Encode("\u0995\u0996", &kakha);
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_encoded_token_trie(true);
  spec.meta.set_has_token_scores(true);
  spec.keys = {{ka, Range(0, 1)}, {kakha, Range(1, 2)}};
  // kInitialBit marks the second token as one that does not end a term. Its node can be walked to
  // and has a prefix score, but TermLogProb() and IsEndOfTerm() must say no.
  spec.tokens = {{Id(1), ka, 51}, {Id(2) | token_utils::kInitialBit, kakha, 0}};
  // The length is given because the first byte is zero; a plain literal would stop there and leave
  // no scores.
  spec.prefix_scores = std::string("\x00\x33\x66\x99", 4);
  auto dict = Make(spec);
  {
    // The capture is limited to this block, so exactly one error is expected from each of the
    // three iterator calls.
    LogCapture log;
    EXPECT_EQ(dict->GetIterator(), nullptr);
    EXPECT_EQ(dict->GetBFSIterator(), nullptr);
    EXPECT_EQ(dict->GetBFSIterator(DictionaryIteratorOptions()), nullptr);
    const std::string error =
        "Only traverse operation is allowed on token dictionary with encoded token trie";
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(error, error, error));
  }

  std::unique_ptr<keyboard::decoder::LexiconInterface> lexicon(
      dict->GetTraversableLexiconInterface(nullptr));
  ASSERT_NE(lexicon, nullptr);
  EXPECT_TRUE(lexicon->EncodesCodepoints());
  EXPECT_TRUE(lexicon->HasPrefixProbabilities());
  std::vector<keyboard::decoder::LexiconNode> children;
  // Both keys begin with U+0995, so the root has one child. Codes and keys come back as code
  // points and UTF-8 although the trie stores encoded bytes.
  lexicon->GetChildren(lexicon->GetRootNode(), &children);
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].code, 0x995);
  EXPECT_EQ(lexicon->GetKey(children[0]), "\u0995");
  float p;
  ASSERT_TRUE(lexicon->TermLogProb(children[0], &p));
  EXPECT_FLOAT_EQ(p, -4.0f);  // level 51

  // Walk to the second character, inside a label or at a child node.
  std::vector<keyboard::decoder::LexiconNode> next;
  lexicon->GetChildren(children[0], &next);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].code, 0x996);
  EXPECT_EQ(lexicon->GetKey(next[0]), "\u0995\u0996");
  // Its token does not end a term.
  EXPECT_FALSE(lexicon->TermLogProb(next[0], &p));
  EXPECT_FALSE(lexicon->IsEndOfTerm(next[0]));
  EXPECT_TRUE(lexicon->PrefixLogProb(next[0], &p));
  EXPECT_LE(p, 0.0f);
}

TEST(ForwardTokenDictionaryTest, PersistsAndReloads) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_encoding_type(Meta::CUSTOM);
  spec.meta.set_has_token_scores(true);
  // The pointer is kept because the same object encodes "kha" at the end, giving the bytes that
  // the reloaded dictionary's encoding has to match.
  auto* encoding = new UnicodeBlockEncoding();
  encoding->SetLanguage(proto::BENGALI);
  spec.encoding = encoding;
  spec.keys = {{"ka", Range(0, 2)}, {"kha", Range(2, 3)}};
  spec.tokens = {{Id(1), "ka", 3}, {Id(2), "kaa", 9}, {Id(3), "kha", 4}};
  spec.prefix_scores = "\x01\x02\x03";
  auto dict = Make(spec);
  const std::string image = PersistedBytes(*dict);
  // The announced size must equal the bytes written, and the image fills whole 8-byte units.
  EXPECT_EQ(image.size(), dict->GetSerializedSizeInBytes());
  EXPECT_EQ(image.size() % 8, 0u);

  // Before a load the dictionary answers with neutral values: size 0, the unloaded category and
  // the unknown language.
  ForwardTokenDictionary loaded;
  EXPECT_EQ(loaded.GetSerializedSizeInBytes(), 0u);
  EXPECT_EQ(loaded.GetCategory(), kUnloadedCategory);
  EXPECT_EQ(loaded.GetLanguage(), kUnknownLanguage);
  absl::StatusOr<uint64_t> consumed = loaded.LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, image.size());
  // Writing the loaded dictionary again must give the same bytes, which covers tables that no
  // look-up here touches.
  EXPECT_EQ(PersistedBytes(loaded), image);
  EXPECT_EQ(loaded.GetCategory(), kCategory);
  EXPECT_EQ(loaded.GetClassName(), "ForwardTokenDictionary");
  scoped_destroyable_ptr<TokenDictionaryIterator> it(loaded.GetIterator());
  EXPECT_THAT(LookUp(it.get(), {"k", "a"}),
              ElementsAre(std::make_pair(Id(1), false), std::make_pair(Id(2), true)));

  // The custom encoding writes the token's source string.
  TokenValue value(std::string(), Id(3));
  ASSERT_TRUE(loaded.UpdateEncodedString(&value));
  std::string expected;
  encoding->Encode("kha", &expected);
  EXPECT_EQ(value.string(), expected);

  // Created by its registered name.
  std::unique_ptr<DataModelInterface> by_name(
      DataModelFactory::CreateByTypeName("ForwardTokenDictionary"));
  ASSERT_NE(by_name, nullptr);
  EXPECT_TRUE(by_name->LoadFromMemoryChunk(ChunkOf(image), "").ok());
}

TEST(ForwardTokenDictionaryTest, LoadFailuresNameTheirItemAndKeepTheDictionary) {
  Spec spec;
  spec.meta = BaseMeta();
  spec.meta.set_encoding_type(Meta::CUSTOM);
  auto* encoding = new UnicodeBlockEncoding();
  encoding->SetLanguage(proto::BENGALI);
  spec.encoding = encoding;
  spec.keys = {{"a", Range(0, 1)}};
  spec.tokens = {{Id(1), "a"}};
  spec.prefix_scores = "\x05";
  auto dict = Make(spec);
  const std::string image = PersistedBytes(*dict);
  // Item offsets from the sizes of what each part persists.
  auto round8 = [](size_t n) { return (n + 7) / 8 * 8; };
  // The serialized metadata is found by its bytes, and the 4 bytes before it are its length. Those
  // belong to the metadata part, so the trie ends in front of them.
  const size_t trie_end = image.find(spec.meta.SerializeAsString()) - 4;
  const size_t meta_end = trie_end + round8(4 + spec.meta.ByteSizeLong());
  // The tables are bit-packed: their sizes follow their values.
  auto size32 = [&](uint32_t v) { return round8(FlatVector<32>({v}).GetSerializedSizeInBytes()); };
  const size_t ids_end = meta_end + round8(FlatVector<64>({Id(1)}).GetSerializedSizeInBytes());
  const size_t scores_end = ids_end + size32(0);
  const size_t meta_table_end = scores_end + size32(1);
  const size_t codes_end = meta_table_end + size32(1);
  const size_t nodes_end = codes_end + size32(0);
  const size_t prefix_start = image.size() - 16;
  // 4 + 20 is the length field and the name "UnicodeBlockEncoding", followed by the encoding's own
  // data. Meeting the start of the last 16 bytes proves the offsets computed above; if the layout
  // changed, the cuts below would fall into the wrong parts.
  ASSERT_EQ(prefix_start, nodes_end + round8(4 + 20) + round8(encoding->GetSerializedSizeInBytes()));

  ForwardTokenDictionary loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(image), "").ok());
  // The object under test already holds good data, so each failed load can be checked for leaving
  // it untouched.
  const std::string before = PersistedBytes(loaded);
  const struct {
    size_t cut;
    std::string message;
  } cases[] = {
      {8, "Failed to load the underlying trie."},
      {trie_end + 2, "Failed to load the meta data."},
      {meta_end + 4, "Failed to load the token IDs table."},
      {ids_end + 4, "Failed to load the token scores table."},
      {scores_end + 4, "Failed to load the token meta table."},
      {meta_table_end + 4, "Failed to load the token codes table."},
      {codes_end + 4, "Failed to load the token node ids table."},
      {nodes_end + 4, "Failed to load the custom token encoding."},
      {prefix_start + 4, "Failed to read prefix scores table."},
      {prefix_start + 8, "Failed to read prefix scores table."},
      {image.size() - 1, "Failed to read prefix scores table."},
  };
  for (const auto& c : cases) {
    absl::StatusOr<uint64_t> consumed =
        loaded.LoadFromMemoryChunk(ChunkOf(image.substr(0, c.cut)), "");
    ASSERT_FALSE(consumed.ok()) << c.cut;
    EXPECT_EQ(consumed.status().code(), absl::StatusCode::kInternal);
    EXPECT_EQ(consumed.status().message(), "[ForwardTokenDictionary] " + c.message) << c.cut;
    EXPECT_EQ(PersistedBytes(loaded), before);
  }
  // A metadata string that does not parse.
  std::string garbled = image;
  // This is the first metadata byte after the length, a field tag. The low three bits of 0xFF give
  // wire type 7, which protocol buffers do not define, so parsing fails although all lengths are
  // intact.
  garbled[trie_end + 4] = '\xFF';
  EXPECT_THAT(loaded.LoadFromMemoryChunk(ChunkOf(garbled), "").status().message(),
              HasSubstr("Failed to load the meta data."));
  // A custom encoding of a name nobody registered.
  std::string unknown = image;
  const size_t name_at = image.find("UnicodeBlockEncoding");
  ASSERT_NE(name_at, std::string::npos);
  unknown[name_at] = 'X';
  EXPECT_THAT(loaded.LoadFromMemoryChunk(ChunkOf(unknown), "").status().message(),
              HasSubstr("Failed to load the custom token encoding."));
  // After all the failed loads the first content still answers look-ups, not just the byte
  // comparison.
  scoped_destroyable_ptr<TokenDictionaryIterator> it(loaded.GetIterator());
  EXPECT_EQ(LookUp(it.get(), {"a"}).size(), 1u);
}

}  // namespace forward_token_dictionary_test
}  // namespace i18n_input::engine::hmm
