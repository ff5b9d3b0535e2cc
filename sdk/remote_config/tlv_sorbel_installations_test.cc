// Installation identifiers, the stored record and the exchanges with an
// installations service running on 127.0.0.1.
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "platform/http/fetcher_service.h"
#include "platform/system_log/system_log.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_id.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"
#include "sdk/remote_config/tlv_sorbel_installation_operation.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"
#include "sdk/remote_config/remote_config_test_util.h"
#include "testing/http_server/http_test_server.h"
#include "testing/fixtures/log_capture.h"
#include "testing/fixtures/tolva_home.h"

namespace {

using remote_config_test::Json;
using remote_config_test::ReadFile;
using remote_config_test::RecordingAnalyticsLogger;
namespace fs = std::filesystem;
namespace ul = platform::usage_log;
using json = nlohmann::json;
using platform::foundation::ErrorPtr;
using platform::foundation::NumberObject;
using platform::foundation::ValueAs;
using tolva_testing::HttpTestResponse;
using tolva_testing::HttpTestServer;

// A whole second, so an expiry a whole number of seconds later has no fraction either; the
// registration test relies on this when it expects the stored date to end in .000000.
const absl::Time kT0 = absl::FromUnixSeconds(1700000000);

// A file that cannot be read by stat gives 0, which matches neither 0700 nor 0600, so a missing
// file fails the mode checks. The mask keeps the setuid, setgid and sticky bits, so a stray one
// would fail them too.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Builds the body of a successful registration. The token and its lifetime sit in a nested
// authToken object here, while the answer to a refresh has both at its top level. expires_in is
// text with a unit letter, such as "3600s".
json Registration(const std::string& fid, const std::string& refresh, const std::string& token,
                  const std::string& expires_in) {
  return {{"fid", fid},
          {"refreshToken", refresh},
          {"authToken", {{"token", token}, {"expiresIn", expires_in}}}};
}

// What one completion handler received. Both pointers are kept because an error can accompany a
// usable record, so one being set says nothing about the other.
struct Outcome {
  std::shared_ptr<TLVSorbelInstallationInfo> info;
  ErrorPtr error;
};

// A clock that tests move by hand; each reading can also advance it, so a
// later reading differs from the request time.
class TestClock {
 public:
  // The time is held as whole microseconds in an atomic integer, since operations that run off the
  // test's thread read the clock while the test sets it.
  explicit TestClock(absl::Time now) : now_(absl::ToUnixMicros(now)) {}
  void Set(absl::Time now) { now_ = absl::ToUnixMicros(now); }
  void AdvanceOnEachReading(absl::Duration step) { step_ = absl::ToInt64Microseconds(step); }
  TLVClock AsClock() {
    // fetch_add returns the value before the step is added: with a step of 100 s from kT0 the
    // readings are kT0, kT0 + 100 s, kT0 + 200 s. The function holds this, so the TestClock has to
    // outlive the operations that use it.
    return [this] { return absl::FromUnixMicros(now_.fetch_add(step_)); };
  }

