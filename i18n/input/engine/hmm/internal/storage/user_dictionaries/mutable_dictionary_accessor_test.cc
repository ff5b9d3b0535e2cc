/*
 * Exercises MutableDictionaryAccessor end to end against a real DataManager and SettingManager fed
 * with small images built in memory. The fixture enrolls a token dictionary, a reconversion table,
 * the engine's settings and an empty user dictionary; a test then makes an accessor, edits through
 * it and compares what Export returns with literal entries. Settings or data enrolled later reach
 * an existing accessor only through a call such as RefreshData, so the order of enrolling,
 * constructing and refreshing matters in these tests. Expected counts follow from the shares in
 * the reconversion table, and the last test checks locking by probing the accessor's mutex from a
 * second thread.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/mutable_dictionary_accessor.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_coding_utils.h"
#include "i18n/input/engine/hmm/internal/storage/token_dictionaries/token_dictionary_manager.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"
#include "testing/input_method_dictionaries/token_expander_writer.h"

namespace i18n_input::engine::hmm {

// The accessor names this class as a friend in its header, which is what opens the private mutex
// to the locking test. It has to stay in this namespace, outside the test namespace below, or the
// friend declaration no longer matches it.
class MutableDictionaryAccessorTestPeer {
 public:
  static absl::Mutex& mutex(MutableDictionaryAccessor& accessor) { return accessor.mutex_; }
};

namespace mutable_dictionary_accessor_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Settings of a versioned dictionary are looked up under this id with a suffix, such as
// "hi-en#3.1", so tests enroll them separately under that longer id.
constexpr char kEngine[] = "hi-en";
constexpr char kUser[] = "default_user";
// The token images, the reconversion table and the user dictionary's load option share this
// category; token ids carry it, so a mismatch would keep keys from resolving to tokens.
constexpr int kCategory = 1;
constexpr int kLanguage = 5;

// The index alone is not a token id: the category is packed into it, so the images and the
// expected keys must both go through this helper.
uint64_t SourceId(uint32_t index) { return token_utils::WithCategory(index, kCategory); }
uint64_t CharId(char32_t c) { return token_utils::MakeCharacterTokenId(c, kCategory); }

// Source tokens "a", "b", "c" (ids 1-3) and "d" (4); any one character of
// a target is its character token.
std::string AccessorTokenImage() {
  // Strings outside this list, such as "nope", have no source token, and tests rely on that to get
  // edits that find no key.
  return tolva_testing::TrieTokenDictionaryImage(
      kCategory, kLanguage,
      {{"a", SourceId(1)}, {"b", SourceId(2)}, {"c", SourceId(3)}, {"d", SourceId(4)}});
}

// Reconversions: "x" is "a" (share 0.3) or "b" (0.5); "y", "è" and "é"
// are "c"; "z" is "d".
std::string AccessorReconversionImage() {
  // Scores are natural logarithms of the shares, so 0.0f means a share of 1 and std::log(0.5f) a
  // share of one half. The accessor's counts come from the share: a count of 10 for "x" becomes 5
  // under "b".
  tolva_testing::InMemoryImage image;
  image.meta.set_type(proto::RECONVERSION);
  image.meta.set_category(kCategory);
  image.meta.set_language(kLanguage);
  // The expander finds keys by binary search.
  std::map<uint64_t, std::vector<std::pair<uint64_t, float>>> table = {
      {CharId('x'), {{SourceId(1), std::log(0.3f)}, {SourceId(2), std::log(0.5f)}}},
      {CharId('y'), {{SourceId(3), 0.0f}}},
      {CharId(U'è'), {{SourceId(3), 0.0f}}},
      {CharId(U'é'), {{SourceId(3), 0.0f}}},
      {CharId('z'), {{SourceId(4), 0.0f}}},
  };
  // The table is flattened into parallel arrays: one key and one target count per row, then the
  // row's ids and scores appended to shared lists. For "x" the count is 2 and two ids and two
  // scores follow, so the counts must agree with what is appended or later rows would read the
  // wrong targets.
  for (const auto& [key, targets] : table) {
    image.keys.push_back(key);
    image.counts.push_back(static_cast<uint32_t>(targets.size()));
    for (const auto& [id, score] : targets) {
      image.target_ids.push_back(id);
      image.scores.push_back(score);
    }
  }
  return tolva_testing::WithNameHeader("InMemoryTokenExpander",
                                       tolva_testing::InMemoryBody(image));
}

// Mirrors an exported entry without its language ids, so comparisons in these tests do not cover
// them.
struct Exported {
  std::vector<std::string> source;
  std::string target;
  int count;
  bool modified;
  bool direct;
  int type;
  // Compares the fields through tuples of references, so a field added to the struct must be added
  // to both ties to be checked.
  bool operator==(const Exported& o) const {
    return std::tie(source, target, count, modified, direct, type) ==
           std::tie(o.source, o.target, o.count, o.modified, o.direct, o.type);
  }
  // Lets a failed matcher print readable entries instead of raw bytes.
  friend std::ostream& operator<<(std::ostream& os, const Exported& e) {
    os << "{";
    for (const std::string& s : e.source) os << s << " ";
    return os << "-> " << e.target << " count " << e.count << " mod " << e.modified << " direct "
              << e.direct << " type " << e.type << "}";
  }
};

// Tests create their accessors as locals, which are destroyed before the fixture's managers; the
// accessor keeps plain pointers to both managers and needs them alive.
class MutableDictionaryAccessorTest : public testing::Test {
 protected:
  // No accessor setting is enrolled here, so a test starts with the defaults: no length limit, no
  // negligible characters and no key from the target's own tokens.
  void SetUp() override {
    Enroll("tokens", proto::TOKEN_DICTIONARY_DATA, AccessorTokenImage());
    Enroll("reconversion", proto::TOKEN_EXPANDER_DICTIONARY_DATA, AccessorReconversionImage());
    EnrollEngineSettings(kEngine);
    EnrollUserDictionary("user", dir_.Path("user.dict"));
  }

  // An ASSERT in a helper leaves only the helper, not the test that called it; the failure is
  // still recorded.
  void Enroll(const std::string& id, int type, const std::string& bytes) {
    ASSERT_TRUE(data_.EnrollData(id, DataInfo(type, dir_.Write(id + ".bin", bytes))));
  }
  // A path that does not exist yet starts an empty dictionary.
  void EnrollUserDictionary(const std::string& id, const std::string& path) {
    // The category travels as a serialized load option because the data manager, not the test,
    // creates the dictionary. Enrolling an id again replaces what the manager hands out next,
    // while an accessor keeps the model it already holds.
    DataInfo info(proto::USER_DICTIONARY_DATA, path);
    proto::LoadOption option;
    option.set_default_token_category(kCategory);
    info.load_options = option.SerializeAsString();
    ASSERT_TRUE(data_.EnrollData(id, info));
  }
  // Everything is enrolled for the default user under the given engine id, so a versioned id needs
  // its own call before its accessor has a token dictionary.
  void EnrollEngineSettings(const std::string& engine_id) {
    proto::TokenDictionaryDataSetting tokens;
    tokens.add_data_id("tokens");
    ASSERT_TRUE(settings_.EnrollSetting(engine_id, kUser, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                        tokens.SerializeAsString()));
    proto::DataIdList expanders;
    expanders.add_data_id("reconversion");
    ASSERT_TRUE(settings_.EnrollSetting(engine_id, kUser, proto::TOKEN_EXPANDER_DATA_SETTING,
                                        expanders.SerializeAsString()));
  }
  // Takes effect for accessors made afterwards; an existing one needs RefreshData before it sees
  // the new values.
  void SetAccessorSetting(const proto::MutableDictionaryAccessorSetting& setting,
                          const std::string& engine_id = kEngine) {
    ASSERT_TRUE(settings_.EnrollSetting(engine_id, kUser,
                                        proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING,
                                        setting.SerializeAsString()));
  }

  // Accessors made for the same data id work on the same dictionary of the data manager until one
  // of them duplicates it or starts an empty one.
  std::unique_ptr<MutableDictionaryAccessor> NewAccessor(const std::string& data_id = "user") {
    return std::make_unique<MutableDictionaryAccessor>(kEngine, kUser, data_id, &data_, &settings_);
  }

  // Filter 0 keeps every decodable entry. The export must succeed, so tests that expect it to fail
  // call Export directly.
  static std::vector<Exported> ExportOf(MutableDictionaryAccessor& accessor, uint32_t filter = 0) {
    std::vector<MutableDictionaryEntry> entries;
    EXPECT_TRUE(accessor.Export(filter, &entries));
    std::vector<Exported> out;
    for (const MutableDictionaryEntry& e : entries) {
      out.push_back({e.source_tokens, e.target, e.count, e.modified, e.direct, e.expansion_type});
    }
    return out;
  }

  // A key string of source token ids in word order, as the accessor stores
  // it by default (last token first).
  std::string KeyOf(const std::vector<uint32_t>& indices) {
    // Built on first use and then kept, since it needs the enrolled token data and a refresh
    // before it can encode anything.
    if (!key_tokens_) {
      key_tokens_ = std::make_unique<TokenDictionaryManager>(&data_, &settings_, kEngine, kUser,
                                                             false);
      key_tokens_->RefreshData();
    }
    // Walks the indices backwards because the key holds the last token first: {1, 2} is encoded as
    // "b" then "a" and exported as {"a", "b"}. The encoded string must be filled in for a token
    // before the key can be made from it.
    std::vector<TokenValue> reversed;
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) {
      TokenValue value("", SourceId(*it), kLanguage);
      EXPECT_TRUE(key_tokens_->UpdateEncodedString(&value));
      reversed.push_back(value);
    }
    std::string key;
    token_coding_utils::EncodeReversedTokenValuesToKeyString(reversed, true, &key);
    return key;
  }

  // A stored user-dictionary file of `version` ("" for the latest) with
  // these entries.
  std::string WriteDictionary(const std::string& name, const std::string& version,
                              const std::vector<UserDictionary::Entry>& entries) {
    // Builds the dictionary directly, without an accessor, so a test can store entries an accessor
    // would not make, such as an undecodable key or an expansion type of its own choosing.
    DoubleTrieUserDictionary dict;
    proto::LoadOption option;
    option.set_default_token_category(kCategory);
    EXPECT_TRUE(dict.Initialize(option));
    EXPECT_TRUE(dict.SetVersion(version));
    for (const UserDictionary::Entry& e : entries) {
      EXPECT_TRUE(dict.InsertOrUpdate(e.key, e.value, e.count, e.modified, e.direct, e.target_key,
                                      e.expansion_type));
    }
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    EXPECT_TRUE(dict.Persist(&persister));
    return dir_.Write(name, tolva_testing::ChunkBytes(image));
  }

  // The accessor's dictionary as persisted and read back.
  static std::unique_ptr<UserDictionary> PersistedOf(const MutableDictionaryAccessor& accessor) {
    // Goes through the persisted bytes rather than the live object, which shows what a later load
    // would see, the version included.
    MemoryChunk image;
    MemoryChunkStoragePersister persister(&image);
    EXPECT_TRUE(accessor.Persist(&persister));
    auto dict = std::make_unique<DoubleTrieUserDictionary>();
    EXPECT_TRUE(dict->TryLoadFromMemoryChunk(image).ok());
    return dict;
  }

  // Members are destroyed in reverse order, so key_tokens_ must stay last: it holds pointers to
  // the two managers above it.
  tolva_testing::ScratchDir dir_;
  DataManager data_;
  SettingManager settings_;
  std::unique_ptr<TokenDictionaryManager> key_tokens_;
};

// Traces the lower bound: 0.3 x 2 is 0.6 and 0.01 x 1 is 0.01, yet both store 1, so an unlikely
// key is not lost. Only a request of 0 stores 0, as 0.9 x 0 shows.
TEST(MutableDictionaryAccessorScaleTest, KeyCountsAreScaledDownToAtLeastOne) {
  struct Case {
    float score;
    int count;
    int stored;
  };
  for (const Case& c : std::vector<Case>{
           {0.3f, 2, 1}, {0.5f, 10, 5}, {1.0f, 7, 7}, {0.01f, 1, 1}, {0.9f, 0, 0}}) {
    EXPECT_EQ(MutableDictionaryAccessor::ScaleKeyCount(c.score, c.count), c.stored)
        << c.score << " x " << c.count;
  }
}

// "x" gives the keys "a" (score 0.3) and "b" (0.5), each stored with its
// share of the count.
TEST_F(MutableDictionaryAccessorTest, AWordIsStoredUnderItsKeysWithScaledCounts) {
  auto accessor = NewAccessor();
  // Shares of a count of 2 are 0.6 for "a", raised to 1, and exactly 1 for "b".
  ASSERT_TRUE(accessor->InsertOrUpdate("x", 2, true));
  EXPECT_THAT(ExportOf(*accessor),
              UnorderedElementsAre(Exported{{"a"}, "x", 1, true, true, 0},
                                   Exported{{"b"}, "x", 1, true, true, 0}));
  // The same two keys are updated, not duplicated: "b" goes from 1 to 0.5 x 10 = 5 and the size
  // stays 2. Passing modified as false also clears the bit, so the modified-only exports below no
  // longer list "x".
  ASSERT_TRUE(accessor->InsertOrUpdate("x", 10, false));
  // Starts at a value no entry can have, so a missing "b" fails the check instead of passing by
  // accident.
  int count_of_b = -1;
  for (const Exported& e : ExportOf(*accessor)) {
    if (e.source == std::vector<std::string>{"b"}) count_of_b = e.count;
  }
  EXPECT_EQ(count_of_b, 5);
  EXPECT_EQ(accessor->GetDictionarySize(), 2u);

  // With the user's source tokens the word is stored under them.
  ASSERT_TRUE(accessor->InsertOrUpdate({"a", "c"}, {kLanguage, kLanguage}, "xy", 4, true, true));
  // The count of 4 is stored whole, since no reconversion share applies to source tokens the user
  // typed. The keys the letters of "xy" would give are not added.
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              ElementsAre(Exported{{"a", "c"}, "xy", 4, true, true, 0}));
  // A word whose letters lead nowhere falls back to the source tokens.
  ASSERT_TRUE(accessor->AddCount({"d"}, {kLanguage}, "q", 3, true));
  // Adding 3 to an absent word creates it with 3, and taking 1 away leaves the 2 expected below.
  ASSERT_TRUE(accessor->DecreaseCount({"d"}, {kLanguage}, "q", 1));
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              UnorderedElementsAre(Exported{{"a", "c"}, "xy", 4, true, true, 0},
                                   Exported{{"d"}, "q", 2, true, true, 0}));
}

TEST_F(MutableDictionaryAccessorTest, TargetsAtTheMaximumLengthAreRefused) {
  auto accessor = NewAccessor();
  // Stored before the limit exists, so the end of the test can work on a word that is now too
  // long.
  ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "abcdef", 2, true, true));
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_max_value_length(5);
  SetAccessorSetting(setting);
  accessor->RefreshData();
  struct Case {
    std::string target;
    bool accepted;
  };
  // The limit counts UTF-8 bytes and the limit itself is refused: "éé" is 4 bytes and passes,
  // while "ééa" has three characters but 5 bytes and does not.
  for (const Case& c : std::vector<Case>{{"abcd", true},
                                         {"abcde", false},
                                         {"éé", true},
                                         {"ééa", false}}) {
    EXPECT_EQ(accessor->InsertOrUpdate({"a"}, {kLanguage}, c.target, 1, true, true), c.accepted)
        << c.target;
    EXPECT_EQ(accessor->AddCount({"a"}, {kLanguage}, c.target, 1, true), c.accepted) << c.target;
  }
  // The three are "abcdef" from before the limit, "abcd" and "éé"; refused targets left nothing
  // behind. The two accepted words hold a count of 2, one from the insertion and one from
  // AddCount.
  EXPECT_EQ(accessor->GetDictionarySize(), 3u);
  // Words stored before the limit can still be counted down and forgotten.
  EXPECT_TRUE(accessor->DecreaseCount({"a"}, {kLanguage}, "abcdef", 1));
  EXPECT_TRUE(accessor->MarkAsUnmodified({"a"}, {kLanguage}, "abcdef"));
  // The modified bit was cleared just above, but the removal sets it again on the deletion mark,
  // which is why the export below lists "abcdef" with count 0.
  EXPECT_TRUE(accessor->Remove({"a"}, {kLanguage}, "abcdef"));
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              UnorderedElementsAre(Exported{{"a"}, "abcd", 2, true, true, 0},
                                   Exported{{"a"}, "éé", 2, true, true, 0},
                                   Exported{{"a"}, "abcdef", 0, true, true, 0}));
}

TEST_F(MutableDictionaryAccessorTest, ZeroCountsDoNothingAndNegativeCountsFail) {
  auto accessor = NewAccessor();
  ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "x", 3, true, true));
  const int64_t total = accessor->GetDictionaryCount();
  // Succeeds without creating an entry under "b"; the size of 1 checked below would show one.
  EXPECT_TRUE(accessor->AddCount({"b"}, {kLanguage}, "x", 0, true));
  EXPECT_TRUE(accessor->DecreaseCount({"a"}, {kLanguage}, "x", 0));
  // A negative count is refused rather than turned into the opposite operation, so the total stays
  // what it was.
  EXPECT_FALSE(accessor->AddCount({"a"}, {kLanguage}, "x", -1, true));
  EXPECT_FALSE(accessor->DecreaseCount({"a"}, {kLanguage}, "x", -1));
  EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "x", -1, true, true));
  EXPECT_EQ(accessor->GetDictionaryCount(), total);
  EXPECT_EQ(accessor->GetDictionarySize(), 1u);
  // Source tokens the dictionary does not know make no key: nothing is
  // decreased, and that is no success.
  EXPECT_FALSE(accessor->DecreaseCount({"nope"}, {kLanguage}, "x", 1));
  LogCapture log;
  // Two source tokens with one language id cannot be paired up, so the edit is refused before
  // anything is stored.
  EXPECT_FALSE(accessor->InsertOrUpdate({"a", "b"}, {kLanguage}, "x", 1, true, true));
}

TEST_F(MutableDictionaryAccessorTest, TheTargetsOwnTokensAreAKeyOnlyWhenTheSettingSaysSo) {
  auto accessor = NewAccessor();
  // With no source tokens and the target key switched off there is no key to store under, so the
  // edit reports failure.
  EXPECT_FALSE(accessor->InsertOrUpdate({}, {}, "xy", 2, true, true));
  EXPECT_FALSE(accessor->MarkAsUnmodified({}, {}, "xy"));
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);

  proto::MutableDictionaryAccessorSetting setting;
  // The setting alone changes nothing for the existing accessor; the refresh after it turns the
  // target key on.
  setting.set_use_target_token_encoded_key(true);
  SetAccessorSetting(setting);
  accessor->RefreshData();
  ASSERT_TRUE(accessor->InsertOrUpdate({}, {}, "xy", 2, true, true));
  // The target key exports with no source tokens and is not direct. It has type 0 here because it
  // is the only key, unlike the type 2 it gets beside a source key further down.
  EXPECT_THAT(ExportOf(*accessor), ElementsAre(Exported{{}, "xy", 2, true, false, 0}));
  ASSERT_TRUE(accessor->MarkAsUnmodified({}, {}, "xy"));
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              IsEmpty());
  // With source tokens the target key is typed 2 beside the source key.
  ASSERT_TRUE(accessor->InsertOrUpdate({"c"}, {kLanguage}, "y", 1, true, true));
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              UnorderedElementsAre(Exported{{"c"}, "y", 1, true, true, 0},
                                   Exported{{}, "y", 1, true, false, 2}));
}

TEST_F(MutableDictionaryAccessorTest, ExportFiltersAndCountsUndecodableEntries) {
  // Fills an entry directly, so the combinations of modified, direct and type are chosen freely to
  // tell the three filters apart.
  auto entry = [](std::string key, std::string value, int count, bool modified, bool direct,
                  int type) {
    UserDictionary::Entry e;
    e.key = std::move(key);
    e.value = std::move(value);
    e.count = count;
    e.modified = modified;
    e.direct = direct;
    e.expansion_type = type;
    return e;
  };
  // The entry "s" has a key that does not decode into tokens. Export leaves it out and still
  // succeeds, because the other three entries do decode.
  const std::string stored = WriteDictionary(
      "stored.dict", "",
      {entry(KeyOf({1}), "p", 1, true, true, 0), entry(KeyOf({1, 2}), "q", 2, false, true, 1),
       entry(KeyOf({3}), "r", 1, true, false, 2), entry("\x7e\x7e", "s", 4, true, true, 0)});
  EnrollUserDictionary("stored", stored);
  auto accessor = NewAccessor("stored");
  const Exported p{{"a"}, "p", 1, true, true, 0};
  const Exported q{{"a", "b"}, "q", 2, false, true, 1};
  const Exported r{{"c"}, "r", 1, true, false, 2};
  EXPECT_THAT(ExportOf(*accessor), UnorderedElementsAre(p, q, r));
  // Filter bits combine by narrowing: 1 drops "q", which is unmodified; 2 drops "r", which is not
  // direct; 4 drops "r" again, as it has type 2; 7 applies the three together and leaves "p".
  EXPECT_THAT(ExportOf(*accessor, 1), UnorderedElementsAre(p, r));
  EXPECT_THAT(ExportOf(*accessor, 2), UnorderedElementsAre(p, q));
  EXPECT_THAT(ExportOf(*accessor, 4), UnorderedElementsAre(p, q));
  EXPECT_THAT(ExportOf(*accessor, 7), ElementsAre(p));
  EXPECT_FALSE(accessor->Export(0, nullptr));

  // When no entry decodes the export fails, which keeps such a dictionary distinct from an empty
  // one.
  EnrollUserDictionary("garbled", WriteDictionary("garbled.dict", "",
                                                  {entry("\x7e\x7e", "s", 4, true, true, 0)}));
  auto garbled = NewAccessor("garbled");
  std::vector<MutableDictionaryEntry> entries;
  EXPECT_FALSE(garbled->Export(0, &entries));
  EXPECT_THAT(entries, IsEmpty());
  // An empty dictionary exports nothing, successfully.
  EXPECT_THAT(ExportOf(*NewAccessor()), IsEmpty());
}

// Learning a word stored with at least the learnt count changes nothing, not
// even its modified bit, yet succeeds: a modified-only export then misses it.
TEST_F(MutableDictionaryAccessorTest, LearningAWordStoredWithAHigherCountLeavesItUnmodified) {
  UserDictionary::Entry stored;
  stored.key = KeyOf({1});
  stored.value = "p";
  stored.count = 4;
  stored.modified = false;
  stored.direct = true;
  stored.expansion_type = 0;
  EnrollUserDictionary("stored", WriteDictionary("stored.dict", "", {stored}));
  struct Case {
    int count;
    Exported after;
    bool in_modified_export;
  };
  // The stored count is 4, so learning 2 or 4 leaves the entry as it is, and only 5 raises it and
  // sets the modified bit. The count kept is thus the larger of the two, not their sum.
  for (const Case& c : {Case{2, Exported{{"a"}, "p", 4, false, true, 0}, false},
                        Case{4, Exported{{"a"}, "p", 4, false, true, 0}, false},
                        Case{5, Exported{{"a"}, "p", 5, true, true, 0}, true}}) {
    SCOPED_TRACE(c.count);
    auto accessor = NewAccessor("stored");
    // The private copy keeps the edit out of the data manager's dictionary, so a case starts from
    // the stored count of 4 whatever ran before it.
    ASSERT_TRUE(accessor->DuplicateDictionary());
    ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "p", c.count, true, true));
    EXPECT_THAT(ExportOf(*accessor), ElementsAre(c.after));
    EXPECT_EQ(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly).size(),
              c.in_modified_export ? 1u : 0u);
  }
}

TEST_F(MutableDictionaryAccessorTest, RemovalsLeaveDeletionMarksToExport) {
  auto accessor = NewAccessor();
  // Both words are stored unmodified, so the entries in the modified-only exports below can come
  // only from the removals.
  ASSERT_TRUE(accessor->InsertOrUpdate("x", 10, false));
  ASSERT_TRUE(accessor->InsertOrUpdate({"c"}, {kLanguage}, "y", 2, false, true));
  EXPECT_TRUE(accessor->Remove("x"));
  // Only deletion marks are left under the target by now, and they do not count as something to
  // remove.
  EXPECT_FALSE(accessor->Remove("x"));
  EXPECT_FALSE(accessor->Remove("never"));
  EXPECT_THAT(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly),
              UnorderedElementsAre(Exported{{"a"}, "x", 0, true, true, 0},
                                   Exported{{"b"}, "x", 0, true, true, 0}));
  EXPECT_TRUE(accessor->Remove({"c"}, {kLanguage}, "y"));
  EXPECT_FALSE(accessor->Remove({"nope"}, {kLanguage}, "y"));
  // The two marks of "x" and the new one of "y" make three.
  EXPECT_EQ(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly).size(),
            3u);
  // Works on a deletion mark too: once marked unmodified, it is no longer exported as a pending
  // change.
  EXPECT_TRUE(accessor->MarkAsUnmodified({"c"}, {kLanguage}, "y"));
  EXPECT_EQ(ExportOf(*accessor, MutableDictionaryAccessorInterface::kExportModifiedOnly).size(),
            2u);
}

// Negligible characters go as whole characters: "é" must not take the
// lead byte that "è" shares with it.
TEST_F(MutableDictionaryAccessorTest, NegligibleCharactersAreRemovedAsWholeCharacters) {
  // "x'é y" loses the quote, the "é" and the space, leaving "xy" with the keys "a c" and "b c". In
  // "xè" nothing may be dropped; removing single bytes would break "è" and lose its key token "c".
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_negligible_target_chars("é' ");
  SetAccessorSetting(setting);
  auto accessor = NewAccessor();
  ASSERT_TRUE(accessor->InsertOrUpdate("xè", 10, true));
  ASSERT_TRUE(accessor->InsertOrUpdate("x'é y", 10, true));
  std::vector<std::vector<std::string>> keys_of_e_grave;
  std::vector<std::vector<std::string>> keys_of_stripped;
  // The exported target keeps its original spelling, since only the keys are made from the
  // stripped text, so the spelling tells the two words apart.
  for (const Exported& e : ExportOf(*accessor)) {
    (e.target == "xè" ? keys_of_e_grave : keys_of_stripped).push_back(e.source);
  }
  EXPECT_THAT(keys_of_e_grave, UnorderedElementsAre(std::vector<std::string>{"a", "c"},
                                                    std::vector<std::string>{"b", "c"}));
  EXPECT_THAT(keys_of_stripped, UnorderedElementsAre(std::vector<std::string>{"a", "c"},
                                                     std::vector<std::string>{"b", "c"}));
}

TEST_F(MutableDictionaryAccessorTest, ARefreshFollowsTheDataManagerAndResetUserSwitches) {
  auto accessor = NewAccessor();
  ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "old", 1, true, true));
  UserDictionary::Entry e;
  e.key = KeyOf({2});
  e.value = "new";
  e.count = 7;
  // Enrolls the same id again with another file, which gives the data manager a new model while
  // the accessor still holds the old one.
  EnrollUserDictionary("user", WriteDictionary("new.dict", "", {e}));
  // Until the refresh the accessor keeps the model it holds.
  EXPECT_EQ(ExportOf(*accessor).front().target, "old");
  accessor->RefreshData();
  EXPECT_THAT(ExportOf(*accessor), ElementsAre(Exported{{"b"}, "new", 7, false, false, 0}));

  EnrollUserDictionary("other", dir_.Path("other.dict"));
  // This user has no settings enrolled, yet the insertion below finds its keys, so the default
  // user's settings serve in their place.
  accessor->ResetUser("someone", "other");
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);
  EXPECT_TRUE(accessor->InsertOrUpdate("x", 1, true));
  // Nothing is enrolled under this id, so the accessor is left without a dictionary: sizes read 0
  // and edits and exports fail, rather than continuing on the previous user's words.
  accessor->ResetUser(kUser, "missing");
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);
  EXPECT_FALSE(accessor->InsertOrUpdate("x", 1, true));
  std::vector<MutableDictionaryEntry> none;
  EXPECT_FALSE(accessor->Export(0, &none));
}

TEST_F(MutableDictionaryAccessorTest, VersionsComeFromTheDictionaryOrTheEngineSetting) {
  // A 3.1 dictionary without settings of that version: unversioned, and the
  // dictionary keeps its version.
  EnrollUserDictionary("v31", WriteDictionary("v31.dict", "3.1", {}));
  {
    auto accessor = NewAccessor("v31");
    EXPECT_EQ(accessor->GetSettingVersion(), "");
    EXPECT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "x", 1, true, true));
  }
  // With the version's settings enrolled it works under "hi-en#3.1".
  proto::VersionSetting v31;
  v31.set_version("3.1");
  ASSERT_TRUE(settings_.EnrollSetting("hi-en#3.1", kUser, proto::VERSION_SETTING,
                                      v31.SerializeAsString()));
  EnrollEngineSettings("hi-en#3.1");
  proto::MutableDictionaryAccessorSetting limit;
  // The limit is enrolled only under the versioned id, so the refusal of the 2-byte "xx" below
  // proves the accessor reads that id's settings.
  limit.set_max_value_length(2);
  SetAccessorSetting(limit, "hi-en#3.1");
  {
    auto accessor = NewAccessor("v31");
    EXPECT_EQ(accessor->GetSettingVersion(), "3.1");
    EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "xx", 1, true, true));
  }
  // The returned reference is adopted by the smart pointer, which gives it back when it is reset
  // or goes out of scope.
  refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>> model(
      data_.RefAndGetDataModel("v31"));
  EXPECT_EQ(dynamic_cast<UserDictionary*>(model->get())->GetVersion(), "3.1");

  // A dictionary without a version takes the engine's default version.
  proto::VersionSetting v30;
  v30.set_version("3.0");
  ASSERT_TRUE(
      settings_.EnrollSetting(kEngine, kUser, proto::VERSION_SETTING, v30.SerializeAsString()));
  {
    auto accessor = NewAccessor();
    EXPECT_EQ(accessor->GetSettingVersion(), "3.0");
    // The version is read from the data manager's own model, so the accessor has written the
    // default version into the shared dictionary, not merely remembered it.
    model.reset(data_.RefAndGetDataModel("user"));
    EXPECT_EQ(dynamic_cast<UserDictionary*>(model->get())->GetVersion(), "3.0");
    // No settings under "hi-en#3.0": no token dictionary, nothing to do.
    EXPECT_FALSE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "x", 1, true, true));
  }
  // These bytes do not parse as a version setting, so the accessor logs an error and goes on with
  // an empty version.
  ASSERT_TRUE(settings_.EnrollSetting(kEngine, kUser, proto::VERSION_SETTING, "\xff"));
  // Has to exist before the accessor is made, because the message is logged during construction.
  LogCapture log;
  MutableDictionaryAccessor fresh(kEngine, kUser, &data_, &settings_, "");
  EXPECT_EQ(fresh.GetSettingVersion(), "");
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Failed to parse version setting for accessor: hi-en"));
}

TEST_F(MutableDictionaryAccessorTest, OwnDictionariesAreNewOrCopiesAndStayApart) {
  auto accessor = NewAccessor();
  ASSERT_TRUE(accessor->InsertOrUpdate({"a"}, {kLanguage}, "x", 3, true, true));
  // From here on edits go to the copy: "y" brings it to 2 entries while the data manager's
  // dictionary stays at 1.
  ASSERT_TRUE(accessor->DuplicateDictionary());
  ASSERT_TRUE(accessor->InsertOrUpdate({"b"}, {kLanguage}, "y", 1, true, true));
  EXPECT_EQ(accessor->GetDictionarySize(), 2u);
  auto shared = NewAccessor();
  EXPECT_EQ(shared->GetDictionarySize(), 1u);
  // A refresh keeps the copy.
  accessor->RefreshData();
  EXPECT_EQ(accessor->GetDictionarySize(), 2u);

  ASSERT_TRUE(accessor->NewEmptyDictionary());
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);
  ASSERT_TRUE(accessor->InsertOrUpdate({"b"}, {kLanguage}, "y", 1, true, true));
  // Persist must write the dictionary the accessor works on now; the data manager's also holds one
  // entry, but this one was emptied first and holds "y".
  EXPECT_EQ(PersistedOf(*accessor)->Size(), 1u);
  EXPECT_EQ(shared->GetDictionarySize(), 1u);

  // Made without a data id: its own empty dictionary of the given version.
  EnrollEngineSettings("hi-en#3.2");
  MutableDictionaryAccessor own(kEngine, kUser, &data_, &settings_, "3.2");
  EXPECT_EQ(own.GetSettingVersion(), "3.2");
  ASSERT_TRUE(own.InsertOrUpdate("x", 2, true));
  EXPECT_EQ(own.GetDictionarySize(), 2u);
  own.SetLastSyncTime(1234);
  EXPECT_EQ(own.GetLastSyncTime(), 1234u);
  EXPECT_EQ(PersistedOf(own)->GetVersion(), "3.2");
  // Clearing drops the entries but not the version, as the persisted copy shows.
  ASSERT_TRUE(own.Clear());
  EXPECT_EQ(own.GetDictionarySize(), 0u);
  EXPECT_EQ(PersistedOf(own)->GetVersion(), "3.2");
  EXPECT_TRUE(own.Compact(10));
}

// A setting manager that, while armed, looks from another thread whether
// a reader could take the accessor's lock while its setting is re-read.
class ProbingSettingManager : public SettingManager {
 public:
  TaggedRefcountedPtr<std::string>* RefAndGetSetting(const std::string& engine_id,
                                                     const std::string& user_id,
                                                     int setting_type) override {
    // Fires once: the pointer is cleared before the probe, so later reads of the setting pass
    // straight through to the base class.
    if (probe_ != nullptr && setting_type == proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING) {
      absl::Mutex& mutex = MutableDictionaryAccessorTestPeer::mutex(*probe_);
      probe_ = nullptr;
      // A second thread is needed because the calling one is expected to hold the mutex already,
      // and a thread must not try to lock it again. It only tries the lock, since waiting for it
      // would deadlock with the join below.
      std::thread reader([&] {
        if (mutex.ReaderTryLock()) {
          mutex.ReaderUnlock();
          reader_could_lock_ = true;
        }
      });
      // Joining before going on makes the plain bool written by the thread visible here without a
      // lock of its own.
      reader.join();
      probed_ = true;
    }
    return SettingManager::RefAndGetSetting(engine_id, user_id, setting_type);
  }

  // Null means not armed; the test sets it once the accessor is built.
  MutableDictionaryAccessor* probe_ = nullptr;
  bool probed_ = false;
  bool reader_could_lock_ = false;
};

TEST_F(MutableDictionaryAccessorTest, ANewEmptyDictionaryReadsItsSettingUnderTheLock) {
  // Declared before the accessor so that it is destroyed after it.
  ProbingSettingManager probing;
  proto::TokenDictionaryDataSetting tokens;
  tokens.add_data_id("tokens");
  ASSERT_TRUE(probing.EnrollSetting(kEngine, kUser, proto::TOKEN_DICTIONARY_DATA_SETTING,
                                    tokens.SerializeAsString()));
  auto accessor =
      std::make_unique<MutableDictionaryAccessor>(kEngine, kUser, "user", &data_, &probing);
  // Enrolled after construction, so the accessor has a new value to pick up when it starts the
  // empty dictionary.
  proto::MutableDictionaryAccessorSetting setting;
  setting.set_negligible_target_chars("-");
  ASSERT_TRUE(probing.EnrollSetting(kEngine, kUser, proto::MUTABLE_DICTIONARY_ACCESSOR_SETTING,
                                    setting.SerializeAsString()));
  // Arming this late leaves the reads made by the constructor out of the probe.
  probing.probe_ = accessor.get();
  ASSERT_TRUE(accessor->NewEmptyDictionary());
  // Guards the next check, which would pass trivially if the setting had never been re-read.
  ASSERT_TRUE(probing.probed_);
  EXPECT_FALSE(probing.reader_could_lock_);
  // Once the refresh is over, a reader gets in.
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);
}

}  // namespace mutable_dictionary_accessor_test
}  // namespace i18n_input::engine::hmm
