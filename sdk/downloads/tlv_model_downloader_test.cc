/*
 * Drives TLVModelDownloader against a loopback HTTP server and checks what a download leaves
 * behind. A typical fixture test serves bytes on server_, builds a model record, gets a downloader
 * from MakeDownloader and starts a download. It then blocks in WaitForNotifications, drains the
 * downloader's operations, and compares server requests, delegate calls, stored hashes and logged
 * events. Results can arrive on other threads, so the recorders and the notification list are
 * guarded by mutexes. The downloader registry and the set of invalidated models are process-wide,
 * so the tests that use them clear them.
 */
#include "sdk/downloads/tlv_model_downloader.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/http/fetcher_service.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/files/tlv_unzipper.h"
#include "sdk/downloads/tlv_model_hasher.h"
#include "sdk/downloads/tlv_model_preferences_manager.h"
#include "sdk/downloads/tlv_translate_model_info_retriever.h"
#include "testing/fixtures/fixed_model_info_retriever.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/tolva_home.h"
#include "testing/http_server/http_test_server.h"
#include "testing/packages/zip_writer.h"

namespace {

using tolva_testing::FixedModelInfoRetriever;

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::Url;
using platform::foundation::UserDefaults;
using ::testing::ElementsAre;

// Passed by address to the models built here, so it has static storage and outlives them.
constexpr TLVProtocol kTestModelProtocol{"TestModelProtocol"};

// The application's directories live in a scratch root for this process.
const bool kDownloaderTestHomeSet = !tolva_testing::UseTemporaryHome().empty();

// A loopback port that nothing listens on.
int UnusedPort() {
  // The zeroed sin_port asks the kernel to pick a free port, and getsockname reads the choice
  // back. The socket is bound but never listens, so once it is closed a connection to that port
  // should be refused.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no loopback port";
  }
  close(fd);
  return ntohs(address.sin_port);
}

using Event = std::tuple<int, int, int>;  // status, error code, HTTP code

// Records the model-download events handed to the usage logger.
class DownloadEventRecorder : public TLVAnalyticsLogging {
 public:
  // Checks the name and source of an event before storing its three numbers. The expected name is
  // the one given to the model's constructor: it stays "translate:de_en:_zip" although SetUp
  // changes the identifier, and even where a test's download record is called "m".
  void logEvent(platform::usage_log::SdkLogEvent event,
                platform::usage_log::EventName name) override {
    EXPECT_EQ(name, platform::usage_log::MODEL_DOWNLOAD);
    const platform::usage_log::ModelDownloadLogEvent& download = event.model_download_log_event();
    EXPECT_EQ(download.options().model_info().name(), "translate:de_en:_zip");
    EXPECT_EQ(download.options().model_info().source(), platform::usage_log::ModelInfo::CLOUD);
    // Events may be logged from the downloader's threads while the test thread reads them.
    absl::MutexLock lock(&mu_);
    events_.emplace_back(download.download_status(), download.error_code(),
                         download.download_failure_status());
  }
  void logThrottledEvent(platform::usage_log::SdkLogEvent, platform::usage_log::EventName) override {
    ADD_FAILURE() << "download events are logged at once";
  }
  std::vector<Event> events() {
    // Returns a copy made under the lock, so a matcher works on a snapshot that later events
    // cannot change.
    absl::MutexLock lock(&mu_);
    return events_;
  }

 private:
  absl::Mutex mu_;
  std::vector<Event> events_;
};

// Installs verified files as the translate model loader does: unpacks the
// archive, removes it and records the hash.
class InstallingDelegate : public TLVModelDownloading {
 public:
  // What the downloader handed over in one callback. An empty path means there was no file to
  // install, either because the download failed or because the installed package was already
  // current.
  struct Call {
    std::optional<std::string> path;
    std::string contents;  // of the file at `path` when it was handed on
    int mode = 0;
    std::shared_ptr<TLVRemoteModelInfo> info;
    ErrorPtr error;
  };

  explicit InstallingDelegate(fs::path install_dir) : install_dir_(std::move(install_dir)) {}

  // Runs the install in the order the tests depend on: capture the file's bytes and mode, unpack
  // it, record the hash only if unpacking worked, delete the archive, store the call, and finally
  // report through the completion.
  void modelDownloaderDidCompleteDownload(const std::shared_ptr<TLVModelDownloader>& downloader,
                                          const std::optional<std::string>& path,
                                          const std::shared_ptr<TLVRemoteModelInfo>& info,
                                          ErrorPtr error, Completion completion) override {
    // Keeps the error as the downloader passed it. An unzip failure below changes only what the
    // completion receives, not what calls() later shows.
    Call call{path, "", 0, info, error};
    if (path.has_value()) {
      // Contents and mode have to be read now, because the file is deleted further down and a test
      // could no longer inspect it.
      call.contents = ReadFileBytes(*path);
      struct stat st;
      if (stat(path->c_str(), &st) == 0) call.mode = st.st_mode & 0777;
      ErrorPtr unzip_error;
      if (TLVUnzipper::unzipFileAtPath(*path, install_dir_.string(), &unzip_error)) {
        // Recording the hash only after a successful unpack keeps a broken archive from being
        // taken for an installed model.
        downloader->saveRemoteModelInfo(info);
      } else {
        error = unzip_error;
      }
      // The archive goes whether or not unpacking succeeded, so no used download file is left
      // behind.
      fs::remove(*path);
    }
    {
      // The call is stored before the completion runs, so anything the completion sets off can
      // already see it. The inner scope drops the lock first, so code reached from the completion
      // may call calls() without deadlock.
      absl::MutexLock lock(&mu_);
      calls_.push_back(std::move(call));
    }
    completion(error);
  }