 private:
  std::atomic<int64_t> now_;
  std::atomic<int64_t> step_{0};
};

class TLVSorbelInstallationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the storage directory is first asked for, so that the removal below and the
    // records saved later stay within the temporary home.
    tolva_testing::UseTemporaryHome();
    // Each test starts without a stored record. A directory that does not exist is no error for
    // remove_all.
    fs::remove_all(TLVRemoteConfigStorage::directoryURL().path());
    ASSERT_TRUE(server_.Start().ok());
    // Made after Start(), because the URL is that of the running server.
    client_ = MakeClient(server_.Url("/v1"));
  }

  // Clients made here share the fixture's logger and clock, so the events of a second client also
  // land in events_ and clock_.Set() moves its time too. std::nullopt gives a client without a
  // service.
  std::shared_ptr<TLVSorbelInstallationsRestClient> MakeClient(std::optional<std::string> base) {
    auto client = std::make_shared<TLVSorbelInstallationsRestClient>(
        std::make_shared<platform::http::FetcherService>(), logger_, std::move(base),
        clock_.AsClock());
    client->setMaxRetryInterval(0);  // no retries: failures show at once
    return client;
  }

  // Starts with the same /v1 that SetUp() puts into the base URL; the two have to change together.
  std::string InstallationsPath() const {
    return absl::StrCat("/v1/projects/", TLVRemoteConfigProject::projectNumber(), "/installations");
  }
  std::string FilePath() const {
    return TLVSorbelInstallationsRestClient::pathForInstallationTokens().path();
  }

  // Makes the asynchronous call synchronous: the handler fills the local result and then notifies,
  // so the waiting thread reads it complete. The wait is checked with EXPECT because ASSERT cannot
  // be used in a function that returns a value.
  Outcome Get(TLVSorbelInstallationsRestClient& client) {
    Outcome out;
    absl::Notification done;
    client.getInstallationWithLogEventContext(
        logger_->eventContextForRemoteConfigFetch(),
        [&](std::shared_ptr<TLVSorbelInstallationInfo> info, ErrorPtr error) {
          out = {std::move(info), std::move(error)};
          done.Notify();
        });
    EXPECT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(20)));
    return out;
  }
  Outcome Get() { return Get(*client_); }

  // Puts a record in place through the operation's own save step, without an exchange. A failing
  // ASSERT here leaves only this helper, and the calling test goes on.
  void Store(const TLVSorbelInstallationInfo& info) {
    ErrorPtr error;
    ASSERT_TRUE(TLVSorbelInstallationOperation::saveInstallationInfo(
        info, logger_->eventContextForRemoteConfigFetch(), &error));
  }

  HttpTestServer server_;
  // Declared before client_ and so destroyed after it, since the client's clock function refers to
  // this object.
  TestClock clock_{kT0};
  std::shared_ptr<RecordingAnalyticsLogger> events_ = std::make_shared<RecordingAnalyticsLogger>();
  // Has to stay below events_: members are initialised in the order of declaration, and this
  // initialiser reads events_.
  std::shared_ptr<TLVRemoteConfigLogger> logger_ = std::make_shared<TLVRemoteConfigLogger>(events_);
  std::shared_ptr<TLVSorbelInstallationsRestClient> client_;
};

TEST(TLVSorbelInstallationIdTest, GeneratedIdentifiersHaveTheFormat) {
  std::set<char> first;
  std::set<std::string> seen;
  // A thousand draws make it practically certain that each permitted first letter turns up: if the
  // four are equally likely, the chance that a given one is missing is 0.75 to the power of 1000.
  for (int i = 0; i < 1000; ++i) {
    const std::string fid = TLVSorbelInstallationId::generateRandomSorbelInstallationId();
    ASSERT_EQ(fid.size(), 22u) << fid;
    ASSERT_TRUE(TLVSorbelInstallationId::isValidSorbelInstallationId(fid)) << fid;
    first.insert(fid[0]);
    seen.insert(fid);
  }
  // In URL-safe base64 the letters c to f are the values 28 to 31, which share the leading bits
  // 0111 and leave two bits free.
  EXPECT_EQ(first, (std::set<char>{'c', 'd', 'e', 'f'}));
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(TLVSorbelInstallationId().FID().size(), 22u);

  // In turn: one character too few, one too many, the two characters of standard base64 that the
  // URL-safe alphabet replaces, a first letter below and one above the range c to f, and the empty
  // string.
  for (const char* bad :
       {"cAAAAAAAAAAAAAAAAAAAA", "cAAAAAAAAAAAAAAAAAAAAAA", "cAAAAAAAAAAAAAAAAAAAA+",
        "cAAAAAAAAAAAAAAAAAAAA/", "aAAAAAAAAAAAAAAAAAAAAA", "gAAAAAAAAAAAAAAAAAAAAA", ""}) {
    EXPECT_FALSE(TLVSorbelInstallationId::isValidSorbelInstallationId(bad)) << bad;
  }
  // Covers the rest of the alphabet, with - and _, both letter cases and digits, behind the last
  // permitted first letter.
  EXPECT_TRUE(TLVSorbelInstallationId::isValidSorbelInstallationId("fA-_zZ09AAAAAAAAAAAAAA"));
}

