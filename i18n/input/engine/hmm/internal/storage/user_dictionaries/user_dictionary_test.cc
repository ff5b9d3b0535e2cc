/*
 * Runs one set of tests against the double trie and the single trie user dictionary, each created
 * by class name through the model registry. Tests write pairs under a simulated clock standing at
 * day 20000, then look at the result by direct lookup, by full traversal and through the key and
 * value iterators. Persisted bytes are loaded into a second dictionary to check the layout, older
 * images and failing input. A dictionary needs Initialize or a successful load before it accepts
 * words. The compaction tests build on the same fixture and move the clock to give entries an age.
 */
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_trie_writer.h"
#include "testing/input_method_dictionaries/user_dictionary_writer.h"
#include "util/time/simulated_clock.h"

namespace i18n_input::engine::hmm {
namespace user_dictionary_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using tolva_testing::ChunkBytes;
using tolva_testing::ChunkOf;
using tolva_testing::PersistedBytes;

// Day number counted from the Unix epoch. Stored days are 16 bits wide and are compared with it.
constexpr int64_t kToday = 20000;

// Returns null both when the registry does not know the name and when the model it creates is not
// a UserDictionary.
std::unique_ptr<UserDictionary> NewOfClass(const std::string& name) {
  auto model = DataModelInterfaceRegisterer::CreateByNameOrAlias(name);
  if (!model.ok()) return nullptr;
  return std::unique_ptr<UserDictionary>(dynamic_cast<UserDictionary*>(model->release()));
}

// A count of -1 stands for a pair that is not stored. That differs from 0, which is a removed pair
// whose mark is still kept.
struct Stored {
  int count = -1;
  bool modified = false;
  bool direct = false;
  bool target_key = false;
  uint16_t day = 0;
  int type = -1;
};

Stored Read(const UserDictionary& dict, absl::string_view key, absl::string_view value) {
  Stored s;
  if (!dict.GetUserDictionaryData(key, value, &s.count, &s.modified, &s.direct, &s.target_key,
                                  &s.day, &s.type)) {
    // Puts back the sentinel, whatever the failed lookup may have written into the count.
    s.count = -1;
  }
  return s;
}

// "key=value count" of every pair the traversal yields.
std::vector<std::string> Traversed(const UserDictionary& dict) {
  std::vector<std::string> out;
  // The caller owns the iterator. Traverse gives null on a dictionary that was never loaded, which
  // yields an empty list here.
  std::unique_ptr<UserDictionary::TraverseIterator> it(dict.Traverse());
  if (it == nullptr) return out;
  for (; !it->Done(); it->Next()) {
    UserDictionary::Entry e;
    EXPECT_TRUE(it->GetEntry(&e));
    // The text also carries the expansion type and an m for modified entries: a removed pair k, v
    // of type 0 reads "k=v 0 t0 m".
    out.push_back(absl::StrCat(e.key, "=", e.value, " ", e.count, " t", e.expansion_type,
                               e.modified ? " m" : ""));
  }
  return out;
}

// "key=value" of what the key iterator shows for a query.
std::vector<std::string> Shown(const UserDictionary& dict, absl::string_view key) {
  std::vector<std::string> out;
  // Unlike the traversal, this iterator leaves out pairs whose count is 0, so comparing the two
  // shows whether a mark is hidden or really gone.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict.GetKeyIterator(DictionaryInterface::kExactMatch));
  if (it == nullptr || !it->Push(key)) return out;
  for (; !it->Done(); it->Next()) {
    std::string k;
    std::string v;
    it->GetKey(&k);
    it->GetValue(&v);
    out.push_back(k + "=" + v);
  }
  return out;
}

// The test parameter is the class name, used for the registry lookup and for picking the matching
// image layout.
class UserDictionaryTest : public testing::TestWithParam<const char*> {
 protected:
  // Starts one hour into day kToday, at 1728003600 seconds, so the day number is not decided by a
  // midnight boundary.
  UserDictionaryTest() : clock_(absl::FromUnixSeconds(kToday * 86400 + 3600)) {}

  // Gives a dictionary that is neither initialized nor loaded, but already reads the simulated
  // clock.
  std::unique_ptr<UserDictionary> New() {
    auto dict = NewOfClass(GetParam());
    if (dict != nullptr) dict->set_clock(&clock_);
    return dict;
  }
  // The category travels through the load option, as it does when a dictionary starts without a
  // file.
  std::unique_ptr<UserDictionary> NewInitialized(int category = 0) {
    auto dict = New();
    proto::LoadOption option;
    option.set_default_token_category(category);
    EXPECT_TRUE(dict->Initialize(option));
    return dict;
  }
  // Persists and loads into a new dictionary, which must take every byte.
  std::unique_ptr<UserDictionary> Reload(const UserDictionary& dict) {
    // Three sizes have to agree: the bytes written, the size announced beforehand, and the number
    // of bytes the loader says it consumed.
    const std::string bytes = PersistedBytes(dict);
    EXPECT_EQ(bytes.size(), dict.GetSerializedSizeInBytes());
    auto loaded = New();
    const absl::StatusOr<uint64_t> n = loaded->TryLoadFromMemoryChunk(ChunkOf(bytes));
    EXPECT_TRUE(n.ok()) << n.status();
    if (n.ok()) EXPECT_EQ(*n, bytes.size());
    return loaded;
  }
  // Takes the image by value because it fills in the name of the inner dictionary class. That name
  // has to match the kind under test.
  std::string Legacy(tolva_testing::LegacyUserDictionaryImage image) {
    image.underlying = std::string(GetParam()) == "SingleTrieUserDictionary"
                           ? "SingleTrieMutableDictionary"
                           : "MutableDictionary";
    return tolva_testing::WriteLegacyUserDictionaryImage(image);
  }