  std::vector<Call> calls() {
    absl::MutexLock lock(&mu_);
    return calls_;
  }

 private:
  const fs::path install_dir_;
  absl::Mutex mu_;
  std::vector<Call> calls_;
};

// Gives a test its own server, scratch directory, defaults store, model identifier and recorders,
// so the test can count requests, calls and events from zero.
class TLVModelDownloaderTest : public ::testing::Test {
 protected:
  // Builds the state from the outside in: the server has to be running before Record can form
  // URLs, and the scratch directory has to exist before the defaults file is placed in it.
  void SetUp() override {
    ASSERT_TRUE(server_.Start().ok());
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    scratch_ = fs::path(tolva_testing::UseTemporaryHome()) / name;
    fs::create_directories(scratch_);
    defaults_ = std::make_shared<UserDefaults>((scratch_ / "defaults.json").string());
    context_ = TLVContext::Make();
    model_ = std::make_shared<TLVRemoteModel>("translate:de_en:_zip", &kTestModelProtocol);
    // The identifier is part of both the defaults keys and the temporary file name. Putting the
    // test's name in it keeps tests that share the process's temporary directory from picking up
    // each other's files.
    model_->setIdentifier(absl::StrCat("translate:", name, ":_zip"));
    delegate_ = std::make_shared<InstallingDelegate>(scratch_ / "installed");
    // A small but real archive, a directory entry and one file, so the delegate can truly unpack
    // it and a test can look for "weights" on disk.
    zip_ = *tolva_testing::ZipBytes({{"dict.de_en_25/", ""}, {"dict.de_en_25/model.bin", "weights"}});
    hash_ = platform::crypto::Sha256Hex(zip_);
  }

  // The observers capture this, so they have to be removed before the fixture is destroyed; a
  // later notification would otherwise reach a dead object.
  void TearDown() override {
    for (auto& token : observers_) NotificationCenter::Default().RemoveObserver(token);
  }

  // Builds a download record whose URLs point at the test server. Without fallback_path no
  // fallback URL is set, so only tests that pass one can see a second host being tried.
  std::shared_ptr<TLVRemoteModelInfo> Record(const std::string& path, const std::string& hash,
                                             std::optional<std::string> fallback_path = {}) {
    auto info = std::make_shared<TLVRemoteModelInfo>(
        "translate:de_en:_zip", *Url::FromString(server_.Url(path)), hash);
    if (fallback_path.has_value()) {
      info->setFallbackDownloadURL(*Url::FromString(server_.Url(*fallback_path)));
    }
    // A fixed header value that tests look for in the recorded requests, to show that the record's
    // headers reach the server.
    info->setRequestHeaders(TLVRemoteModelInfo::Headers{{"User-Agent", "OHJBRYDXC_LBJ7_EMKD_0"}});
    return info;
  }

  // Wires a downloader to the fixture's own defaults, logger and delegate, so RecordFor and the
  // recorders see exactly what it does. The delegate is the one in delegate_ at the time of the
  // call; replacing delegate_ later affects only downloaders made afterwards.
  std::shared_ptr<TLVModelDownloader> MakeDownloader(
      std::shared_ptr<TLVModelInfoRetrieverInterop> retriever) {
    auto downloader = std::make_shared<TLVModelDownloader>(
        model_, context_, std::make_shared<TLVModelDownloadLogger>(model_, logger_),
        std::move(retriever), std::make_shared<TLVModelHasher>(),
        std::make_shared<TLVModelPreferencesManager>(defaults_),
        std::make_unique<platform::http::FetcherService>(), defaults_);
    downloader->setDelegate(delegate_);
    // The observer is in place before the downloader is returned, so a notification posted early
    // in a download cannot be missed.
    observers_.push_back(NotificationCenter::Default().AddObserver(
        "", downloader, [this](const Notification& notification) {
          absl::MutexLock lock(&mu_);
          notifications_.push_back(notification);
        }));
    return downloader;
  }

  // Waits until `count` download notifications have been posted.
  std::vector<Notification> WaitForNotifications(size_t count) {
    // The count covers everything gathered since the list was last cleared, not new arrivals: a
    // test expecting a second notification waits for 2. After a timeout the list may be shorter
    // than asked for, and it may also be longer, so callers check its size.
    absl::MutexLock lock(&mu_);
    auto enough = [this, count]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) {
      return notifications_.size() >= count;
    };
    // The mutex is released while waiting, which lets the observer append, and is held again when
    // the condition is tested.
    mu_.AwaitWithTimeout(absl::Condition(&enough), absl::Seconds(30));
    return notifications_;
  }

  // Reads the stored value straight from the defaults under the downloader's key, so a test checks
  // what was recorded rather than what the downloader's accessors report.
  std::optional<std::string> RecordFor(TLVModelDownloader& downloader, const char* name) {
    return defaults_->StringForKey(downloader.modelDownloadKeyStringWithName(name));
  }

  // The user info is dereferenced without a check, so this is for notifications that carry one.
  // Tests assert that the result is not null before using it.
  static ErrorPtr ErrorOf(const Notification& notification) {
    return platform::foundation::ValueAs<platform::foundation::Error>(
        *notification.user_info, TLVModelDownloadUserInfoKeyError);
  }

  // Declared first and therefore destroyed last, after the other members have been released.
  tolva_testing::HttpTestServer server_;
  fs::path scratch_;
  std::shared_ptr<UserDefaults> defaults_;
  std::shared_ptr<TLVContext> context_;
  std::shared_ptr<TLVRemoteModel> model_;
  // Created along with the fixture, so the event list starts empty in each test. It has to exist
  // before MakeDownloader passes it to the download logger.
  std::shared_ptr<DownloadEventRecorder> logger_ = std::make_shared<DownloadEventRecorder>();
  std::shared_ptr<InstallingDelegate> delegate_;
  std::string zip_;
  std::string hash_;

  absl::Mutex mu_;
  std::vector<Notification> notifications_ ABSL_GUARDED_BY(mu_);
  std::vector<platform::foundation::ObserverToken> observers_;
};