TEST(TLVSorbelInstallationOperationTest, DurationsDropTheUnitLetter) {
  EXPECT_EQ(TLVSorbelInstallationOperation::timeIntervalFromString("3600s"), absl::Seconds(3600));
  // Fractions of a second are kept and not rounded to whole seconds.
  EXPECT_EQ(TLVSorbelInstallationOperation::timeIntervalFromString("0.5s"),
            absl::Milliseconds(500));
  // No usable number means no value, not a zero duration: the text is empty, has nothing before
  // its last letter, or leaves "abc" there. A registration with an empty expiry counts as
  // incomplete for this reason.
  EXPECT_EQ(TLVSorbelInstallationOperation::timeIntervalFromString(""), std::nullopt);
  EXPECT_EQ(TLVSorbelInstallationOperation::timeIntervalFromString("s"), std::nullopt);
  EXPECT_EQ(TLVSorbelInstallationOperation::timeIntervalFromString("abcs"), std::nullopt);
}

// Both service settings go through the URL policy (its table is in
// platform/http): https, or plain http to a loopback host.
TEST(TLVRemoteConfigSettingsTest, BaseUrlsMustBeHttpsOrLoopback) {
  // Stands in for the environment lookup. It ignores the name it is asked for, so the "X" below is
  // arbitrary, and the process environment is left alone.
  auto env = [](const char* value) {
    return [value](const char*) -> const char* { return value; };
  };
  for (const char* good : {"https://config.example.com/v1", "http://127.0.0.1:8080/v1",
                           "http://localhost/v1", "http://[::1]:9/v1", "HTTPS://A.B/v1"}) {
    // An accepted URL comes back as it was written; even the upper-case scheme and host are not
    // normalised.
    EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env(good)), good);
  }
  // The dot is escaped although URLs allow it unescaped, so that an identifier holding ".." cannot
  // act as a step up in a request path. Bytes outside ASCII become upper-case hex, as 0xff gives
  // %FF.
  EXPECT_EQ(TLVRemoteConfigSettings::percentEncode("aZ9-_~./?+ %\xff"),
            "aZ9-_~%2E%2F%3F%2B%20%25%FF");
  for (const char* bad : {"http://config.example.com/v1", "http://127.0.0.1.example.com/v1",
                          "http://127.0.0.1@example.com/v1", "ftp://127.0.0.1/v1", "https://",
                          "https://a.b/v1?x=1", "https://a.b/v 1", "https://user:pw@a.b/v1"}) {
    EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env(bad)), std::nullopt) << bad;
  }
  // All trailing slashes go, not just one, so a path that begins with a slash can be appended
  // without doubling it.
  EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env("https://a.b/v1//")),
            "https://a.b/v1");
  // A setting without a scheme is taken as https.
  EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env("config.example.com/v1")),
            "https://config.example.com/v1");
  // An unset and an empty setting both mean that there is no service.
  EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env(nullptr)), std::nullopt);
  EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env("")), std::nullopt);
  EXPECT_EQ(TLVRemoteConfigSettings::baseURLFromSetting("X", env("http://a.b/v1")), std::nullopt);
}

