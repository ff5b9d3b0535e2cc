/*
 * Checks how setting and data schemes get into a factory's managers and how user dictionaries move
 * to a new version. The scheme tests serialize small protos, enrol them from a buffer or a scratch
 * file, and then look in the managers for what arrived and in the captured log for the error. The
 * migration tests go through a full round: fill a dictionary, change the engine's version, migrate
 * into memory, and enrol the persisted bytes under a second id to read them back. Each test has
 * its own factory, so nothing enrolled in one is seen by another.
 */
#include "i18n/input/engine/hmm/internal/decoder/engine/hmm_engine_factory.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_utils.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/user_dictionaries/user_dictionary.h"
#include "i18n/input/engine/hmm/public/token_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/storage_persister.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/input_method_dictionaries/token_dictionary_images.h"

namespace i18n_input::engine::hmm {
namespace hmm_engine_factory_test {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAreArray;

constexpr char kFactoryEngine[] = "ko-ko";
constexpr char kFactoryUser[] = "default_user_id";

// An empty engine_id leaves the field unset, which gives a scheme that names no engine. The input
// length serves as a marker that shows which scheme was enrolled.
proto::SettingScheme DecoderScheme(const std::string& engine_id, int max_input_length) {
  proto::SettingScheme scheme;
  if (!engine_id.empty()) scheme.set_engine_id(engine_id);
  scheme.mutable_decoder_setting()->set_max_input_length(max_input_length);
  return scheme;
}

// The max_input_length of the decoder setting enrolled for the key, -1 when
// there is none.
int EnrolledInputLength(SettingManager* settings, const std::string& engine_id) {
  // The reference keeps the stored string alive while it is parsed below.
  refcount::reffed_ptr<TaggedRefcountedPtr<std::string>> value(
      settings->RefAndGetSetting(engine_id, kFactoryUser, proto::DECODER_SETTING));
  proto::DecoderSetting setting;
  if (!value || !setting.ParseFromString(*value->get())) return -1;
  return setting.max_input_length();
}

// Covers how the format is picked and where the engine id comes from. With AUTO_SCHEME_FILE the
// name's extension decides: ".jpg" and ".bin" are read as binary, ".textpb" is refused as text and
// ".dat" is unknown. An empty engine id falls back on the one in the scheme, and the call fails
// when both are absent.
TEST(SchemeUtilsTest, SettingSchemesFromBuffers) {
  const std::string named = DecoderScheme("ko-ko", 7).SerializeAsString();
  const std::string unnamed = DecoderScheme("", 9).SerializeAsString();
  // The empty contents row expects the missing id as its error and not a parse failure, because
  // zero bytes are a valid proto message with no fields set.
  const struct {
    std::string name;
    std::string contents;
    SchemeFileFormat format;
    std::string engine_id;
    bool enrolled;
    std::string error;
  } cases[] = {
      {"s.textpb", named, AUTO_SCHEME_FILE, "ko-ko", false, "Text format is not supported."},
      {"s.jpg", named, TEXTPB_SCHEME_FILE, "ko-ko", false, "Text format is not supported."},
      {"setting_scheme.jpg", "", AUTO_SCHEME_FILE, "", false, "Engine id not specified."},
      {"setting_scheme.jpg", unnamed, AUTO_SCHEME_FILE, "", false, "Engine id not specified."},
      {"s.dat", named, AUTO_SCHEME_FILE, "ko-ko", false, "Unknown scheme file format for: s.dat"},
      {"s.bin", "\xff\xff", AUTO_SCHEME_FILE, "ko-ko", false,
       "Failed to parse binary setting scheme file: s.bin"},
      // A given format wins over the name.
      {"s.txt", named, BINARY_SCHEME_FILE, "ko-ko", true, ""},
      {"setting_scheme.jpg", named, AUTO_SCHEME_FILE, "", true, ""},
  };
  for (const auto& c : cases) {
    // A new factory for each row keeps an earlier successful enrolment from satisfying or spoiling
    // the checks of a later row.
    HmmEngineFactory factory;
    LogCapture log;
    EXPECT_EQ(EnrollSettingSchemeFromBuffer(c.name, c.contents, c.format, c.engine_id,
                                            kFactoryUser, &factory),
              c.enrolled)
        << c.name;
    if (c.enrolled) {
      EXPECT_EQ(EnrolledInputLength(factory.GetSettingManager(), "ko-ko"), 7) << c.name;
    } else {
      // ElementsAre asks for exactly one error, so a second message logged on the same path would
      // fail the row.
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.error)) << c.name;
      EXPECT_THAT(factory.GetSettingManager()->GetEnrolledEngineIds(), IsEmpty()) << c.name;
    }
  }
}

