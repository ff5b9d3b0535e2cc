// Hashing, incompatible-model records, manifests and the model host settings.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/url.h"
#include "platform/foundation/user_defaults.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/downloads/tlv_model_download_utilities.h"
#include "sdk/downloads/tlv_model_hasher.h"
#include "sdk/downloads/tlv_model_hosts.h"
#include "sdk/downloads/tlv_model_manifest.h"
#include "sdk/downloads/tlv_model_preferences_manager.h"
#include "testing/fixtures/system_log_lines.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;
using platform::foundation::UserDefaults;
using ::testing::HasSubstr;

// Gives a test a directory of its own under the test temp directory. The name joins the process id
// and the test name, so test processes running side by side do not write into each other's files.
class ScratchDir : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           absl::StrCat("tlv_bookkeeping_", getpid(), "_",
                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A run that ended early may have left a directory of the same name, since process ids are
    // reused. Removing a path that does not exist is not an error here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::string& data) {
    std::string path = (dir_ / name).string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the whole content is on disk before the path is returned.
    std::ofstream(path, std::ios::binary) << data;
    return path;
  }

  fs::path dir_;
};

// What one hashing run reported. `calls` is kept besides the result so that a completion that runs
// twice can be told from one that runs once.
struct HashOutcome {
  std::optional<std::string> digest;
  ErrorPtr error;
  int calls = 0;
};

// Turns the asynchronous hasher into a blocking call. The completion writes to locals by reference
// and signals last, so the outcome is filled in when the wait ends. The empty block put on the
// same serial queue then runs after completions already waiting there, which makes `calls` final.
HashOutcome Hash(TLVModelHasher& hasher, const std::string& path) {
  auto queue = platform::dispatch::NewSerialQueue("test.hash");
  HashOutcome outcome;
  absl::Notification done;
  hasher.runWithFilePath(path, queue, [&](std::optional<std::string> digest, ErrorPtr error) {
    // The hasher has to deliver its completion on the queue it was given, not on the thread that
    // reads the file.
    EXPECT_TRUE(queue->IsCurrent());
    outcome.digest = std::move(digest);
    outcome.error = std::move(error);
    ++outcome.calls;
    done.Notify();
  });
  EXPECT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(10)));
  queue->Sync([] {});  // a second completion would have run by now
  return outcome;
}

using TLVModelHasherTest = ScratchDir;

