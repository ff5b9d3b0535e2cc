/*
 * Drives KoreanSMTokenDictionary through its breadth-first iterator, its string conversions and
 * its load path. Most iterator tests add letter or target edges, prepare one vertex and compare
 * the ids, texts and status ids collected there; the status ids then serve to ask for paths,
 * ranges and weights. The load tests write a dictionary to bytes, read it back, and damage or cut
 * those bytes block by block to see which block is reported. Expected ids are composed by hand
 * from shifted jamo numbers, so a change to the id layout shows up here.
 */
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/korean_sm_token_dictionary.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "testing/input_method_dictionaries/korean_sm_token_dictionary_writer.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace i18n_input::engine::hmm {
namespace korean_sm_token_dictionary_test {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using ::tolva_testing::BuildKoreanSMTokenDictionary;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::KoreanSMTokenDictionaryBody;
using Input = TokenDictionaryBFSIterator::TokenDictBFSIteratorInput;
using Iterator = scoped_destroyable_ptr<TokenDictionaryBFSIterator>;

constexpr auto kGeneral = proto::KoreanSMTokenDictionaryMetaData::GENERAL;
constexpr int kCategory = 2;
constexpr int kKorean = 9;
// Marks a status id as that of a target. The low 16 bits hold the vertex and the bits from 16 on
// the target's index there, so the second target at vertex 1 is 1 | 1 << 16 | kTargetBit.
constexpr uint64_t kTargetBit = uint64_t{1} << 32;

// The defaults describe a typed letter that matches a dictionary of whatever category and
// language; tests override only what they are about.
Input Letter(int from, int to, const std::string& text, int edge = 0, float weight = -1,
             int type = 0, int category = kAnyCategory, int language = kUnknownLanguage) {
  Input input;
  input.from = static_cast<uint32_t>(from);
  input.to = to;
  input.text = text;
  input.edge_id = edge;
  input.weight = weight;
  input.input_type = type;
  input.category = category;
  input.language = language;
  return input;
}

// An entry whose token value could not be read keeps id 0 and an empty text.
struct SMEntry {
  uint64_t status;
  uint64_t id;
  std::string text;
};

// The entries at `position`, in iteration order.
std::vector<SMEntry> EntriesAt(TokenDictionaryBFSIterator* it, int position) {
  std::vector<SMEntry> entries;
  // PrepareEntries has to come before the walk, as it selects the vertex. Each entry must have a
  // status id, but a missing token value is allowed, because a target with unusable text still
  // takes a place in the iteration.
  for (it->PrepareEntries(position); !it->Done(); it->Next()) {
    SMEntry entry{};
    TokenValue value;
    EXPECT_TRUE(it->GetStatusId(&entry.status));
    if (it->GetTokenValue(&value)) {
      entry.id = value.token_id();
      entry.text = value.string();
    }
    entries.push_back(entry);
  }
  return entries;
}

// The path runs from the last edge back to the first, and each stub names the vertex its edge ends
// in: keys 0 to 1 and 1 to 2 give {2, 1}.
std::vector<int> PathVertices(const TokenDictionaryBFSIterator& it, uint64_t status) {
  std::vector<lib::lattice::EdgeStub> path;
  EXPECT_TRUE(it.GetReversedLatticeEdgePath(status, &path));
  std::vector<int> vertices;
  for (const lib::lattice::EdgeStub& stub : path) vertices.push_back(stub.vertex);
  return vertices;
}

class KoreanSMTokenDictionaryTest : public testing::Test {
 protected:
  // `dict_` has to be declared before `it_`: members are built in this order and destroyed in
  // reverse, so the iterator is made from a finished dictionary and goes away first.
  std::unique_ptr<KoreanSMTokenDictionary> dict_ =
      BuildKoreanSMTokenDictionary(kCategory, kKorean, kGeneral);
  Iterator it_{dict_->GetBFSIterator()};
};

TEST_F(KoreanSMTokenDictionaryTest, LetterThenVowelGiveALoneLeadThenASyllable) {
  it_->Add(Letter(0, 1, "\u3131", 0, -1));
  it_->Add(Letter(1, 2, "\u314F", 3, -2));
  // The empty state before any key offers nothing.
  EXPECT_THAT(EntriesAt(it_.get(), 0), IsEmpty());

  const std::vector<SMEntry> lead = EntriesAt(it_.get(), 1);
  ASSERT_EQ(lead.size(), 1u);
  // Jamo numbers in an id count from 1, with the lead from bit 11 on. U+1100 is the first lead,
  // hence 1 << 11, and the initial bit tells a lone lead from a syllable.
  EXPECT_EQ(lead[0].id, token_utils::WithCategory(1 << 11 | token_utils::kInitialBit, kCategory));
  EXPECT_EQ(lead[0].text, " \u1100");
  EXPECT_EQ(lead[0].status, 1u);

  const std::vector<SMEntry> syllable = EntriesAt(it_.get(), 2);
  ASSERT_EQ(syllable.size(), 1u);
  // The vowel number sits from bit 6 on, so U+1161, the first vowel, adds 1 << 6. The
  // complete-syllable bit takes the place of the initial bit.
  EXPECT_EQ(syllable[0].id,
            token_utils::WithCategory(1 << 11 | 1 << 6 | token_utils::kCompleteSyllableBit,
                                      kCategory));
  EXPECT_EQ(syllable[0].text, " \u1100\u1161");
  std::string display;
  // The encoded text keeps separate jamo after a space, while GetToken joins them into one
  // precomposed syllable.
  ASSERT_TRUE(dict_->GetToken(TokenValue(syllable[0].text, syllable[0].id), &display));
  EXPECT_EQ(display, "\uAC00");

  EXPECT_THAT(PathVertices(*it_, syllable[0].status), ElementsAre(2, 1));
  lib::lattice::Range range;
  ASSERT_TRUE(it_->GetPathRange(syllable[0].status, &range));
  EXPECT_EQ(range, lib::lattice::Range(0, 2));
  // For letters the path weight is added to what the caller passes in: 0.5 plus -1 and -2 gives
  // -2.5.
  float weight = 0.5;
  ASSERT_TRUE(it_->GetPathWeight(syllable[0].status, &weight));
  EXPECT_FLOAT_EQ(weight, 0.5 - 3);
  // Status ids name a state row or a target that exists.
  for (uint64_t bad : {uint64_t{3}, uint64_t{2} | 2 << 16, 2 | kTargetBit}) {
    // Vertex 3 was never reached, vertex 2 has no row with index 2, and no target was added at
    // vertex 2.
    EXPECT_FALSE(it_->GetPathRange(bad, &range)) << bad;
  }
}

TEST_F(KoreanSMTokenDictionaryTest, InputsOutsideTheCategoryOrLanguageAreIgnored) {
  const struct {
    int category;
    int language;
    bool taken;
  } cases[] = {
      {kCategory, kKorean, true},          {kAnyCategory, kUnknownLanguage, true},
      {3, kKorean, false},                 {kCategory, 4, false},
      {kAnyCategory, kKorean, true},
  };
  for (const auto& c : cases) {
    // A new iterator per case keeps the inputs of earlier cases out of the count.
    Iterator it(dict_->GetBFSIterator());
    it->Add(Letter(0, 1, "\u3131", 0, -1, 0, c.category, c.language));
    it->Add(Letter(0, 1, "\u3134", 1, -1, TokenDictionaryBFSIterator::kTargetInput, c.category,
                   c.language));
    // Each case adds one letter and one target, so a match yields two entries and a mismatch must
    // drop both kinds.
    EXPECT_EQ(EntriesAt(it.get(), 1).size(), c.taken ? 2u : 0u)
        << c.category << " " << c.language;
  }
}

TEST_F(KoreanSMTokenDictionaryTest, TargetsComeFirstAndMustBeOneCharacter) {
  LogCapture log;
  it_->Add(Letter(0, 1, "\u3131"));
  std::string text = "\uAC00";
  it_->Add(Letter(0, 1, text, 4, -7, TokenDictionaryBFSIterator::kTargetInput));
  it_->Add(Letter(0, 1, "ab", 5, -8, TokenDictionaryBFSIterator::kTargetInput));
  // Type 1 is neither a letter nor a target here: it is logged and makes no entry.
  it_->Add(Letter(0, 1, "x", 6, -9, /*type=*/1));
  text = "overwritten";  // the iterator keeps its own copy

  const std::vector<SMEntry> entries = EntriesAt(it_.get(), 1);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].id, token_utils::MakeCharacterTokenId(0xAC00, kCategory));
  EXPECT_EQ(entries[0].text, "\uAC00");
  EXPECT_EQ(entries[0].status, 1 | kTargetBit);
  EXPECT_EQ(entries[1].status, 1 | 1 << 16 | kTargetBit);
  EXPECT_EQ(entries[1].id, 0u);  // no value
  EXPECT_EQ(entries[2].status, 1u);
  // The order of the messages shows when each check runs. The unsupported type is reported by Add,
  // but "ab", though added earlier, is only reported once its value is asked for.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("1 is not supported in BFS iterator by now.",
                          "Only support target token of 1 character"));

  std::vector<lib::lattice::EdgeStub> path;
  // A target's path is its own single edge, here with edge id 4, whatever letters lead to the same
  // vertex.
  ASSERT_TRUE(it_->GetReversedLatticeEdgePath(entries[0].status, &path));
  ASSERT_EQ(path.size(), 1u);
  EXPECT_EQ(path[0].vertex, 1);
  EXPECT_EQ(path[0].index, 4u);
  // A target's weight replaces the caller's value, so 100 becomes -8 and not 92. This differs from
  // letter paths, which add to it.
  float weight = 100;
  ASSERT_TRUE(it_->GetPathWeight(entries[1].status, &weight));
  EXPECT_FLOAT_EQ(weight, -8);
}