// The scheme names "ko-ko" and the caller "zh-zh"; the setting must appear under the caller's id
// and under no other.
TEST(SchemeUtilsTest, AGivenEngineIdWinsOverTheSchemes) {
  HmmEngineFactory factory;
  ASSERT_TRUE(EnrollSettingSchemeFromBuffer("s.jpg", DecoderScheme("ko-ko", 7).SerializeAsString(),
                                            AUTO_SCHEME_FILE, "zh-zh", kFactoryUser, &factory));
  EXPECT_THAT(factory.GetSettingManager()->GetEnrolledEngineIds(), ElementsAre("zh-zh"));
  EXPECT_EQ(EnrolledInputLength(factory.GetSettingManager(), "zh-zh"), 7);
}

TEST(SchemeUtilsTest, SettingSchemeFilesMustBeReadable) {
  tolva_testing::ScratchDir dir;
  const std::string good = dir.Write("setting_scheme.jpg", DecoderScheme("", 5).SerializeAsString());
  // An empty file is reported as unable to load, whereas an empty buffer in the test above gets as
  // far as the engine id check.
  const std::string empty = dir.Write("empty/setting_scheme.jpg", "");
  const std::string missing = dir.Path("missing/setting_scheme.jpg");
  HmmEngineFactory factory;
  for (const std::string& path : {empty, missing}) {
    LogCapture log;
    EXPECT_FALSE(EnrollSettingSchemeFromFile(path, AUTO_SCHEME_FILE, "ko-ko", kFactoryUser,
                                             &factory));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre("Unable to load " + path));
  }
  EXPECT_THAT(factory.GetSettingManager()->GetEnrolledEngineIds(), IsEmpty());
  // The same factory is used after both failures, which shows that a refused file leaves it
  // usable. The scheme has no engine id, so "ko-ko" comes from the argument.
  EXPECT_TRUE(EnrollSettingSchemeFromFile(good, AUTO_SCHEME_FILE, "ko-ko", kFactoryUser, &factory));
  EXPECT_EQ(EnrolledInputLength(factory.GetSettingManager(), "ko-ko"), 5);
}

// Builds data schemes below a scratch directory and enrols them in one factory. The factory is
// declared after the directory and is therefore destroyed first, while the files it opened are
// still in place.
class DataSchemeTest : public testing::Test {
 protected:
  // The returned entry belongs to the scheme and must not be used after it. The data type is the
  // same for all entries, since these tests vary only the location.
  static proto::DataInfo* AddEntry(proto::DataScheme* scheme, const std::string& id,
                                   proto::DataLocationType type, const std::string& location) {
    proto::DataInfo* info = scheme->add_data_info();
    info->set_data_id(id);
    info->set_data_type(proto::STATIC_DICTIONARY_DATA);
    info->set_location_type(type);
    info->set_location(location);
    return info;
  }
  // The path is fixed, so each call in a loop overwrites the scheme of the previous round.
  std::string WriteScheme(const proto::DataScheme& scheme) {
    return dir_.Write("pkg/data_scheme.jpg", scheme.SerializeAsString());
  }
  // How many bytes of an open file the id holds; -1 when it holds none.
  int32_t LengthOf(const std::string& id) {
    // The tests tell files apart by their length, so files that must not be confused need contents
    // of different sizes.
    const DataInfo* info = factory_.GetDataManager()->GetDataInfo(id);
    return info == nullptr || info->fd < 0 ? -1 : info->length;
  }