// Follows a package from the bundled profile table to an installed directory, then asks again to
// show that a current package is not fetched twice.
TEST_F(TLVModelDownloaderTest, DownloadsVerifiesAndRecordsAPackageFromTheProfileTable) {
  const fs::path bundle = scratch_ / "bundle";
  fs::create_directories(bundle);
  // The table decides the URL: PKG_HIGH becomes "high", an RV of 12 becomes "r12" and the key
  // "de_en" becomes "de_en.zip", which gives the path served below. The stream is a temporary, so
  // the file is flushed and closed before the retriever can read it.
  std::ofstream(bundle / "profiles_r29.json")
      << absl::StrCat(R"({"PKG_HIGH": {"de_en": {"RV": 12, "HASH": ")", hash_, R"(", "SZ": )",
                      zip_.size(), "}}}");
  server_.ServeBytes("/edgedl/translate/offline/v5/high/r12/de_en.zip", zip_);
  // Both hosts are the same test server, so a fallback request would show up as a second entry in
  // Requests().
  auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
      "de_en", "translate:de_en:_zip", nullptr, bundle.string(),
      TLVModelHosts{server_.BaseUrl(), server_.BaseUrl()});
  auto downloader = MakeDownloader(retriever);

  auto progress = downloader->downloadRemoteModelWithConditions(
      std::make_shared<TLVModelDownloadConditions>(true, true));
  std::vector<Notification> notifications = WaitForNotifications(1);
  // Lets the downloader's operations end before the files, records and calls are examined.
  downloader->waitUntilAllOperationsAreFinished();

  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].name, TLVModelDownloadDidSucceedNotification);
  EXPECT_EQ(notifications[0].object, downloader);
  EXPECT_EQ(platform::foundation::ValueAs<TLVRemoteModel>(*notifications[0].user_info,
                                                          TLVModelDownloadUserInfoKeyRemoteModel),
            model_);
  std::vector<InstallingDelegate::Call> calls = delegate_->calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].error, nullptr);
  const std::string temp_dir = platform::foundation::FileManager::Default().TemporaryDirectory();
  // The file name is a fixed prefix plus the model's identifier, so two models with different
  // identifiers never share a download file.
  EXPECT_EQ(calls[0].path,
            absl::StrCat(temp_dir, "/zqml_model____TOLVA_DEFAULT__", model_->identifier()));
  EXPECT_EQ(calls[0].contents, zip_);
  // The file is readable and writable by its owner alone, and the directory checked below is
  // closed to other users as well.
  EXPECT_EQ(calls[0].mode, 0600);
  struct stat st;
  ASSERT_EQ(stat(temp_dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700);
  EXPECT_EQ(ReadFileBytes((scratch_ / "installed/dict.de_en_25/model.bin").string()), "weights");

  // A finished install moves the hash from the pending record to the downloaded one. The
  // delegate's saveRemoteModelInfo call is part of this, so a delegate that skipped it would leave
  // the model unrecorded.
  EXPECT_EQ(RecordFor(*downloader, "downloaded_hash"), hash_);
  EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
  EXPECT_TRUE(downloader->isRemoteModelDownloaded());
  EXPECT_EQ(progress->completed_unit_count(), progress->total_unit_count());
  EXPECT_GT(progress->total_unit_count(), 0);

  std::vector<tolva_testing::RecordedRequest> requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, "/edgedl/translate/offline/v5/high/r12/de_en.zip");
  EXPECT_EQ(requests[0].HeaderCount("User-Agent"), 1);
  EXPECT_EQ(requests[0].Header("User-Agent"), "OHJBRYDXC_LBJ7_EMKD_0");
  // In a clean run the error and HTTP codes stay zero and only the status advances. Later tests
  // compare their own sequences with this one.
  EXPECT_THAT(logger_->events(),
              ElementsAre(Event{2, 0, 0}, Event{3, 0, 0}, Event{5, 0, 0}, Event{7, 0, 0}));

  // Asked again, the installed package is current: nothing is fetched.
  downloader->downloadRemoteModelWithConditions(nullptr);
  notifications = WaitForNotifications(2);
  // An empty block run through the queue returns only after the work queued before it, so the last
  // call and event are in place when they are read.
  downloader->downloaderDispatchQueue()->Sync([] {});
  ASSERT_EQ(notifications.size(), 2u);
  EXPECT_EQ(notifications[1].name, TLVModelDownloadDidSucceedNotification);
  // The delegate is still told about the request, but with no path, so it does not unpack anything
  // again.
  EXPECT_EQ(delegate_->calls().back().path, std::nullopt);
  EXPECT_EQ(server_.Requests().size(), 1u);
  EXPECT_EQ(std::get<0>(logger_->events().back()), 9);
}