TEST_F(TLVSorbelInstallationsTest, RegistersAndStoresTheRecordForTheOwnerOnly) {
  // A directory left with a wider mode is narrowed when the record is saved.
  fs::create_directories(TLVRemoteConfigStorage::directoryURL().path());
  fs::permissions(TLVRemoteConfigStorage::directoryURL().path(), fs::perms(0755));
  server_.Serve(InstallationsPath(),
                Json(Registration("dServerChosenIdAAAAAAA", "refresh-1", "token-1", "3600s")));
  // The first reading gives kT0 and each later one is 100 s further on. An expiry computed from a
  // second reading would be kT0 + 3700 s, and the check on the timestamp below would fail.
  clock_.AdvanceOnEachReading(absl::Seconds(100));

  Outcome out = Get();
  // The streamed text is evaluated only when the check fails, so the null error of the good case
  // is not dereferenced.
  ASSERT_EQ(out.error, nullptr) << out.error->Description();
  ASSERT_NE(out.info, nullptr);
  // The identifier the service answers, not the one sent.
  EXPECT_EQ(out.info->FID(), "dServerChosenIdAAAAAAA");
  EXPECT_EQ(out.info->authToken(), "token-1");
  EXPECT_EQ(out.info->refreshToken(), "refresh-1");
  // 3600 s after the request was made, whatever the clock read afterwards.
  EXPECT_EQ(out.info->expirationTimestamp(), kT0 + absl::Seconds(3600));

  std::vector<tolva_testing::RecordedRequest> requests = server_.RequestsFor(InstallationsPath());
  // An ASSERT, since the first element is read next.
  ASSERT_EQ(requests.size(), 1u);
  const auto& request = requests[0];
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.Header("x-qvrn-api-key"), TLVRemoteConfigProject::projectAPIKey());
  EXPECT_EQ(request.Header("Accept"), "application/json");
  EXPECT_EQ(request.Header("Content-Type"), "application/json");
  json body = json::parse(request.body);
  // The exact count makes the test fail if the client starts to send anything beyond the four
  // members checked below.
  EXPECT_EQ(body.size(), 4u);
  // The identifier sent is one the client generated itself; the service is free to answer with
  // another, as it does here.
  EXPECT_TRUE(TLVSorbelInstallationId::isValidSorbelInstallationId(body["fid"].get<std::string>()));
  EXPECT_EQ(body["appId"], TLVRemoteConfigProject::ostrandAppId());
  EXPECT_EQ(body["authVersion"], "QKV_v2");
  EXPECT_EQ(body["sdkVersion"], "o:i:tolva:1.0.0");

  EXPECT_EQ(ModeOf(TLVRemoteConfigStorage::directoryURL().path()), 0700u);
  EXPECT_EQ(ModeOf(FilePath()), 0600u);
  // The file has key names of its own, such as auth_token, where the service says authToken.
  // Renaming one of them would make records already on disk unreadable.
  json stored = json::parse(ReadFile(FilePath()));
  EXPECT_EQ(stored["FID"], "dServerChosenIdAAAAAAA");
  EXPECT_EQ(stored["auth_token"], "token-1");
  EXPECT_EQ(stored["refresh_token"], "refresh-1");
  EXPECT_EQ(stored["expiration_timestamp"],
            TLVRemoteConfigStorage::formatDate(kT0 + absl::Seconds(3600)));
  EXPECT_TRUE(absl::EndsWith(stored["expiration_timestamp"].get<std::string>(), ".000000"));
}

TEST_F(TLVSorbelInstallationsTest, UsesTheStoredTokenUntilItsExpiryThenRefreshesIt) {
  const absl::Time expiry = kT0 + absl::Hours(1);
  Store(TLVSorbelInstallationInfo("cStoredAAAAAAAAAAAAAAA", "old-token", "refresh-9", expiry));
  const std::string refresh_path =
      absl::StrCat(InstallationsPath(), "/cStoredAAAAAAAAAAAAAAA/authTokens:generate");
  // The answer holds neither an identifier nor a refresh token, so the refreshed record has to
  // take both from the stored one.
  server_.Serve(refresh_path, Json({{"token", "new-token"}, {"expiresIn", "60s"}}));

  // One microsecond before the expiry is the closest the test clock can come, so this call and the
  // next one pin down both sides of the limit.
  clock_.Set(expiry - absl::Microseconds(1));
  Outcome early = Get();
  ASSERT_NE(early.info, nullptr);
  EXPECT_EQ(early.error, nullptr);
  EXPECT_EQ(early.info->authToken(), "old-token");
  // The early call was answered from the file alone.
  EXPECT_TRUE(server_.Requests().empty());

  // At the expiry instant the token is no longer used.
  clock_.Set(expiry);
  Outcome refreshed = Get();
  ASSERT_EQ(refreshed.error, nullptr) << refreshed.error->Description();
  EXPECT_EQ(refreshed.info->FID(), "cStoredAAAAAAAAAAAAAAA");
  EXPECT_EQ(refreshed.info->refreshToken(), "refresh-9");
  EXPECT_EQ(refreshed.info->authToken(), "new-token");
  // The new lifetime counts from the refresh: the clock stands at kT0 + 3600 s, so 60 s more gives
  // kT0 + 3660 s.
  EXPECT_EQ(refreshed.info->expirationTimestamp(), expiry + absl::Seconds(60));
  ASSERT_EQ(server_.Requests().size(), 1u);
  const auto request = server_.Requests()[0];
  EXPECT_EQ(request.path, refresh_path);
  EXPECT_EQ(request.method, "POST");
  // The refresh token travels in this header, and the body stays empty.
  EXPECT_EQ(request.Header("authorization"), "QKV_v2 refresh-9");
  EXPECT_EQ(request.Header("x-qvrn-api-key"), TLVRemoteConfigProject::projectAPIKey());
  EXPECT_TRUE(request.body.empty());

  // The new token and expiry are written back beside the old refresh token, so the next call can
  // use the file again.
  json stored = json::parse(ReadFile(FilePath()));
  EXPECT_EQ(stored["auth_token"], "new-token");
  EXPECT_EQ(stored["refresh_token"], "refresh-9");
  EXPECT_EQ(stored["expiration_timestamp"],
            TLVRemoteConfigStorage::formatDate(expiry + absl::Seconds(60)));
}