  // Dictionaries keep a pointer to this clock. As a fixture member it outlives the ones that are
  // local to a test body.
  util::SimulatedClock clock_;
};

// The class name becomes the suffix of each test name, so a failure shows which kind it belongs
// to.
INSTANTIATE_TEST_SUITE_P(BothKinds, UserDictionaryTest,
                         testing::Values("DoubleTrieUserDictionary", "SingleTrieUserDictionary"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(UserDictionaryTest, IsRegisteredUnderItsClassName) {
  EXPECT_EQ(*DataModelInterfaceRegisterer::ResolveName(GetParam()), GetParam());
  auto dict = New();
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetClassName(), GetParam());
}

// Between construction and the first load, queries give zero or null and changes give false; none
// of these calls may crash.
TEST_P(UserDictionaryTest, NothingWorksBeforeALoad) {
  auto dict = New();
  EXPECT_EQ(dict->Size(), 0u);
  EXPECT_EQ(dict->GetSerializedSizeInBytes(), 0u);
  EXPECT_EQ(dict->GetKeyIterator(DictionaryInterface::kExactMatch), nullptr);
  EXPECT_EQ(dict->Traverse(), nullptr);
  EXPECT_FALSE(dict->InsertOrUpdate("k", "v", 1, true, true, false, 0));
  EXPECT_FALSE(dict->Clear());
  EXPECT_FALSE(dict->Compact(10));
  MemoryChunk out;
  MemoryChunkStoragePersister persister(&out);
  EXPECT_FALSE(dict->Persist(&persister));
}

TEST_P(UserDictionaryTest, NewDictionaryPersistsAsThreeOneAndLoadsBackWithThatVersion) {
  auto dict = NewInitialized();
  EXPECT_EQ(dict->GetVersion(), "");
  const std::string bytes = PersistedBytes(*dict);
  ASSERT_GE(bytes.size(), 16u);
  // Bytes 8 to 15 hold major and minor as 32-bit little-endian numbers. The explicit length is
  // needed because the literal contains zero bytes.
  EXPECT_EQ(bytes.substr(8, 8), std::string("\x03\0\0\0\x01\0\0\0", 8));
  EXPECT_EQ(bytes.substr(0, 16), tolva_testing::UserDictionaryHeader(3, 1));
  EXPECT_EQ(dict->GetVersion(), "") << "persisting does not set the version";
  EXPECT_EQ(Reload(*dict)->GetVersion(), "3.1");
}

TEST_P(UserDictionaryTest, SetVersionTakesTwoUnsignedNumbersOnce) {
  auto dict = NewInitialized();
  // The empty string selects the default 3.1. It still counts as the one permitted setting, so the
  // later 2.7 is refused.
  EXPECT_TRUE(dict->SetVersion(""));
  EXPECT_EQ(dict->GetVersion(), "3.1");
  EXPECT_FALSE(dict->SetVersion("2.7")) << "a version is set only once";

  dict = NewInitialized();
  // A missing part, an extra part, a letter, signs, an empty minor, and 4294967296, which is 2^32
  // and so one more than 32 bits can hold.
  for (const char* bad : {"3", "3.1.0", "a.1", "-1.0", "1.", "+1.2", "4294967296.0"}) {
    // A new capture for each string, so that exactly one message is expected each time.
    LogCapture log;
    EXPECT_FALSE(dict->SetVersion(bad)) << bad;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(absl::StrCat("Unsupported version format. Expect '[major "
                                         "version].[minor version]' but get ",
                                         bad)));
    EXPECT_EQ(dict->GetVersion(), "");
  }
  EXPECT_TRUE(dict->SetVersion("2.7"));
  EXPECT_EQ(dict->GetVersion(), "2.7");
  EXPECT_FALSE(dict->SetVersion("2.8"));
}

// Only the major is replaced on writing: 0.7 is written as 3.7. The dictionary in memory keeps
// reporting the version it was given, and its words survive the round trip.
TEST_P(UserDictionaryTest, AnotherMajorSetFromOutsideIsWrittenAsMajorThreeAndReadsBack) {
  for (const char* version : {"2.7", "0.7", "4.7"}) {
    auto dict = NewInitialized();
    ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 4, false, true, false, 0));
    ASSERT_TRUE(dict->SetVersion(version));
    const std::string bytes = PersistedBytes(*dict);
    EXPECT_EQ(bytes.substr(0, 16), tolva_testing::UserDictionaryHeader(3, 7)) << version;
    EXPECT_EQ(dict->GetVersion(), version);
    auto loaded = Reload(*dict);
    EXPECT_EQ(loaded->GetVersion(), "3.7");
    EXPECT_EQ(Read(*loaded, "k", "v").count, 4);
  }
}

TEST_P(UserDictionaryTest, AnUnsupportedHeaderFailsTheTryAndStartsAnEmptyDictionary) {
  auto source = NewInitialized();
  ASSERT_TRUE(source->InsertOrUpdate("k", "v", 4, false, true, false, 0));
  const std::string good = PersistedBytes(*source);
  std::string bad_checksum = good;
  // Flips a single bit in the leading bytes of the header; the version numbers stay at 3.1.
  bad_checksum[0] ^= 1;
  std::string major_four = good;
  // Takes the whole 16-byte header from the writer, so the leading bytes are made together with
  // the major of 4.
  major_four.replace(0, 16, tolva_testing::UserDictionaryHeader(4, 1));
  for (const std::string& image : {bad_checksum, major_four}) {
    auto dict = New();
    {
      LogCapture log;
      // The Try form reports the error and leaves the dictionary without words. The plain load
      // further down recovers from the same image.
      const absl::StatusOr<uint64_t> tried = dict->TryLoadFromMemoryChunk(ChunkOf(image));
      ASSERT_FALSE(tried.ok());
      EXPECT_EQ(tried.status().code(), absl::StatusCode::kInternal);
      EXPECT_EQ(tried.status().message(), "Unsupported header version.");
      ASSERT_EQ(log.Messages(absl::LogSeverity::kError).size(), 1u);
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError)[0],
                  HasSubstr("The header versions are unsupported.major: "));
      EXPECT_EQ(dict->Size(), 0u);
    }
    LogCapture log;
    const absl::StatusOr<uint64_t> loaded =
        dict->LoadFromMemoryChunk(ChunkOf(image), proto::LoadOption().SerializeAsString());
    ASSERT_TRUE(loaded.ok());
    // After the fallback the returned size is that of the new empty dictionary, not the length of
    // the rejected image.
    EXPECT_EQ(*loaded, dict->GetSerializedSizeInBytes());
    EXPECT_GT(*loaded, 0u);
    EXPECT_EQ(dict->Size(), 0u);
    // The fallback does not take over the version found in the rejected image.
    EXPECT_EQ(dict->GetVersion(), "");
    // The dropped status is told: the next persist replaces the user's words.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                Contains(HasSubstr("Unsupported header version.")));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning),
                ElementsAre("Using default token category 0"));
  }
}