  tolva_testing::ScratchDir dir_;
  HmmEngineFactory factory_;
};

TEST_F(DataSchemeTest, FilesAreOpenedBelowTheCallersDirectory) {
  dir_.Write("pkg/dict.bin", "dict");
  dir_.Write("pkg/lm/bigram.bin", "bigram");
  // This decoy has the same name but 23 bytes, so a length of 4 for "dict" proves that the file
  // under pkg was opened.
  dir_.Write("other/dict.bin", "the scheme's own choice");
  proto::DataScheme scheme;
  // Version 2 is the one the engine accepts; the last scheme of the test on outside paths shows
  // that an unset version is accepted too.
  scheme.set_format_version(2);
  // A scheme file does not choose the directory its files are read from.
  scheme.set_base_directory(dir_.Path("other"));
  AddEntry(&scheme, "dict", proto::RELATIVE_PATH_LOCATION, "dict.bin");
  AddEntry(&scheme, "lm", proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION, "lm/bigram.bin");
  // The directory is passed with a trailing slash here and without one in other tests, so both
  // spellings have to work.
  ASSERT_TRUE(EnrollDataSchemeFromFile(WriteScheme(scheme), AUTO_SCHEME_FILE,
                                       dir_.Path("pkg") + "/", &factory_));
  EXPECT_EQ(LengthOf("dict"), 4);
  EXPECT_EQ(LengthOf("lm"), 6);
}

// The scheme's own base directory really holds dict.bin, so the refusal can only come from the
// empty directory given by the caller.
TEST_F(DataSchemeTest, WithoutABaseDirectoryTheSchemeIsRefused) {
  dir_.Write("pkg/dict.bin", "dict");
  proto::DataScheme scheme;
  scheme.set_base_directory(dir_.Path("pkg"));
  AddEntry(&scheme, "dict", proto::RELATIVE_PATH_LOCATION, "dict.bin");
  LogCapture log;
  EXPECT_FALSE(EnrollDataSchemeFromFile(WriteScheme(scheme), BINARY_SCHEME_FILE, "", &factory_));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Data location refused: dict at dict.bin: no package directory to read "
                          "it from"));
  EXPECT_FALSE(factory_.GetDataManager()->IsDataEnrolled("dict"));
}

TEST_F(DataSchemeTest, ABaseDirectoryRefusesEntriesThatReachOutside) {
  // Each row breaks the rule in its own way. In "a/../../dict.bin" the first ".." only undoes "a"
  // and the second leaves the package, so looking at the start of the path is not enough. The last
  // row looks relative, yet it is refused because of its absolute location type.
  const struct {
    proto::DataLocationType type;
    std::string location;
  } cases[] = {
      {proto::RELATIVE_PATH_LOCATION, "/etc/passwd"},
      {proto::RELATIVE_PATH_LOCATION, "../other/dict.bin"},
      {proto::RELATIVE_PATH_LOCATION, "a/../../dict.bin"},
      {proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION, ".."},
      {proto::ABSOLUTE_PATH_LOCATION, "/models/shared/abs.bin"},
      {proto::ABSOLUTE_PATH_LOCATION, "abs.bin"},
  };
  for (const auto& c : cases) {
    proto::DataScheme scheme;
    // The acceptable entry comes first, so enrolling entries one by one before checking them all
    // would leave "good" behind and fail the check below.
    AddEntry(&scheme, "good", proto::RELATIVE_PATH_LOCATION, "good.bin");
    AddEntry(&scheme, "bad", c.type, c.location);
    LogCapture log;
    EXPECT_FALSE(EnrollDataSchemeFromFile(WriteScheme(scheme), AUTO_SCHEME_FILE,
                                          dir_.Path("pkg"), &factory_))
        << c.location;
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                ElementsAre(HasSubstr("bad at " + c.location)));
    // Nothing of the scheme is enrolled.
    EXPECT_FALSE(factory_.GetDataManager()->IsDataEnrolled("good")) << c.location;
  }
  // A name with dots that is no ".." component stays inside.
  dir_.Write("pkg/a..b/..c", "dots");
  // Both components contain two dots, but neither is exactly "..", so a plain search for ".." in
  // the path would wrongly refuse this entry.
  proto::DataScheme scheme;
  AddEntry(&scheme, "dots", proto::RELATIVE_PATH_LOCATION, "a..b/..c");
  ASSERT_TRUE(EnrollDataSchemeFromFile(WriteScheme(scheme), AUTO_SCHEME_FILE, dir_.Path("pkg"),
                                       &factory_));
  EXPECT_EQ(LengthOf("dots"), 4);
}