TEST_F(KoreanSMTokenDictionaryTest, ResetFromDropsLaterStatesAndTargets) {
  // Builds a chain of lead, vowel and consonant over vertices 1 to 3, with one target beside each
  // letter.
  for (int i = 0; i < 3; ++i) {
    it_->Add(Letter(i, i + 1, i == 1 ? "\u314F" : "\u3134"));
    it_->Add(Letter(i, i + 1, "x", 1, -1, TokenDictionaryBFSIterator::kTargetInput));
  }
  // The vertex given is dropped too: vertex 1 keeps its letter state and its target, while
  // vertices 2 and 3 lose both.
  it_->ResetFrom(2);
  EXPECT_EQ(EntriesAt(it_.get(), 1).size(), 2u);
  EXPECT_THAT(EntriesAt(it_.get(), 2), IsEmpty());
  // Typing again from vertex 2 builds on the state of vertex 1.
  it_->Add(Letter(1, 2, "\u314F"));
  const std::vector<SMEntry> again = EntriesAt(it_.get(), 2);
  // One entry only, because the old target at vertex 2 must not come back with the new key. The
  // lead U+1102 in the text comes from the state kept at vertex 1.
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].text, " \u1102\u1161");

  it_->ResetFrom(0);
  for (int position : {0, 1, 2}) EXPECT_THAT(EntriesAt(it_.get(), position), IsEmpty());
  // After a reset to 0 the iterator must still have an empty state at vertex 0 to build on, or
  // this key would give nothing.
  it_->Add(Letter(0, 1, "\u3131"));
  EXPECT_EQ(EntriesAt(it_.get(), 1).size(), 1u);
}