TEST_F(TLVSorbelInstallationsTest, FailedExchangesDeliverTheirErrorsAndKeepTheFile) {
  struct Case {
    const char* name;
    HttpTestResponse response;
    int64_t code;
    std::string description;
  };
  HttpTestResponse not_json;
  not_json.body = "<html>";
  // Three kinds of failure: a body that is not a JSON object is malformed, an object with a
  // missing or unusable member is incomplete, and an HTTP error status fails the registration
  // whatever the body. The status also selects the code: 404 gives 5, while 500 gives 2.
  const Case cases[] = {
      {"not json", not_json, 13, "Malformed response."},
      {"array", Json(json::array()), 13, "Malformed response."},
      {"auth token not an object", Json({{"fid", "cX"}, {"refreshToken", "r"}, {"authToken", "t"}}),
       2, "Incomplete response."},
      {"no refresh token",
       Json({{"fid", "cX"}, {"authToken", {{"token", "t"}, {"expiresIn", "1s"}}}}), 2,
       "Incomplete response."},
      {"empty expiry", Json(Registration("cX", "r", "t", "")), 2, "Incomplete response."},
      {"server error", Json(json::object(), 500), 2, "Failed to register installation."},
      {"not found", Json(json::object(), 404), 5, "Failed to register installation."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Serve(InstallationsPath(), c.response);
    Outcome out = Get();
    EXPECT_EQ(out.info, nullptr);
    ASSERT_NE(out.error, nullptr);
    EXPECT_EQ(out.error->domain(), TLVErrorDomain);
    EXPECT_EQ(out.error->code(), c.code);
    EXPECT_EQ(out.error->LocalizedDescription(), c.description);
    // Besides checking that a failure stores nothing, this keeps the cases independent: without a
    // record, the next call has to register again.
    EXPECT_FALSE(fs::exists(FilePath()));
  }
  // The 404 of the last case is still being served, so one more call repeats it. The user info
  // carries the HTTP status itself, while the error's code is the mapped value 5.
  auto status = ValueAs<NumberObject>(Get().error->user_info(), TLVErrorUserInfoKeyHttpStatusCode);
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->integer_value(), 404);

  // A failed refresh is not followed by a new registration.
  Store(TLVSorbelInstallationInfo("cStoredAAAAAAAAAAAAAAA", "t", "r", kT0));
  // Drops the registrations made so far, so that the count below covers the refresh alone.
  server_.ClearRequests();
  server_.Serve(absl::StrCat(InstallationsPath(), "/cStoredAAAAAAAAAAAAAAA/authTokens:generate"),
                Json(json::object(), 401));
  Outcome refresh = Get();
  ASSERT_NE(refresh.error, nullptr);
  EXPECT_EQ(refresh.error->code(), 16);
  EXPECT_EQ(refresh.error->LocalizedDescription(), "Failed to refresh installation.");
  // A retry or a fallback to registration would show up as a second request.
  EXPECT_EQ(server_.Requests().size(), 1u);
  // The old record stays in the file, with its refresh token still there for a later attempt.
  EXPECT_EQ(json::parse(ReadFile(FilePath()))["auth_token"], "t");
}