// Holds one defaults write open on one thread and checks that another thread can still read the
// records.
TEST_F(TLVModelDownloaderTest, RecordReadsDoNotWaitForARecordWrite) {
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", hash_)));
  absl::Notification held;
  absl::Notification release;
  bool first = true;  // the hook runs with the defaults' writes serialised
  defaults_->SetBeforeWriteForTesting([&] {
    // Only the first write blocks; std::exchange clears the flag, so later writes pass straight
    // through.
    if (!std::exchange(first, false)) return;
    held.Notify();
    release.WaitForNotification();
  });
  std::thread writer([&] { downloader->saveDownloadedModelHash(hash_); });
  // Only guards against a hang; a passing run never waits this long.
  const absl::Duration guard = absl::Seconds(30);
  // The reader starts only after the writer is known to be inside the hook, otherwise it might
  // finish before there was any write to wait for.
  EXPECT_TRUE(held.WaitForNotificationWithTimeout(guard));
  absl::Notification answered;
  std::thread reader([&] {
    // The new hash has to be visible although its write is still being held, so a read must
    // neither wait for the write nor return the older value.
    EXPECT_EQ(downloader->downloadedModelHash(), hash_);
    EXPECT_FALSE(downloader->pendingModelHash().has_value());
    answered.Notify();
  });
  // This is EXPECT and not ASSERT because an early return would destroy two joinable threads,
  // which ends the process. Carrying on releases the writer and lets both be joined.
  EXPECT_TRUE(answered.WaitForNotificationWithTimeout(guard))
      << "a record read waited for a record write";
  release.Notify();
  writer.join();
  reader.join();
  // The hook refers to local variables, so it is removed before they go out of scope.
  defaults_->SetBeforeWriteForTesting(nullptr);
}

// An HTTP error status from the first URL makes the downloader try the fallback URL, and the
// caller sees a plain success.
TEST_F(TLVModelDownloaderTest, HttpStatusFailureOfTheEdgeHostFallsBackToTheOrigin) {
  server_.ServeStatus("/edge.zip", 404);
  server_.ServeBytes("/origin.zip", zip_);
  auto downloader = MakeDownloader(
      std::make_shared<FixedModelInfoRetriever>(Record("/edge.zip", hash_, "/origin.zip")));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();

  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].name, TLVModelDownloadDidSucceedNotification);
  EXPECT_EQ(server_.RequestsFor("/edge.zip").size(), 1u);
  ASSERT_EQ(server_.RequestsFor("/origin.zip").size(), 1u);
  // The record's headers have to be sent to the fallback host too, not only with the first
  // request.
  EXPECT_EQ(server_.RequestsFor("/origin.zip")[0].Header("User-Agent"), "OHJBRYDXC_LBJ7_EMKD_0");
  EXPECT_EQ(RecordFor(*downloader, "downloaded_hash"), hash_);
  // The failed attempt is logged with its HTTP code, 404, between two events of status 5, one for
  // each of the two requests. The run then ends just like a direct success.
  EXPECT_THAT(logger_->events(), ElementsAre(Event{2, 0, 0}, Event{3, 0, 0}, Event{5, 0, 0},
                                             Event{8, 104, 404}, Event{5, 0, 0}, Event{7, 0, 0}));
}

// With both hosts failing, the caller gets one notification, and its error describes the last
// attempt: 503 from the origin, not 404 from the edge.
TEST_F(TLVModelDownloaderTest, FailuresOnBothHostsEndWithTheHttpMappedError) {
  server_.ServeStatus("/edge.zip", 404);
  server_.ServeStatus("/origin.zip", 503);
  auto downloader = MakeDownloader(
      std::make_shared<FixedModelInfoRetriever>(Record("/edge.zip", hash_, "/origin.zip")));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);

  ASSERT_EQ(notifications.size(), 1u);
  EXPECT_EQ(notifications[0].name, TLVModelDownloadDidFailNotification);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVErrorDomain);
  EXPECT_EQ(error->code(), 14);  // 503
  EXPECT_EQ(error->LocalizedDescription(), "Failed to download the model from the server.");
  // The raw HTTP status travels in the error's user info next to the mapped code, so a caller can
  // still tell which status was received.
  auto status = platform::foundation::ValueAs<platform::foundation::NumberObject>(
      error->user_info(), TLVErrorUserInfoKeyHttpStatusCode);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->integer_value(), 503);
  EXPECT_EQ(server_.RequestsFor("/origin.zip").size(), 1u);  // one fallback, no more
  // After a failure neither record may remain: a pending hash would promise a file that does not
  // exist, and a downloaded hash would claim an install.
  EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
  EXPECT_FALSE(RecordFor(*downloader, "downloaded_hash").has_value());
}

// A refused connection yields no HTTP status, and only a status failure leads to the fallback. The
// origin serves a good package here, so a wrongful fallback would turn this run into a success.
TEST_F(TLVModelDownloaderTest, NetworkFailureDoesNotFallBack) {
  const std::string dead_url = absl::StrCat("http://127.0.0.1:", UnusedPort(), "/edge.zip");
  server_.ServeBytes("/origin.zip", zip_);
  // Built by hand because Record can only point at the test server.
  auto info = std::make_shared<TLVRemoteModelInfo>("m", *Url::FromString(dead_url), hash_);
  info->setFallbackDownloadURL(*Url::FromString(server_.Url("/origin.zip")));
  auto downloader = MakeDownloader(std::make_shared<FixedModelInfoRetriever>(info));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);

  ASSERT_EQ(notifications.size(), 1u);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  // The code differs from the 14 of the 503 case, although the description is the same.
  EXPECT_EQ(error->code(), 2);
  EXPECT_EQ(error->LocalizedDescription(), "Failed to download the model from the server.");
  EXPECT_TRUE(server_.RequestsFor("/origin.zip").empty());
}