// The expected values are the well-known SHA-256 digests of zero bytes and of the three bytes
// "abc", 64 hex digits each. An empty file therefore counts as readable and has a digest.
TEST_F(TLVModelHasherTest, DigestsFilesAsLowerCaseHex) {
  TLVModelHasher hasher;
  HashOutcome empty = Hash(hasher, Write("empty", ""));
  EXPECT_EQ(empty.digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(empty.error, nullptr);
  EXPECT_EQ(Hash(hasher, Write("abc", "abc")).digest,
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// The two paths fail for different reasons: one names nothing, the other exists but has no bytes
// to read as a file. Both must give the same error, with the cause attached beneath it.
TEST_F(TLVModelHasherTest, FilesThatCannotBeReadCompleteOnceWithAnError) {
  fs::create_directories(dir_ / "a_directory");
  for (const std::string& path : {(dir_ / "missing").string(), (dir_ / "a_directory").string()}) {
    SCOPED_TRACE(path);
    TLVModelHasher hasher;
    HashOutcome outcome = Hash(hasher, path);
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.digest.has_value());
    // ASSERT stops the test here on a null error, because the lines below dereference it.
    ASSERT_NE(outcome.error, nullptr);
    EXPECT_EQ(outcome.error->domain(), TLVErrorDomain);
    EXPECT_EQ(outcome.error->code(), 2);
    EXPECT_EQ(outcome.error->LocalizedDescription(), "Failed to read the model for hash");
    ASSERT_NE(outcome.error->UnderlyingError(), nullptr);
  }
}

// The path names no file, so a digest can come back only if the fake skips reading.
TEST_F(TLVModelHasherTest, FakeHasherAnswersWithoutReading) {
  auto hasher = TLVModelHasher::fakeModelHasherWithSHA256Hash("abcd", nullptr);
  EXPECT_EQ(Hash(*hasher, (dir_ / "missing").string()).digest, "abcd");
}

// Keeps the user defaults in a file inside the scratch directory, so the records of one test are
// neither seen by another nor written to the standard defaults.
class TLVModelPreferencesManagerTest : public ScratchDir {
 protected:
  void SetUp() override {
    // The base has to run first: it sets `dir_`, from which the path of the defaults file is
    // built.
    ScratchDir::SetUp();
    defaults_ = std::make_shared<UserDefaults>((dir_ / "defaults.json").string());
    context_ = TLVContext::Make();
  }

  std::shared_ptr<UserDefaults> defaults_;
  std::shared_ptr<TLVContext> context_;
};

TEST_F(TLVModelPreferencesManagerTest, RecordsIncompatibleModelsForTheAppVersion) {
  TLVModelPreferencesManager prefs(defaults_);
  TLVRemoteModelInfo info("translate:de_en:_zip", *Url::FromString("https://h/de_en.zip"),
                          std::string(64, 'a'));
  // Capture starts before the save, so that the log line of the save is among those compared
  // below.
  tolva_testing::SystemLogLines log;
  prefs.saveIncompatibleModelInfo(info, *context_);

  const std::string version = TLVModelDownloadUtilities::appVersion();
  EXPECT_EQ(prefs.modelHashForIncompatibleModelInfo(info, *context_), std::string(64, 'a'));
  EXPECT_EQ(prefs.appVersionForIncompatibleModelInfo(info, *context_), version);
  // The raw record is compared as well as the accessors, because its key and field names are a
  // stored format: renaming one would leave records already on disk unread.
  EXPECT_EQ(defaults_->StringDictionaryForKey(
                "com.ostrand.sorbel.ml.cloud.__TOLVA_DEFAULT.translate:de_en:_zip.incompatible_model"),
            (std::map<std::string, std::string>{{"hash", std::string(64, 'a')},
                                                {"name", "translate:de_en:_zip"},
                                                {"app_version", version}}));
  EXPECT_THAT(log.lines(), ::testing::ElementsAre(HasSubstr("[I-TLV003001] Saving an incompatible "
                                                            "model with hash: aaaa")));
}

// An empty hash makes the record useless for later comparison, so the save writes nothing and logs
// the rejected values instead.
TEST_F(TLVModelPreferencesManagerTest, RecordWithoutHashIsNotSaved) {
  TLVModelPreferencesManager prefs(defaults_);
  TLVRemoteModelInfo info("m", *Url::FromString("https://h/m"), "");
  tolva_testing::SystemLogLines log;
  prefs.saveIncompatibleModelInfo(info, *context_);
  // The whole store is checked, so a record saved without its hash would fail the test too.
  EXPECT_TRUE(defaults_->DictionaryRepresentation().empty());
  EXPECT_FALSE(prefs.modelHashForIncompatibleModelInfo(info, *context_).has_value());
  EXPECT_THAT(log.lines(),
              ::testing::ElementsAre(HasSubstr("[I-TLV003000] Invalid model info: (ModelHash: , "
                                               "ModelName: m, AppVersion: ")));
}

// The first non-empty value wins: "42" hides "1.2", which hides 7. With both strings empty the
// number is formatted, giving "7".
TEST(TLVModelDownloadUtilitiesTest, AppVersionFallsBackInOrder) {
  EXPECT_EQ(TLVModelDownloadUtilities::appVersionFromBundleInfo("42", "1.2", 7), "42");
  EXPECT_EQ(TLVModelDownloadUtilities::appVersionFromBundleInfo("", "1.2", 7), "1.2");
  EXPECT_EQ(TLVModelDownloadUtilities::appVersionFromBundleInfo("", "", 7), "7");
  EXPECT_FALSE(TLVModelDownloadUtilities::appVersion().empty());
}

using TLVModelManifestTest = ScratchDir;

TEST_F(TLVModelManifestTest, SavedManifestReadsBackWithoutCheckingTheFilesItNames) {
  Write("model.tflite", "m");
  Write("labels.txt", "l");
  ErrorPtr error;
  auto described = TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling, dir_.string(),
                                                       "model.tflite", "labels.txt", &error);
  ASSERT_NE(described, nullptr) << error->Description();
  // An older manifest is already in place, so the save has to replace a file and not just create
  // one.
  Write("manifest.json", "old");
  ASSERT_TRUE(described->saveManifestToFileWithName("manifest.json", &error));

  // With both files gone, a reader that checked for them would return null. The overload that
  // takes a model and a labels file does check, as DescribingRefusesMissingFiles shows.
  fs::remove(dir_ / "model.tflite");
  fs::remove(dir_ / "labels.txt");
  auto read = TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling, dir_.string(),
                                                  "manifest.json", &error);
  ASSERT_NE(read, nullptr) << error->Description();
  EXPECT_EQ(read->modelPath(), (dir_ / "model.tflite").string());
  EXPECT_EQ(read->labelsPath(), (dir_ / "labels.txt").string());
  EXPECT_EQ(read->modelType(), TLVModelTypeImageLabeling);
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path().filename());
  EXPECT_EQ(files, std::vector<std::string>{"manifest.json"});  // no temporary file left
}

