/*
 * Checks how a settings store files values under an engine id, a user id and a setting type, and
 * how it hands them out as counted holders. Tests enrol a value or a serialized scheme, take a
 * holder, then replace or withdraw the key and look at the holder's bytes, tag and reference
 * count. Tag 0 marks a current holder and tag 1 one that was replaced or withdrawn. Most tests
 * share a fixture whose manager starts empty; the lifetime and thread tests make their own, since
 * one destroys the manager early and the other shares it between threads.
 */
#include "i18n/input/engine/hmm/internal/storage/settings/setting_manager.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "google/protobuf/descriptor.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/base/tagged_refcounted_ptr.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/protos/proto_fill.h"

namespace i18n_input::engine::hmm {
namespace {

using ::google::protobuf::FieldDescriptor;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Setting = refcount::reffed_ptr<TaggedRefcountedPtr<std::string>>;

constexpr int kDecoder = proto::DECODER_SETTING;  // 28
const std::string kE = "E";
const std::string kDefault = "default_user";

// Every setting-bearing field of a scheme: 2 to 28, type = field + 18.
constexpr int kFirstType = proto::TOKEN_DICTIONARY_DATA_SETTING;
// The bounds give types 20 to 46, both included, which is the 27 that the scheme test counts.
constexpr int kLastType = proto::PREDICTION_NGRAM_MODEL_DATA_SETTING;

// A scheme holding every kind of setting, each filled.
proto::SettingScheme FullScheme() {
  // The filled version setting is swapped for an empty one because a version would send the scheme
  // to a versioned engine id. Keeping the sub-message present still makes VERSION_SETTING one of
  // the enrolled types.
  proto::SettingScheme scheme;
  tolva_testing::FillEveryField(&scheme, 3);
  scheme.clear_version_setting();
  scheme.mutable_version_setting();  // present, but no version
  return scheme;
}

class SettingManagerTest : public testing::Test {
 protected:
  // Takes over the reference that RefAndGetSetting counted and gives it back when the Setting goes
  // out of scope. No second reference is added, so one reader beside the store makes a count of 2.
  // A null result becomes a Setting that tests false.
  Setting Get(const std::string& engine_id, const std::string& user_id, int type) {
    return Setting(manager_.RefAndGetSetting(engine_id, user_id, type));
  }

  // The types enrolled for (engine id, user id).
  std::vector<int> Enrolled(const std::string& engine_id, const std::string& user_id) {
    std::vector<int> types;
    // Asks for the exact user, so values reached through the default user are not listed. Types
    // outside the scheme range, such as 999, would not show up either.
    for (int type = kFirstType; type <= kLastType; ++type) {
      if (manager_.IsSettingEnrolled(engine_id, user_id, type)) types.push_back(type);
    }
    return types;
  }

  SettingManager manager_;
};

// The separator appears only with a non-empty version; an empty engine id still gets it.
TEST(SettingManagerInterfaceTest, VersionedEngineId) {
  EXPECT_EQ(SettingManagerInterface::GetVersionedEngineID("e", "3.1"), "e#3.1");
  EXPECT_EQ(SettingManagerInterface::GetVersionedEngineID("e", ""), "e");
  EXPECT_EQ(SettingManagerInterface::GetVersionedEngineID("", "v"), "#v");
}

// The fallback to the default user belongs to reading. IsSettingEnrolled looks at the exact key,
// so it is false for "u" although "u" can read "X".
TEST_F(SettingManagerTest, OtherUsersReadTheDefaultUsersValue) {
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "X"));
  Setting setting = Get(kE, "u", kDecoder);
  ASSERT_TRUE(setting);
  EXPECT_EQ(*setting->get(), "X");
  EXPECT_EQ(setting->tag(), 0);
  EXPECT_FALSE(manager_.IsSettingEnrolled(kE, "u", kDecoder));
  EXPECT_TRUE(manager_.IsSettingEnrolled(kE, kDefault, kDecoder));
  // Readers share the one copy: the store's reference and ours.
  EXPECT_EQ(setting->ref_count(), 2);
  // A read as the default user and a read through the fallback must give the same holder, not two
  // equal copies.
  EXPECT_EQ(Get(kE, kDefault, kDecoder).get(), setting.get());