// Tries a digest of the right length that does not match, and the right digest in capitals. Both
// must be refused before the delegate is given a file.
TEST_F(TLVModelDownloaderTest, WrongDigestIsRefusedAndNothingIsInstalled) {
  // Letter case counts: the table's digests are lower-case hex.
  std::string upper = hash_;
  for (char& c : upper) c = static_cast<char>(toupper(c));
  for (const std::string& expected : {std::string(64, '0'), upper}) {
    SCOPED_TRACE(expected);
    server_.ServeBytes("/a.zip", zip_);
    auto downloader =
        MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", expected)));
    downloader->downloadRemoteModelWithConditions(nullptr);
    std::vector<Notification> notifications = WaitForNotifications(1);
    downloader->waitUntilAllOperationsAreFinished();

    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].name, TLVModelDownloadDidFailNotification);
    ErrorPtr error = ErrorOf(notifications[0]);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), TLVDownloadErrorDomain);
    EXPECT_EQ(error->code(), 1);
    EXPECT_EQ(error->LocalizedDescription(), "The SHA-256 of the downloaded model is invalid.");
    ASSERT_EQ(delegate_->calls().size(), 1u);
    // The delegate hears of the failure without a path, so its unpacking branch never runs and the
    // install directory is never created.
    EXPECT_EQ(delegate_->calls()[0].path, std::nullopt);
    EXPECT_FALSE(fs::exists(scratch_ / "installed"));
    EXPECT_FALSE(fs::exists(downloader->downloadedModelTempFileURL().path()));
    EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
    EXPECT_FALSE(RecordFor(*downloader, "downloaded_hash").has_value());
    // The status is the one a successful run ends with; the error code 116 in place of 0 marks the
    // failed check.
    EXPECT_EQ(logger_->events().back(), (Event{7, 116, 0}));

    // Reset for the next case.
    delegate_ = std::make_shared<InstallingDelegate>(scratch_ / "installed");
    {
      // WaitForNotifications counts what is already in the list, so a leftover entry would satisfy
      // the next pass at once.
      absl::MutexLock lock(&mu_);
      notifications_.clear();
    }
  }
}

// Covers a file left in the temporary location by an earlier run: the pending hash announces it,
// and its digest decides whether it is used.
TEST_F(TLVModelDownloaderTest, AFinishedDownloadIsHandedOnOnlyWhenItsDigestMatches) {
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", hash_)));
  const std::string temp_path = downloader->downloadedModelTempFileURL().path();
  // Nothing has been downloaded yet, so the directory may be absent, and ofstream does not create
  // directories.
  fs::create_directories(fs::path(temp_path).parent_path());

  // A stale file: discarded, and the package is fetched afresh.
  std::ofstream(temp_path) << "stale";
  // Makes the downloader treat the stale file as a finished download. Its digest does not match
  // this hash, so the server must receive exactly one request.
  downloader->savePendingModelHash(hash_);
  server_.ServeBytes("/a.zip", zip_);
  downloader->downloadRemoteModelWithConditions(nullptr);
  WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();
  ASSERT_EQ(delegate_->calls().size(), 1u);
  EXPECT_EQ(delegate_->calls()[0].contents, zip_);
  EXPECT_EQ(server_.RequestsFor("/a.zip").size(), 1u);

  // A good file waiting from an earlier run: handed on without a fetch.
  std::ofstream(temp_path, std::ios::binary) << zip_;
  // The first round cleared the pending record and the delegate deleted the file, so both are put
  // back.
  downloader->savePendingModelHash(hash_);
  // With the downloaded hash still recorded the package would count as current, and the waiting
  // file would not be handed on.
  downloader->saveDownloadedModelHash(std::nullopt);
  downloader->downloadRemoteModelWithConditions(nullptr);
  WaitForNotifications(2);
  downloader->waitUntilAllOperationsAreFinished();
  downloader->downloaderDispatchQueue()->Sync([] {});
  ASSERT_EQ(delegate_->calls().size(), 2u);
  EXPECT_EQ(delegate_->calls()[1].path, temp_path);
  EXPECT_EQ(delegate_->calls()[1].contents, zip_);
  // Still the single request from the first round, which shows that the bytes came from the
  // waiting file.
  EXPECT_EQ(server_.RequestsFor("/a.zip").size(), 1u);
  // Status 11 sets this case apart from the installed and current package, which ends with status
  // 9.
  EXPECT_EQ(std::get<0>(logger_->events().back()), 11);
  EXPECT_EQ(RecordFor(*downloader, "downloaded_hash"), hash_);
}