// The order of the checks shows in the cases: the third text lacks both modelType and labelsFile,
// yet modelType is the one reported. A value of the wrong type, such as the number 3 for
// labelsFile, is reported as missing.
TEST_F(TLVModelManifestTest, BadManifestsFailWithTheirCodeAndMessage) {
  struct Case {
    std::string text;
    std::string code;
    std::string message;
  } cases[] = {
      {"", "I-TLV017000", "Error in reading model manifest file ("},
      {"[1]", "I-TLV017001", "Error in parsing model manifest file ("},
      {R"({"modelFile": "m"})", "I-TLV017002", "Missing 'modelType' in model manifest file ("},
      {R"({"modelType": "TEXT", "modelFile": "m", "labelsFile": "l"})", "I-TLV017003",
       "manifest.json): TEXT (expected 'IMAGE_LABELING')"},
      {R"({"modelType": "IMAGE_LABELING", "labelsFile": "l"})", "I-TLV017004",
       "Missing 'modelFile' in model manifest file ("},
      {R"({"modelType": "IMAGE_LABELING", "modelFile": "m", "labelsFile": 3})", "I-TLV017005",
       "Missing 'labelsFile' in model manifest file ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Write("manifest.json", c.text);
    // Created inside the loop, so a case sees its own log lines and ElementsAre can demand exactly
    // one.
    tolva_testing::SystemLogLines log;
    ErrorPtr error;
    EXPECT_EQ(TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling, dir_.string(),
                                                  "manifest.json", &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), 3);
    EXPECT_THAT(error->LocalizedDescription(), HasSubstr(c.message));
    EXPECT_THAT(log.lines(), ::testing::ElementsAre(HasSubstr(c.code)));
  }
}

// The first call has the model but no labels file. The second names a directory that does not
// exist, and the directory is reported before the files inside it.
TEST_F(TLVModelManifestTest, DescribingRefusesMissingFiles) {
  Write("model.tflite", "m");
  ErrorPtr error;
  EXPECT_EQ(TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling, dir_.string(),
                                                "model.tflite", "labels.txt", &error),
            nullptr);
  EXPECT_EQ(error->LocalizedDescription(),
            absl::StrCat("Labels file does not exist: ", (dir_ / "labels.txt").string()));
  EXPECT_EQ(TLVModelManifest::initWithModelType(TLVModelTypeImageLabeling,
                                                (dir_ / "none").string(), "m", "l", &error),
            nullptr);
  EXPECT_THAT(error->LocalizedDescription(), HasSubstr("Model directory does not exist: "));
}

// The accepted settings are normalised: a trailing slash is dropped, blanks around the value are
// trimmed, and a value without a scheme gets https. Callers can then append a path that begins
// with a slash.
TEST(TLVModelHostsTest, SettingsNameBaseUrls) {
  EXPECT_EQ(TLVModelHosts::BaseURLFromSetting("S", "http://127.0.0.1:8080/").value(),
            "http://127.0.0.1:8080");
  EXPECT_EQ(TLVModelHosts::BaseURLFromSetting("S", " models.example.org/mirror ").value(),
            "https://models.example.org/mirror");
  // Plain http to a host that is not loopback is refused: package managers'
  // users expect https to any remote host.
  for (const char* bad : {static_cast<const char*>(nullptr), "", "ftp://host", "https://h/?q=1",
                          "http://models.example.org", "https://user:pw@models.example.org"}) {
    // The setting's name is passed in so that the message can tell the user which setting to
    // correct. A null value stands for a setting that is not set.
    absl::StatusOr<std::string> url = TLVModelHosts::BaseURLFromSetting("TOLVA_MODEL_EDGE_URL", bad);
    ASSERT_FALSE(url.ok()) << (bad ? bad : "(unset)");
    EXPECT_EQ(url.status().code(), absl::StatusCode::kFailedPrecondition);
    EXPECT_THAT(url.status().message(), HasSubstr("TOLVA_MODEL_EDGE_URL"));
  }
}

}  // namespace
