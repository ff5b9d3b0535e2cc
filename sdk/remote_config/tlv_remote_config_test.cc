// Remote configuration against installations and configuration services
// running on 127.0.0.1, with a clock the tests set.
#include "sdk/remote_config/tlv_remote_config.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/notification_center.h"
#include "platform/http/fetcher_service.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/remote_config/tlv_config_content.h"
#include "sdk/remote_config/tlv_config_fetch_http_client.h"
#include "sdk/remote_config/tlv_device.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"
#include "sdk/remote_config/tlv_sorbel_installation_operation.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"
#include "sdk/remote_config/remote_config_test_util.h"
#include "testing/http_server/http_test_server.h"
#include "testing/fixtures/tolva_home.h"

namespace {

using remote_config_test::Json;
using remote_config_test::ReadFile;
using remote_config_test::RecordingAnalyticsLogger;
namespace fs = std::filesystem;
namespace ul = platform::usage_log;
using json = nlohmann::json;
using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using platform::foundation::ObserverToken;
using platform::foundation::ValueAs;
using tolva_testing::HttpTestResponse;
using tolva_testing::HttpTestServer;

// A whole second, so that the stored "%f" text is exact.
const absl::Time kFetchedAt = absl::FromUnixSeconds(1700000000);

// The body of a fetch response; with the default state and app name the client accepts it.
// `entries` is JSON and not a map of strings, so that a test can also send an entry that is not
// text, such as 5.
json ConfigResponse(const json& entries, const std::string& state = "UPDATE",
                    const std::string& app_name = "com.ostrand.tolva.app") {
  return {{"entries", entries}, {"appName", app_name}, {"state", state}};
}

TEST(TLVRemoteConfigUnquoteTest, RawValuesMustBeTheJsonTextOfAString) {
  ErrorPtr error;
  EXPECT_EQ(TLVRemoteConfig::unquote("", &error), "");
  EXPECT_EQ(TLVRemoteConfig::unquote("\"abc\"", &error), "abc");
  EXPECT_EQ(TLVRemoteConfig::unquote(R"("a\"b\u00e9")", &error), "a\"b\xc3\xa9");
  EXPECT_EQ(TLVRemoteConfig::unquote("\"\"", &error), "");
  EXPECT_EQ(error, nullptr);
  // The last text begins with a complete string. It would pass if the raw value were pasted into
  // an object such as {"value": ...} and parsed there, so it checks that nothing may follow the
  // string.
  for (const char* bad : {"abc", "1", "[\"a\"]", "\"abc", "\"a\", \"value\": \"b\""}) {
    // Reset for each text, since an error left by the one before would satisfy the check below.
    error = nullptr;
    EXPECT_EQ(TLVRemoteConfig::unquote(bad, &error), std::nullopt) << bad;
    EXPECT_NE(error, nullptr) << bad;
  }
  // "a" converts and "b" does not, and the result is no map at all rather than one with "a" alone.
  EXPECT_EQ(TLVRemoteConfig::convertConfig({{"a", "\"x\""}, {"b", "abc"}}, &error), std::nullopt);
  EXPECT_EQ(*TLVRemoteConfig::convertConfig({{"a", "\"x\""}, {"b", ""}}, &error),
            (std::map<std::string, std::string>{{"a", "x"}, {"b", ""}}));
}

// A stored date beyond absl::Time's range was written as "-inf" and read
// back as 2001-01-01.
TEST(TLVRemoteConfigStorageTest, StoredDatesReadBackAsWritten) {
  // The comparison is between dates and not texts, since "not a number" is written back as
  // "0.000000". 1e17 seconds still fits the 64-bit seconds of an absl::Duration and stays finite;
  // 1e308 does not and becomes infinite.
  for (const char* text : {"721692800.000250", "-12.5", "0", "1e17", "-1e308", "1e308", "inf",
                           "-inf", "not a number"}) {
    const absl::Time date = TLVRemoteConfigStorage::parseDate(text);
    const std::string written = TLVRemoteConfigStorage::formatDate(date);
    EXPECT_EQ(TLVRemoteConfigStorage::parseDate(written), date) << text << " written " << written;
  }
  EXPECT_EQ(TLVRemoteConfigStorage::parseDate("-1e308"), absl::InfinitePast());
  EXPECT_EQ(TLVRemoteConfigStorage::parseDate("inf"), absl::InfiniteFuture());
  EXPECT_EQ(TLVRemoteConfigStorage::parseDate("nan"), TLVRemoteConfigStorage::parseDate("0"));
}

// Uses the real shared instance, so both settings are removed first: the update then has no
// service to ask, and the default has to answer once it has ended.
TEST(TLVRemoteConfigSharedTest, TheSharedInstanceWithoutSettingsAnswersFromItsDefaults) {
  tolva_testing::UseTemporaryHome();
  unsetenv("TOLVA_INSTALLATIONS_URL");
  unsetenv("TOLVA_REMOTE_CONFIG_URL");
  std::shared_ptr<TLVRemoteConfig> shared = TLVRemoteConfig::remoteConfig();
  EXPECT_EQ(TLVRemoteConfig::remoteConfig(), shared);
  EXPECT_EQ(TLVRemoteConfig::pathForConfig().path(),
            tolva_testing::UseTemporaryHome() +
                "/application-support/com.ostrand.tolva.remoteconfig/remote_config.json");
  shared->setDefaults({{"k", "v"}});
  shared->fetchAndActivate();
  // fetchAndActivate returns before the update ends. The main loop is run here so that steps
  // waiting on it can proceed, for at most 20 seconds.
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return !shared->isFetchInProgress(); },
                                                   absl::Seconds(20)));
  EXPECT_EQ(shared->configValueForKey("k"), "v");
  TLVRemoteConfig::deleteRemoteConfig();
  // `shared` still owns the old instance, so a new one cannot be given the same address and the
  // inequality proves that it was made anew.
  EXPECT_NE(TLVRemoteConfig::remoteConfig(), shared);
}

