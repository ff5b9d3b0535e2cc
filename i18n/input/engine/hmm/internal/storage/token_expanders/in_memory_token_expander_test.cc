/*
 * Checks the in-memory expander both when built from entries and when loaded from bytes. Entries()
 * and Image() describe the same table in these two forms, so persisting the first must give
 * exactly the bytes of the second. Most look-ups go through ExpandValue, which collects what an
 * iterator yields and can report whether Reset accepted the value. One further test loads this
 * class and the direct-mapping one by name through the registry.
 */
#include "i18n/input/engine/hmm/internal/storage/token_expanders/in_memory_token_expander.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/token_expanders/direct_mapping_token_expander.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/hmm/public/trie_interface.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/input_method_dictionaries/token_expander_checks.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"

namespace i18n_input::engine::hmm {
namespace in_memory_token_expander_test {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::tolva_testing::ChunkOf;
using ::tolva_testing::ExpandValue;
using ::tolva_testing::Expansion;
using ::tolva_testing::InMemoryImage;
using ::tolva_testing::PersistedBytes;
using Entry = TokenExpanderBuilderInterface::Entry;

constexpr int kLanguage = 11;

// The ids are out of order on purpose, since the constructor has to sort them. What remains is 7
// with targets 70 and 71, 8 with an empty run, and 30 with 300.
std::vector<Entry> Entries() {
  return {{30, {300}, {-3.0f}},
          {7, {70, 71}, {-0.5f, -1.5f}},
          // A repeated source id: the first entry's run stays.
          {7, {77}, {-7.0f}},
          // Counts that differ: skipped.
          {9, {90, 91}, {-1.0f}},
          // No expansions: an empty run.
          {8, {}, {}}};
}

TEST(InMemoryTokenExpanderTest, BuiltFromEntriesAnswersWithTheFirstEntryOfASourceId) {
  // Has to exist before the expander, because the warning is logged while it is being built.
  LogCapture log;
  InMemoryTokenExpander expander(proto::FUZZY, kLanguage, -1, false, Entries());
  // Exactly one message: the repeated id and the entry without expansions are accepted silently.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
              ElementsAre("The numbers of TO IDs and conditional scores are not same."));
  EXPECT_EQ(expander.GetExpansionType(), proto::FUZZY);
  // The value's text "x" does not come back, because this expander clears the text of every
  // result.
  EXPECT_THAT(ExpandValue(expander, TokenValue("x", 7)),
              ElementsAre(Expansion{70, kLanguage, "", false, -0.5f}, Expansion{71, kLanguage, "", false, -1.5f}));
  EXPECT_THAT(ExpandValue(expander, TokenValue("", 30, kLanguage)),
              ElementsAre(Expansion{300, kLanguage, "", false, -3.0f}));
  // The only entry for 9 was skipped, so nothing is found, yet the value counts as handled because
  // the filters accepted it.
  bool handled = false;
  EXPECT_THAT(ExpandValue(expander, TokenValue("", 9), &handled), ElementsAre());
  EXPECT_TRUE(handled);
  // The whole id is the key: other category bits find nothing.
  EXPECT_THAT(ExpandValue(expander, TokenValue("", token_utils::WithCategory(7, 1))),
              ElementsAre());
}

TEST(InMemoryTokenExpanderTest, PassThroughGivesAValueWithoutEntryOnceWithItsIdAndLanguage) {
  InMemoryTokenExpander expander(proto::FUZZY, kUnknownLanguage, -1, true, Entries());
  TokenValue value("enc", 12345, 40);
  value.set_prefix_matched(true);
  // Id, language and prefix flag match the value, while the text is dropped and the score is 0.
  EXPECT_THAT(ExpandValue(expander, value), ElementsAre(Expansion{12345, 40, "", true, 0}));
  // An empty run is an entry: nothing passes through.
  EXPECT_THAT(ExpandValue(expander, TokenValue("", 8)), ElementsAre());
  // For an id with an entry the language comes from the metadata, so the value's 40 is replaced
  // even by the unknown language.
  EXPECT_THAT(ExpandValue(expander, TokenValue("enc", 7, 40)),
              ElementsAre(Expansion{70, kUnknownLanguage, "", false, -0.5f},
                          Expansion{71, kUnknownLanguage, "", false, -1.5f}));
}

TEST(InMemoryTokenExpanderTest, FiltersRefuseOtherCategoriesAndLanguages) {
  const uint64_t id = token_utils::WithCategory(5, 3);
  // Pass-through is on, so an accepted id without an entry also yields one result. That is why
  // each handled case below expects exactly one.
  InMemoryTokenExpander expander(proto::INITIAL, kLanguage, 3, true, {{id, {50}, {-2.0f}}});
  const struct {
    uint64_t id;
    int language;
    bool handled;
  } cases[] = {{id, kLanguage, true},
               {id, kUnknownLanguage, true},
               {token_utils::WithCategory(6, 3), kLanguage, true},
               {5, kLanguage, false},
               {id, kLanguage + 1, false}};
  for (const auto& c : cases) {
    // Preset to the wrong answer, so the check fails if the helper does not write it.
    bool handled = !c.handled;
    const std::vector<Expansion> out =
        ExpandValue(expander, TokenValue("", c.id, c.language), &handled);
    EXPECT_EQ(handled, c.handled) << c.id << " " << c.language;
    EXPECT_EQ(out.size(), c.handled ? 1u : 0u) << c.id << " " << c.language;
  }
}

// The stored form of Entries(): keys ascending, the second 7 and the skipped 9 gone, and the empty
// run of 8 kept with count 0.
InMemoryImage Image() {
  InMemoryImage image;
  image.meta.set_type(proto::REVERSE_INITIAL);
  image.meta.set_category(-1);
  image.meta.set_language(kLanguage);
  image.meta.set_pass_through(false);
  image.keys = {7, 8, 30};
  image.counts = {2, 0, 1};
  image.target_ids = {70, 71, 300};
  image.scores = {-0.5f, -1.5f, -3.0f};
  return image;
}

TEST(InMemoryTokenExpanderTest, PersistWritesTheFormatItLoads) {
  InMemoryTokenExpander built(proto::REVERSE_INITIAL, kLanguage, -1, false, Entries());
  const std::string body = tolva_testing::InMemoryBody(Image());
  // Equal bytes show that target 77 of the repeated 7 is not written, although the constructor
  // stores it.
  EXPECT_EQ(PersistedBytes(built), body);
  EXPECT_EQ(built.GetSerializedSizeInBytes(), body.size());

  InMemoryTokenExpander loaded;
  absl::StatusOr<uint64_t> consumed = loaded.LoadFromMemoryChunk(ChunkOf(body), "");
  ASSERT_TRUE(consumed.ok()) << consumed.status();
  // The scores end the body without padding, so the number of bytes used equals its size.
  EXPECT_EQ(*consumed, body.size());
  EXPECT_EQ(loaded.GetExpansionType(), proto::REVERSE_INITIAL);
  EXPECT_THAT(ExpandValue(loaded, TokenValue("", 30)),
              ElementsAre(Expansion{300, kLanguage, "", false, -3.0f}));
  // Loading and persisting again must not change a byte.
  EXPECT_EQ(PersistedBytes(loaded), body);
}

// The written key count is not read, a repeated key keeps its first run,
// and persisting writes each key's own run.
TEST(InMemoryTokenExpanderTest, LoadedRepeatedKeysKeepTheirFirstRunThroughPersist) {
  InMemoryImage image = Image();
  // Far from the real three keys; the load succeeds because the key table brings its own size.
  image.written_key_count = 99;
  // Loading gives 7 the run (0, 0) and 30 the run (2, 2), and no key points at position 1.
  image.keys = {7, 7, 30};
  image.counts = {1, 1, 1};
  image.target_ids = {70, 77, 300};
  image.scores = {-0.5f, -7.0f, -3.0f};
  InMemoryTokenExpander loaded;
  ASSERT_TRUE(loaded.LoadFromMemoryChunk(ChunkOf(tolva_testing::InMemoryBody(image)), "").ok());
  EXPECT_THAT(ExpandValue(loaded, TokenValue("", 7)), ElementsAre(Expansion{70, kLanguage, "", false, -0.5f}));

  // The reload shows that the unused target was left out. Had 77 been written between 70 and 300
  // with counts 1 and 1, id 30 would now find 77.
  InMemoryTokenExpander reloaded;
  ASSERT_TRUE(reloaded.LoadFromMemoryChunk(ChunkOf(PersistedBytes(loaded)), "").ok());
  EXPECT_THAT(ExpandValue(reloaded, TokenValue("", 7)),
              ElementsAre(Expansion{70, kLanguage, "", false, -0.5f}));
  EXPECT_THAT(ExpandValue(reloaded, TokenValue("", 30)),
              ElementsAre(Expansion{300, kLanguage, "", false, -3.0f}));
}

// Both classes register: data files name them in their headers.
TEST(TokenExpanderRegistryTest, EachExpanderIsCreatedByItsNameHeader) {
  // Maps id 7 to target 70, as Image() does first, so that one check serves both classes.
  tolva_testing::DirectMappingImage direct;
  direct.meta.set_type(proto::RECONVERSION);
  direct.key_ids = {7};
  direct.start_positions = {0};
  direct.target_ids = {70};
  direct.scores = "\x01";
  direct.flags = {0};
  const struct {
    std::string name;
    std::string body;
    proto::TokenExpansionType type;
  } cases[] = {{"InMemoryTokenExpander", tolva_testing::InMemoryBody(Image()),
                proto::REVERSE_INITIAL},
               {"DirectMappingTokenExpander", tolva_testing::DirectMappingBody(direct),
                proto::RECONVERSION}};
  for (const auto& c : cases) {
    // The header with the class name comes before the body, and the consumed size has to cover
    // both.
    const std::string file = tolva_testing::WithNameHeader(c.name, c.body);
    size_t consumed = 0;
    std::unique_ptr<DataModelInterface> model(
        storage_utils::CreateModelWithNameHeader(ChunkOf(file), "", &consumed));
    // The registry hands back the general model type. The cast gives null both for a model that
    // was not created and for one that is no expander.
    auto* expander = dynamic_cast<TokenExpanderInterface*>(model.get());
    ASSERT_NE(expander, nullptr) << c.name;
    EXPECT_EQ(expander->GetClassName(), c.name);
    EXPECT_EQ(consumed, file.size()) << c.name;
    EXPECT_EQ(expander->GetExpansionType(), c.type) << c.name;
    const std::vector<Expansion> out = ExpandValue(*expander, TokenValue("", 7));
    // Must stop the test here, since the next line reads the first element.
    ASSERT_FALSE(out.empty()) << c.name;
    EXPECT_EQ(out[0].id, 70u) << c.name;
  }
}

TEST(InMemoryTokenExpanderTest, RefusesCutAndDisagreeingTables) {
  const std::string body = tolva_testing::InMemoryBody(Image());
  // The length prefix and the message, padded to 8. The cuts below are measured from this offset.
  const size_t meta_size = (4 + Image().meta.ByteSizeLong() + 7) / 8 * 8;
  // Two bytes past the metadata is halfway through the 4-byte key count; 8 + 4 past it skips the
  // padded count and ends inside the key table. Cases that expect only the class tag leave open
  // which table reports the failure.
  std::vector<tolva_testing::RefusedBody> cases = {
      {"empty", "", "[InMemoryTokenExpander] Failed to read in the meta_data."},
      {"key count cut", body.substr(0, meta_size + 2),
       "[InMemoryTokenExpander] Failed to read in the number of expansions."},
      {"keys cut", body.substr(0, meta_size + 8 + 4), "[InMemoryTokenExpander] "},
      {"scores cut", body.substr(0, body.size() - 1), "[InMemoryTokenExpander] "},
  };
  auto refuse = [&cases](const std::string& name, const InMemoryImage& image,
                         const std::string& message) {
    cases.push_back({name, tolva_testing::InMemoryBody(image), message});
  };
  InMemoryImage image = Image();
  // The first two keys use 2 of the 3 targets, so the last key asks for 2 where 1 is left.
  image.counts = {2, 0, 2};
  refuse("counts summing past the targets", image,
         "[InMemoryTokenExpander] The expansion counts sum past the target ids.");
  image = Image();
  // These two counts still add up to the three targets, so the only disagreement is two counts for
  // three keys.
  image.counts = {2, 1};
  refuse("a count missing", image,
         "[InMemoryTokenExpander] The source ids and expansion counts differ in number.");
  image = Image();
  // 300 equal keys of value 0 can be packed into very few bytes, so the table would claim far more
  // keys than its size supports.
  image.keys.assign(300, 0);
  image.counts.assign(300, 0);
  refuse("more keys than bytes", image, "[InMemoryTokenExpander] ");

  // A table unlike any of the cases, with id 1 leading to target 2, so a refused body that changed
  // something would show in the persisted bytes.
  const std::string original = PersistedBytes(
      InMemoryTokenExpander(proto::FUZZY, kLanguage, -1, false, {{1, {2}, {-1.0f}}}));
  tolva_testing::ExpectRefusedBodies<InMemoryTokenExpander>(original, cases);
}

}  // namespace in_memory_token_expander_test
}  // namespace i18n_input::engine::hmm
