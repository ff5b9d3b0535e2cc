/*
 * Checks an expander that finds a token id by adding its distance from the nearest lower key to
 * that key's start position, then yields the target stored there or, at a flagged position, a
 * whole run stored elsewhere. Image() describes one small table and Load() turns it into bytes and
 * loads them. The tests read it back through direct look-ups, or through an iterator that is Reset
 * with a value and then stepped until Done. The refusal test alters a fresh copy of that table one
 * detail at a time, so each error message can be tied to a single cause.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/direct_mapping_token_expander.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_expander_checks.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace i18n_input::engine::hmm {
namespace direct_mapping_token_expander_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::tolva_testing::ChunkBytes;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::DirectMappingImage;
using ::tolva_testing::ExpandValue;
using ::tolva_testing::Expansion;

constexpr int kLanguage = 11;
// Targets, scores and flags all have this length, so 43 is the last valid position. The secondary
// run at 40-42 has to stay below it.
constexpr int kTargets = 44;

// Keys 10 and 20 start at positions 0 and 5: values 10-14 are positions 0-4
// and 20 is position 5. Position 3 (value 13) is a secondary index of the
// three expansions at 40-42. Position p holds target 1000 + p at level p.
DirectMappingImage Image() {
  DirectMappingImage image;
  image.meta.set_type(proto::INITIAL);
  // -1 switches the category filter off, so ids of any category reach the look-up.
  image.meta.set_category(-1);
  image.meta.set_language(kLanguage);
  image.key_ids = {10, 20};
  image.start_positions = {0, 5};
  // Deriving target and level from the position lets a test tell from a result alone which
  // position was read.
  for (uint32_t p = 0; p < kTargets; ++p) {
    image.target_ids.push_back(1000 + p);
    image.scores.push_back(static_cast<char>(p));
  }
  image.flags.assign(kTargets, 0);
  // At a flagged position the two tables change meaning: the target is the position where the run
  // starts and the score byte is its length. Start 40 with length 3 covers 40, 41 and 42.
  image.target_ids[3] = 40;
  image.scores[3] = 3;
  image.flags[3] = 1;
  return image;
}

// Uses EXPECT because a gtest ASSERT returns void and cannot stand in a function that returns a
// value. After a failed load the test therefore goes on with an unloaded expander.
std::unique_ptr<DirectMappingTokenExpander> Load(const DirectMappingImage& image) {
  auto expander = std::make_unique<DirectMappingTokenExpander>();
  absl::StatusOr<uint64_t> consumed =
      expander->LoadFromMemoryChunk(ChunkOf(tolva_testing::DirectMappingBody(image)), "");
  EXPECT_TRUE(consumed.ok()) << consumed.status();
  return expander;
}

// The table gives a cost for each level, and an expansion reports it negated.
float Score(int level) { return -Quantizer().table()[level]; }

TEST(DirectMappingTokenExpanderTest, FindsRunsExactKeysAndSecondaryIndexes) {
  std::unique_ptr<DirectMappingTokenExpander> expander = Load(Image());
  // Id 12 lies 2 above key 10, whose start is 0, so it is position 2. Id 15 would be position 5,
  // where key 20 starts, so it has no entry. Key 20 is the last one and answers only for itself:
  // 21 and 25 are not found although positions 6 and 10 hold targets. Ids 9 and 0 lie below the
  // first key.
  const struct {
    uint64_t id;
    bool found;
    size_t position;
    uint32_t count;
  } cases[] = {
      {10, true, 0, 1},
      {12, true, 2, 1},
      {14, true, 4, 1},
      {20, true, 5, 1},
      // Only the index bits count.
      {token_utils::WithCategory(12, 5) | token_utils::kInitialBit, true, 2, 1},
      {13, true, 40, 3},
      // Position 5 or 6 is not below the next key's start.
      {15, false, 0, 0},
      {16, false, 0, 0},
      {25, false, 0, 0},
      {21, false, 0, 0},
      {9, false, 0, 0},
      {0, false, 0, 0},
  };
  for (const auto& c : cases) {
    size_t position = 0;
    uint32_t count = 0;
    EXPECT_EQ(expander->FindByTokenId(c.id, &position, &count), c.found) << c.id;
    // The outputs are compared only for a found id; what a miss leaves in them is not part of the
    // check.
    if (!c.found) continue;
    EXPECT_EQ(position, c.position) << c.id;
    EXPECT_EQ(count, c.count) << c.id;
  }
  uint64_t target = 0;
  uint32_t level = 0;
  // Position 43 is the last one and 44 the first past the end, which pins the bound from both
  // sides.
  EXPECT_TRUE(expander->GetExpansionByPosition(43, &target, &level));
  EXPECT_EQ(target, 1043u);
  EXPECT_EQ(level, 43u);
  EXPECT_FALSE(expander->GetExpansionByPosition(kTargets, &target, &level));
}

TEST(DirectMappingTokenExpanderTest, SecondaryIndexYieldsItsExpansionsWithTheValuesOwnFields) {
  std::unique_ptr<DirectMappingTokenExpander> expander = Load(Image());
  // The category bits and the unknown language both get past the filters here. The results carry
  // the language of the metadata, while the text and the prefix flag come from this value.
  TokenValue value("enc", token_utils::WithCategory(13, 2), kUnknownLanguage);
  value.set_prefix_matched(true);
  EXPECT_THAT(ExpandValue(*expander, value),
              ElementsAre(Expansion{1040, kLanguage, "enc", true, Score(40)},
                          Expansion{1041, kLanguage, "enc", true, Score(41)},
                          Expansion{1042, kLanguage, "enc", true, Score(42)}));
  // Id 12 is an unflagged position, so it yields one expansion, with target 1002 and level 2.
  EXPECT_THAT(ExpandValue(*expander, TokenValue("", 12, kLanguage)),
              ElementsAre(Expansion{1002, kLanguage, "", false, Score(2)}));
}

TEST(DirectMappingTokenExpanderTest, PassThroughReturnsAValueWithoutEntryOnceAsItCame) {
  DirectMappingImage image = Image();
  // Id 16 would be position 6, past the run of key 10, so it has no entry.
  TokenValue value("enc", 16, kLanguage);
  value.set_prefix_matched(true);
  bool handled = false;
  // Without pass-through the value is still handled, since the filters accept it; it just yields
  // nothing. Handled and empty are separate answers.
  EXPECT_THAT(ExpandValue(*Load(image), value, &handled), ElementsAre());
  EXPECT_TRUE(handled);

  image.meta.set_pass_through(true);
  std::unique_ptr<DirectMappingTokenExpander> expander = Load(image);
  // Filled with other text, id and language so that a field which Get fails to write shows up
  // below. The score starts at 1 for the same reason.
  TokenValue out("other", 1, 3);
  scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander->GetIterator());
  ASSERT_TRUE(it->Reset(value));
  ASSERT_FALSE(it->Done());
  float score = 1;
  ASSERT_TRUE(it->Get(&out, &score));
  EXPECT_EQ(out.string(), "enc");
  EXPECT_EQ(out.token_id(), 16u);
  EXPECT_EQ(out.language(), kLanguage);
  EXPECT_TRUE(out.prefix_matched());
  EXPECT_EQ(score, 0);
  // A passed-through value is a run of one, so a single step ends it.
  it->Next();
  EXPECT_TRUE(it->Done());
  // A value with an entry is expanded, not passed through.
  EXPECT_THAT(ExpandValue(*expander, TokenValue("", 20)),
              ElementsAre(Expansion{1005, kLanguage, "", false, Score(5)}));
}

TEST(DirectMappingTokenExpanderTest, FiltersRefuseOtherCategoriesAndLanguages) {
  DirectMappingImage image = Image();
  image.meta.set_category(2);
  // Pass-through is on to show that it does not rescue a value which the filters refuse: such a
  // value yields nothing, not itself.
  image.meta.set_pass_through(true);
  std::unique_ptr<DirectMappingTokenExpander> expander = Load(image);
  // The plain id 12 is refused because its category bits do not say 2. An unknown language in the
  // value is accepted, while a known but different one is not.
  const struct {
    uint64_t id;
    int language;
    bool handled;
  } cases[] = {
      {token_utils::WithCategory(12, 2), kLanguage, true},
      {token_utils::WithCategory(12, 2), kUnknownLanguage, true},
      {token_utils::WithCategory(12, 3), kLanguage, false},
      {12, kLanguage, false},
      {token_utils::WithCategory(12, 2), kLanguage + 1, false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so the check fails if ExpandValue leaves it
    // unwritten.
    bool handled = !c.handled;
    const std::vector<Expansion> out = ExpandValue(*expander, TokenValue("", c.id, c.language), &handled);
    EXPECT_EQ(handled, c.handled) << c.id << " " << c.language;
    EXPECT_EQ(out.size(), c.handled ? 1u : 0u) << c.id << " " << c.language;
  }
  // A refused Reset leaves nothing of an earlier value to read.
  scoped_destroyable_ptr<TokenExpanderInterface::Iterator> it(expander->GetIterator());
  // Id 13 opens a run of three, so the iterator has expansions left when the next Reset is
  // refused.
  ASSERT_TRUE(it->Reset(TokenValue("", token_utils::WithCategory(13, 2))));
  EXPECT_FALSE(it->Reset(TokenValue("", 13)));
  EXPECT_TRUE(it->Done());

  // Language 26 in the metadata lets every language in.
  image.meta.set_category(-1);
  image.meta.set_language(kUnknownLanguage);
  // The value has language 40, but the expansion reports the metadata's language, even when that
  // is the unknown one.
  EXPECT_THAT(ExpandValue(*Load(image), TokenValue("", 12, 40)),
              ElementsAre(Expansion{1002, kUnknownLanguage, "", false, Score(2)}));
}

TEST(DirectMappingTokenExpanderTest, PersistWritesTheFormatItLoads) {
  const std::string body = tolva_testing::DirectMappingBody(Image());
  DirectMappingTokenExpander expander;
  absl::StatusOr<uint64_t> consumed = expander.LoadFromMemoryChunk(ChunkOf(body), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  // The whole body is used up; a caller can take the count as the place where the next data
  // starts.
  EXPECT_EQ(*consumed, body.size());
  // Nothing pads the last flag: bytes after it are not the model's.
  consumed = DirectMappingTokenExpander().LoadFromMemoryChunk(ChunkOf(body + "1234567"), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  EXPECT_EQ(*consumed, body.size());
  EXPECT_EQ(expander.GetExpansionType(), proto::INITIAL);
  EXPECT_EQ(tolva_testing::PersistedBytes(expander), body);
  EXPECT_EQ(expander.GetSerializedSizeInBytes(), body.size());

  // The arguments run type, language, category, pass-through. Language 11 and category 4 differ,
  // so swapping them would change the persisted bytes compared below.
  DirectMappingTokenExpander built(
      proto::RECONVERSION, kLanguage, 4, true, new FlatVector<64>({10, 20}),
      new FlatVector<32>({0, 1}), new FlatVector<64>({7, 8}), ChunkOf("\x05\x06"), {false, false});
  // The same table written by the test's own writer, which checks the constructor and Persist
  // against bytes that the expander did not make.
  DirectMappingImage image;
  image.meta.set_type(proto::RECONVERSION);
  image.meta.set_category(4);
  image.meta.set_language(kLanguage);
  image.meta.set_pass_through(true);
  image.key_ids = {10, 20};
  image.start_positions = {0, 1};
  image.target_ids = {7, 8};
  image.scores = "\x05\x06";
  image.flags = {0, 0};
  EXPECT_EQ(tolva_testing::PersistedBytes(built), tolva_testing::DirectMappingBody(image));
  EXPECT_EQ(built.GetSerializedSizeInBytes(), tolva_testing::DirectMappingBody(image).size());
}

TEST(DirectMappingTokenExpanderTest, NotLoadedAnswersNothing) {
  DirectMappingTokenExpander expander;
  // Left unset because every call that takes them has to fail before they are read.
  size_t position;
  uint32_t count;
  EXPECT_EQ(expander.GetIterator(), nullptr);
  EXPECT_EQ(expander.GetExpansionType(), proto::UNDEFINED);
  EXPECT_FALSE(expander.FindByTokenId(10, &position, &count));
  // Null outputs are allowed here, also by the fuzzer, which asks only whether a position exists.
  EXPECT_FALSE(expander.GetExpansionByPosition(0, nullptr, nullptr));
  EXPECT_EQ(expander.GetSerializedSizeInBytes(), 0u);
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(expander.Persist(&persister));
}

// Each part cut off where it starts or inside, and tables that do not agree:
// every one is refused with its message and leaves a loaded expander as it
// was.
TEST(DirectMappingTokenExpanderTest, RefusesCutAndDisagreeingTables) {
  const std::string body = tolva_testing::DirectMappingBody(Image());
  // A 4-byte length and the message, rounded up to a multiple of 8. A 6-byte message would take 4
  // + 6 = 10 bytes and so end at 16.
  const size_t meta_size = (4 + Image().meta.ByteSizeLong() + 7) / 8 * 8;
  // The body ends with one byte per flag, and a 4-byte count stands before them. Subtracting 44
  // and 4 gives the offset of that count.
  const size_t flag_count_at = body.size() - kTargets - 4;
  // The cuts land inside a part: 4 bytes into the keys, 2 bytes into the 4-byte flag count, and 1
  // byte short of the last flag. The unparseable metadata gives its length of 8 explicitly, since
  // a plain literal would end at the first zero byte.
  std::vector<tolva_testing::RefusedBody> cases = {
      {"empty", "", "Failed to load the meta data table."},
      {"meta cut", body.substr(0, 6), "Failed to load the meta data table."},
      {"meta unparseable", std::string("\x02\0\0\0\xFF\xFF\0\0", 8) + body.substr(meta_size),
       "Failed to load the meta data table."},
      {"keys cut", body.substr(0, meta_size + 4), "Failed to load the key ids table."},
      {"flag count cut", body.substr(0, flag_count_at + 2),
       "Failed to load the is_secondary_index size."},
      {"flags cut", body.substr(0, body.size() - 1), "Failed to load the is_secondary_index_"},
  };
  auto refuse = [&cases](const std::string& name, DirectMappingImage image,
                         const std::string& message) {
    cases.push_back({name, tolva_testing::DirectMappingBody(image), message});
  };
  // Each case starts again from Image(), so that the one altered table is the only disagreement.
  DirectMappingImage image = Image();
  image.start_positions = {0};
  refuse("one start for two keys", image, "key ids and start positions differ in number");
  image = Image();
  image.start_positions = {5, 0};
  refuse("falling starts", image, "start position falls or lies past the target ids");
  image = Image();
  // 44 is the number of targets, one more than the last valid position, so this is the smallest
  // start that must be refused.
  image.start_positions = {0, kTargets};
  refuse("start past the targets", image, "start position falls or lies past the target ids");
  image = Image();
  image.scores.pop_back();
  refuse("a score missing", image, "expansion scores are not one per target id");
  image = Image();
  image.scores.push_back(1);
  refuse("a score too many", image, "expansion scores are not one per target id");
  image = Image();
  image.flags.pop_back();
  refuse("a flag missing", image, "is_secondary_index flags are not one per target id");
  image = Image();
  // The run keeps its length of 3, so it would cover 42, 43 and 44, and only the last of these is
  // out of range.
  image.target_ids[3] = kTargets - 2;
  refuse("secondary run past the targets", image, "secondary index runs past the target ids");
  image = Image();
  // The low 32 bits of this start are all zero, so a check made after narrowing it to 32 bits
  // would take it for position 0.
  image.target_ids[3] = uint64_t{1} << 40;
  refuse("secondary start past the targets", image, "secondary index runs past the target ids");
  // Many zero-width keys in a few bytes could only repeat one key.
  image = Image();
  // The other tables shrink to one element to keep the body short, since the case needs more keys
  // than the body has bytes.
  image.key_ids.assign(300, 0);
  image.start_positions.assign(300, 0);
  image.target_ids.resize(1);
  image.scores.resize(1);
  image.flags.resize(1);
  refuse("more keys than bytes", image, "Failed to load the key ids table.");

  // The valid body goes along as the state that every refusal has to leave in place.
  tolva_testing::ExpectRefusedBodies<DirectMappingTokenExpander>(body, cases);
}

TEST(DirectMappingTokenExpanderTest, ConstructorLeavesDisagreeingTablesUnloaded) {
  // Capturing has to begin before the constructor runs. A constructor returns no status, so the
  // log and the unloaded state are the only signs of failure.
  LogCapture log;
  // With two targets the positions are 0 and 1, so the second start, 2, lies just past the end.
  DirectMappingTokenExpander expander(proto::INITIAL, kLanguage, -1, false,
                                      new FlatVector<64>({10, 20}), new FlatVector<32>({0, 2}),
                                      new FlatVector<64>({7, 8}), ChunkOf("\x05\x06"),
                                      {false, false});
  EXPECT_EQ(expander.GetIterator(), nullptr);
  EXPECT_EQ(expander.GetExpansionType(), proto::UNDEFINED);
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("[DirectMappingTokenExpander] A start position falls or lies past the "
                          "target ids."));
}

}  // namespace direct_mapping_token_expander_test
}  // namespace i18n_input::engine::hmm