// Runs a configuration object against one local server that plays both services, under /in/v1 and
// /rc/v1. A test prepares stored files, responses and the time, calls Update, then looks at the
// values, at the notifications in `posted_`, at the requests the server saw and at the recorded
// usage events.
class TLVRemoteConfigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolva_testing::UseTemporaryHome();
    // UseTemporaryHome gives the same path when called again in one process, so a copy or an
    // installation stored by an earlier test would still be there.
    fs::remove_all(TLVRemoteConfigStorage::directoryURL().path());
    ASSERT_TRUE(server_.Start().ok());
    for (const char* name : {TLVRemoteConfigLoadCacheDidSucceedNotification,
                             TLVRemoteConfigLoadCacheDidFailNotification,
                             TLVRemoteConfigFetchAndActivateDidSucceedNotification,
                             TLVRemoteConfigFetchAndActivateDidFailNotification}) {
      // All four names append to one list, so `posted_` also shows the order in which they were
      // posted.
      tokens_.push_back(NotificationCenter::Default().AddObserver(
          name, nullptr, [this](const Notification& n) { posted_.push_back(n); }));
    }
    config_ = MakeConfig(server_.Url("/rc/v1"));
  }
  void TearDown() override {
    // The observers hold `this`; left registered, they would write to a destroyed fixture when a
    // later test posts.
    for (const auto& token : tokens_) NotificationCenter::Default().RemoveObserver(token);
  }

  // `config_base` of nullopt stands for an unset TOLVA_REMOTE_CONFIG_URL, while the installations
  // service stays reachable. Both clients and the configuration object share one clock, so SetNow
  // moves token expiry and the age of the stored copy together.
  std::shared_ptr<TLVRemoteConfig> MakeConfig(std::optional<std::string> config_base) {
    auto clock = [this] { return absl::FromUnixMicros(now_micros_.load()); };
    auto installations = std::make_shared<TLVSorbelInstallationsRestClient>(
        std::make_shared<platform::http::FetcherService>(), logger_, server_.Url("/in/v1"), clock);
    installations->setMaxRetryInterval(0);
    auto fetch = std::make_shared<TLVConfigFetchHTTPClient>(
        std::make_shared<platform::http::FetcherService>(), logger_, std::move(config_base), clock);
    fetch->setMaxRetryInterval(0);
    return std::make_shared<TLVRemoteConfig>(installations, fetch, logger_, clock);
  }

  void SetNow(absl::Time now) { now_micros_ = absl::ToUnixMicros(now); }

  // The path without its query: requests are looked up by it although their target goes on with
  // "?key=".
  std::string FetchPath() const {
    return absl::StrCat("/rc/v1/projects/", TLVRemoteConfigProject::projectNumber(),
                        "/namespaces/sorbel/:fetch");
  }
  std::string InstallationsPath() const {
    return absl::StrCat("/in/v1/projects/", TLVRemoteConfigProject::projectNumber(),
                        "/installations");
  }

  // A stored copy of `raw` entries fetched at `at`.
  void StoreCopy(const std::map<std::string, std::string>& raw, absl::Time at) {
    // `raw` holds values as the service sends them, with their JSON quotes: "\"stored\"" here is
    // read later as stored.
    ASSERT_TRUE(TLVRemoteConfigStorage::createDirectory(nullptr));
    // The stream is a temporary, so the file is written out and closed at the end of this
    // statement, before an update reads it.
    std::ofstream(TLVRemoteConfig::pathForConfig().path()) << TLVConfigContent(raw, at).JSONData();
  }
  // A stored installation whose token stays valid through every test.
  void StoreInstallation() {
    ErrorPtr error;
    // The token expires 1000 days after kFetchedAt, and the tests move the clock by 13 hours at
    // most. Tests that call this therefore need no response for InstallationsPath.
    ASSERT_TRUE(TLVSorbelInstallationOperation::saveInstallationInfo(
        TLVSorbelInstallationInfo("cInstallationAAAAAAAAA", "auth-token", "refresh-token",
                                  kFetchedAt + absl::Hours(24 * 1000)),
        logger_->eventContextForRemoteConfigFetch(), &error));
  }

  // Runs one update to its end; returns the name of its final notification.
  std::string Update(TLVRemoteConfig& config) {
    // Drops what earlier updates posted, so that front() and back() belong to this update.
    posted_.clear();
    config.fetchAndActivate();
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return !config.isFetchInProgress(); },
                                                     absl::Seconds(20)));
    // Lets whatever still waits on the main queue run before `posted_` is read, so that a
    // notification queued there is not missed.
    platform::dispatch::DrainMainQueue();
    // "" equals none of the notification names, so an update that posted nothing fails the
    // caller's comparison.
    return posted_.empty() ? "" : posted_.back().name;
  }
  std::string Update() { return Update(*config_); }

  std::vector<std::string> PostedNames() const {
    std::vector<std::string> names;
    for (const auto& n : posted_) names.push_back(n.name);
    return names;
  }

  HttpTestServer server_;
  // Starts at kFetchedAt, so a copy stored with that date has age zero until a test calls SetNow.
  // It is atomic so that the clock may be read on another thread.
  std::atomic<int64_t> now_micros_{absl::ToUnixMicros(kFetchedAt)};
  // Has to be declared before `logger_`, whose initializer uses it: members are initialized in the
  // order of their declaration.
  std::shared_ptr<RecordingAnalyticsLogger> events_ = std::make_shared<RecordingAnalyticsLogger>();
  std::shared_ptr<TLVRemoteConfigLogger> logger_ = std::make_shared<TLVRemoteConfigLogger>(events_);
  std::shared_ptr<TLVRemoteConfig> config_;
  std::vector<ObserverToken> tokens_;
  std::vector<Notification> posted_;
};