TEST_P(UserDictionaryTest, FailedLoadsNameTheirCauseAndKeepThePreviousState) {
  auto source = NewInitialized();
  ASSERT_TRUE(source->InsertOrUpdate("k", "v", 4, false, true, false, 0));
  const std::string good = PersistedBytes(*source);
  const std::string header = good.substr(0, 16);
  // The meta data follows the 16-byte header, with its own length in the first four bytes.
  uint32_t meta_length;
  std::memcpy(&meta_length, good.data() + 16, 4);
  // Length field and meta data are padded together to a multiple of 8. With a meta length of 10,
  // (4 + 10 + 7) / 8 * 8 is 16, so the body starts at byte 32.
  const size_t body = 16 + (4 + meta_length + 7) / 8 * 8;
  struct Case {
    std::string image;
    const char* message;
  };
  // The images fail at successive stages: nothing at all, a cut header, no meta data, meta data of
  // five 0xff bytes that do not parse, no body, a body short of its last 8 bytes, and a major 2
  // header followed only by zeros.
  for (const Case& c : std::vector<Case>{
           {"", "Empty chunk."},
           {header.substr(0, 10), "Failed to read header."},
           {header, "Failed to read meta_data."},
           {header + std::string("\x05\0\0\0\xff\xff\xff\xff\xff\0\0\0", 12),
            "Failed to read meta_data."},
           {good.substr(0, body), "Failed to load mutable dictionary."},
           {good.substr(0, good.size() - 8), "Failed to load mutable dictionary."},
           {tolva_testing::UserDictionaryHeader(2, 0) + std::string(8, '\0'),
            "Failed to read meta_data."},
       }) {
    // The target already holds a word with count 2. A failed load must leave both that word and
    // the total as they were, so nothing may be replaced before the whole image has been read.
    auto dict = NewInitialized();
    ASSERT_TRUE(dict->InsertOrUpdate("x", "y", 2, false, true, false, 0));
    const absl::StatusOr<uint64_t> tried = dict->TryLoadFromMemoryChunk(ChunkOf(c.image));
    ASSERT_FALSE(tried.ok()) << c.message;
    EXPECT_EQ(tried.status().message(), c.message);
    EXPECT_EQ(Read(*dict, "x", "y").count, 2) << c.message;
    EXPECT_EQ(dict->GetDictionaryCount(), 2);
  }
}

TEST_P(UserDictionaryTest, AnImageLoadsWithItsMetaData) {
  auto source = NewInitialized(7);
  ASSERT_TRUE(source->InsertOrUpdate("k", "v", 4, false, true, false, 0));
  source->SetLastSyncTime(123456789012345);
  source->SetPropertyPayload(ChunkOf("prop"));
  auto dict = New();
  const std::string image = PersistedBytes(*source);
  // Empty load options are accepted. Category, total, sync time and property payload then come
  // from the image itself.
  const absl::StatusOr<uint64_t> n = dict->LoadFromMemoryChunk(ChunkOf(image), "");
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, image.size());
  EXPECT_EQ(dict->GetDictionaryCount(), 4);
  EXPECT_EQ(dict->GetLastSyncTime(), 123456789012345u);
  EXPECT_EQ(dict->GetSupportedTokenCategory(), 7);
  MemoryChunk property;
  EXPECT_TRUE(dict->GetPropertyPayload(&property));
  EXPECT_EQ(ChunkBytes(property), "prop");
  // Writing the loaded dictionary again gives the same bytes, so the load lost nothing that is
  // persisted.
  EXPECT_EQ(PersistedBytes(*dict), image);
}

TEST_P(UserDictionaryTest, PropertyPayloadIsZeroedWhenNoneIsKept) {
  auto dict = NewInitialized();
  // The chunk arrives with three bytes of old content. They are overwritten with zeros at
  // unchanged size and the call still returns true; a null chunk is accepted too.
  MemoryChunk property = ChunkOf("abc");
  EXPECT_TRUE(dict->GetPropertyPayload(&property));
  EXPECT_EQ(ChunkBytes(property), std::string(3, '\0'));
  EXPECT_TRUE(dict->GetPropertyPayload(nullptr));
}