TEST_F(TLVModelDownloaderTest, SecondRequestDuringADownloadWaitsForIt) {
  // A chunk of a quarter of the size plus one gives at most four chunks: 200 bytes go out as 51,
  // 51, 51 and 47. The delays keep the first download busy while the second request arrives.
  server_.ServeSlowly("/a.zip", zip_, zip_.size() / 4 + 1, absl::Milliseconds(100));
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", hash_)));
  downloader->downloadRemoteModelWithConditions(nullptr);
  downloader->downloadRemoteModelWithConditions(nullptr);
  WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();
  downloader->downloaderDispatchQueue()->Sync([] {});

  // One notification is already there, so this returns at once; a size of 1 shows that the second
  // request added none of its own.
  EXPECT_EQ(WaitForNotifications(1).size(), 1u);
  EXPECT_EQ(delegate_->calls().size(), 1u);
  EXPECT_EQ(server_.RequestsFor("/a.zip").size(), 1u);
  std::vector<Event> events = logger_->events();
  // Status 6 does not occur in a single download, so its one appearance belongs to the request
  // that found a download running.
  EXPECT_EQ(std::count(events.begin(), events.end(), Event{6, 0, 0}), 1);
}

TEST_F(TLVModelDownloaderTest, RemovingTheHashDuringAFetchCancelsIt) {
  // Sixteen bytes every 200 ms stretch a 256-byte archive over about three seconds, which leaves
  // time to remove the hash in the middle of the fetch.
  server_.ServeSlowly("/a.zip", zip_, 16, absl::Milliseconds(200));
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", hash_)));
  // Gives the removal a record to delete. The value differs from the hash on offer, so the model
  // is not current and the fetch goes ahead.
  downloader->saveDownloadedModelHash("old");
  downloader->downloadRemoteModelWithConditions(nullptr);
  // Wait until the fetch has begun, then remove.
  for (int i = 0; i < 200 && server_.RequestsFor("/a.zip").empty(); ++i) absl::SleepFor(absl::Milliseconds(10));
  // One call has to clear both records, stop the transfer and delete the partial file, and the
  // request still ends with a cancellation error.
  downloader->removeDownloadedModelHash();
  std::vector<Notification> notifications = WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();

  ASSERT_EQ(notifications.size(), 1u);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 1);
  EXPECT_EQ(error->LocalizedDescription(),
            "Failed to download model because the request was canceled.");
  EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
  EXPECT_FALSE(RecordFor(*downloader, "downloaded_hash").has_value());
  EXPECT_FALSE(fs::exists(downloader->downloadedModelTempFileURL().path()));
}

// Three reasons to refuse a model before contacting the server. Each must give its own domain,
// code and message, while the request count stays at zero.
TEST_F(TLVModelDownloaderTest, RefusalsBeforeAnyFetch) {
  // The setup receives the record by reference, so a case may swap it for another or only change
  // state around it.
  struct Case {
    std::string name;
    std::function<void(TLVModelDownloader&, std::shared_ptr<TLVRemoteModelInfo>&)> setup;
    std::string domain;
    int code;
    std::string message;
  } cases[] = {
      {"empty hash",
       [](TLVModelDownloader&, std::shared_ptr<TLVRemoteModelInfo>& info) {
         info = std::make_shared<TLVRemoteModelInfo>(info->name(), info->downloadURL(), "");
       },
       TLVErrorDomain, 3, "The requested model is invalid."},
      {"invalidated",
       [](TLVModelDownloader& d, std::shared_ptr<TLVRemoteModelInfo>& info) {
         // The hash is saved first so that there is a recorded hash to invalidate. The mark must
         // outlast this downloader, because the refusal is expected from a second one.
         d.saveDownloadedModelHash(info->sha256Hash());
         d.invalidateDownloadedModelHash();
         d.waitUntilAllOperationsAreFinished();
       },
       TLVErrorDomain, 3, "The requested model is invalid."},
      {"incompatible",
       [this](TLVModelDownloader&, std::shared_ptr<TLVRemoteModelInfo>& info) {
         // Uses the same defaults as MakeDownloader's preferences manager, so the downloader under
         // test finds the entry.
         TLVModelPreferencesManager(defaults_).saveIncompatibleModelInfo(*info, *context_);
       },
       TLVDownloadErrorDomain, 2, "The requested model is incompatible with the current app."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The set of invalid models is shared by the whole process; without this, the "invalidated"
    // case would also decide the outcome of the "incompatible" one.
    TLVModelDownloader::clearInvalidRemoteModels();
    std::shared_ptr<TLVRemoteModelInfo> info = Record("/a.zip", hash_);
    // This downloader serves only the setup. The one under test is made afterwards, because its
    // retriever has to be given the record as the setup left it.
    auto downloader = MakeDownloader(nullptr);
    c.setup(*downloader, info);
    downloader = MakeDownloader(std::make_shared<FixedModelInfoRetriever>(info));
    downloader->downloadRemoteModelWithConditions(nullptr);
    std::vector<Notification> notifications = WaitForNotifications(1);
    ASSERT_EQ(notifications.size(), 1u);
    ErrorPtr error = ErrorOf(notifications[0]);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain(), c.domain);
    EXPECT_EQ(error->code(), c.code);
    EXPECT_EQ(error->LocalizedDescription(), c.message);
    // The log does not tell the three refusals apart: all end with status 8 and error code 110.
    EXPECT_EQ(logger_->events().back(), (Event{8, 110, 0}));
    absl::MutexLock lock(&mu_);
    notifications_.clear();
  }
  EXPECT_TRUE(server_.Requests().empty());
  TLVModelDownloader::clearInvalidRemoteModels();
}