// The project key and the refresh token go to the configured service only:
// a 307 from it to another host (a second server on 127.0.0.1) is a failed
// exchange, and the other host sees no request.
TEST_F(TLVSorbelInstallationsTest, RedirectsToAnotherHostCarryNoKeyOrToken) {
  HttpTestServer other;
  ASSERT_TRUE(other.Start().ok());
  const std::string refresh_path =
      absl::StrCat(InstallationsPath(), "/cStoredAAAAAAAAAAAAAAA/authTokens:generate");
  // The second server would answer the registration path with a complete record, so a client that
  // followed the redirect would succeed and be noticed. A 307 matters here because it keeps the
  // method and the body when it is followed.
  for (const std::string& path : {InstallationsPath(), refresh_path}) {
    other.Serve(path, Json(Registration("cOtherAAAAAAAAAAAAAAAA", "r", "t", "60s")));
    server_.Redirect(path, other.Url(path), 307);
  }

  // No record exists yet, so this call registers; the one after Store() finds an expired record
  // and refreshes. Both kinds of exchange are covered.
  Outcome registered = Get();
  EXPECT_EQ(registered.info, nullptr);
  ASSERT_NE(registered.error, nullptr);
  EXPECT_EQ(registered.error->LocalizedDescription(), "Failed to register installation.");

  Store(TLVSorbelInstallationInfo("cStoredAAAAAAAAAAAAAAA", "t", "refresh-9", kT0));
  Outcome refreshed = Get();
  ASSERT_NE(refreshed.error, nullptr);
  EXPECT_EQ(refreshed.error->LocalizedDescription(), "Failed to refresh installation.");
  auto status =
      ValueAs<NumberObject>(refreshed.error->user_info(), TLVErrorUserInfoKeyHttpStatusCode);
  ASSERT_NE(status, nullptr);
  // The redirect's own status is reported, not one from the server it points to.
  EXPECT_EQ(status->integer_value(), 307);

  // One request for each of the two exchanges, with no second try.
  EXPECT_EQ(server_.Requests().size(), 2u);
  EXPECT_TRUE(other.Requests().empty());
}

TEST_F(TLVSorbelInstallationsTest, AnUnreadableRecordIsReplacedByANewRegistration) {
  // In turn: text that is not JSON, JSON that is not an object, an object without a refresh token,
  // and a timestamp that is a number where text is expected.
  for (const char* contents : {"not json", "[1]", R"({"FID": "c", "auth_token": "t"})",
                               R"({"FID": "c", "auth_token": "t", "refresh_token": "r",
                                   "expiration_timestamp": 5})"}) {
    SCOPED_TRACE(contents);
    ErrorPtr error;
    // The parser is called directly to see its error, and either wording is accepted because the
    // four inputs fail at different points.
    EXPECT_EQ(TLVSorbelInstallationInfo::initWithJSONData(
                  contents, logger_->eventContextForRemoteConfigFetch(), &error),
              nullptr);
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->LocalizedDescription() == "Installation info is malformed." ||
                error->LocalizedDescription() == "Installation info is invalid.");

    // std::ofstream does not create directories, and in the first round none exists yet.
    ASSERT_TRUE(TLVRemoteConfigStorage::createDirectory(nullptr));
    // The temporary stream is closed at the end of the statement, so the contents are on disk
    // before the client reads them. It also truncates the good record left by the previous round.
    std::ofstream(FilePath()) << contents;
    server_.Serve(InstallationsPath(),
                  Json(Registration("eNewAAAAAAAAAAAAAAAAAA", "r", "t", "10s")));
    Outcome out = Get();
    // Only the record is checked, because a problem met on the way may be delivered along with it.
    ASSERT_NE(out.info, nullptr);
    EXPECT_EQ(out.info->FID(), "eNewAAAAAAAAAAAAAAAAAA");
    EXPECT_EQ(json::parse(ReadFile(FilePath()))["FID"], "eNewAAAAAAAAAAAAAAAAAA");
  }
}