// The rows follow the steps of loading a scheme: reading the file, choosing a format, parsing it
// and checking its version. Whichever step fails, "dict" must stay unenrolled.
TEST_F(DataSchemeTest, UnreadableOrRefusedSchemesEnrolNothing) {
  proto::DataScheme good;
  AddEntry(&good, "dict", proto::RELATIVE_PATH_LOCATION, "dict.bin");
  // Copied from the good scheme so that the format version is the only difference, and therefore
  // the only ground for refusal.
  proto::DataScheme wrong_version = good;
  wrong_version.set_format_version(3);
  const struct {
    std::string path;
    SchemeFileFormat format;
    std::string error;
  } cases[] = {
      {dir_.Path("none/data_scheme.jpg"), AUTO_SCHEME_FILE, "Unable to load "},
      {dir_.Write("empty/data_scheme.jpg", ""), AUTO_SCHEME_FILE, "Unable to load "},
      {dir_.Write("bad/data_scheme.bin", "\xff\xff"), AUTO_SCHEME_FILE,
       "Failed to parse binary data scheme file: "},
      {dir_.Write("text/data_scheme.textpb", good.SerializeAsString()), AUTO_SCHEME_FILE,
       "Text format is not supported."},
      {dir_.Write("odd/data_scheme.dat", good.SerializeAsString()), AUTO_SCHEME_FILE,
       "Unknown scheme file format for: "},
      {dir_.Write("v3/data_scheme.jpg", wrong_version.SerializeAsString()), AUTO_SCHEME_FILE,
       "The format version of the model(3) is incompatible with the hmm engine(2)."},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(EnrollDataSchemeFromFile(c.path, c.format, dir_.Path("pkg"), &factory_))
        << c.path;
    // Most rows give only the start of the message because the path follows it. Contains also lets
    // other errors be logged beside the expected one.
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), Contains(HasSubstr(c.error))) << c.path;
    EXPECT_FALSE(factory_.GetDataManager()->IsDataEnrolled("dict")) << c.path;
  }
}

// A token dictionary of "a", "b" and "c" and a user dictionary "user" at a
// path of its own; the setting scheme's version decides the engine's
// default dictionary version.
class UserDictionaryMigrationTest : public testing::Test {
 protected:
  static constexpr int kCategory = 1;
  static constexpr int kLanguage = 9;