// A body far larger than its record says is cut off by the size limit and reported as too large,
// not as a digest mismatch.
TEST_F(TLVModelDownloaderTest, ABodyPastTheRecordedSizeFailsBeforeItsDigestIsChecked) {
  tolva_testing::HttpTestResponse huge;  // 200 MB
  huge.body = std::string(1 << 20, 'x');
  // One mebibyte sent 200 times, so the test does not hold the whole body in memory.
  huge.repeat = 200;
  server_.Serve("/huge.zip", huge);
  // A good package waits at the origin, so falling back after the size failure would show up as a
  // success.
  server_.ServeBytes("/origin.zip", zip_);
  std::shared_ptr<TLVRemoteModelInfo> info = Record("/huge.zip", hash_, "/origin.zip");
  info->setSize(100);
  // With 100 bytes expected the limit is 165, so even the first mebibyte goes far beyond it.
  EXPECT_EQ(TLVModelDownloader::maxDownloadSizeForExpectedSize(100), 165);
  auto downloader = MakeDownloader(std::make_shared<FixedModelInfoRetriever>(info));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();

  ASSERT_EQ(notifications.size(), 1u);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->domain(), TLVErrorDomain);
  EXPECT_EQ(error->LocalizedDescription(),
            "Failed to download the model from the server: it is larger than the expected 100 "
            "bytes.");
  // Neither the digest check nor the origin host came into it.
  EXPECT_THAT(logger_->events(),
              ElementsAre(Event{2, 0, 0}, Event{3, 0, 0}, Event{5, 0, 0}, Event{8, 104, 0}));
  EXPECT_TRUE(server_.RequestsFor("/origin.zip").empty());
  EXPECT_FALSE(fs::exists(downloader->downloadedModelTempFileURL().path()));
  EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
}

// Puts a plain file where the temporary directory belongs, so the directory cannot be created.
TEST_F(TLVModelDownloaderTest, ATemporaryDirectoryThatCannotBeMadeIsReportedAsSuch) {
  const fs::path temp_dir = platform::foundation::FileManager::Default().TemporaryDirectory();
  fs::remove_all(temp_dir);
  std::ofstream(temp_dir) << "a file where the directory belongs";
  server_.ServeBytes("/a.zip", zip_);
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/a.zip", hash_)));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);
  downloader->waitUntilAllOperationsAreFinished();
  // Removed before the assertions, since a failing ASSERT returns at once and the file would then
  // block the downloads of later tests in this process.
  fs::remove(temp_dir);

  ASSERT_EQ(notifications.size(), 1u);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  // Only the last component of the directory's path appears in the message, followed by the
  // system's own reason.
  EXPECT_EQ(error->LocalizedDescription(),
            absl::StrCat("Failed to create the temporary directory \"", temp_dir.filename().string(),
                         "\" for the download: Not a directory"));
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_FALSE(RecordFor(*downloader, "pending_hash").has_value());
}

// No hosts are passed to the retriever, unlike in the profile table test, so they have to come
// from the environment, where both variables are unset first.
TEST_F(TLVModelDownloaderTest, UnsetHostEndsTheDownloadWithAnErrorNamingTheSetting) {
  const fs::path bundle = scratch_ / "bundle";
  fs::create_directories(bundle);
  std::ofstream(bundle / "profiles_r29.json") << R"({"PKG_HIGH": {"de_en": {"RV": 1, "HASH": "ab"}}})";
  unsetenv("TOLVA_MODEL_EDGE_URL");
  unsetenv("TOLVA_MODEL_ORIGIN_URL");
  auto downloader = MakeDownloader(std::make_shared<TLVTranslateModelInfoRetriever>(
      "de_en", "translate:de_en:_zip", nullptr, bundle.string()));
  downloader->downloadRemoteModelWithConditions(nullptr);
  std::vector<Notification> notifications = WaitForNotifications(1);
  ASSERT_EQ(notifications.size(), 1u);
  ErrorPtr error = ErrorOf(notifications[0]);
  ASSERT_NE(error, nullptr);
  // The message has to name the variable, so whoever reads it knows which setting to supply.
  EXPECT_THAT(error->LocalizedDescription(), ::testing::HasSubstr("TOLVA_MODEL_EDGE_URL"));
  EXPECT_EQ(logger_->events().back(), (Event{4, 9999, 0}));
}

// The limit is inclusive: 100 MB needs 500 MB free, so 500 passes and 499 fails. A zero on either
// side means unknown and does not block the download.
TEST(TLVModelDownloaderRulesTest, DiskSpaceNeedsFiveTimesTheSize) {
  constexpr int64_t kMB = 1000 * 1000;
  EXPECT_TRUE(TLVModelDownloader::isDiskSpaceSufficient(100 * kMB, 500 * kMB));
  EXPECT_FALSE(TLVModelDownloader::isDiskSpaceSufficient(100 * kMB, 499 * kMB));
  EXPECT_TRUE(TLVModelDownloader::isDiskSpaceSufficient(0, 1));         // no size known
  EXPECT_TRUE(TLVModelDownloader::isDiskSpaceSufficient(100 * kMB, 0));  // free space unknown
  // Five times this size does not fit in 64 bits. It has to be refused, not wrapped round to a
  // small number that would pass.
  EXPECT_FALSE(TLVModelDownloader::isDiskSpaceSufficient(INT64_MAX / 2, INT64_MAX));
}