// Legacy images: the major's count layout, the property payload only when
// both numbers are non-zero, and a rewrite that reads back as major 3.
TEST_P(UserDictionaryTest, LegacyImagesLoadAndAreWrittenInTheLatestLayout) {
  struct Case {
    uint32_t major;
    uint32_t minor;
    const char* property;
    int indirect_type;
  };
  // Only 1.1 and 2.1 carry a property payload. In majors 0 and 1 an indirect pair reads as type 2,
  // while in major 2 it reads as type 0.
  for (const Case& c : {Case{0, 3, "", 2}, Case{1, 0, "", 2}, Case{1, 1, "props", 2},
                        Case{2, 1, "props", 0}, Case{2, 0, "", 0}}) {
    SCOPED_TRACE(absl::StrCat(c.major, ".", c.minor));
    tolva_testing::LegacyUserDictionaryImage image;
    image.major = c.major;
    image.minor = c.minor;
    image.dictionary_count = 12;
    image.last_sync_time = 99;
    image.property_payload = c.property;
    // The pair a, y is the indirect one, which shows the type rule. The count of b, z is above
    // 2^27 - 1 = 134217727, the largest the current layout holds.
    image.pairs = {{"a", "x", 5, true, true, false, 19990, 0},
                   {"a", "y", 7, false, false, false, 19991, 0},
                   {"b", "z", 200000000, false, true, false, 19992, 0}};
    const std::string bytes = Legacy(image);
    auto dict = New();
    const absl::StatusOr<uint64_t> n = dict->TryLoadFromMemoryChunk(ChunkOf(bytes));
    ASSERT_TRUE(n.ok()) << n.status();
    EXPECT_EQ(*n, bytes.size());
    EXPECT_EQ(dict->GetVersion(), absl::StrCat(c.major, ".", c.minor));
    // The total is taken from the image as it stands. Adding up the pairs would give far more than
    // 12.
    EXPECT_EQ(dict->GetDictionaryCount(), 12);
    EXPECT_EQ(dict->GetLastSyncTime(), 99u);
    // Older meta data does not say whether a payload encoder was used, and loading leaves the
    // field unset.
    EXPECT_FALSE(dict->meta_data().has_use_payload_encoder());
    MemoryChunk property;
    dict->GetPropertyPayload(&property);
    EXPECT_EQ(ChunkBytes(property), c.property);
    // Both the dictionary read from the old layout and its rewritten copy are checked, so a
    // conversion mistake on either side shows.
    const std::unique_ptr<UserDictionary> reloaded = Reload(*dict);
    for (const UserDictionary* d : {dict.get(), reloaded.get()}) {
      const Stored ax = Read(*d, "a", "x");
      EXPECT_EQ(ax.count, 5);
      EXPECT_TRUE(ax.modified);
      EXPECT_EQ(ax.type, 0);
      EXPECT_EQ(ax.day, 19990);
      const Stored ay = Read(*d, "a", "y");
      EXPECT_EQ(ay.count, 7);
      EXPECT_EQ(ay.type, c.indirect_type) << "the older layout reads type 2 for indirect pairs";
      // Read with the major's layout, kept in the latest one: the older
      // layout's 30-bit count is clamped, not misread.
      EXPECT_EQ(Read(*d, "b", "z").count, 134217727);
      EXPECT_FALSE(Read(*d, "b", "z").target_key);
    }
    // The rewrite raises the major to 3 and keeps the minor: an image of 1.1 is written as 3.1.
    const std::string written = PersistedBytes(*dict);
    EXPECT_EQ(written.substr(0, 16), tolva_testing::UserDictionaryHeader(3, c.minor));
    EXPECT_EQ(Reload(*dict)->GetVersion(), absl::StrCat(3, ".", c.minor));
  }
}

TEST_P(UserDictionaryTest, CountsAreClampedToTheLayoutAndTheTotalFollowsWhatIsStored) {
  auto dict = NewInitialized();
  // 200000000 does not fit the 27-bit count, so 134217727 is stored. The total grows by the stored
  // value; otherwise it would no longer match the entries.
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 200000000, false, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, 134217727);
  EXPECT_EQ(dict->GetDictionaryCount(), 134217727);
}

// Type 2 marks an alternative key. Its count is stored as 1 whatever the caller passes, here 9,
// and it adds nothing to the total.
TEST_P(UserDictionaryTest, AlternativeKeysCountOnceAndStayOutOfTheTotal) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 9, true, false, false, 2));
  Stored s = Read(*dict, "k", "v");
  EXPECT_EQ(s.count, 1);
  EXPECT_EQ(s.type, 2);
  EXPECT_EQ(s.day, kToday);
  EXPECT_EQ(dict->GetDictionaryCount(), 0);
  // The total is present in the meta data even though it is 0, so zero can be told from never set.
  EXPECT_TRUE(dict->meta_data().has_dictionary_count());

  // A request of type 0 takes over the type 2 entry. The count becomes 3, not 1 + 3, and the total
  // rises from 0 to 3.
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, true, true, false, 0));
  s = Read(*dict, "k", "v");
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.type, 0);
  EXPECT_EQ(dict->GetDictionaryCount(), 3);

  // A lower-typed entry is not replaced by an alternative key.
  EXPECT_TRUE(dict->InsertOrUpdate("k", "v", 1, true, false, false, 2));
  EXPECT_EQ(Read(*dict, "k", "v").count, 3);
  EXPECT_EQ(Read(*dict, "k", "v").type, 0);
  EXPECT_EQ(dict->GetDictionaryCount(), 3);
}

TEST_P(UserDictionaryTest, InsertOrUpdateWithCountZero) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 5, false, true, false, 0));
  // A count of 0 is refused when the change is flagged as modified, and a negative count is
  // refused in either case. The stored 5 is untouched.
  EXPECT_FALSE(dict->InsertOrUpdate("k", "v", 0, true, true, false, 0));
  EXPECT_FALSE(dict->InsertOrUpdate("k", "v", -1, false, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, 5);
  // An unmodified count of 0 erases the pair completely. Remove, in contrast, keeps a mark behind.
  EXPECT_TRUE(dict->InsertOrUpdate("k", "v", 0, false, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, -1) << "removed for good";
  EXPECT_THAT(Traversed(*dict), IsEmpty());
  EXPECT_EQ(dict->GetDictionaryCount(), 0);
}

TEST_P(UserDictionaryTest, InsertOrUpdateNeverLowersACountOfTheSameType) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 5, false, true, false, 0));
  // A smaller count is accepted without effect: the count stays 5, and the modified flag of the
  // request is not taken over.
  EXPECT_TRUE(dict->InsertOrUpdate("k", "v", 2, true, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, 5);
  EXPECT_FALSE(Read(*dict, "k", "v").modified);
  // The larger count replaces the old one instead of adding to it, so the total is 8 and not 13.
  EXPECT_TRUE(dict->InsertOrUpdate("k", "v", 8, true, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, 8);
  EXPECT_EQ(dict->GetDictionaryCount(), 8);
}

TEST_P(UserDictionaryTest, AddCountTurnsAnAlternativeKeyIntoAWord) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 1, false, false, false, 2));
  // The alternative key's count of 1 is dropped rather than added to, so the word starts at 2. The
  // request is direct, but only the type, the target key flag and the modified flag change.
  ASSERT_TRUE(dict->AddCount("k", "v", 2, true, true, 0));
  const Stored s = Read(*dict, "k", "v");
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(s.type, 0);
  EXPECT_TRUE(s.modified);
  EXPECT_FALSE(s.direct) << "the stored direct flag is kept";
  EXPECT_TRUE(s.target_key);
  EXPECT_EQ(dict->GetDictionaryCount(), 2);

  // A missing pair is inserted as modified.
  ASSERT_TRUE(dict->AddCount("n", "w", 3, true, false, 1));
  EXPECT_EQ(Read(*dict, "n", "w").count, 3);
  EXPECT_TRUE(Read(*dict, "n", "w").modified);
  EXPECT_EQ(Read(*dict, "n", "w").type, 1);
  EXPECT_EQ(dict->GetDictionaryCount(), 5);
  // An increment of 0 is refused, even for a pair that exists.
  EXPECT_FALSE(dict->AddCount("n", "w", 0, true, false, 1));
}