  // An own value wins over the default user's.
  ASSERT_TRUE(manager_.EnrollSetting(kE, "u", kDecoder, "Y"));
  // The own value affects just its user: "u" now reads "Y" while "w" still falls back to "X".
  EXPECT_EQ(*Get(kE, "u", kDecoder)->get(), "Y");
  EXPECT_EQ(*Get(kE, "w", kDecoder)->get(), "X");
}

// The fallback runs one way, from a user to the default user of the same engine and type. Each
// lookup here differs from the enrolled key in one part and must find nothing.
TEST_F(SettingManagerTest, NothingWhereNoUserHoldsAValue) {
  ASSERT_TRUE(manager_.EnrollSetting(kE, "u", kDecoder, "own"));
  EXPECT_FALSE(Get(kE, kDefault, kDecoder));
  EXPECT_FALSE(Get(kE, "w", kDecoder));  // no fallback to another user
  EXPECT_FALSE(Get(kE, "u", kDecoder + 1));
  EXPECT_FALSE(Get("F", "u", kDecoder));
  EXPECT_FALSE(Get(kE, "u", proto::UNKNOWN_SETTING_TYPE));
}

TEST_F(SettingManagerTest, ReEnrolmentLeavesOldHoldersTheirBytesMarkedOutdated) {
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "old"));
  // Taken before the second enrolment, so this holder has to live through its own replacement.
  Setting before = Get(kE, "u", kDecoder);
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "new"));
  EXPECT_EQ(*before->get(), "old");
  // Re-enrolment puts a new holder in place of the old one instead of writing into it. Clients can
  // therefore keep reading their bytes and learn from the tag that they should fetch again.
  EXPECT_EQ(before->tag(), 1);
  EXPECT_EQ(before->ref_count(), 1);  // the store let go
  Setting after = Get(kE, "u", kDecoder);
  EXPECT_NE(after.get(), before.get());
  EXPECT_EQ(*after->get(), "new");
  EXPECT_EQ(after->tag(), 0);
}

// Type 0 is an invalid argument for both enrolling and withdrawing. Withdrawing it returns false,
// whereas withdrawing an absent key of a usable type returns true.
TEST_F(SettingManagerTest, SettingTypeZeroIsRefused) {
  EXPECT_FALSE(manager_.EnrollSetting(kE, kDefault, proto::UNKNOWN_SETTING_TYPE, "x"));
  // A refused enrolment must not leave an engine entry without settings behind.
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), IsEmpty());
  EXPECT_FALSE(manager_.IsSettingEnrolled(kE, kDefault, proto::UNKNOWN_SETTING_TYPE));
  EXPECT_FALSE(manager_.WithdrawSetting(kE, kDefault, proto::UNKNOWN_SETTING_TYPE));
  // Any other number is filed as it is.
  EXPECT_TRUE(manager_.EnrollSetting(kE, kDefault, 999, "x"));
  EXPECT_TRUE(manager_.IsSettingEnrolled(kE, kDefault, 999));
  EXPECT_TRUE(manager_.EnrollSetting(kE, kDefault, -3, "y"));
  EXPECT_EQ(*Get(kE, kDefault, -3)->get(), "y");
}

TEST_F(SettingManagerTest, WithdrawRemovesExactlyOneKey) {
  // The result says that the key is not there afterwards, not that something was removed.
  EXPECT_TRUE(manager_.WithdrawSetting(kE, kDefault, kDecoder));  // absent: still true
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "d"));
  ASSERT_TRUE(manager_.EnrollSetting(kE, "u", kDecoder, "u"));
  // Held across the withdrawal to show that removal marks a holder outdated just as replacement
  // does, and leaves its bytes alone.
  Setting held = Get(kE, "u", kDecoder);

  EXPECT_TRUE(manager_.WithdrawSetting(kE, "u", kDecoder));
  EXPECT_FALSE(manager_.IsSettingEnrolled(kE, "u", kDecoder));
  EXPECT_EQ(held->tag(), 1);
  EXPECT_EQ(*held->get(), "u");
  // The user now reads the default again.
  EXPECT_EQ(*Get(kE, "u", kDecoder)->get(), "d");
  // The user's key is already gone here. The call must not follow the read fallback and remove the
  // default user's value.
  EXPECT_TRUE(manager_.WithdrawSetting(kE, "u", kDecoder));
  EXPECT_TRUE(manager_.IsSettingEnrolled(kE, kDefault, kDecoder));
}