// Looking a model up twice returns the same downloader, and the retriever given the second time is
// ignored.
TEST(TLVModelDownloaderRulesTest, RegistryKeepsTheFirstDownloaderOfAModel) {
  auto context = TLVContext::Make();
  auto model = std::make_shared<TLVRemoteModel>("registry:model", &kTestModelProtocol);
  auto first = std::make_shared<FixedModelInfoRetriever>(nullptr);
  auto downloader = TLVModelDownloader::downloaderForRemoteModel(model, context, first);
  EXPECT_EQ(TLVModelDownloader::downloaderForRemoteModel(
                model, context, std::make_shared<FixedModelInfoRetriever>(nullptr)),
            downloader);
  EXPECT_EQ(downloader->modelInfoRetriever(), first);
  // The key joins a prefix, the app's identifier, the context's name, the model's identifier and
  // the record's name, which keeps different models apart in one store.
  EXPECT_EQ(downloader->modelDownloadKeyStringWithName("pending_hash"),
            "com.ostrand.sorbel.ml.cloud.com.ostrand.tolva.app.__TOLVA_DEFAULT.registry:model."
            "pending_hash");
  TLVModelDownloader::clearModelDownloaderInstances();
  // The old downloader is still held here, so the new one cannot share its address and the
  // comparison is reliable.
  EXPECT_NE(TLVModelDownloader::downloaderForRemoteModel(model, context, first), downloader);
  // Leaves the process-wide registry empty for tests that run later.
  TLVModelDownloader::clearModelDownloaderInstances();
}

// A download nobody waits for any more is stopped: its file and its pending
// record go, and the delegate hears the cancellation.
TEST_F(TLVModelDownloaderTest, CancelingADownloadInFlightLeavesNoFile) {
  tolva_testing::HttpTestResponse slow;
  slow.body = zip_;
  slow.chunk_size = 16;
  slow.chunk_delay = absl::Milliseconds(200);
  server_.Serve("/slow.zip", slow);
  auto downloader =
      MakeDownloader(std::make_shared<FixedModelInfoRetriever>(Record("/slow.zip", hash_)));
  downloader->downloadRemoteModelWithConditions(std::make_shared<TLVModelDownloadConditions>());
  const std::string temp_file = downloader->downloadedModelTempFileURL().path();
  // Waits up to three seconds for the temporary file to appear, so that the cancellation meets a
  // transfer in progress and has a file to remove.
  for (int i = 0; i < 300 && !fs::exists(temp_file); ++i) absl::SleepFor(absl::Milliseconds(10));
  ASSERT_TRUE(fs::exists(temp_file)) << "the download has begun";

  // The wait after this call is needed before looking at the file and the record, so that the
  // cancellation has run to its end.
  downloader->cancelDownloadInFlight();
  downloader->waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(fs::exists(temp_file));
  EXPECT_EQ(RecordFor(*downloader, "pending_hash"), std::nullopt);
  std::vector<Notification> notifications = WaitForNotifications(1);
  ASSERT_EQ(notifications.size(), 1u);
  ASSERT_NE(ErrorOf(notifications[0]), nullptr);
  EXPECT_EQ(ErrorOf(notifications[0])->LocalizedDescription(),
            "Failed to download model because the request was canceled.");

  // With nothing in flight it does nothing.
  downloader->cancelDownloadInFlight();
  downloader->waitUntilAllOperationsAreFinished();
  // The count stays at one: cancelling with nothing in flight posts no second notification.
  EXPECT_EQ(WaitForNotifications(1).size(), 1u);
}

// Start-up removes the download files that no pending record names; a file
// a record names stays, and so does anything else in the directory.
TEST(TLVModelDownloaderStartUpTest, RemovesDownloadFilesNoPendingRecordNames) {
  const fs::path temp_dir = platform::foundation::FileManager::Default().TemporaryDirectory();
  // This test may be the first to use the directory, and the files below cannot be written without
  // it.
  fs::create_directories(temp_dir);
  auto model = std::make_shared<TLVRemoteModel>("translate:it_en:_zip", &kTestModelProtocol);
  model->setIdentifier("translate:it_en:_zip");
  // Built on the default context and without the fixture's defaults, because the static clean-up
  // takes no arguments and has to find this downloader's record by itself.
  auto downloader = std::make_shared<TLVModelDownloader>(
      model, TLVContext::defaultContext(), std::make_shared<FixedModelInfoRetriever>(nullptr));
  // This is not the digest of "partial", so the file survives because a record names it, not
  // because its contents match.
  downloader->savePendingModelHash(std::string(64, 'a'));
  const fs::path named = downloader->downloadedModelTempFileURL().path();
  // Follows the download file pattern for a model without a pending record, while notes.txt does
  // not follow the pattern at all.
  const fs::path orphan = temp_dir / "zqml_model____TOLVA_DEFAULT__translate:fr_en:_zip";
  const fs::path other = temp_dir / "notes.txt";
  for (const fs::path& path : {named, orphan, other}) std::ofstream(path) << "partial";

  TLVModelDownloader::removeDownloadFilesWithoutPendingRecords();
  EXPECT_TRUE(fs::exists(named));
  EXPECT_FALSE(fs::exists(orphan));
  EXPECT_TRUE(fs::exists(other));

  // Dropping the record turns the file that was just kept into an orphan, so the second pass must
  // delete it.
  downloader->savePendingModelHash(std::nullopt);
  TLVModelDownloader::removeDownloadFilesWithoutPendingRecords();
  EXPECT_FALSE(fs::exists(named));
  // The clean-up leaves this file alone, so the test removes it.
  fs::remove(other);
}

}  // namespace