// The lower type number wins. A request changes an entry of type 0 when its own type is 0 or 1,
// and the entry never moves to a higher type.
TEST_P(UserDictionaryTest, CountUpdatesRespectTypes) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 4, false, true, false, 0));
  // A type-1 request may update a type-0 entry, which keeps type 0.
  ASSERT_TRUE(dict->AddCount("k", "v", 1, true, false, 1));
  EXPECT_EQ(Read(*dict, "k", "v").count, 5);
  EXPECT_EQ(Read(*dict, "k", "v").type, 0);
  // A type-2 request leaves it alone.
  ASSERT_TRUE(dict->AddCount("k", "v", 1, true, false, 2));
  EXPECT_EQ(Read(*dict, "k", "v").count, 5);
  EXPECT_EQ(dict->GetDictionaryCount(), 5);
}

TEST_P(UserDictionaryTest, DecreasingBelowZeroLeavesAHiddenMarkAndNoNegativeTotal) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("k", "w", 2, false, true, false, 0));
  // 3 - 10 stops at 0. The total loses only the 3 that were stored, going from 5 to 2, and the
  // pair stays as a modified mark that the key iterator hides.
  ASSERT_TRUE(dict->DecreaseCount("k", "v", 10, true, false, 0));
  EXPECT_EQ(Read(*dict, "k", "v").count, 0);
  EXPECT_TRUE(Read(*dict, "k", "v").modified);
  EXPECT_EQ(dict->GetDictionaryCount(), 2);
  EXPECT_THAT(Shown(*dict, "k"), ElementsAre("k=w"));
  // Unlike AddCount, decreasing a missing pair fails and does not create it.
  EXPECT_FALSE(dict->DecreaseCount("missing", "v", 1, true, false, 0));
}

TEST_P(UserDictionaryTest, RemoveLeavesAMarkThatMarkAsUnmodifiedClears) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, false, true, false, 0));
  // The pair stays in the store with count 0 and the modified flag, so the removal can still be
  // exported. Its count leaves the total at once.
  ASSERT_TRUE(dict->Remove("k", "v"));
  EXPECT_EQ(dict->GetDictionaryCount(), 0);
  EXPECT_FALSE(dict->Remove("k", "v")) << "already a mark";
  EXPECT_THAT(Traversed(*dict), ElementsAre("k=v 0 t0 m"));
  EXPECT_THAT(Shown(*dict, "k"), IsEmpty());
  // Clearing the flag on a count of 0 drops the entry itself, since nothing is left to export. A
  // further Remove then finds no pair.
  EXPECT_TRUE(dict->MarkAsUnmodified("k", "v"));
  EXPECT_THAT(Traversed(*dict), IsEmpty());
  EXPECT_FALSE(dict->Remove("k", "v"));
}

TEST_P(UserDictionaryTest, MarkAsUnmodifiedWithAnExpectedCount) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, true, true, false, 0));
  // The expected count of 2 differs from the stored 3, so the call fails and the flag stays. A
  // change made since the caller last read the pair is thus not lost from the export.
  EXPECT_FALSE(dict->MarkAsUnmodified("k", "v", 2));
  EXPECT_TRUE(Read(*dict, "k", "v").modified);
  // Moves to day 20002, so that a day rewritten by the next call would differ from kToday.
  clock_.AdvanceTime(absl::Hours(48));
  EXPECT_TRUE(dict->MarkAsUnmodified("k", "v", 3));
  const Stored s = Read(*dict, "k", "v");
  EXPECT_FALSE(s.modified);
  EXPECT_EQ(s.count, 3);
  EXPECT_EQ(s.day, kToday) << "the day is kept";
}

// The cost of a pair is the negative logarithm of its count divided by the total, quantized to one
// byte.
TEST_P(UserDictionaryTest, CostsAreQuantizedNegativeLogsOfTheShare) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 5, false, true, false, 0));
  MemoryChunk payload;
  {
    // 5 of 5 is a share of 1, whose logarithm is 0. The iterator lives in its own block and is
    // destroyed before the next insert changes the store.
    scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
        dict->GetKeyIterator(DictionaryInterface::kExactMatch));
    ASSERT_TRUE(it->Push("k"));
    ASSERT_FALSE(it->Done());
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    EXPECT_EQ(ChunkBytes(payload), std::string(1, '\0')) << "a share of 1 costs nothing";
  }
  // The second pair doubles the total to 10, so each share is 5 / 10 and each cost is log 2, about
  // 0.693.
  ASSERT_TRUE(dict->InsertOrUpdate("k", "w", 5, false, true, false, 0));
  EXPECT_EQ(dict->GetDictionaryCount(), 10);
  const Quantizer quantizer;
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict->GetKeyIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->Push("k"));
  ASSERT_FALSE(it->Done());
  ASSERT_TRUE(it->GetKeyValuePayload(&payload));
  ASSERT_EQ(payload.GetSize(), 1u);
  EXPECT_EQ(payload.GetConstBasePointer()[0], quantizer.Encode(std::log(2.0f)));
  // The id taken from the iterator must lead to the same payload when it is looked up directly in
  // the dictionary.
  uint64_t id;
  ASSERT_TRUE(it->GetEntryId(&id));
  MemoryChunk by_id;
  ASSERT_TRUE(dict->GetKeyValuePayload(id, &by_id));
  EXPECT_EQ(ChunkBytes(by_id), ChunkBytes(payload));

  // Without a total no cost can be formed.
  auto empty_total = NewInitialized();
  // A type 2 entry is stored but left out of the total, which therefore stays 0. The iterator
  // still shows the pair; only its payload cannot be formed.
  ASSERT_TRUE(empty_total->InsertOrUpdate("k", "v", 1, false, true, false, 2));
  EXPECT_FALSE(empty_total->ConvertKvCountToPayload(1, &payload));
  scoped_destroyable_ptr<DictionaryInterface::Iterator> alt(
      empty_total->GetKeyIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(alt->Push("k"));
  ASSERT_FALSE(alt->Done());
  EXPECT_FALSE(alt->GetKeyValuePayload(&payload));
}