TEST_F(TLVRemoteConfigTest, ValuesFallBackFromActiveToDefaultsToEmpty) {
  // The three keys cover a value in both sets, in the defaults alone, and an active value that is
  // empty.
  config_->setDefaults({{"both", "default"}, {"default only", "d"}, {"empty active", "d"}});
  EXPECT_EQ(config_->configValueForKey("both"), "default");
  StoreCopy({{"both", "\"active\""}, {"empty active", "\"\""}}, kFetchedAt);
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);
  EXPECT_EQ(config_->configValueForKey("both"), "active");
  // The active "" wins over the default "d": the fallback depends on whether the key is present,
  // not on whether its value is empty.
  EXPECT_EQ(config_->configValueForKey("empty active"), "");
  EXPECT_EQ(config_->configValueForKey("default only"), "d");
  EXPECT_EQ(config_->configValueForKey("neither"), "");
  // Defaults changed after activation count at once, without another update.
  config_->setDefaults({{"default only", "e"}});
  EXPECT_EQ(config_->configValueForKey("default only"), "e");
  config_->clearDefaults();
  EXPECT_EQ(config_->configValueForKey("default only"), "");
}

TEST_F(TLVRemoteConfigTest, AStoredCopyIsUsedFor43200SecondsWithoutAFetch) {
  StoreCopy({{"k", "\"stored\""}}, kFetchedAt);
  StoreInstallation();
  server_.Serve(FetchPath(), Json(ConfigResponse({{"k", "\"fetched\""}})));

  // Exactly 43200 seconds is not yet older than the limit, so the copy is still used. One
  // millisecond more, below, causes the fetch.
  SetNow(kFetchedAt + absl::Seconds(43200));
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);
  EXPECT_EQ(PostedNames(),
            (std::vector<std::string>{TLVRemoteConfigLoadCacheDidSucceedNotification,
                                      TLVRemoteConfigFetchAndActivateDidSucceedNotification}));
  EXPECT_EQ(config_->configValueForKey("k"), "stored");
  // Covers both services: a fresh copy needs no installation either.
  EXPECT_TRUE(server_.Requests().empty());

  const absl::Time later = kFetchedAt + absl::Seconds(43200) + absl::Milliseconds(1);
  SetNow(later);
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);
  EXPECT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  EXPECT_EQ(config_->configValueForKey("k"), "fetched");
  // The fetched set is stored with the time it was read.
  json stored = json::parse(ReadFile(TLVRemoteConfig::pathForConfig().path()));
  // The file keeps the raw value with its quotes, so a loaded copy goes through the same
  // conversion as a fetched one.
  EXPECT_EQ(stored["content"], json({{"k", "\"fetched\""}}));
  // The date comes from the test's clock: 721692800 + 43200 + 0.001 seconds is written as
  // "721736000.001000".
  EXPECT_EQ(stored["fetch_timestamp"], TLVRemoteConfigStorage::formatDate(later));
  struct stat st;
  ASSERT_EQ(stat(TLVRemoteConfig::pathForConfig().path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(TLVRemoteConfigTest, TheServiceRequestDescribesTheInstallationInACompressedBody) {
  // No installation is stored in this test, so the update has to register one first. The
  // identifier and token given here must then turn up in the body of the fetch request.
  server_.Serve(InstallationsPath(),
                Json({{"fid", "dRegisteredAAAAAAAAAAA"},
                      {"refreshToken", "refresh"},
                      {"authToken", {{"token", "fresh-token"}, {"expiresIn", "3600s"}}}}));
  server_.Serve(FetchPath(), Json(ConfigResponse({{"k", "\"v\""}})));
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);

  ASSERT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  const auto request = server_.RequestsFor(FetchPath())[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.target, absl::StrCat(FetchPath(), "?key=",
                                         TLVRemoteConfigSettings::percentEncode(
                                             TLVRemoteConfigProject::projectAPIKey())));
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  EXPECT_EQ(request.Header("X-Ios-Bundle-Identifier"), "com.ostrand.tolva.app");
  EXPECT_EQ(request.Header("Accept-Encoding"), "gzip");
  // The server unpacked the body: it was gzip data, as the header says.
  EXPECT_EQ(request.Header("Content-Encoding"), "gzip");
  json body = json::parse(request.body);
  // The whole object is compared, so a missing field fails the test and so does an additional one.
  EXPECT_EQ(body, json({{"app_instance_id", "dRegisteredAAAAAAAAAAA"},
                        {"app_instance_id_token", "fresh-token"},
                        {"app_id", TLVRemoteConfigProject::ostrandAppId()},
                        {"country_code", TLVDevice::deviceCountry()},
                        {"language_code", TLVDevice::deviceLocale()},
                        {"platform_version", TLVDevice::deviceSystemVersion()},
                        {"time_zone", TLVDevice::deviceTimezone()},
                        {"package_name", "com.ostrand.tolva.app"},
                        {"app_version", TLVDevice::currentAppVersion()}}));
  EXPECT_EQ(config_->configValueForKey("k"), "v");
}

TEST_F(TLVRemoteConfigTest, RefusedResponsesKeepTheActiveSet) {
  StoreCopy({{"k", "\"stored\""}}, kFetchedAt);
  StoreInstallation();
  // 13 hours are 46800 seconds, past the limit of 43200, so the stored copy is activated and the
  // service is asked as well.
  SetNow(kFetchedAt + absl::Hours(13));
  HttpTestResponse not_json;
  not_json.body = "oops";
  const struct {
    const char* name;
    HttpTestResponse response;
    int64_t code;
    const char* description;
  } cases[] = {
      {"other state", Json(ConfigResponse({{"k", "\"new\""}}, "NO_CHANGE")), 2,
       "Invalid response."},
      {"other app", Json(ConfigResponse({{"k", "\"new\""}}, "UPDATE", "com.other")), 2,
       "Invalid response."},
      {"entry not a text", Json(ConfigResponse({{"k", 5}})), 2, "Invalid response."},
      {"no entries", Json({{"appName", "com.ostrand.tolva.app"}, {"state", "UPDATE"}}), 2,
       "Invalid response."},
      {"not json", not_json, 13, "Malformed response."},
      {"unavailable", Json(json::object(), 503), 14, "Failed to fetch configs."},
      {"value not json", Json(ConfigResponse({{"k", "new"}})), 3840, nullptr},
  };
  // The cases can share one stored copy because a refused response does not replace it: each
  // update again finds it 46800 seconds old and asks the service.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Serve(FetchPath(), c.response);
    EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidFailNotification);
    auto error = ValueAs<Error>(*posted_.back().user_info, TLVRemoteConfigFetchAndActivateErrorKey);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->code(), c.code);
    // The last case passes the checks on the response and fails in converting the value. Its
    // description carries the JSON parser's own words, so the code alone is compared.
    if (c.description != nullptr) {
      EXPECT_EQ(error->LocalizedDescription(), c.description);
    }
    EXPECT_EQ(config_->configValueForKey("k"), "stored");
    // The file is checked besides the active value, since a refused set that had been saved would
    // come back with the next load.
    EXPECT_EQ(json::parse(ReadFile(TLVRemoteConfig::pathForConfig().path()))["content"]["k"],
              "\"stored\"");
  }
}

