/*
 * Exercises the manager with real files in a scratch directory, with data assembled into the test
 * binary and with a model type that counts its live instances. Most tests build a scheme from
 * PackageScheme and FileEntry, enrol it in the fixture's manager, and compare the bytes of the
 * model that Get returns. Failures are checked by their captured log lines, matched as a complete
 * list, so an additional error line fails a test too. The later tests follow reference counts,
 * open descriptors and concurrent use.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/test_data_model.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fixtures/log_capture.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"
#include "testing/fixtures/scratch_dir.h"

// Linked-in data as a build step would link a file: "_binary_<name>_start"
// and "_binary_<name>_end" around its bytes. "dm_test_half" has no end.
asm(R"(
  .section .rodata
  .globl _binary_dm_test_blob_start
  .globl _binary_dm_test_blob_end
  .globl _binary_dm_test_half_start
_binary_dm_test_blob_start:
  .ascii "linked-in bytes"
_binary_dm_test_blob_end:
_binary_dm_test_half_start:
  .ascii "half"
  .previous
)");

namespace i18n_input::engine::hmm {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::tolva_testing::ChunkOf;

using Model = refcount::reffed_ptr<TaggedRefcountedPtr<DataModelInterface>>;

// The default type name matches the class that Bytes casts to, so an entry built without one gives
// a model whose content can be compared.
proto::DataInfo Entry(const std::string& id, proto::DataLocationType location_type,
                      const std::string& location, const std::string& type_name = "TestModel") {
  proto::DataInfo entry;
  entry.set_data_type(proto::SPECIFIED_TYPE_NAME);
  entry.set_data_id(id);
  entry.set_location_type(location_type);
  entry.set_location(location);
  entry.set_type_name(type_name);
  return entry;
}

class DataManagerTest : public testing::Test {
 protected:
  // The handle takes over the reference that RefAndGetDataModel counted for the caller and drops
  // it when destroyed; it adds none of its own, as the counts in the tests below rely on.
  Model Get(const std::string& id) { return Model(manager_.RefAndGetDataModel(id)); }
  // Null and foreign models come back as marker strings, so a failed comparison shows which of the
  // two happened and no test dereferences null here.
  static std::string Bytes(const Model& model) {
    if (!model) return "<null>";
    auto* test_model = dynamic_cast<TestModel*>(model->get());
    return test_model == nullptr ? "<other>" : test_model->bytes;
  }
  // A scheme whose files are read below the directory "pkg".
  proto::DataScheme PackageScheme() const {
    // No format version is set, which the manager accepts; a test about versions adds its own.
    proto::DataScheme scheme;
    scheme.set_base_directory(dir_.Path("pkg"));
    return scheme;
  }
  // An entry naming the file `name` of "pkg", written with `bytes`.
  proto::DataInfo FileEntry(const std::string& id, const std::string& name,
                            const std::string& bytes = "12345678") const {
    // Writing is a side effect of building the entry, so the file exists by the time the scheme is
    // enrolled. Contents are eight bytes long because that is what the model reports back: the 15
    // linked-in bytes are read as "linked-i".
    dir_.Write("pkg/" + name, bytes);
    return Entry(id, proto::RELATIVE_PATH_LOCATION, name);
  }

  // Declared before the manager, so it is destroyed after it and the directory outlasts the
  // manager's descriptors.
  tolva_testing::ScratchDir dir_;
  DataManager manager_;
};

// The versions 1 and 3 lie on either side of the accepted 2. The scheme is then enrolled once
// without a version and once with 2.
TEST_F(DataManagerTest, OnlyFormatVersionTwoOrNoneEnrols) {
  for (int version : {1, 3}) {
    proto::DataScheme scheme = PackageScheme();
    *scheme.add_data_info() = FileEntry("a", "a.bin");
    scheme.set_format_version(version);
    LogCapture log;
    EXPECT_FALSE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
    EXPECT_FALSE(manager_.IsDataEnrolled("a"));
    // The wording is checked for one of the two versions; for 1 the refusal alone is enough.
    if (version == 3) {
      EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
                  ElementsAre("The format version of the model(3) is incompatible with the hmm "
                              "engine(2)."));
    }
  }
  proto::DataScheme scheme = PackageScheme();
  *scheme.add_data_info() = FileEntry("a", "a.bin", "aaaaaaaa");
  EXPECT_TRUE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(Bytes(Get("a")), "aaaaaaaa");
  // The same scheme is used again with its single item replaced, so "b" can only come from this
  // second enrolment.
  scheme.set_format_version(2);
  *scheme.mutable_data_info(0) = FileEntry("b", "b.bin", "bbbbbbbb");
  EXPECT_TRUE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(Bytes(Get("b")), "bbbbbbbb");
}

// The item that fails stands in the middle, which shows both that earlier entries are kept and
// that the loop goes on to later ones.
TEST_F(DataManagerTest, AFailedEntryLeavesTheOthersEnrolled) {
  proto::DataScheme scheme = PackageScheme();
  *scheme.add_data_info() = FileEntry("first", "first.bin");
  *scheme.add_data_info() = Entry("memory", proto::MEMORY_FILE_LOCATION, "/memory");
  *scheme.add_data_info() = FileEntry("last", "last.bin");
  LogCapture log;
  EXPECT_FALSE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  // The log prints the number of the enum value, so MEMORY_FILE_LOCATION appears as 4.
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unsupported data location type: 4"));
  EXPECT_TRUE(manager_.IsDataEnrolled("first"));
  EXPECT_FALSE(manager_.IsDataEnrolled("memory"));
  EXPECT_TRUE(manager_.IsDataEnrolled("last"));
}

// Both bytes have the varint continuation bit set, so the input ends inside a field tag and cannot
// be parsed. Enrolling and withdrawing share the parsing helper, hence the same message twice.
TEST_F(DataManagerTest, BytesThatAreNoSchemeEnrolNothing) {
  LogCapture log;
  EXPECT_FALSE(manager_.EnrollDataScheme("\xff\xff"));
  EXPECT_FALSE(manager_.WithdrawDataScheme("\xff\xff"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to parse data scheme.", "Unable to parse data scheme."));
}

TEST_F(DataManagerTest, FilesAreOpenedBelowTheBaseDirectoryOnly) {
  // The target exists and has usable content, so a name that did escape "pkg" would enrol and be
  // noticed, not fail for want of a file. "lm/../../outside/x" below "pkg" would lead exactly
  // here.
  dir_.Write("outside/x", "outside!");
  proto::DataScheme scheme = PackageScheme();
  *scheme.add_data_info() = FileEntry("plain", "lm/model.bin", "plain...");
  *scheme.add_data_info() = FileEntry("dotted", "a..b/.c", "dotted..");
  *scheme.add_data_info() = Entry("up", proto::RELATIVE_PATH_LOCATION, "lm/../../outside/x");
  *scheme.add_data_info() = Entry("root", proto::RELATIVE_PATH_LOCATION, dir_.Path("outside/x"));
  *scheme.add_data_info() = Entry("dots", proto::RELATIVE_PATH_LOCATION, "..");
  *scheme.add_data_info() =
      Entry("absolute", proto::ABSOLUTE_PATH_LOCATION, dir_.Path("outside/x"));
  // Made after the entries above have written their files, because the directory "pkg" must exist
  // to hold the link. Its target is resolved from "pkg" and is again the outside file.
  std::filesystem::create_symlink("../outside/x", dir_.Path("pkg/link"));
  *scheme.add_data_info() = Entry("link", proto::RELATIVE_PATH_LOCATION, "link");
  LogCapture log;
  // One call covers both outcomes: it reports false for the five refused names, yet "plain" and
  // "dotted" are enrolled. "a..b/.c" passes because dots inside a longer component are not a ".."
  // component.
  EXPECT_FALSE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  EXPECT_EQ(Bytes(Get("plain")), "plain...");
  EXPECT_EQ(Bytes(Get("dotted")), "dotted..");
  EXPECT_EQ(manager_.GetDataInfo("plain")->data_path, "") << "opened, not named by path";
  for (const char* refused : {"up", "root", "dots", "absolute", "link"}) {
    EXPECT_FALSE(manager_.IsDataEnrolled(refused)) << refused;
  }
  // The messages come in scheme order. "absolute" is refused by its location type before the
  // package directory is asked, so its line has another form than "root", which gives the same
  // path under the relative type.
  EXPECT_THAT(
      log.Messages(absl::LogSeverity::kError),
      ElementsAre("Unable to enrol data up: Refused package file name \"lm/../../outside/x\": it "
                  "has a \"..\" component",
                  "Unable to enrol data root: Refused package file name \"" +
                      dir_.Path("outside/x") + "\": it is absolute",
                  "Unable to enrol data dots: Refused package file name \"..\": it has a \"..\" "
                  "component",
                  "Absolute data location refused: " + dir_.Path("outside/x"),
                  "Unable to enrol data link: Refused package file name \"link\": it passes "
                  "through a symbolic link"));

  // Without a base directory no file is named at all.
  proto::DataScheme no_base;
  *no_base.add_data_info() = FileEntry("bare", "model.bin");
  log.Clear();
  // FileEntry has written the file, so the missing base directory is the sole reason for this
  // failure.
  EXPECT_FALSE(manager_.EnrollDataScheme(no_base.SerializeAsString()));
  EXPECT_FALSE(manager_.IsDataEnrolled("bare"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to enrol data bare: A package directory is required to name "
                          "its files"));
}

// The scheme has no base directory, which symbol items do not need. "half" has a start symbol and
// no end symbol, so the lookup gives null for the end and the item fails while "blob" is enrolled.
TEST_F(DataManagerTest, SymbolEntriesReadTheProgramsLinkedInData) {
  proto::DataScheme scheme;
  *scheme.add_data_info() = Entry("blob", proto::SYMBOL_NAME_LOCATION, "dm_test_blob");
  *scheme.add_data_info() = Entry("half", proto::SYMBOL_NAME_LOCATION, "dm_test_half");
  LogCapture log;
  EXPECT_FALSE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to load build-in data at: dm_test_half with bundle library "
                          "file: ''."));
  EXPECT_FALSE(manager_.IsDataEnrolled("half"));
  // The chunk spans all 15 bytes of "linked-in bytes"; the model below keeps the first eight.
  EXPECT_EQ(manager_.GetDataInfo("blob")->memory_chunk.GetSize(), 15u);
  EXPECT_EQ(Bytes(Get("blob")), "linked-i");
}

TEST_F(DataManagerTest, ABundleLibraryIsNeverOpened) {
  // Opening a library runs its code; had this file been opened, the loader's
  // refusal would be logged as well.
  const std::string library = dir_.Write("bundle.so", "not even a library");
  proto::DataScheme scheme = PackageScheme();
  scheme.set_bundle_library_file(library);
  *scheme.add_data_info() = Entry("blob", proto::SYMBOL_NAME_LOCATION, "dm_test_blob");
  *scheme.add_data_info() = FileEntry("file", "file.bin");
  LogCapture log;
  // The symbol exists and enrols in the test above, so the library name is what makes it fail
  // here. The file item does not depend on the library and still enrols.
  EXPECT_FALSE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Unable to load build-in data at: dm_test_blob with bundle library "
                          "file: '" + library + "'."));
  EXPECT_FALSE(manager_.IsDataEnrolled("blob"));
  EXPECT_TRUE(manager_.IsDataEnrolled("file"));
}

TEST_F(DataManagerTest, SchemeFieldsReachTheDataInfo) {
  proto::DataScheme scheme = PackageScheme();
  proto::DataInfo entry = FileEntry("lm", "lm.bin", "abcdefgh");
  entry.set_type_name("Tested");
  // A set option makes the serialized form non-empty, so the comparisons below cannot pass on a
  // string that was simply left blank.
  entry.mutable_load_option()->set_default_token_category(3);
  entry.set_creator_type_name("GenericDataModelCreator");
  *scheme.add_data_info() = entry;
  *scheme.add_data_info() = FileEntry("unnamed", "u.bin");
  EXPECT_TRUE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  const DataInfo* info = manager_.GetDataInfo("lm");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->type_name, "Tested");
  EXPECT_EQ(info->creator_type_name, "GenericDataModelCreator");
  EXPECT_EQ(info->load_options, entry.load_option().SerializeAsString());
  // An absent creator name stays empty in the entry; the generic creator is chosen when the model
  // is requested, not when the data is enrolled.
  EXPECT_EQ(manager_.GetDataInfo("unnamed")->creator_type_name, "");
  Model model = Get("lm");
  EXPECT_EQ(Bytes(model), "abcdefgh");
  // Follows the options one step further, from the entry into the model that the creator made.
  EXPECT_EQ(dynamic_cast<TestModel*>(model->get())->load_options,
            entry.load_option().SerializeAsString());

  proto::DataScheme other_creator = PackageScheme();
  *other_creator.add_data_info() = FileEntry("c", "c.bin");
  other_creator.mutable_data_info(0)->set_creator_type_name("NoSuchCreator");
  // The file itself can be opened, so the refusal comes from EnrollData, which rejects the entry
  // as invalid, and nothing is stored for the id.
  EXPECT_FALSE(manager_.EnrollDataScheme(other_creator.SerializeAsString()));
  EXPECT_FALSE(manager_.IsDataEnrolled("c"));
}

TEST_F(DataManagerTest, HandlesAreSharedAndOutliveAWithdrawal) {
  // The counter is static and shared by all tests, so the checks compare with this starting value
  // and not with zero.
  const int live = TestModel::live.load();
  ASSERT_TRUE(manager_.EnrollData("m", DataInfo("TestModel", dir_.Write("m.bin", "12345678"))));
  Model first = Get("m");
  Model second = Get("m");
  ASSERT_TRUE(first);
  EXPECT_EQ(first, second);
  // One reference is the manager's and one belongs to each of the two handles. A single additional
  // live instance confirms that both handles share one model.
  EXPECT_EQ(first->ref_count(), 3);
  EXPECT_EQ(first->tag(), 0);
  EXPECT_EQ(TestModel::live.load(), live + 1);

  EXPECT_TRUE(manager_.WithdrawData("m"));
  EXPECT_EQ(first->tag(), 1);
  // Withdrawal takes away the manager's reference, 3 to 2, and sets the tag; the content stays
  // readable through the handles.
  EXPECT_EQ(first->ref_count(), 2);
  EXPECT_EQ(Bytes(first), "12345678");
  EXPECT_FALSE(manager_.IsDataEnrolled("m"));
  EXPECT_FALSE(Get("m"));
  first.reset();
  // The second handle alone keeps the model alive; its reset below is what destroys it.
  EXPECT_EQ(TestModel::live.load(), live + 1);
  EXPECT_EQ(Bytes(second), "12345678");
  second.reset();
  EXPECT_EQ(TestModel::live.load(), live);
}

TEST_F(DataManagerTest, ReenrollingGivesANewModelWhileTheOldOneStillWorks) {
  ASSERT_TRUE(manager_.EnrollData("m", DataInfo("TestModel", dir_.Write("1.bin", "11111111"))));
  Model old_model = Get("m");
  ASSERT_TRUE(manager_.EnrollData("m", DataInfo("TestModel", dir_.Write("2.bin", "22222222"))));
  EXPECT_EQ(old_model->tag(), 1);
  // The old handle is now the single owner, because enrolling released the manager's reference
  // without waiting for a new request.
  EXPECT_EQ(old_model->ref_count(), 1);
  Model new_model = Get("m");
  // Both models exist at the same time here, so the handles must differ, and each still gives the
  // bytes of its own file.
  EXPECT_NE(old_model, new_model);
  EXPECT_EQ(Bytes(old_model), "11111111");
  EXPECT_EQ(Bytes(new_model), "22222222");
}

TEST_F(DataManagerTest, UnknownAndUnusableIdsGiveNullAndCacheNothing) {
  LogCapture log;
  EXPECT_FALSE(Get("nope"));
  EXPECT_FALSE(manager_.IsDataEnrolled("nope"));
  EXPECT_FALSE(manager_.WithdrawData("nope"));
  EXPECT_THAT(log.Messages(absl::LogSeverity::kError),
              ElementsAre("Failed to find the data id: nope"));

  // Enrolled, but the model fails to load: nothing is cached, and a fixed
  // file is read on the next request.
  const std::string path = dir_.Write("late.bin", "X2345678");
  ASSERT_TRUE(manager_.EnrollData("late", DataInfo("TestModel", path)));
  // The leading "X" makes the test model fail to load. The entry stays enrolled even so, and a
  // null result is not remembered.
  EXPECT_FALSE(Get("late"));
  dir_.Write("late.bin", "fixed!!!");
  // The entry names a path, so the file is read when the model is requested and the new content is
  // found without enrolling again.
  EXPECT_EQ(Bytes(Get("late")), "fixed!!!");

  EXPECT_TRUE(manager_.WithdrawData("late"));
  // The first withdrawal erased the entry, so a second one finds nothing.
  EXPECT_FALSE(manager_.WithdrawData("late"));
}

TEST_F(DataManagerTest, DescriptorsAreDuplicatedAndClosedWithTheManager) {
  const std::string path = dir_.Write("fd.bin", "abcdefgh");
  // Counted after the file is written and before the manager exists, so later differences come
  // from the descriptors opened in the block below.
  const int before = tolva_testing::OpenDescriptorCount();
  {
    // A local manager, so that its destructor runs inside the test and the count can be checked
    // afterwards.
    DataManager manager;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    DataInfo range(proto::STATIC_DICTIONARY_DATA, fd, 0, 8);
    EXPECT_TRUE(manager.EnrollData("fd", range));
    close(fd);  // the manager holds its own
    const DataInfo* info = manager.GetDataInfo("fd");
    ASSERT_NE(info, nullptr);
    // The duplicate was made while the original was open, so the two numbers must differ even
    // though the original is closed by now.
    EXPECT_NE(info->fd, fd);
    EXPECT_EQ(fcntl(info->fd, F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
    EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before + 1);
    // Re-enrolling closes the previous duplicate.
    const int again = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_TRUE(manager.EnrollData("fd", DataInfo(proto::STATIC_DICTIONARY_DATA, again, 0, 8)));
    close(again);
    // Still one more than before: enrolling added a duplicate and closed the previous one, and the
    // test closed its own descriptor.
    EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before + 1);
  }
  // Leaving the block destroyed the manager, which closed the last duplicate.
  EXPECT_EQ(tolva_testing::OpenDescriptorCount(), before);
}

// The cases reach three successive checks. A lone 0xff is a cut-off varint and does not parse;
// empty input parses as a message without fields, so the installer name is missing; the last has a
// name that is not registered.
TEST_F(DataManagerTest, InstallingFailsWhileNoInstallerIsRegistered) {
  struct Case {
    std::string bytes;
    std::string logged;
  };
  proto::InstallDataParams named;
  named.set_installer_type_name("AnyInstaller");
  const Case cases[] = {
      {"\xff", "Unable to parse data params to install."},
      {"", "Data installer type is required."},
      {named.SerializeAsString(), "The installer type name AnyInstaller is incorrect."},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps the messages of one case out of the next comparison.
    LogCapture log;
    EXPECT_FALSE(manager_.InstallDataInStorage(c.bytes));
    EXPECT_THAT(log.Messages(absl::LogSeverity::kError), ElementsAre(c.logged));
  }
}

TEST_F(DataManagerTest, WithdrawingASchemeWithdrawsEveryEntry) {
  proto::DataScheme scheme = PackageScheme();
  *scheme.add_data_info() = FileEntry("a", "a.bin");
  *scheme.add_data_info() = FileEntry("b", "b.bin");
  ASSERT_TRUE(manager_.EnrollDataScheme(scheme.SerializeAsString()));
  // Withdrawing "a" beforehand makes the scheme's first item fail. The result is then false, but
  // "b", which follows it, must still be withdrawn.
  ASSERT_TRUE(manager_.WithdrawData("a"));
  LogCapture log;
  EXPECT_FALSE(manager_.WithdrawDataScheme(scheme.SerializeAsString()));
  EXPECT_FALSE(manager_.IsDataEnrolled("b"));
}

// Three readers request the model while the main thread withdraws and enrols the id 300 times.
// What matters is that a reader gets null or a complete model, and that no instance is left over
// at the end.
TEST_F(DataManagerTest, RequestsRaceWithdrawalsAndReenrolments) {
  const DataInfo info("TestModel", dir_.Write("race.bin", "racing!!"));
  ASSERT_TRUE(manager_.EnrollData("r", info));
  // Taken after enrolling but before any request, so no model of this test is counted yet.
  const int live = TestModel::live.load();
  std::atomic<bool> stop{false};
  std::atomic<int> served{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        Model model = Get("r");
        // Null is expected in the moment between a withdrawal and the next enrolment, so the
        // reader just tries again.
        if (!model) continue;
        EXPECT_EQ(Bytes(model), "racing!!");
        served.fetch_add(1);
      }
    });
  }
  {
    LogCapture quiet;
    for (int i = 0; i < 300; ++i) {
      EXPECT_TRUE(manager_.WithdrawData("r"));
      EXPECT_TRUE(manager_.EnrollData("r", info));
    }
  }
  // Let the readers be served at least once while the id is enrolled.
  while (served.load() == 0) std::this_thread::yield();
  stop.store(true);
  // Joining first means that the readers' handles are gone. The withdrawal then drops the last
  // reference, and the live count must be back at its starting value.
  for (std::thread& reader : readers) reader.join();
  EXPECT_TRUE(manager_.WithdrawData("r"));
  EXPECT_EQ(TestModel::live.load(), live);
}

}  // namespace
}  // namespace i18n_input::engine::hmm