TEST_P(UserDictionaryTest, ValueIteratorSumsTheValuesPairsAndHidesEmptyValues) {
  // Value v has counts 3 and 1 of normal type plus one alternative key. The removed w adds
  // nothing, so the total is 4.
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("a", "v", 3, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("b", "v", 1, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("c", "v", 1, false, true, false, 2));
  ASSERT_TRUE(dict->InsertOrUpdate("a", "w", 4, false, true, false, 0));
  ASSERT_TRUE(dict->Remove("a", "w"));
  EXPECT_EQ(dict->GetDictionaryCount(), 4);
  const Quantizer quantizer;
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict->GetValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->Push("v"));
  ASSERT_FALSE(it->Done());
  MemoryChunk payload;
  // A value stands for several pairs here, so there is no single key-value payload to return.
  EXPECT_FALSE(it->GetKeyValuePayload(&payload));
  ASSERT_TRUE(it->GetValuePayload(&payload));
  // A value payload is a 32-bit level, while the payload of a single pair is one byte.
  ASSERT_EQ(payload.GetSize(), 4u);
  int32_t level;
  std::memcpy(&level, payload.GetConstBasePointer(), 4);
  EXPECT_EQ(level, quantizer.Encode(0.0f)) << "3 + 1 of 4; the alternative key is left out";
  it->Next();
  EXPECT_TRUE(it->Done());
  scoped_destroyable_ptr<DictionaryInterface::Iterator> removed(
      dict->GetValueIterator(DictionaryInterface::kExactMatch));
  // The result of Push is not checked, because it is Done that shows the value as hidden.
  removed->Push("w");
  EXPECT_TRUE(removed->Done()) << "a value whose pairs sum below 1 is hidden";

  // By id, a value with an alternative key has no payload.
  scoped_destroyable_ptr<DictionaryInterface::Iterator> entry(
      dict->GetTraverseByEntryValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(entry->Push("v"));
  ASSERT_FALSE(entry->Done());
  uint64_t id;
  // This iterator supplies ids of values. The lookup by id refuses v because of its alternative
  // key, while the summing iterator above only skips that pair.
  ASSERT_TRUE(entry->GetEntryId(&id));
  EXPECT_FALSE(dict->GetValuePayload(id, &payload));
  LogCapture log;
  EXPECT_FALSE(entry->GetKeyValuePayload(&payload));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Not implemented, should not be called."));
}

TEST_P(UserDictionaryTest, ValuePayloadByIdSumsThePairs) {
  // Value v sums 2 + 2 out of a total of 8, a share of one half, so its level encodes log 2.
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("a", "v", 2, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("b", "v", 2, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("c", "w", 4, false, true, false, 0));
  scoped_destroyable_ptr<DictionaryInterface::Iterator> it(
      dict->GetTraverseByEntryValueIterator(DictionaryInterface::kExactMatch));
  ASSERT_TRUE(it->Push("v"));
  uint64_t id;
  ASSERT_TRUE(it->GetEntryId(&id));
  MemoryChunk payload;
  ASSERT_TRUE(dict->GetValuePayload(id, &payload));
  int32_t level;
  std::memcpy(&level, payload.GetConstBasePointer(), 4);
  EXPECT_EQ(level, Quantizer().Encode(std::log(2.0f)));
  // Setting bit 47 turns the id into one that names no stored value, and the lookup has to fail
  // instead of returning a sum.
  EXPECT_FALSE(dict->GetValuePayload(id | (uint64_t{1} << 47), &payload));
}

// Adds a way to fill a dictionary with entries of a chosen age, which is what compaction decides
// by.
class CompactionTest : public UserDictionaryTest {
 protected:
  // n live entries "kI"="vI" of count I+1 changed `age` days ago.
  void Fill(UserDictionary* dict, int n, int age, const std::string& prefix = "k") {
    // The day of an entry comes from the clock at insertion. The clock goes back by the age first
    // and returns to today afterwards, so Compact measures from kToday.
    clock_.SetTime(absl::FromUnixSeconds((kToday - age) * 86400 + 3600));
    // Even numbers are direct and odd ones indirect. The counts 1 to n add up to n × (n + 1) / 2,
    // which the tests use for the expected totals.
    for (int i = 0; i < n; ++i) {
      ASSERT_TRUE(dict->InsertOrUpdate(absl::StrCat(prefix, i), absl::StrCat("v", i), i + 1,
                                       false, i % 2 == 0, false, 0));
    }
    clock_.SetTime(absl::FromUnixSeconds(kToday * 86400 + 3600));
  }
};

INSTANTIATE_TEST_SUITE_P(BothKinds, CompactionTest,
                         testing::Values("DoubleTrieUserDictionary", "SingleTrieUserDictionary"),
                         [](const auto& info) { return std::string(info.param); });

TEST_P(CompactionTest, NothingHappensWhenEverythingFitsAndIsValid) {
  auto dict = NewInitialized();
  // 900 is exactly 0.9 × 1000, the largest number of entries that needs no removal at this limit.
  Fill(dict.get(), 900, 0);
  ASSERT_TRUE(dict->SetVersion("3.1"));
  // A rebuild would reset the sync time, so comparing the bytes also shows that the meta data was
  // left alone.
  dict->SetLastSyncTime(5);
  const std::string before = PersistedBytes(*dict);
  EXPECT_TRUE(dict->Compact(1000));
  EXPECT_EQ(PersistedBytes(*dict), before);
  EXPECT_EQ(dict->Size(), 900u);
}

TEST_P(CompactionTest, KeepsTheLatestDirectAndMostUsedFirst) {
  auto dict = NewInitialized();
  // With these the store holds 950 entries. That is below the limit of 1000 but above the 900 that
  // are kept, so 50 must go.
  Fill(dict.get(), 50, 3, "old");
  Fill(dict.get(), 900, 0);
  const int64_t total = dict->GetDictionaryCount();
  EXPECT_TRUE(dict->Compact(1000));
  EXPECT_EQ(dict->Size(), 900u);
  // The 50 older ones went.
  EXPECT_EQ(Read(*dict, "old0", "v0").count, -1);
  EXPECT_EQ(Read(*dict, "k0", "v0").count, 1);
  // The removed entries had counts 1 to 50, and the total drops by their sum, 1275.
  EXPECT_EQ(dict->GetDictionaryCount(), total - 50 * 51 / 2);

  // Among entries of one day, direct ones first, then the larger counts.
  auto same_day = NewInitialized();
  // Six of the twelve entries are direct: 0, 2, 4, 6, 8 and 10. The three places left go to the
  // indirect ones of the largest counts, 11, 9 and 7.
  Fill(same_day.get(), 12, 0);
  EXPECT_TRUE(same_day->Compact(10));  // keeps 9
  EXPECT_EQ(same_day->Size(), 9u);
  for (int i : {0, 2, 4, 6, 8, 10, 9, 11, 7}) {
    EXPECT_NE(Read(*same_day, absl::StrCat("k", i), absl::StrCat("v", i)).count, -1) << i;
  }
  for (int i : {1, 3, 5}) {
    EXPECT_EQ(Read(*same_day, absl::StrCat("k", i), absl::StrCat("v", i)).count, -1) << i;
  }
  // Entries 1, 3 and 5 had counts 2, 4 and 6, so the total falls from 78 to 66.
  EXPECT_EQ(same_day->GetDictionaryCount(), 12 * 13 / 2 - 2 - 4 - 6);
}

TEST_P(CompactionTest, StaleAndDeadEntriesGoEvenBelowTheLimit) {
  // Twelve of these words would fit easily, so what goes here goes because of its age. The cut-off
  // lies between 62 and 63 days.
  auto dict = NewInitialized();
  Fill(dict.get(), 3, 63, "stale");
  Fill(dict.get(), 3, 62, "edge");
  Fill(dict.get(), 3, 0);
  ASSERT_TRUE(dict->Remove("k0", "v0"));  // a mark still to be exported
  ASSERT_TRUE(dict->Remove("k1", "v1"));
  // This pair has a count of 3, so only its flag is cleared and the entry stays.
  ASSERT_TRUE(dict->MarkAsUnmodified("k2", "v2"));
  EXPECT_TRUE(dict->Compact(1000));
  EXPECT_EQ(Read(*dict, "stale0", "v0").count, -1);
  EXPECT_EQ(Read(*dict, "stale2", "v2").count, -1);
  EXPECT_EQ(Read(*dict, "edge0", "v0").count, 1) << "62 days old is still kept";
  EXPECT_EQ(Read(*dict, "k0", "v0").count, 0) << "a modified mark stays for the export";
  EXPECT_EQ(Read(*dict, "k2", "v2").count, 3);
  // Left are the three edge entries, the marks k0 and k1, and k2.
  EXPECT_EQ(dict->Size(), 6u);
  // Edge counts 1 + 2 + 3 plus the 3 of k2 give 9. The marks add 0, and the stale entries took
  // their 6 with them.
  EXPECT_EQ(dict->GetDictionaryCount(), 1 + 2 + 3 + 3);

  // A mark already exported (count 0, not modified) comes only from an
  // image; it goes too.
  tolva_testing::LegacyUserDictionaryImage image;
  image.dictionary_count = 4;
  // Both pairs carry today's date, so age cannot be what removes the dead one.
  image.pairs = {{"live", "x", 4, false, true, false, kToday, 0},
                 {"dead", "x", 0, false, true, false, kToday, 0}};
  auto loaded = New();
  ASSERT_TRUE(loaded->TryLoadFromMemoryChunk(ChunkOf(Legacy(image))).ok());
  EXPECT_TRUE(loaded->Compact(1000));
  EXPECT_THAT(Traversed(*loaded), ElementsAre("live=x 4 t0"));
  EXPECT_EQ(loaded->GetDictionaryCount(), 4);
}

TEST_P(CompactionTest, BeyondFortyThousandRemovalsTheDictionaryIsRebuilt) {
  auto dict = NewInitialized(4);
  proto::LoadOption option;
  // Keeping 90 of 40101 entries means removing 40011, just past the 40000 at which Compact builds
  // a new dictionary instead of erasing one by one.
  Fill(dict.get(), 40101, 0);
  ASSERT_TRUE(dict->SetVersion("3.1"));
  dict->SetLastSyncTime(77);
  dict->SetPropertyPayload(ChunkOf("p"));
  const int64_t total = dict->GetDictionaryCount();
  EXPECT_TRUE(dict->Compact(100));  // keeps 90
  EXPECT_EQ(dict->Size(), 90u);
  // Kept: the direct (even) entries of the largest counts.
  int64_t kept = 0;
  // Steps down through the even numbers from 40100 to 39922, which are 90 entries. The sum of
  // their counts is the total expected after the rebuild.
  for (int i = 40100; i > 40100 - 180; i -= 2) {
    ASSERT_EQ(Read(*dict, absl::StrCat("k", i), absl::StrCat("v", i)).count, i + 1);
    kept += i + 1;
  }
  EXPECT_EQ(dict->GetDictionaryCount(), kept);
  EXPECT_LT(kept, total);
  // The rebuild starts new meta data: version and sync time are reset, while the category and the
  // property payload are carried over.
  EXPECT_EQ(dict->GetVersion(), "");
  EXPECT_EQ(dict->GetLastSyncTime(), 0u);
  EXPECT_EQ(dict->GetSupportedTokenCategory(), 4);
  MemoryChunk property;
  dict->GetPropertyPayload(&property);
  EXPECT_EQ(ChunkBytes(property), "p");
}

// Clear drops the words together with the version, total and sync time. Settings that describe the
// store rather than its content stay.
TEST_P(UserDictionaryTest, ClearKeepsCategoryEncoderUseAndProperty) {
  auto dict = New();
  proto::LoadOption option;
  option.set_default_token_category(3);
  option.set_encode_payload(true);
  ASSERT_TRUE(dict->Initialize(option));
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, false, true, false, 0));
  ASSERT_TRUE(dict->SetVersion("3.1"));
  dict->SetLastSyncTime(8);
  dict->SetPropertyPayload(ChunkOf("pp"));
  ASSERT_TRUE(dict->Clear());
  EXPECT_EQ(dict->Size(), 0u);
  EXPECT_EQ(dict->GetSupportedTokenCategory(), 3);
  EXPECT_TRUE(dict->meta_data().use_payload_encoder());
  EXPECT_EQ(dict->GetVersion(), "");
  EXPECT_EQ(dict->GetDictionaryCount(), 0);
  EXPECT_EQ(dict->GetLastSyncTime(), 0u);
  EXPECT_EQ(dict->meta_data().property_payload(), "pp");
  // With the encoder handed down, pairs still load back, and the single
  // trie keeps a key's values by count.
  ASSERT_TRUE(dict->InsertOrUpdate("k", "v", 3, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("k", "w", 9, false, true, false, 0));
  auto loaded = Reload(*dict);
  EXPECT_EQ(Read(*loaded, "k", "w").count, 9);
  if (std::string(GetParam()) == "SingleTrieUserDictionary") {
    EXPECT_THAT(Shown(*loaded, "k"), ElementsAre("k=w", "k=v"));
  } else {
    EXPECT_THAT(Shown(*loaded, "k"), UnorderedElementsAre("k=w", "k=v"));
  }
}

// Feeds the letters of a key as separate inputs and reads back the pairs that the breadth-first
// iterator finds for them.
TEST_P(UserDictionaryTest, BreadthFirstKeysHideMarksAndGiveCosts) {
  auto dict = NewInitialized();
  ASSERT_TRUE(dict->InsertOrUpdate("ab", "x", 2, false, true, false, 0));
  ASSERT_TRUE(dict->InsertOrUpdate("ab", "y", 2, false, true, false, 0));
  ASSERT_TRUE(dict->Remove("ab", "y"));
  scoped_destroyable_ptr<DictionaryInterface::BFSIterator> it(
      dict->GetBFSKeyIterator(DictionaryInterface::BFSIteratorOptions()));
  ASSERT_NE(it, nullptr);
  BFSIteratorInput a;
  // Each input spans one position: a runs from 0 to 1 and b from 1 to 2. The key ab is found by
  // following both.
  a.from = 0;
  a.to = 1;
  a.text = "a";
  a.input_units = 1;
  a.can_start = true;
  a.can_continue = true;
  BFSIteratorInput b = a;
  b.from = 1;
  b.to = 2;
  b.text = "b";
  // A key may not begin at the second input, so b can only continue what a has started.
  b.can_start = false;
  it->Add(a);
  it->Add(b);
  // Both inputs have to be added first; 2 is the position where the key ab ends.
  it->PrepareEntries(2);
  std::vector<std::string> values;
  for (; !it->Done(); it->Next()) {
    std::string value;
    it->GetValue(&value);
    MemoryChunk payload;
    EXPECT_TRUE(it->GetKeyValuePayload(&payload));
    // With y removed, x holds the whole total of 2. A share of 1 costs 0, which is a single zero
    // byte.
    EXPECT_EQ(ChunkBytes(payload), std::string(1, '\0'));
    values.push_back(value);
  }
  EXPECT_THAT(values, ElementsAre("x"));
}

// Goes through the data manager: the data type selects the class, and the load options are passed
// in serialized form.
TEST_P(UserDictionaryTest, TheDataManagerMakesItFromAFileOrStartsItEmpty) {
  tolva_testing::ScratchDir dir;
  auto source = NewInitialized();
  ASSERT_TRUE(source->InsertOrUpdate("k", "v", 6, false, true, false, 0));
  const std::string path = dir.Write("user.dict", PersistedBytes(*source));
  // Must agree with the class under test, because the manager gets only this number, the path and
  // the options.
  const int32_t type = std::string(GetParam()) == "SingleTrieUserDictionary"
                           ? proto::SINGLE_TRIE_USER_DICTIONARY_DATA
                           : proto::USER_DICTIONARY_DATA;
  proto::LoadOption option;
  option.set_default_token_category(5);
  DataInfo stored(type, path);
  stored.load_options = option.SerializeAsString();
  // The path names a file that was never written, so the manager has to start an empty dictionary
  // from the options.
  DataInfo missing(type, dir.Path("none.dict"));
  missing.load_options = option.SerializeAsString();

  DataManager manager;
  ASSERT_TRUE(manager.EnrollData("stored", stored));
  ASSERT_TRUE(manager.EnrollData("missing", missing));
  using Model = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;
  // Holds the reference for the rest of the test, which keeps the raw dictionary pointer taken
  // from it valid.
  Model loaded(manager.RefAndGetDataModel("stored"));
  ASSERT_TRUE(loaded);
  auto* dict = dynamic_cast<UserDictionary*>(loaded->get());
  ASSERT_NE(dict, nullptr);
  EXPECT_EQ(dict->GetClassName(), GetParam());
  EXPECT_EQ(Read(*dict, "k", "v").count, 6);
  // The source never had a version set, yet 3.1 was written into the file and is reported after
  // loading.
  EXPECT_EQ(dict->GetVersion(), "3.1");

  Model fresh(manager.RefAndGetDataModel("missing"));
  ASSERT_TRUE(fresh);
  auto* empty = dynamic_cast<UserDictionary*>(fresh->get());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->Size(), 0u);
  // The category can only come from the load options here, as there is no image to read it from.
  EXPECT_EQ(empty->GetSupportedTokenCategory(), 5);
  // The empty dictionary is ready for words without a further Initialize.
  EXPECT_TRUE(empty->InsertOrUpdate("k", "v", 1, true, true, false, 0));
}

}  // namespace user_dictionary_test
}  // namespace i18n_input::engine::hmm