// The body holds the installation's token and the URL the project key: a
// 307 from the service to another host (a second server on 127.0.0.1) ends
// the update, and the other host sees no request.
TEST_F(TLVRemoteConfigTest, ARedirectToAnotherHostCarriesNoKeyOrToken) {
  StoreCopy({{"k", "\"stored\""}}, kFetchedAt);
  StoreInstallation();
  SetNow(kFetchedAt + absl::Hours(13));
  HttpTestServer other;
  ASSERT_TRUE(other.Start().ok());
  // The other host offers a response the client would accept, so a followed redirect would show as
  // the value "elsewhere" and not as some other failure.
  other.Serve(FetchPath(), Json(ConfigResponse({{"k", "\"elsewhere\""}})));
  server_.Redirect(FetchPath(), other.Url(FetchPath()), 307);

  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidFailNotification);
  auto error = ValueAs<Error>(*posted_.back().user_info, TLVRemoteConfigFetchAndActivateErrorKey);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->LocalizedDescription(), "Failed to fetch configs.");
  EXPECT_EQ(config_->configValueForKey("k"), "stored");
  EXPECT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(TLVRemoteConfigTest, AStoredCopyThatDoesNotConvertIsReportedAndTheServiceAsked) {
  // The copy has age zero, so its age gives no reason to fetch. The service is asked because abc
  // without quotes is not the JSON text of a string.
  StoreCopy({{"k", "abc"}}, kFetchedAt);
  StoreInstallation();
  server_.Serve(FetchPath(), Json(ConfigResponse({{"k", "\"v\""}})));
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);
  // The failed load is posted first, and the update still goes on to end in success.
  EXPECT_EQ(PostedNames().front(), TLVRemoteConfigLoadCacheDidFailNotification);
  EXPECT_NE(ValueAs<Error>(*posted_.front().user_info, TLVRemoteConfigLoadCacheErrorKey), nullptr);
  EXPECT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  EXPECT_EQ(config_->configValueForKey("k"), "v");

  // Unreadable stored copies go the same way.
  for (const char* contents : {"not json", R"({"content": [], "fetch_timestamp": "1"})",
                               R"({"content": {"k": 1}, "fetch_timestamp": "1"})"}) {
    SCOPED_TRACE(contents);
    // Overwrites the good copy that the update before this one saved.
    std::ofstream(TLVRemoteConfig::pathForConfig().path()) << contents;
    server_.ClearRequests();
    EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidSucceedNotification);
    // This check tells the cases apart from a merely old copy: the date "1" is one second after
    // the start of 2001, so a copy that loaded would also lead to a fetch, but with the success
    // notification first.
    EXPECT_EQ(PostedNames().front(), TLVRemoteConfigLoadCacheDidFailNotification);
    EXPECT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  }
}