// A scheme is the complete set for its engine and user: types it leaves out are withdrawn, not
// kept from the scheme before.
TEST_F(SettingManagerTest, SchemeReplacesTheWholeSetOfItsEngineAndUser) {
  const proto::SettingScheme full = FullScheme();
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, full.SerializeAsString()));
  ASSERT_EQ(Enrolled(kE, kDefault).size(), 27u);
  // Each value is the serialized sub-message of its field.
  std::vector<Setting> held;
  // Keeps a holder of each first value, so that the tags can be checked once the second scheme has
  // replaced the set.
  for (int type = kFirstType; type <= kLastType; ++type) {
    held.push_back(Get(kE, kDefault, type));
    // Undoes type = field + 18: type 28, the decoder, comes from field 10.
    const FieldDescriptor* field = full.GetDescriptor()->FindFieldByNumber(type - 18);
    EXPECT_EQ(*held.back()->get(),
              full.GetReflection()->GetMessage(full, field).SerializeAsString())
        << field->name();
  }
  // Another user's values are not touched.
  ASSERT_TRUE(manager_.EnrollSetting(kE, "u", kFirstType, "mine"));

  // Carries the decoder setting with the same bytes as before, so the set shrinks from 27 types to
  // one.
  proto::SettingScheme only_decoder;
  *only_decoder.mutable_decoder_setting() = full.decoder_setting();
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, only_decoder.SerializeAsString()));
  EXPECT_THAT(Enrolled(kE, kDefault), ElementsAre(kDecoder));
  for (int type = kFirstType; type <= kLastType; ++type) {
    // The decoder's holder, held[28 - 20] = held[8], is expected to be outdated too: enrolling
    // equal bytes again still makes a new holder.
    EXPECT_EQ(held[type - kFirstType]->tag(), 1) << type;
  }
  EXPECT_EQ(*Get(kE, "u", kFirstType)->get(), "mine");
  // The engine id inside the scheme is not a setting.
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), ElementsAre(kE));
}

// Presence of the field decides, not its content. A sub-message without fields serializes to no
// bytes and is still enrolled, which differs from being absent.
TEST_F(SettingManagerTest, PresentEmptySubMessageIsAnEmptyValue) {
  proto::SettingScheme scheme;
  scheme.mutable_decoder_setting();
  // The engine id passed to the call decides where values go; this one must not appear among the
  // enrolled ids.
  scheme.set_engine_id("inside");
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, scheme.SerializeAsString()));
  EXPECT_TRUE(manager_.IsSettingEnrolled(kE, kDefault, kDecoder));
  EXPECT_EQ(*Get(kE, kDefault, kDecoder)->get(), "");
  EXPECT_THAT(Enrolled(kE, kDefault), ElementsAre(kDecoder));
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), ElementsAre(kE));

  // An empty scheme withdraws everything; its engine id lists nothing.
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, ""));
  EXPECT_THAT(Enrolled(kE, kDefault), IsEmpty());
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), IsEmpty());
}

constexpr int kModels = proto::LANGUAGE_MODEL_DATA_SETTING;

// A scheme whose language-model setting names `data_id`.
proto::SettingScheme VersionedScheme(const std::string& version, bool is_default,
                                     const std::string& data_id) {
  // The version setting is present even when `version` is empty, and an empty version enrols under
  // the plain id.
  proto::SettingScheme scheme;
  scheme.mutable_version_setting()->set_version(version);
  scheme.mutable_version_setting()->set_is_default_version(is_default);
  scheme.mutable_language_model_data_setting()->add_data_id(data_id);
  return scheme;
}

// A scheme with a version that is not the default one goes to "E#V" alone, so the values under "E"
// survive it.
TEST_F(SettingManagerTest, VersionedSchemeOutsideTheDefaultVersion) {
  // The plain id's values stay as they were.
  const proto::SettingScheme plain = VersionedScheme("", false, "plain");
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, plain.SerializeAsString()));
  const proto::SettingScheme scheme = VersionedScheme("V", false, "versioned");
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, scheme.SerializeAsString()));

  // The default-user fallback works inside a version as well: "u" has no value of its own under
  // "E#V".
  Setting by_version(manager_.RefAndGetSettingVersion(kE, "u", "V", kModels));
  ASSERT_TRUE(by_version);
  EXPECT_EQ(*by_version->get(), scheme.language_model_data_setting().SerializeAsString());
  Setting by_id = Get("E#V", "u", kModels);
  // Asking by version is the same lookup as asking for the joined id, so both give one holder.
  EXPECT_EQ(by_id.get(), by_version.get());
  EXPECT_EQ(*Get(kE, "u", kModels)->get(), plain.language_model_data_setting().SerializeAsString());
  EXPECT_TRUE(manager_.IsSettingVersionEnrolled(kE, kDefault, "V", kModels));
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), ElementsAre(kE, "E#V"));
  // No fallback from a version to the plain id.
  EXPECT_FALSE(Setting(manager_.RefAndGetSettingVersion(kE, "u", "W", kModels)));
}