TEST_F(KoreanSMTokenDictionaryTest, ASecondKeyIntoAVertexKeepsLaterSyllablesInPlace) {
  it_->Add(Letter(0, 1, "\u3131", 0));
  it_->Add(Letter(0, 1, "\u3134", 1));  // an alternative key: not followed
  it_->Add(Letter(1, 2, "\u314F", 0));
  const std::vector<SMEntry> at2 = EntriesAt(it_.get(), 2);
  // The vowel joins the state of the first key into vertex 1, U+1100, and not that of the second,
  // U+1102. The extra key must also not shift the rows, or the path below would lead to the wrong
  // vertex.
  ASSERT_EQ(at2.size(), 1u);
  EXPECT_EQ(at2[0].text, " \u1100\u1161");
  EXPECT_THAT(PathVertices(*it_, at2[0].status), ElementsAre(2, 1));
}

TEST_F(KoreanSMTokenDictionaryTest, TokenStrings) {
  // A space and three jamo: 1 + 3 * 3 bytes.
  const std::string encoded = " \u1100\u1161\u11A8";
  std::vector<std::string> tokens;
  std::vector<int> languages;
  int position = 0;
  EXPECT_TRUE(dict_->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, &languages));
  EXPECT_EQ(position, 10);
  EXPECT_THAT(tokens, ElementsAre(" ", "\u1100", "\u1161", "\u11A8"));
  EXPECT_THAT(languages, ElementsAre(kKorean, kKorean, kKorean, kKorean));
  // A start beyond the 10 bytes is no failure: the position comes back as 10 and the list stays at
  // four tokens. The call also shows that `languages` may be null, whereas a null position is
  // refused.
  position = 40;
  EXPECT_TRUE(dict_->GetTokenStringsFromEncodedString(0, encoded, &position, &tokens, nullptr));
  EXPECT_EQ(position, 10);
  EXPECT_EQ(tokens.size(), 4u);
  EXPECT_FALSE(dict_->GetTokenStringsFromEncodedString(0, encoded, nullptr, &tokens, nullptr));

  // Character tokens spell their code point; syllable ids their jamo and,
  // for display, the syllable.
  const uint64_t han = token_utils::WithCategory(
      19 << 11 | 1 << 6 | 4 << 1 | token_utils::kCompleteSyllableBit, kCategory);
  // `han` holds lead 19, vowel 1 and tail 4, which spell U+1112 U+1161 U+11AB. For display, 18 *
  // 588 + 0 * 28 + 4 = 10588 past U+AC00 gives U+D55C. In the last case a lone double lead is
  // spelled as two single leads but displayed as one compatibility letter.
  const struct {
    uint64_t id;
    std::string encoded;
    std::string token;
  } cases[] = {
      {token_utils::MakeCharacterTokenId(0xAC00, kCategory), "\uAC00", "\uAC00"},
      {han, " \u1112\u1161\u11AB", "\uD55C"},
      {token_utils::WithCategory(2 << 11 | token_utils::kInitialBit, kCategory), " \u1100\u1100",
       "\u3132"},
  };
  for (const auto& c : cases) {
    // The old string must be replaced and not extended, so it starts with text that appears in no
    // expectation.
    TokenValue value("stale", c.id);
    ASSERT_TRUE(dict_->UpdateEncodedString(&value));
    EXPECT_EQ(value.string(), c.encoded) << c.id;
    std::string token;
    ASSERT_TRUE(dict_->GetToken(value, &token));
    EXPECT_EQ(token, c.token) << c.id;
  }
  std::string unknown;
  // An unknown-token id carries its character in the low bits, so it is displayed from the id
  // alone with an empty string.
  ASSERT_TRUE(dict_->GetToken(TokenValue("", token_utils::kUnknownTokenIdBase | 'q'), &unknown));
  EXPECT_EQ(unknown, "q");
  EXPECT_FALSE(dict_->GetToken(TokenValue("", han), nullptr));
}