  // The token dictionary is enrolled before the settings that refer to it by id. No file is
  // written for "user" beforehand, and its enrolment must still succeed. The empty version leaves
  // a version setting in place that carries no version.
  void SetUp() override {
    // The ids 1, 2 and 3 are combined with the same category that the user dictionary later gets
    // as its default.
    const std::string tokens = tolva_testing::TrieTokenDictionaryImage(
        kCategory, kLanguage,
        {{"a", token_utils::WithCategory(1, kCategory)},
         {"b", token_utils::WithCategory(2, kCategory)},
         {"c", token_utils::WithCategory(3, kCategory)}});
    ASSERT_TRUE(data()->EnrollData(
        "tokens", DataInfo(proto::TOKEN_DICTIONARY_DATA, dir_.Write("tokens.bin", tokens))));
    EnrollUserDictionary("user", dir_.Path("user.dict"));
    EnrollSettings("");
  }

  DataManager* data() { return factory_.GetDataManager(); }

  // A failing ASSERT_TRUE returns from this helper only, so the calling test carries on after it.
  void EnrollUserDictionary(const std::string& id, const std::string& path) {
    DataInfo info(proto::USER_DICTIONARY_DATA, path);
    proto::LoadOption option;
    option.set_default_token_category(kCategory);
    // The data manager takes load options as serialized bytes, so the option must be filled in
    // before this line.
    info.load_options = option.SerializeAsString();
    ASSERT_TRUE(data()->EnrollData(id, info));
  }
  // A version of "-" enrols no version setting.
  void EnrollSettings(const std::string& version) {
    proto::SettingScheme scheme;
    // Named on each call, because the new scheme takes the place of the old one and accessors need
    // the tokens.
    scheme.mutable_token_dictionary_data_setting()->add_data_id("tokens");
    if (version != "-") {
      scheme.mutable_version_setting()->set_version(version);
      scheme.mutable_version_setting()->set_is_default_version(true);
    }
    ASSERT_TRUE(EnrollSettingSchemeFromBuffer("setting_scheme.jpg", scheme.SerializeAsString(),
                                              AUTO_SCHEME_FILE, kFactoryEngine, kFactoryUser,
                                              &factory_));
  }

  // Turns each entry into one line, so that two dictionaries can be compared as lists of strings:
  // tokens "a" and "b" with target "AB" and count 4 become "a b -> AB 4". Language ids and the
  // modified flag are left out and so are not compared.
  static std::vector<std::string> Exported(MutableDictionaryAccessor& accessor) {
    std::vector<MutableDictionaryEntry> entries;
    // EXPECT_TRUE and not ASSERT_TRUE, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(accessor.Export(0, &entries));
    std::vector<std::string> out;
    for (const MutableDictionaryEntry& e : entries) {
      std::string line;
      for (const std::string& s : e.source_tokens) line += s + " ";
      out.push_back(line + "-> " + e.target + " " + std::to_string(e.count));
    }
    return out;
  }

  tolva_testing::ScratchDir dir_;
  HmmEngineFactory factory_;
};

TEST_F(UserDictionaryMigrationTest, MigrationIsDueOnlyForTwoDifferentVersions) {
  // Untouched, the dictionary has no version yet.
  EnrollSettings("3.2");
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "user"));
  // An accessor stamps an unversioned dictionary with the engine's version.
  EnrollSettings("-");
  // The accessor is dropped at once; only its effect on the shared dictionary is wanted, and the
  // stamped version stays after it is gone.
  factory_.CreateDictionaryAccessor(kFactoryEngine, kFactoryUser, "user");
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "user"));
  // The dictionary was stamped while no version setting was enrolled, which gave it "3.1". That
  // version and an empty one mean no migration, and "3.2" makes it due.
  const struct {
    std::string setting_version;
    bool due;
  } cases[] = {{"", false}, {"3.1", false}, {"3.2", true}};
  for (const auto& c : cases) {
    EnrollSettings(c.setting_version);
    EXPECT_EQ(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "user"), c.due)
        << c.setting_version;
  }
  // The loop leaves "3.2" enrolled, for which "user" is due, so each of these lines is false for
  // its own reason: a model that is no user dictionary, an id without a model, and a user without
  // a version setting.
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "tokens"));
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "nothing"));
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, "someone", "user"));
}