// With nothing enrolled under "E" before, a non-default version must not create it, and a plain
// read finds nothing.
TEST_F(SettingManagerTest, VersionedSchemeOnlyUnderTheVersionedIdWhenNothingElseIs) {
  ASSERT_TRUE(manager_.EnrollSettingScheme(
      kE, kDefault, VersionedScheme("V", false, "versioned").SerializeAsString()));
  EXPECT_FALSE(Get(kE, "u", kModels));
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), ElementsAre("E#V"));
}

// The default version is what plain readers should see, so its values are filed under "E" as well
// as "E#V".
TEST_F(SettingManagerTest, VersionedSchemeOfTheDefaultVersionGoesUnderBothIds) {
  const proto::SettingScheme scheme = VersionedScheme("V", true, "versioned");
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, scheme.SerializeAsString()));
  const std::string expected = scheme.language_model_data_setting().SerializeAsString();
  EXPECT_EQ(*Setting(manager_.RefAndGetSettingVersion(kE, "u", "V", kModels))->get(), expected);
  EXPECT_EQ(*Get(kE, "u", kModels)->get(), expected);
  EXPECT_THAT(manager_.GetEnrolledEngineIds(), ElementsAre(kE, "E#V"));
  // Version and flag are a setting too.
  EXPECT_TRUE(manager_.IsSettingEnrolled(kE, kDefault, proto::VERSION_SETTING));
  EXPECT_TRUE(manager_.IsSettingVersionEnrolled(kE, kDefault, "V", proto::VERSION_SETTING));
}

// An empty version adds no "#", so the version calls reach the same key as the plain ones. Type 0
// is refused through them too.
TEST_F(SettingManagerTest, EmptyVersionAddressesThePlainId) {
  ASSERT_TRUE(manager_.EnrollSetting(kE, kDefault, kDecoder, "plain"));
  EXPECT_TRUE(manager_.IsSettingVersionEnrolled(kE, kDefault, "", kDecoder));
  EXPECT_EQ(*Setting(manager_.RefAndGetSettingVersion(kE, "u", "", kDecoder))->get(), "plain");
  EXPECT_TRUE(manager_.WithdrawSettingVersion(kE, kDefault, "", kDecoder));
  EXPECT_FALSE(manager_.IsSettingEnrolled(kE, kDefault, kDecoder));
  EXPECT_FALSE(manager_.WithdrawSettingVersion(kE, kDefault, "V", 0));
}

// Parsing has to succeed before anything is withdrawn. Otherwise a damaged scheme would wipe the
// 27 values enrolled here.
TEST_F(SettingManagerTest, BytesThatAreNoSchemeChangeNothing) {
  const proto::SettingScheme full = FullScheme();
  ASSERT_TRUE(manager_.EnrollSettingScheme(kE, kDefault, full.SerializeAsString()));
  Setting held = Get(kE, kDefault, kDecoder);
  const std::string cut = full.SerializeAsString().substr(0, 5);
  // The explicit lengths matter: without one, the string holding a zero byte would end before it
  // and become empty, which is a valid scheme that withdraws everything.
  for (const std::string& bytes : {std::string("\xff", 1), std::string("\x00", 1),
                                   std::string("\x52\x05\x08", 3), cut}) {
    // A new capture for each input, so that exactly one error message is expected from each.
    LogCapture log;
    EXPECT_FALSE(manager_.EnrollSettingScheme(kE, kDefault, bytes));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre("Parsing from setting scheme failed."));
  }
  EXPECT_EQ(Enrolled(kE, kDefault).size(), 27u);
  // The same holder with tag 0 shows that the value was not even replaced by an equal one.
  EXPECT_EQ(Get(kE, kDefault, kDecoder).get(), held.get());
  EXPECT_EQ(held->tag(), 0);
}