TEST(KoreanSMTokenDictionaryLoadTest, PersistedBytesLoadBackByRegisteredName) {
  const auto built = BuildKoreanSMTokenDictionary(kCategory, kKorean,
                                                  proto::KoreanSMTokenDictionaryMetaData::ROMAJA);
  const std::string body = KoreanSMTokenDictionaryBody(*built);
  EXPECT_EQ(body.size(), built->GetSerializedSizeInBytes());
  EXPECT_EQ(body.size() % 8, 0u);
  // Each combiner holds the pairs that join into a compound jamo: 5 double leads, 7 compound
  // vowels and 13 compound tails.
  EXPECT_EQ(built->combiners()[0].size(), 5u);
  EXPECT_EQ(built->combiners()[1].size(), 7u);
  EXPECT_EQ(built->combiners()[2].size(), 13u);

  ASSERT_EQ(*DataModelInterfaceRegisterer::ResolveName("KoreanSMTokenDictionary"),
            "KoreanSMTokenDictionary");
  absl::StatusOr<std::unique_ptr<DataModelInterface>> model =
      DataModelInterfaceRegisterer::CreateByName("KoreanSMTokenDictionary");
  ASSERT_TRUE(model.ok());
  auto* loaded = dynamic_cast<KoreanSMTokenDictionary*>(model->get());
  ASSERT_NE(loaded, nullptr);
  // The type is already set before anything has been loaded.
  EXPECT_EQ(loaded->GetTokenDictionaryMetaData()->type(),
            proto::TokenDictionaryMetaData::KOREAN_SM_TOKEN_DICTIONARY);
  // The dictionary may be followed by other data, so the load must report only the bytes it used
  // and leave the four extra ones out of the count.
  absl::StatusOr<uint64_t> used = loaded->LoadFromMemoryChunk(ChunkOf(body + "tail"), "");
  ASSERT_TRUE(used.ok()) << used.status();
  EXPECT_EQ(*used, body.size());
  // Writing the loaded dictionary again must give the same bytes, padding included.
  EXPECT_EQ(KoreanSMTokenDictionaryBody(*loaded), body);
  EXPECT_EQ(loaded->GetCategory(), kCategory);
  EXPECT_EQ(loaded->GetLanguage(), kKorean);
  EXPECT_EQ(loaded->input_mode(), proto::KoreanSMTokenDictionaryMetaData::ROMAJA);
}