// Fills a dictionary, raises the engine's version and checks that the persisted copy holds the
// same entries under the new version.
TEST_F(UserDictionaryMigrationTest, MigrationCopiesTheEntriesIntoTheNewVersion) {
  std::vector<std::string> before;
  {
    std::unique_ptr<MutableDictionaryAccessor> accessor =
        factory_.CreateDictionaryAccessor(kFactoryEngine, kFactoryUser, "user");
    ASSERT_TRUE(accessor->InsertOrUpdate({"a", "b"}, {kLanguage, kLanguage}, "AB", 4, true, true));
    ASSERT_TRUE(accessor->InsertOrUpdate({"c"}, {kLanguage}, "C", 2, false, true));
    // Taken from the source's own export and not written out by hand, so the later comparison is
    // between two dictionaries read in the same way.
    before = Exported(*accessor);
    // Guards the comparison at the end, which would also pass if both exports were empty.
    ASSERT_EQ(before.size(), 2u);
  }
  EnrollSettings("3.2");
  // Holds only if the accessor above stamped the dictionary with a version other than "3.2", so
  // this also checks the stamping under an empty version setting.
  ASSERT_TRUE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "user"));

  // The persister writes into this chunk through a pointer, so the chunk is declared first and
  // outlives it.
  MemoryChunk image;
  MemoryChunkStoragePersister persister(&image);
  ASSERT_TRUE(factory_.MigrateUserDictionary(kFactoryEngine, kFactoryUser, "user", &persister));
  // The copy is read back from a file under a new id, so the checks below cover what was persisted
  // and not an object still in memory.
  EnrollUserDictionary("migrated",
                       dir_.Write("migrated.dict", tolva_testing::ChunkBytes(image)));
  std::unique_ptr<MutableDictionaryAccessor> migrated =
      factory_.CreateDictionaryAccessor(kFactoryEngine, kFactoryUser, "migrated");
  EXPECT_EQ(migrated->GetSettingVersion(), "3.2");
  // Order is ignored because the copy is a new dictionary and may list its entries differently.
  EXPECT_THAT(Exported(*migrated), UnorderedElementsAreArray(before));
  // The copy already carries the engine's version, so migrating once is enough and a second round
  // is not asked for.
  EXPECT_FALSE(factory_.ShouldMigrateUserDictionary(kFactoryEngine, kFactoryUser, "migrated"));

  LogCapture log;
  // An id without a model fails at the export step, so the call returns false before it uses the
  // persister.
  EXPECT_FALSE(factory_.MigrateUserDictionary(kFactoryEngine, kFactoryUser, "nothing", &persister));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              Contains("Failed to export entries from source dictionary."));
}

// No dictionary is enrolled at all here, so the accessor must bring its own, empty and stamped
// with the version from the setting scheme.
TEST(HmmEngineFactoryTest, AnAccessorWithoutDataIdStartsEmptyAtTheDefaultVersion) {
  HmmEngineFactory factory;
  proto::SettingScheme scheme;
  scheme.mutable_version_setting()->set_version("3.4");
  scheme.mutable_version_setting()->set_is_default_version(true);
  ASSERT_TRUE(EnrollSettingSchemeFromBuffer("s.jpg", scheme.SerializeAsString(), AUTO_SCHEME_FILE,
                                            kFactoryEngine, kFactoryUser, &factory));
  std::unique_ptr<MutableDictionaryAccessor> accessor =
      factory.CreateDictionaryAccessor(kFactoryEngine, kFactoryUser);
  EXPECT_EQ(accessor->GetSettingVersion(), "3.4");
  EXPECT_EQ(accessor->GetDictionarySize(), 0u);
  // Two calls must give the same pointer, since accessors made at different times have to share
  // one manager.
  EXPECT_EQ(factory.GetDataManager(), factory.GetDataManager());
}

}  // namespace hmm_engine_factory_test
}  // namespace i18n_input::engine::hmm