TEST(SettingManagerLifetimeTest, HoldersOutliveTheManager) {
  auto manager = std::make_unique<SettingManager>();
  ASSERT_TRUE(manager->EnrollSetting(kE, kDefault, kDecoder, "kept"));
  ASSERT_TRUE(manager->EnrollSetting(kE, kDefault, kDecoder + 1, "dropped"));
  // A raw pointer instead of a Setting, so that the test can drop the last reference itself and
  // check what DecRef returns.
  TaggedRefcountedPtr<std::string>* held = manager->RefAndGetSetting(kE, "u", kDecoder);
  manager.reset();
  EXPECT_EQ(*held->get(), "kept");
  EXPECT_EQ(held->tag(), 0);  // the manager's end is not a replacement
  // The manager gave back its own reference, which leaves the one taken above.
  EXPECT_EQ(held->ref_count(), 1);
  // True here, where the count falls from 1 to 0; `held` must not be used afterwards.
  EXPECT_TRUE(held->DecRef());
}

// Eight readers of one setting through the default-user fallback while a
// writer enrols it again and again. A reader that sees a new holder must
// find its previous one marked outdated with its bytes intact; values only
// move forward; every holder is freed once (the sanitizer build checks the
// frees).
TEST(SettingManagerThreadsTest, ReadersKeepTheirBytesWhileAWriterReEnrols) {
  constexpr int kReaders = 8;
  constexpr int kValues = 3000;
  SettingManager manager;
  ASSERT_TRUE(manager.EnrollSetting(kE, kDefault, kDecoder, "0"));
  std::atomic<bool> done{false};
  std::atomic<int> readers_started{0};
  std::atomic<int> replacements_seen{0};

  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    // `r` is captured by value because the loop changes it while the threads run. The other
    // captures outlive the threads, which are joined below.
    readers.emplace_back([&, r] {
      const std::string user = absl::StrCat("u", r);
      Setting previous(manager.RefAndGetSetting(kE, user, kDecoder));
      // A separate copy of the bytes, so that a later change inside the old holder would be
      // noticed.
      std::string previous_bytes = *previous->get();
      int previous_value = 0;
      // Announced after the first read. The writer waits for all eight, so each reader starts from
      // "0", which matches previous_value.
      readers_started.fetch_add(1);
      int seen = 0;
      while (!done.load(std::memory_order_acquire)) {
        Setting current(manager.RefAndGetSetting(kE, user, kDecoder));
        // A failed ASSERT in this lambda ends just this reader; the other threads go on.
        ASSERT_TRUE(current);
        int value = 0;
        ASSERT_TRUE(absl::SimpleAtoi(*current->get(), &value)) << *current->get();
        // Comparing holders is enough: `previous` is still referenced, so its address cannot be
        // reused for a newer one.
        if (current == previous) continue;
        ++seen;
        // The old holder must be marked before the new one can be read. Marking it later would let
        // a reader see both as current.
        ASSERT_EQ(previous->tag(), 1);
        ASSERT_EQ(*previous->get(), previous_bytes);
        // A reader may skip values, for example from 4 to 9, but must not go back.
        ASSERT_GT(value, previous_value);
        previous = current;  // the old holder may be freed here
        previous_bytes = *previous->get();
        previous_value = value;
      }
      replacements_seen.fetch_add(seen);
    });
  }
  while (readers_started.load() < kReaders) std::this_thread::yield();
  // Starts once every reader holds "0", so the replacements run against live readers.
  for (int v = 1; v <= kValues; ++v) {
    ASSERT_TRUE(manager.EnrollSetting(kE, kDefault, kDecoder, absl::StrCat(v)));
  }
  // Pairs with the acquire load in the readers' loop.
  done.store(true, std::memory_order_release);
  for (std::thread& reader : readers) reader.join();

  // If no reader had met a replacement, the checks inside the loop would not have run at all.
  EXPECT_GT(replacements_seen.load(), 0);
  Setting last = Setting(manager.RefAndGetSetting(kE, "someone", kDecoder));
  EXPECT_EQ(*last->get(), absl::StrCat(kValues));
  EXPECT_EQ(last->tag(), 0);
  // Every reader gave its references back: the store's and ours are left.
  EXPECT_EQ(last->ref_count(), 2);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