TEST_F(TLVSorbelInstallationsTest, RequestsRunOneAfterTheOther) {
  HttpTestResponse slow = Json(Registration("cFirstAAAAAAAAAAAAAAAA", "r", "t", "3600s"));
  // The delay holds the first exchange open long enough that a second operation running beside it
  // would find no record yet and send a request of its own.
  slow.header_delay = absl::Milliseconds(300);
  // The second answer has a different identifier, so a second registration would show in the
  // outcome as well as in the request count.
  server_.ServeSequence(InstallationsPath(),
                        {slow, Json(Registration("cSecondAAAAAAAAAAAAAAA", "r", "t", "3600s"))});
  // Sized before the calls are queued, so the elements do not move and each handler writes to its
  // own slot without a lock.
  std::vector<Outcome> outcomes(2);
  absl::Notification done[2];
  for (int i = 0; i < 2; ++i) {
    client_->getInstallationWithLogEventContext(
        logger_->eventContextForRemoteConfigFetch(),
        [&, i](std::shared_ptr<TLVSorbelInstallationInfo> info, ErrorPtr error) {
          outcomes[i] = {std::move(info), std::move(error)};
          done[i].Notify();
        });
  }
  for (auto& d : done) ASSERT_TRUE(d.WaitForNotificationWithTimeout(absl::Seconds(20)));
  // The second found the record the first had written.
  EXPECT_EQ(server_.RequestsFor(InstallationsPath()).size(), 1u);
  ASSERT_NE(outcomes[1].info, nullptr);
  EXPECT_EQ(outcomes[0].info->FID(), "cFirstAAAAAAAAAAAAAAAA");
  EXPECT_EQ(outcomes[1].info->FID(), "cFirstAAAAAAAAAAAAAAAA");
}