TEST_F(TLVRemoteConfigTest, ASecondUpdateWhileOneRunsDoesNothing) {
  StoreInstallation();
  HttpTestResponse slow = Json(ConfigResponse({{"k", "\"v\""}}));
  // The delay keeps the first update running while the second call is made.
  slow.header_delay = absl::Milliseconds(300);
  server_.Serve(FetchPath(), slow);
  // Update() is not used here because it makes a single call; its steps are written out around
  // two.
  posted_.clear();
  config_->fetchAndActivate();
  config_->fetchAndActivate();
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return !config_->isFetchInProgress(); },
                                                   absl::Seconds(20)));
  EXPECT_EQ(server_.RequestsFor(FetchPath()).size(), 1u);
  const std::vector<std::string> names = PostedNames();
  // The second call must add no notification of its own, so the count is exactly one.
  EXPECT_EQ(
      std::count(names.begin(), names.end(), TLVRemoteConfigFetchAndActivateDidSucceedNotification),
      1);
}

TEST_F(TLVRemoteConfigTest, WithoutAServiceNothingIsRequestedAndTheStoredCopyStays) {
  auto offline = MakeConfig(std::nullopt);
  StoreCopy({{"k", "\"stored\""}}, kFetchedAt);
  // Makes the copy too old, so that the update goes past it and finds no service.
  SetNow(kFetchedAt + absl::Hours(13));
  EXPECT_EQ(Update(*offline), TLVRemoteConfigFetchAndActivateDidFailNotification);
  // The old copy was activated before the fetch was tried, so its value answers although the
  // update failed.
  EXPECT_EQ(offline->configValueForKey("k"), "stored");
  EXPECT_TRUE(server_.Requests().empty());

  // No copy at all: the defaults answer.
  fs::remove(TLVRemoteConfig::pathForConfig().path());
  // A new object is needed: `offline` still has the stored values active in memory, and removing
  // the file does not change that.
  auto fresh = MakeConfig(std::nullopt);
  fresh->setDefaults({{"k", "default"}});
  EXPECT_EQ(Update(*fresh), TLVRemoteConfigFetchAndActivateDidFailNotification);
  EXPECT_EQ(fresh->configValueForKey("k"), "default");
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(TLVRemoteConfigTest, TheUpdateEventCarriesEveryErrorOfTheUpdate) {
  using Errors = std::vector<int>;
  // Copies the protobuf list into a vector, so that it can be compared with a braced list and
  // printed on failure.
  auto errors = [](const google::protobuf::RepeatedField<int>& list) {
    return Errors(list.begin(), list.end());
  };
  // No copy and no service: the missing file was overcome, the missing
  // service ended the update without an active set.
  auto offline = MakeConfig(std::nullopt);
  Update(*offline);
  // One event in all: without a service there is no request that could have an event of its own.
  EXPECT_EQ(events_->names(), (std::vector<int>{271}));
  ul::RemoteConfigLogEvent update = events_->last(ul::REMOTE_CONFIG_FETCH);
  EXPECT_EQ(errors(update.partially_handled_errors()),
            Errors{ul::RemoteConfigLogEvent::FILE_READ_FAILED});
  EXPECT_EQ(errors(update.unhandled_errors()), Errors{ul::RemoteConfigLogEvent::NO_CONNECTION});

  // A stale copy and a failing service: the copy stays active, so every
  // error counts as partially handled.
  events_->clear();
  StoreCopy({{"k", "\"stored\""}}, kFetchedAt);
  StoreInstallation();
  SetNow(kFetchedAt + absl::Hours(13));
  server_.ServeStatus(FetchPath(), 503);
  Update();
  // The update's event, the single one in the first half, now comes last, after the events of its
  // steps.
  EXPECT_EQ(events_->names(), (std::vector<int>{291, 281, 271}));
  EXPECT_EQ(events_->last(ul::REMOTE_CONFIG_SERVICE_FETCH).http_response_code(), 503);
  update = events_->last(ul::REMOTE_CONFIG_FETCH);
  EXPECT_EQ(errors(update.partially_handled_errors()), Errors{ul::RemoteConfigLogEvent::RPC_ERROR});
  EXPECT_TRUE(update.unhandled_errors().empty());
}

TEST_F(TLVRemoteConfigTest, AFailedInstallationEndsTheUpdate) {
  server_.ServeStatus(InstallationsPath(), 403);
  EXPECT_EQ(Update(), TLVRemoteConfigFetchAndActivateDidFailNotification);
  auto error = ValueAs<Error>(*posted_.back().user_info, TLVRemoteConfigFetchAndActivateErrorKey);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->LocalizedDescription(), "Failed to register installation.");
  // The fetch body needs the installation's identifier and token, so without a registration no
  // fetch request is sent.
  EXPECT_TRUE(server_.RequestsFor(FetchPath()).empty());
}

}  // namespace