TEST(KoreanSMTokenDictionaryLoadTest, ABlockThatDoesNotLoadFailsTheLoad) {
  const std::string body =
      KoreanSMTokenDictionaryBody(*BuildKoreanSMTokenDictionary(kCategory, kKorean, kGeneral));
  // Block sizes: 2 + 6n padded to 8 for 5 leads, 7 vowels and 13 tails.
  const size_t leads = 32, vowels = 48, tails = 80;
  std::string bad_combined = body;
  // The vowel block starts with two bytes, followed by entries of six, so its first entry takes
  // bytes 2 to 7 and offset 6 falls inside it. The value 40 is beyond the 21 vowels.
  bad_combined[leads + 6] = 40;  // the first vowel pair combines into no vowel
  std::string bad_meta = body;
  // The metadata block begins with a 4-byte length, so offset 4 is the first byte of the message.
  // A protobuf tag starting with 0xFF has wire type 7, which does not exist, so parsing fails
  // although the length is right.
  bad_meta[leads + vowels + tails + 4] = '\xFF';
  const struct {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "Failed to load the lead combiner."},
      {"cut in the leads", body.substr(0, leads - 8), "Failed to load the lead combiner."},
      {"cut in the vowels", body.substr(0, leads + 8), "Failed to load the vowel combiner."},
      {"vowel out of range", bad_combined, "Failed to load the vowel combiner."},
      {"cut in the tails", body.substr(0, leads + vowels), "Failed to load the tail combiner."},
      {"no metadata", body.substr(0, leads + vowels + tails), "Failed to load the meta data."},
      {"metadata cut", body.substr(0, body.size() - 1), "Failed to load the meta data."},
      {"metadata unparsable", bad_meta, "Failed to load the meta data."},
  };
  // Blocks load in the order leads, vowels, tails, metadata, and the message names the first that
  // fails. A cut exactly at a block's start counts as a failure of that block.
  for (const auto& c : cases) {
    KoreanSMTokenDictionary dict;
    absl::StatusOr<uint64_t> used = dict.LoadFromMemoryChunk(ChunkOf(c.bytes), "");
    ASSERT_FALSE(used.ok()) << c.name;
    EXPECT_EQ(used.status().code(), absl::StatusCode::kInternal) << c.name;
    EXPECT_EQ(used.status().message(), std::string("[KoreanSMTokenDictionary] ") + c.message)
        << c.name;
    // A failed load must leave nothing half usable: the category reads as unloaded, there is no
    // iterator, the size is 0 and encoding is refused.
    EXPECT_EQ(dict.GetCategory(), kUnloadedCategory) << c.name;
    EXPECT_EQ(dict.GetBFSIterator(), nullptr) << c.name;
    EXPECT_EQ(dict.GetSerializedSizeInBytes(), 0u) << c.name;
    TokenValue value;
    EXPECT_FALSE(dict.UpdateEncodedString(&value)) << c.name;
  }
}

}  // namespace korean_sm_token_dictionary_test
}  // namespace i18n_input::engine::hmm