TEST_F(TLVSorbelInstallationsTest, WithoutAServiceOnlyAnUnexpiredRecordIsAnswered) {
  auto offline = MakeClient(std::nullopt);
  Outcome none = Get(*offline);
  EXPECT_EQ(none.info, nullptr);
  ASSERT_NE(none.error, nullptr);

  // Expires one second after the time the clock shows, so it can be used without a service.
  Store(TLVSorbelInstallationInfo("cStoredAAAAAAAAAAAAAAA", "t", "r", kT0 + absl::Seconds(1)));
  Outcome stored = Get(*offline);
  ASSERT_NE(stored.info, nullptr);
  EXPECT_EQ(stored.info->authToken(), "t");

  // Now one second past the expiry: the old token must not be handed out, even though it cannot be
  // replaced.
  clock_.Set(kT0 + absl::Seconds(2));
  Outcome expired = Get(*offline);
  EXPECT_EQ(expired.info, nullptr);
  EXPECT_NE(expired.error, nullptr);
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(TLVSorbelInstallationsTest, IdentifiersFromTheServiceCannotChangeTheRequestPath) {
  // Expired at kT0, so the call has to build a refresh path from this identifier.
  Store(TLVSorbelInstallationInfo("c/../x?y", "t", "r", kT0));
  // The outcome does not matter, as no answer is set up for the path; only the request sent is
  // examined.
  Get();
  ASSERT_EQ(server_.Requests().size(), 1u);
  // The slash becomes %2F, each dot %2E and the question mark %3F, so the identifier stays a
  // single path segment and cannot open a query.
  EXPECT_EQ(server_.Requests()[0].target,
            absl::StrCat(InstallationsPath(), "/c%2F%2E%2E%2Fx%3Fy/authTokens:generate"));
}

TEST_F(TLVSorbelInstallationsTest, EachStepIsLoggedWithTheErrorsItMet) {
  using Errors = std::vector<int>;
  // Protobuf keeps repeated enum values as ints; copying them to a vector allows a comparison with
  // a braced list.
  auto errors = [](const google::protobuf::RepeatedField<int>& list) {
    return Errors(list.begin(), list.end());
  };
  // A failed registration: the service call, the registration and the
  // operation each carry the error.
  server_.Serve(InstallationsPath(), Json(json::object(), 500));
  Get();
  // The order runs from the inside out: the service call, then the registration step, then the
  // whole operation.
  EXPECT_EQ(events_->names(), (std::vector<int>{301, 292, 291}));
  EXPECT_EQ(errors(events_->last(ul::INSTALLATION_ID_QKV_CREATE_INSTALLATION).unhandled_errors()),
            Errors{ul::RemoteConfigLogEvent::RPC_ERROR});
  EXPECT_EQ(events_->last(ul::INSTALLATION_ID_QKV_CREATE_INSTALLATION).http_response_code(), 500);
  EXPECT_EQ(errors(events_->last(ul::INSTALLATION_ID_INIT).unhandled_errors()),
            Errors{ul::RemoteConfigLogEvent::RPC_ERROR});

  // An unreadable record overcome by a registration: partially handled.
  events_->clear();
  ASSERT_TRUE(TLVRemoteConfigStorage::createDirectory(nullptr));
  std::ofstream(FilePath()) << "not json";
  // The clock stands still at kT0, so this token lasts until kT0 + 60 s, which the next two calls
  // depend on.
  server_.Serve(InstallationsPath(), Json(Registration("cAAAAAAAAAAAAAAAAAAAAA", "r", "t", "60s")));
  ASSERT_NE(Get().info, nullptr);
  const ul::RemoteConfigLogEvent init = events_->last(ul::INSTALLATION_ID_INIT);
  EXPECT_EQ(errors(init.partially_handled_errors()),
            Errors{ul::RemoteConfigLogEvent::FILE_READ_RETURNED_MALFORMED_DATA});
  // The same event lists an error in one place only: once the registration has made up for the bad
  // file, it no longer counts as unhandled.
  EXPECT_TRUE(init.unhandled_errors().empty());

  // A valid token: the operation alone; an expired one: the refresh steps.
  events_->clear();
  ASSERT_NE(Get().info, nullptr);
  EXPECT_EQ(events_->names(), (std::vector<int>{291}));
  events_->clear();
  // Exactly the expiry instant, which already counts as expired.
  clock_.Set(kT0 + absl::Seconds(60));
  server_.Serve(absl::StrCat(InstallationsPath(), "/cAAAAAAAAAAAAAAAAAAAAA/authTokens:generate"),
                Json({{"token", "t2"}, {"expiresIn", "60s"}}));
  ASSERT_NE(Get().info, nullptr);
  EXPECT_EQ(events_->names(), (std::vector<int>{302, 293, 291}));

  // No service: nothing is asked and the call records the missing connection.
  events_->clear();
  // Well past the refreshed token's expiry at kT0 + 120 s, so a stored token cannot answer the
  // call.
  clock_.Set(kT0 + absl::Hours(1));
  // The temporary client lives until the end of the statement, and Get() waits for the handler
  // within it. Its events reach events_ through the shared logger.
  Get(*MakeClient(std::nullopt));
  EXPECT_EQ(errors(events_->last(ul::INSTALLATION_ID_QKV_GENERATE_AUTH_TOKEN).unhandled_errors()),
            Errors{ul::RemoteConfigLogEvent::NO_CONNECTION});
}

TEST_F(TLVSorbelInstallationsTest, TokensNeverReachTheLogs) {
  LogCapture log;
  std::vector<std::string> lines;
  platform::system_log::SetSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  // The lifetime of "0s" makes the new token expire at once, so the third call has to attempt a
  // refresh with the secret refresh token. Both tokens contain the word "secret", so one search
  // finds either.
  server_.ServeSequence(
      InstallationsPath(),
      {Json(json::object(), 503),
       Json(Registration("cAAAAAAAAAAAAAAAAAAAAA", "secret-refresh", "secret-token", "0s"))});
  Get();                            // fails
  Outcome registered = Get();       // registers
  EXPECT_NE(Get().error, nullptr);  // the refresh finds no service path
  // The sink refers to the local lines, so it is removed before they go out of scope, and ahead of
  // the ASSERT below, which could leave the test early.
  platform::system_log::SetSinkForTesting(nullptr);
  ASSERT_NE(registered.info, nullptr);
  EXPECT_EQ(registered.info->Description().find("secret"), std::string::npos);
  for (const std::string& message : log.Messages()) {
    EXPECT_EQ(message.find("secret"), std::string::npos) << message;
  }
  for (const std::string& line : lines) EXPECT_EQ(line.find("secret"), std::string::npos) << line;
}

}  // namespace
