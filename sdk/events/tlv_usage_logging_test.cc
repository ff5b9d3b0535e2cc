// Transports, the language-processing and general usage-event loggers, the
// translator's events, the remote-configuration event contexts and the
// project key.
#include <stdlib.h>

#include <cstdlib>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/locale.h"
#include "platform/foundation/user_defaults.h"
#include "platform/system_log/system_log.h"
#include "platform/usage_log/batcher.h"
#include "platform/usage_log/event_transport.h"
#include "platform/usage_log/usage_log_client.h"
#include "platform/usage_log/usage_log_reader.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_translator_options.h"
#include "sdk/events/tlv_analytics_logger.h"
#include "sdk/events/tlv_log_transport.h"
#include "sdk/events/tlv_nl_analytics_logger.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/events/tlv_translator_logger.h"
#include "testing/fixtures/tolva_home.h"

namespace {

namespace fs = std::filesystem;
namespace ul = platform::usage_log;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Everything the SDK stores goes under a scratch home.
const std::string& ScratchHome() { return tolva_testing::UseTemporaryHome(); }
// Initializing this constant calls ScratchHome() before the tests of this file run, so the home is
// already redirected when the first of them touches storage.
const bool kHomeSet = !ScratchHome().empty();

// The counter gives a new path on each call within the process (scratch0, scratch1 and so on), so
// tests do not read each other's files. It is atomic so that concurrent calls cannot get the same
// number.
std::string NewScratchDirectory() {
  static std::atomic<int> counter{0};
  std::string path = ScratchHome() + "/scratch" + std::to_string(counter++);
  fs::create_directories(path);
  return path;
}

// Each batcher gets a directory of its own, so what StoredEvents finds there was written through
// that batcher alone.
std::shared_ptr<ul::Batcher> ScratchBatcher() {
  ul::Batcher::Options options;
  options.directory = NewScratchDirectory();
  return std::make_shared<ul::Batcher>(options);
}

// What a batcher stored, decoded.
std::vector<ul::SdkLogEvent> StoredEvents(ul::Batcher& batcher) {
  // Events are read back from the directory, so the batcher is flushed first. Reading does not use
  // the batches up: a second call on the same batcher returns the earlier events as well, and the
  // counts in the tests are running totals.
  EXPECT_TRUE(batcher.Flush().ok());
  absl::StatusOr<std::vector<ul::StoredBatch>> batches =
      ul::ReadBatchDirectory(batcher.options().directory);
  EXPECT_TRUE(batches.ok()) << batches.status();
  // ASSERT macros need a void function, so a failed read is reported by EXPECT above and an empty
  // list is returned here; dereferencing the failed result would abort the process.
  return batches.ok() ? ul::SdkEventsOf(*batches) : std::vector<ul::SdkLogEvent>{};
}

// Keeps a copy of every event it receives, in order of arrival. The lock is needed because one
// test logs from eight threads at once.
class RecordingTransport : public TLVLogTransport {
 public:
  void transportLogEvent(const ul::SdkLogEvent& event) override {
    absl::MutexLock lock(&mu_);
    events_.push_back(event);
  }
  // The language-processing logger uses this name in its instance key, so two different
  // RecordingTransport objects lead to the same logger.
  const char* className() const override { return "RecordingTransport"; }
  // Returns a copy made under the lock, so a test can walk through the list without holding the
  // lock.
  std::vector<ul::SdkLogEvent> events() {
    absl::MutexLock lock(&mu_);
    return events_;
  }

 private:
  absl::Mutex mu_;
  std::vector<ul::SdkLogEvent> events_;
};

struct LoggedEvent {
  ul::SdkLogEvent event;
  ul::EventName name;
  // Tells which method received the event: true for logThrottledEvent, false for logEvent.
  bool throttled;
};

// Stands in for a usage logger and records what reaches it without dropping anything, so tests see
// each call with its name and path. It is not locked and serves single-threaded tests.
class RecordingLogger : public TLVAnalyticsLogging {
 public:
  void logEvent(ul::SdkLogEvent event, ul::EventName name) override {
    // The hook runs before the event is recorded, so during the first event a test still finds
    // `logged` empty. The throttled path does not call it.
    if (on_log) on_log(event);
    logged.push_back({std::move(event), name, false});
  }
  void logThrottledEvent(ul::SdkLogEvent event, ul::EventName name) override {
    logged.push_back({std::move(event), name, true});
  }
  std::function<void(const ul::SdkLogEvent&)> on_log;
  std::vector<LoggedEvent> logged;
};

// One clock for both loggers, whose interfaces spell the method differently: systemUpTime for the
// language-processing logger and systemUptime for the general one. Time stands still until a test
// writes to `now`.
class FakeClock : public TLVNLSystemClock, public TLVLoggerProcessInfo {
 public:
  double systemUpTime() const override { return now; }
  double systemUptime() const override { return now; }
  double now = 1000.0;
};

std::vector<std::string> CaptureSystemLog(const std::function<void()>& run) {
  std::vector<std::string> lines;
  absl::Mutex mu;
  // The sink refers to `lines` and `mu`, which are locals, so it must be removed before this
  // function returns; otherwise a later log line would write to dead objects.
  platform::system_log::SetSinkForTesting([&](const std::string& line) {
    absl::MutexLock lock(&mu);
    lines.push_back(line);
  });
  run();
  platform::system_log::SetSinkForTesting(nullptr);
  return lines;
}

// ---------------------------------------------------------------------------
// Transports

TEST(TLVLogTransportTest, UsageLogTransportIsSharedPerContextName) {
  // The instances are shared by the whole process; one left by an earlier test would be returned
  // instead of calling `make`, and the count of made clients would be wrong.
  TLVUsageLogTransport::clearAllInstances();
  auto context = TLVContext::Make();
  int made = 0;
  auto make = [&] {
    ++made;
    return std::make_shared<ul::UsageLogClient>(715, true, ScratchBatcher());
  };
  auto first = TLVUsageLogTransport::usageLogTransportForContext(context, make);
  auto second = TLVUsageLogTransport::usageLogTransportForContext(TLVContext::Make(), make);
  EXPECT_EQ(first, second);  // both contexts are named "__TOLVA_DEFAULT"
  EXPECT_EQ(made, 1);
  // The null context must not run the factory either: `made` is 1 before this line and 2 after the
  // one further creation below.
  EXPECT_EQ(TLVUsageLogTransport::usageLogTransportForContext(nullptr, make), nullptr);
  TLVUsageLogTransport::clearAllInstances();
  // `first` still holds the old transport, so the new one cannot reuse its address and the
  // inequality really shows a second object.
  EXPECT_NE(TLVUsageLogTransport::usageLogTransportForContext(context, make), first);
  EXPECT_EQ(made, 2);
  TLVUsageLogTransport::clearAllInstances();
}

// Sends one event through the split transport and reads it back from both channels, which write to
// separate directories. The copies should differ in the channel flag and agree in the name and SDK
// version.
TEST(TLVLogTransportTest, SplitTransportSendsOneCopyToEachChannel) {
  auto usageLogBatcher = ScratchBatcher();
  auto tramlogBatcher = ScratchBatcher();
  auto usageLog = std::make_shared<TLVUsageLogTransport>(
      std::make_shared<ul::UsageLogClient>(715, true, usageLogBatcher));
  auto tramlog = std::make_shared<TLVTramlogTransport>(
      std::make_shared<ul::EventTransport>("715", 1000, tramlogBatcher));
  TLVSplitTransport split(usageLog, tramlog);

  ul::SdkLogEvent event;
  event.set_event_name(ul::ON_DEVICE_TRANSLATOR_LOAD);
  event.mutable_system_info()->set_sdk_version("7.0.0");
  // A copy taken beforehand to compare with: the channel flag has to be set on copies, because the
  // caller's event must come out byte for byte the same.
  const ul::SdkLogEvent original = event;
  split.transportLogEvent(event);
  EXPECT_EQ(event.SerializeAsString(), original.SerializeAsString());

  std::vector<ul::SdkLogEvent> viaUsageLog = StoredEvents(*usageLogBatcher);
  std::vector<ul::SdkLogEvent> viaTramlog = StoredEvents(*tramlogBatcher);
  ASSERT_THAT(viaUsageLog, SizeIs(1));
  ASSERT_THAT(viaTramlog, SizeIs(1));
  EXPECT_TRUE(viaUsageLog[0].system_info().logged_by_usage_log_client());
  EXPECT_FALSE(viaTramlog[0].system_info().logged_by_usage_log_client());
  // The flag must be present and false; the plain getter would also return false for a flag that
  // was never set.
  EXPECT_TRUE(viaTramlog[0].system_info().has_logged_by_usage_log_client());
  for (const auto& copy : {viaUsageLog[0], viaTramlog[0]}) {
    EXPECT_EQ(copy.event_name(), ul::ON_DEVICE_TRANSLATOR_LOAD);
    EXPECT_EQ(copy.system_info().sdk_version(), "7.0.0");
  }
  // Usage-log events are anonymous; the batch names log source 715.
  auto batches = ul::ReadBatchDirectory(usageLogBatcher->options().directory);
  ASSERT_TRUE(batches.ok());
  EXPECT_TRUE((*batches)[0].batch.events(0).anonymous());
}

// Checks how the default transport is configured without logging anything through it.
TEST(TLVLogTransportTest, DefaultTramlogTransportNamesMappingAndTarget) {
  auto transport = TLVTramlogTransport::defaultTransport();
  EXPECT_EQ(transport->transport()->mapping_id(), "715");
  EXPECT_EQ(transport->transport()->target(), 1000);
  EXPECT_THAT(transport->transport()->batcher()->options().directory,
              HasSubstr("/caches/event_transport/715"));
}

// ---------------------------------------------------------------------------
// Language-processing logger

class TLVNLAnalyticsLoggerTest : public ::testing::Test {
 protected:
  // Both the instance table and the throttling switch are static. Without this reset, a logger
  // tied to one test's transport, or a switch left on, would carry over into the next test.
  void TearDown() override {
    TLVNLAnalyticsLogger::clearLoggerInstances();
    TLVNLAnalyticsLogger::setThrottlingDisabled(false);
  }

  // Constructs the logger directly, bypassing the shared instances, so each call gives a new one
  // with no throttling history. It takes the fixture's transport as it is at the time of the call,
  // which lets a test replace the transport first.
  std::shared_ptr<TLVNLAnalyticsLogger> MakeLogger(int64_t tfLiteVersion = -1) {
    return std::make_shared<TLVNLAnalyticsLogger>(transport, "7.0.0",
                                                  TLVNLLoggerTypeNaturalLanguage, tfLiteVersion,
                                                  clock);
  }

  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

TEST_F(TLVNLAnalyticsLoggerTest, InstancesAreKeptPerContextModuleAndTransportClass) {
  auto context = TLVContext::Make();
  auto first = TLVNLAnalyticsLogger::statsLoggerForContext(context, "7.0.0", transport,
                                                           TLVNLLoggerTypeNaturalLanguage);
  // The version and the transport object differ from the first request, but neither is part of the
  // key; only the transport's class name is. The first logger comes back unchanged, with version
  // 7.0.0 and its original transport.
  auto again = TLVNLAnalyticsLogger::statsLoggerForContext(
      context, "8.0.0", std::make_shared<RecordingTransport>(), TLVNLLoggerTypeNaturalLanguage);
  EXPECT_EQ(first, again);
  EXPECT_EQ(again->sdkVersion(), "7.0.0");
  EXPECT_EQ(again->transport(), transport);
  auto usageLog = std::make_shared<TLVUsageLogTransport>(
      std::make_shared<ul::UsageLogClient>(715, true, ScratchBatcher()));
  // A transport of another class changes the last part of the key, so this request makes a new
  // logger.
  EXPECT_NE(TLVNLAnalyticsLogger::statsLoggerForContext(context, "7.0.0", usageLog,
                                                        TLVNLLoggerTypeNaturalLanguage),
            first);
  EXPECT_EQ(TLVNLAnalyticsLogger::keyForContext(context, 2, *usageLog),
            "__TOLVA_DEFAULT|naturalLanguage|TLVUsageLogTransport");
  EXPECT_EQ(TLVNLAnalyticsLogger::moduleNameFromLoggerType(4), std::nullopt);
}

TEST_F(TLVNLAnalyticsLoggerTest, StampsSystemInformation) {
  // Only -1 stands for a version that was not given; 0 is a real version and has to appear as "0".
  const struct {
    int64_t tfLiteVersion;
    const char* expected;
  } cases[] = {{-1, "NA"}, {7, "7"}, {0, "0"}};
  for (const auto& c : cases) {
    // A new transport for each case keeps the event count at one. It must be in place before
    // MakeLogger, which passes the current transport to the logger.
    transport = std::make_shared<RecordingTransport>();
    ul::SdkLogEvent event;
    // A value the caller left in the system information must not reach the transport; the check on
    // the instance identifier below shows that it is gone.
    event.mutable_system_info()->set_sdk_instance_id("left over");
    MakeLogger(c.tfLiteVersion)->logEvent(event, ul::ON_DEVICE_TRANSLATOR_CREATE);
    std::vector<ul::SdkLogEvent> events = transport->events();
    ASSERT_THAT(events, SizeIs(1));
    const ul::SdkLogEvent& sent = events[0];
    EXPECT_EQ(sent.event_name(), ul::ON_DEVICE_TRANSLATOR_CREATE);
    const ul::SystemInfo& info = sent.system_info();
    EXPECT_EQ(info.tf_lite_schema_version(), c.expected);
    EXPECT_EQ(info.app_id(), platform::foundation::kMainBundleIdentifier);
    EXPECT_EQ(info.app_version(), platform::foundation::kMainBundleVersion);
    EXPECT_EQ(info.sdk_version(), "7.0.0");
    EXPECT_THAT(info.languages(), ElementsAreArray(platform::foundation::PreferredLanguages()));
    EXPECT_TRUE(info.is_standalone_sdk());
    // No instance identifier and no channel flag on this logger.
    EXPECT_FALSE(info.has_sdk_instance_id());
    EXPECT_FALSE(info.has_logged_by_usage_log_client());
  }
}

// Walks two event names through the window. The event dropped at 130.0 does not restart it: the
// one at 130.001 is still measured from 100.0, and at 30.001 s it passes. The one at 150.0 is then
// measured from 130.001, only 19.999 s earlier, and is dropped.
TEST_F(TLVNLAnalyticsLoggerTest, ThrottlesPerNameForThirtySeconds) {
  auto logger = MakeLogger();
  auto log = [&](ul::EventName name, double at) {
    clock->now = at;
    logger->logThrottledEvent(ul::SdkLogEvent(), name);
  };
  log(ul::ON_DEVICE_TRANSLATOR_LOAD, 100.0);
  log(ul::ON_DEVICE_TRANSLATOR_TRANSLATE, 101.0);  // another name: logged
  log(ul::ON_DEVICE_TRANSLATOR_LOAD, 130.0);       // exactly 30 s: dropped
  log(ul::ON_DEVICE_TRANSLATOR_LOAD, 130.001);     // logged, window restarts
  log(ul::ON_DEVICE_TRANSLATOR_LOAD, 150.0);       // dropped
  std::vector<int> names;
  for (const auto& event : transport->events()) names.push_back(event.event_name());
  EXPECT_THAT(names, ElementsAre(173, 171, 173));

  // The same name at the same time, 150.0, was dropped a moment ago; with the switch on it goes
  // through and makes the fourth event.
  TLVNLAnalyticsLogger::setThrottlingDisabled(true);
  log(ul::ON_DEVICE_TRANSLATOR_LOAD, 150.0);
  EXPECT_THAT(transport->events(), SizeIs(4));
}

// The fake clock stays at 1000, so the window never ends during the test. Eight threads make 1600
// calls, 800 for each name, and just the first of each may pass. If the lookup and the update of a
// timestamp were not one locked step, two threads could both find no earlier event and both log.
TEST_F(TLVNLAnalyticsLoggerTest, ThrottlingHoldsWhenQueuesShareTheLogger) {
  auto logger = MakeLogger();
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        logger->logThrottledEvent(ul::SdkLogEvent(), static_cast<ul::EventName>(
                                                         i % 2 ? ul::ON_DEVICE_TRANSLATOR_LOAD
                                                               : ul::ON_DEVICE_TRANSLATOR_TRANSLATE));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The threads are joined first, so the count is final when it is read.
  EXPECT_THAT(transport->events(), SizeIs(2));  // one of each name
}

// ---------------------------------------------------------------------------
// General usage-event logger

class TLVAnalyticsLoggerTest : public ::testing::Test {
 protected:
  // The shared loggers keep using `defaults`, which is a member of the fixture. Clearing them
  // here, before the fixture is destroyed, keeps a later test from getting a logger that points to
  // a dead object.
  void TearDown() override {
    TLVAnalyticsLogger::clearLoggerInstances();
    TLVAnalyticsLogger::setThrottlingDisabled(false);
  }

  // Unlike MakeLogger above, this goes through the shared instances: a second call with the same
  // type returns the first logger, and the SDK version and client passed to it have no effect.
  // Loggers of different types still write to the one batcher and the one recorder of the fixture.
  std::shared_ptr<TLVAnalyticsLogger> Logger(int loggerType, const std::string& sdkVersion = "9.0.0") {
    return TLVAnalyticsLogger::statsLoggerForContext(
        context, sdkVersion, std::make_shared<ul::UsageLogClient>(715, true, batcher), tramlog,
        loggerType, &defaults, "NA", clock);
  }

  std::shared_ptr<TLVContext> context = TLVContext::Make();
  std::shared_ptr<ul::Batcher> batcher = ScratchBatcher();
  std::shared_ptr<RecordingTransport> tramlog = std::make_shared<RecordingTransport>();
  // The settings file lies in a new directory, so each test starts without a stored statistics
  // switch or instance identifier.
  platform::foundation::UserDefaults defaults{NewScratchDirectory() + "/defaults.json"};
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// Uses the short factory, which takes no transports, to check that the default ones write to the
// expected cache directories. A remote-configuration logger is chosen because its events go to
// both channels.
TEST(TLVAnalyticsLoggerDefaultsTest, EventsLandInTheCachesDirectory) {
  TLVAnalyticsLogger::clearLoggerInstances();
  // Earlier cases in this process may have stored batches of their own.
  ul::Batcher::FlushAllShared();
  // Comes after the flush on purpose: batches still held in memory would otherwise be written
  // after the removal and be counted below.
  std::filesystem::remove_all(ScratchHome() + "/caches");
  auto logger = TLVAnalyticsLogger::statsLoggerForContext(TLVContext::Make(), "9.0.0",
                                                          TLVLoggerTypeRemoteConfig);
  ASSERT_NE(logger, nullptr);
  logger->logEvent(ul::SdkLogEvent(), ul::REMOTE_CONFIG_FETCH);
  // The default batchers are shared and not reachable from here, so all of them are flushed before
  // the directories are read.
  ul::Batcher::FlushAllShared();
  TLVAnalyticsLogger::clearLoggerInstances();

  const std::string caches = ScratchHome() + "/caches";
  absl::StatusOr<std::vector<ul::StoredBatch>> usageLog =
      ul::ReadBatchDirectory(caches + "/usage_log/715");
  absl::StatusOr<std::vector<ul::StoredBatch>> tramlog =
      ul::ReadBatchDirectory(caches + "/event_transport/715");
  ASSERT_TRUE(usageLog.ok() && tramlog.ok());
  std::vector<ul::SdkLogEvent> viaUsageLog = ul::SdkEventsOf(*usageLog);
  std::vector<ul::SdkLogEvent> viaTramlog = ul::SdkEventsOf(*tramlog);
  ASSERT_THAT(viaUsageLog, SizeIs(1));
  ASSERT_THAT(viaTramlog, SizeIs(1));
  EXPECT_EQ(viaUsageLog[0].event_name(), ul::REMOTE_CONFIG_FETCH);
  EXPECT_EQ(viaUsageLog[0].system_info().sdk_version(), "9.0.0");
  EXPECT_EQ((*usageLog)[0].batch.log_source(), 715);
  EXPECT_EQ((*tramlog)[0].batch.target(), 1000);
  // Reading from the parent directory finds the batches of both channels together, one from each.
  EXPECT_THAT(*ul::ReadStoredBatches(caches), SizeIs(2));
}

// Here the key has just the context and the module name, without the transport class that the
// language-processing logger adds. The second request names version 13.0.0 but gets the existing
// logger, which still reports 9.0.0.
TEST_F(TLVAnalyticsLoggerTest, OneInstancePerContextAndType) {
  auto first = Logger(TLVLoggerTypeRemoteConfig, "9.0.0");
  EXPECT_EQ(Logger(TLVLoggerTypeRemoteConfig, "13.0.0"), first);
  EXPECT_EQ(first->sdkVersion(), "9.0.0");
  EXPECT_NE(Logger(TLVLoggerTypeVision), first);
  EXPECT_EQ(TLVAnalyticsLogger::keyForContext(context, 5), "__TOLVA_DEFAULT|remoteConfig");
  EXPECT_EQ(first->statsCollectionKey(),
            "com.ostrand.sorbel.ml.remoteConfig.__TOLVA_DEFAULT.isStatsCollectionEnabled");
  EXPECT_EQ(TLVAnalyticsLogger::moduleNameFromLoggerType(0), "commonDownloader");
  EXPECT_EQ(TLVAnalyticsLogger::moduleNameFromLoggerType(7), std::nullopt);

  std::shared_ptr<TLVAnalyticsLogger> none;
  std::vector<std::string> lines = CaptureSystemLog([&] {
    // The null client and transport do not matter, as the missing context alone leads to a null
    // result. The one captured line shows that the refusal is also reported in the system log.
    none = TLVAnalyticsLogger::statsLoggerForContext(
        nullptr, "9.0.0", nullptr, nullptr, TLVLoggerTypeRemoteConfig, &defaults, "NA", clock);
  });
  EXPECT_EQ(none, nullptr);
  ASSERT_THAT(lines, SizeIs(1));
  EXPECT_THAT(lines[0], HasSubstr("[I-TLV015000] Input context can not be nil: "));
}

// Follows the switch from its default through off and back on. One event is stored before it is
// turned off, the two sent while it is off are lost, not postponed, and one more is stored
// afterwards, so the totals are 1 and then 2.
TEST_F(TLVAnalyticsLoggerTest, StatisticsSwitchInUserDefaults) {
  auto logger = Logger(TLVLoggerTypeCommonDownloader);
  EXPECT_TRUE(logger->isStatsCollectionEnabled());
  logger->logEvent(ul::SdkLogEvent(), ul::MODEL_DOWNLOAD);
  logger->setStatsCollectionEnabled(false);
  EXPECT_FALSE(logger->isStatsCollectionEnabled());
  EXPECT_EQ(defaults.ObjectForKey(logger->statsCollectionKey()),
            platform::foundation::UserDefaults::Value(false));
  logger->logEvent(ul::SdkLogEvent(), ul::MODEL_DOWNLOAD);
  // The throttled path has to obey the switch too. This name has not been logged before, so
  // throttling cannot be the reason the event is missing.
  logger->logThrottledEvent(ul::SdkLogEvent(), ul::ON_DEVICE_TRANSLATOR_LOAD);
  EXPECT_THAT(StoredEvents(*batcher), SizeIs(1));
  logger->setStatsCollectionEnabled(true);
  // Turning collection on removes the stored value instead of storing true. A missing value
  // therefore means enabled, which is also why the switch reads as on at the start of the test.
  EXPECT_FALSE(defaults.ObjectForKey(logger->statsCollectionKey()).has_value());
  logger->logEvent(ul::SdkLogEvent(), ul::MODEL_DOWNLOAD);
  EXPECT_THAT(StoredEvents(*batcher), SizeIs(2));
}

TEST_F(TLVAnalyticsLoggerTest, TramlogCopyOnlyForItsLoggerTypes) {
  for (int type : {TLVLoggerTypeCommonDownloader, TLVLoggerTypeVision, TLVLoggerTypeRemoteConfig}) {
    // The remote-configuration type, 5, logs event 271 and the other two log event 100, so the
    // event that reaches the second channel can be recognized by its name.
    Logger(type)->logEvent(ul::SdkLogEvent(), static_cast<ul::EventName>(type == 5 ? 271 : 100));
  }
  std::vector<ul::SdkLogEvent> viaUsageLog = StoredEvents(*batcher);
  ASSERT_THAT(viaUsageLog, SizeIs(3));
  for (const auto& event : viaUsageLog) {
    EXPECT_TRUE(event.system_info().logged_by_usage_log_client());
    EXPECT_EQ(event.system_info().tf_lite_schema_version(), "NA");
    EXPECT_TRUE(event.system_info().is_standalone_sdk());
    // The identifier is generated at run time, so only its length can be compared with a fixed
    // value.
    EXPECT_EQ(event.system_info().sdk_instance_id().size(), 36u);
  }
  ASSERT_THAT(tramlog->events(), SizeIs(1));
  EXPECT_EQ(tramlog->events()[0].event_name(), ul::REMOTE_CONFIG_FETCH);
  EXPECT_FALSE(tramlog->events()[0].system_info().logged_by_usage_log_client());
  // Index 2 is the remote-configuration event, logged last of the three. Both copies of one event
  // must carry the same instance identifier.
  EXPECT_EQ(tramlog->events()[0].system_info().sdk_instance_id(),
            viaUsageLog[2].system_info().sdk_instance_id());
}

// The general logger keeps the same limit as the language-processing one: the event at 130.0 is
// exactly 30 s after the first and is dropped, the one at 130.001 passes, and two are stored.
TEST_F(TLVAnalyticsLoggerTest, ThrottledEventExactlyThirtySecondsLaterIsDropped) {
  auto logger = Logger(TLVLoggerTypeCommonDownloader);
  for (double at : {100.0, 130.0, 130.001}) {
    clock->now = at;
    logger->logThrottledEvent(ul::SdkLogEvent(), ul::MODEL_DOWNLOAD);
  }
  EXPECT_THAT(StoredEvents(*batcher), SizeIs(2));
}

// Starts from an empty stored identifier, which has to be replaced by a generated one and written
// back; the second call then returns the same text.
TEST_F(TLVAnalyticsLoggerTest, SDKInstanceIDIsStoredOnceAndEmptyCountsAsMissing) {
  auto logger = Logger(TLVLoggerTypeCommonDownloader);
  ASSERT_TRUE(defaults.SetString(TLVSDKInstanceIDKey, "").ok());
  std::string backup = logger->SDKInstanceID();
  EXPECT_EQ(backup.size(), 36u);
  EXPECT_EQ(defaults.StringForKey(TLVSDKInstanceIDKey), backup);
  EXPECT_EQ(logger->SDKInstanceID(), backup);
  // Changing the stored text behind the logger's back changes its answer, so the logger must
  // consult the settings again and not keep the identifier it returned earlier.
  ASSERT_TRUE(defaults.SetString(TLVSDKInstanceIDKey, "stored-id").ok());
  EXPECT_EQ(logger->SDKInstanceID(), "stored-id");
}

// The expected quartiles fit the element of the sorted list at index n * p / 100, rounded down.
// For 10, 20, 30, 40 the indexes are 1, 2 and 3, giving 20, 30 and 40; for 1, 2, 5 they are 0, 1
// and 2. The average is cut to a whole number: 8 / 3 gives 2. Two of the cases are unsorted, so
// input order must not matter.
TEST(TLVAnalyticsLoggerStatisticsTest, StatisticsOfDurations) {
  struct Case {
    std::vector<uint64_t> durations;
    std::vector<uint64_t> expected;  // min, max, p25, median, p75, average
  } cases[] = {
      {{7}, {7, 7, 7, 7, 7, 7}},
      {{10, 20, 30, 40}, {10, 40, 20, 30, 40, 25}},
      {{40, 10, 30, 20}, {10, 40, 20, 30, 40, 25}},
      {{5, 1, 2}, {1, 5, 1, 2, 5, 2}},
  };
  for (const Case& c : cases) {
    std::optional<ul::DurationStats> stats = TLVAnalyticsLogger::statisticsFromDurations(c.durations);
    ASSERT_TRUE(stats.has_value());
    EXPECT_THAT((std::vector<uint64_t>{stats->min_duration_ms(), stats->max_duration_ms(),
                                       stats->p25_duration_ms(), stats->median_duration_ms(),
                                       stats->p75_duration_ms(), stats->avg_duration_ms()}),
                ElementsAreArray(c.expected));
  }
  // With no durations there is no minimum or average to report, so the result is empty, not a set
  // of zeros.
  EXPECT_FALSE(TLVAnalyticsLogger::statisticsFromDurations({}).has_value());
}

// Groups download events by model name; durations travel in the download
// failure status field.
class FakeProvider : public TLVAggregationProvider {
 public:
  // Reads the field that DownloadEvent fills with its duration argument; the two must be changed
  // together.
  uint64_t durationMsFromLogEvent(const ul::SdkLogEvent& event) override {
    return event.model_download_log_event().download_failure_status();
  }
  ul::EventName aggregationEventNameFromCommonLogEvent(const ul::SdkLogEvent& event) override {
    // Returns the settable member and ignores the event, so a test can set UNKNOWN_EVENT to play a
    // provider that fails to find a name.
    return name;
  }
  std::unique_ptr<google::protobuf::Message> aggregatedLogEventKeyFromLogEvent(
      const ul::SdkLogEvent& event) override {
    // A null key plays the provider's other failure.
    if (!give_key) return nullptr;
    auto key = std::make_unique<ul::ModelInfo>();
    // The key holds the model name and nothing else, so events of one model fall into one group
    // whatever their durations are.
    key->set_name(event.model_download_log_event().options().model_info().name());
    return key;
  }
  ul::SdkLogEvent aggregatedLogEventFromLogEventKey(const google::protobuf::Message& key,
                                                    int64_t count,
                                                    const ul::DurationStats& stats) override {
    ul::SdkLogEvent event;
    event.set_event_name(ul::MODEL_DOWNLOAD);
    auto* download = event.mutable_model_download_log_event();
    // The key arrives as a plain Message, but it must be the ModelInfo built above, because
    // CopyFrom needs both messages to be of the same type.
    download->mutable_options()->mutable_model_info()->CopyFrom(key);
    // In an aggregate this field carries the number of events, while in a plain event it carries a
    // duration. The status set on the next line is what tells the two apart.
    download->set_download_failure_status(static_cast<int32_t>(count));
    download->set_download_status(ul::ModelDownloadLogEvent::SUCCEEDED);  // marks aggregates
    // One entry is added per aggregate sent, in order of sending, so the size of the list is the
    // number of aggregates so far.
    sent_stats.push_back(stats);
    return event;
  }
  ul::EventName name = ul::MODEL_DOWNLOAD;
  bool give_key = true;
  std::vector<ul::DurationStats> sent_stats;
};

// Builds a plain event for FakeProvider. It leaves the download status unset, which marks the
// event as not aggregated.
ul::SdkLogEvent DownloadEvent(const std::string& model, int durationMs) {
  ul::SdkLogEvent event;
  auto* download = event.mutable_model_download_log_event();
  download->mutable_options()->mutable_model_info()->set_name(model);
  download->set_download_failure_status(durationMs);
  return event;
}

// The first event opens the interval and is sent as a group of one at 100. The four at 110 come
// only 10 s later and are held back. The event at 140.5 is more than 30 s after the last sending,
// so it releases what has gathered, itself included: "a" with 20 and 30, and "b" with 10, 40 and
// 30.
TEST_F(TLVAnalyticsLoggerTest, AggregatesDurationsPerKeyAtMostEveryThirtySeconds) {
  TLVAnalyticsLogger::setThrottlingDisabled(true);  // count only the aggregated events
  auto logger = Logger(TLVLoggerTypeCommonDownloader);
  FakeProvider provider;
  clock->now = 100;
  logger->logThrottledEvent(DownloadEvent("b", 5), ul::MODEL_DOWNLOAD, provider);  // sent at once
  clock->now = 110;
  for (auto [model, ms] : {std::pair{"b", 10}, {"a", 20}, {"b", 40}, {"a", 30}}) {
    logger->logThrottledEvent(DownloadEvent(model, ms), ul::MODEL_DOWNLOAD, provider);
  }
  // Still one, although throttling is disabled: that switch does not lift the interval between
  // aggregates.
  EXPECT_THAT(provider.sent_stats, SizeIs(1));
  clock->now = 140.5;
  logger->logThrottledEvent(DownloadEvent("b", 30), ul::MODEL_DOWNLOAD, provider);
  ASSERT_THAT(provider.sent_stats, SizeIs(3));
  // Keys in the order of their text: "a" before "b".
  EXPECT_EQ(provider.sent_stats[1].min_duration_ms(), 20u);
  // (20 + 30) / 2 for model "a".
  EXPECT_EQ(provider.sent_stats[1].avg_duration_ms(), 25u);
  EXPECT_EQ(provider.sent_stats[2].min_duration_ms(), 10u);
  EXPECT_EQ(provider.sent_stats[2].max_duration_ms(), 40u);
  // Sorted, the durations of "b" are 10, 30 and 40, so the median is 30. It includes the event
  // that triggered the sending.
  EXPECT_EQ(provider.sent_stats[2].median_duration_ms(), 30u);

  std::vector<std::pair<std::string, int>> aggregated;
  for (const auto& event : StoredEvents(*batcher)) {
    // The plain events are stored beside the aggregates, as throttling is off, and have to be
    // skipped here.
    if (!event.model_download_log_event().has_download_status()) continue;  // a plain event
    aggregated.emplace_back(event.model_download_log_event().options().model_info().name(),
                            event.model_download_log_event().download_failure_status());
  }
  // The second value of each pair is the group's event count, not a duration: one "b" at 100, then
  // two of "a" and three of "b" at 140.5.
  EXPECT_THAT(aggregated, ElementsAre(std::pair<std::string, int>{"b", 1},
                                      std::pair<std::string, int>{"a", 2},
                                      std::pair<std::string, int>{"b", 3}));
}

// Each call has a single fault. The first gives an unknown name with a usable key, the second a
// valid name without a key, so each of the two log lines belongs to one cause.
TEST_F(TLVAnalyticsLoggerTest, ProviderFailuresDropTheEventFromAggregation) {
  auto logger = Logger(TLVLoggerTypeCommonDownloader);
  FakeProvider provider;
  std::vector<std::string> lines = CaptureSystemLog([&] {
    provider.name = ul::UNKNOWN_EVENT;
    logger->logThrottledEvent(DownloadEvent("a", 1), ul::MODEL_DOWNLOAD, provider);
    provider.name = ul::MODEL_DOWNLOAD;
    provider.give_key = false;
    logger->logThrottledEvent(DownloadEvent("a", 1), ul::MODEL_DOWNLOAD, provider);
  });
  EXPECT_THAT(provider.sent_stats, IsEmpty());
  ASSERT_THAT(lines, SizeIs(2));
  EXPECT_THAT(lines[0], HasSubstr("[I-TLV015001] Provider failed to parse aggregation event name."));
  EXPECT_THAT(lines[1],
              HasSubstr("[I-TLV015002] Provider failed to parse aggregation log event key."));
}

// ---------------------------------------------------------------------------
// Translator events

class TLVTranslatorLoggerTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingLogger> recorder = std::make_shared<RecordingLogger>();
  double now = 500.25;
  // The lambda reads `now` on each call, so a test may move the time after construction.
  // `recorder` is passed to the constructor and has to stay declared before this member.
  TLVTranslatorLogger logger{recorder, [this] { return now; }};
  // "iw" is the older code for Hebrew; the options report it as "he", which is what the events are
  // expected to carry.
  TLVTranslatorOptions options{"iw", "en"};
};

// The three cases are an exact duration, a fraction of a millisecond and a begin time in the
// future. With `now` at 500.25 the first begins at 500.0 and gives 250; the second is 0.9 ms and
// is cut to 0; the third would be -1000 ms and counts as 0.
TEST_F(TLVTranslatorLoggerTest, DurationIsTruncatedToWholeMilliseconds) {
  const struct {
    double secondsBefore;
    uint64_t expectedMs;
  } cases[] = {{0.25, 250}, {0.0009, 0}, {-1.0, 0}};
  for (const auto& c : cases) {
    ul::OnDeviceTranslationLogEvent event = logger.translationLogEventWithOptions(
        options, ul::UNKNOWN_ERROR, now - c.secondsBefore, true);
    EXPECT_EQ(event.inference_common_log_event().duration_ms(), c.expectedMs) << c.secondsBefore;
    EXPECT_EQ(event.inference_common_log_event().error_code(), ul::UNKNOWN_ERROR);
    EXPECT_TRUE(event.inference_common_log_event().is_cold_call());
    EXPECT_EQ(event.options().source_language(), "he");
    EXPECT_EQ(event.options().target_language(), "en");
  }
}

TEST_F(TLVTranslatorLoggerTest, TranslateEventCountsUtf8Bytes) {
  // The text has five characters but seven bytes: three ASCII letters of one byte and two accented
  // letters of two bytes each. The missing output has to be counted as length 0.
  logger.logThrottledTranslateEventWithOptions(options, ul::NO_ERROR, now - 0.1, false,
                                               "h\xC3\xA9ll\xC3\xB6", std::nullopt, 1);
  ASSERT_THAT(recorder->logged, SizeIs(1));
  const LoggedEvent& logged = recorder->logged[0];
  EXPECT_EQ(logged.name, ul::ON_DEVICE_TRANSLATOR_TRANSLATE);
  EXPECT_TRUE(logged.throttled);
  const auto& event = logged.event.on_device_translation_log_event();
  EXPECT_EQ(event.input_length(), 7);
  EXPECT_EQ(event.output_length(), 0);
  EXPECT_EQ(event.translate_result_status_code(), 1);
  EXPECT_EQ(event.inference_common_log_event().duration_ms(), 100u);
  // The dictionary code belongs to the load event alone, so here it must be absent and not merely
  // 0.
  EXPECT_FALSE(event.has_load_dictionary_error_code());
}

// Calls the logging methods one after another and then checks names, paths and contents by
// position. A call added in the middle shifts the indexes used below.
TEST_F(TLVTranslatorLoggerTest, EachEventHasItsNameMemberAndPath) {
  using Status = ul::OnDeviceTranslationLogEvent;
  logger.logEventWithName(ul::ON_DEVICE_TRANSLATOR_CREATE);
  logger.logThrottledDictLoadEventWithOptions(options, ul::NO_ERROR, now, true, 3);
  logger.logThrottledLoadEventWithStatus(Status::RAPID_RESPONSE_COULD_NOT_BE_WRITTEN);
  logger.logThrottledDownloadEventWithStatus(Status::POST_DOWNLOAD_UNZIP_FAILED);
  logger.logThrottledDownloadHttpResponseCode(404, Status::DOWNLOAD_MANAGER_HTTP_NOT_FOUND);
  logger.logIsModelDownloadedEvent(true);
  logger.logDeleteDownloadedModelEvent(false);

  std::vector<std::tuple<int, bool>> paths;
  for (const LoggedEvent& logged : recorder->logged) paths.emplace_back(logged.name, logged.throttled);
  EXPECT_THAT(paths, ElementsAre(std::tuple{172, false}, std::tuple{173, true},
                                 std::tuple{173, true}, std::tuple{175, true},
                                 std::tuple{175, true}, std::tuple{251, false},
                                 std::tuple{252, true}));
  const auto& events = recorder->logged;
  EXPECT_TRUE(events[0].event.has_on_device_translation_log_event());
  // Together with the check above, this shows that the member is present yet has no field set,
  // since an empty message serializes to zero bytes.
  EXPECT_EQ(events[0].event.on_device_translation_log_event().ByteSizeLong(), 0u);
  EXPECT_EQ(events[1].event.on_device_translation_log_event().load_dictionary_error_code(), 3);
  EXPECT_EQ(events[2].event.on_device_translation_log_event().status(), 19);
  // A status-only event must not claim a duration or an error code, so the common part has to be
  // missing altogether.
  EXPECT_FALSE(events[2].event.on_device_translation_log_event().has_inference_common_log_event());
  EXPECT_EQ(events[3].event.on_device_translation_log_event().status(), 18);
  EXPECT_EQ(events[4].event.on_device_translation_log_event().download_http_response_code(), 404);
  // The status is a separate field from the HTTP code; its enumerator for this failure also has
  // the value 404.
  EXPECT_EQ(events[4].event.on_device_translation_log_event().status(), 404);
  EXPECT_EQ(events[5].event.is_model_downloaded_log_event().model_type(), ul::BASE_TRANSLATE);
  EXPECT_TRUE(events[5].event.is_model_downloaded_log_event().is_downloaded());
  EXPECT_FALSE(events[5].event.is_model_downloaded_log_event().has_model_name());
  EXPECT_EQ(events[6].event.delete_model_log_event().model_type(), ul::BASE_TRANSLATE);
  EXPECT_FALSE(events[6].event.delete_model_log_event().is_successful());
}

// Runs the translator's logger on a real throttling logger. The status event at 1000 is logged;
// the dictionary-load events at 1000.5 and 1010.5 have the same name, 173, and fall into its
// 30-second window. Of the whole load, only the status event is left.
TEST(TLVTranslatorLoggerThrottlingTest, StatusEventOfALoadHidesThatLoadsEvent) {
  auto transport = std::make_shared<RecordingTransport>();
  auto clock = std::make_shared<FakeClock>();
  auto nl = std::make_shared<TLVNLAnalyticsLogger>(transport, "7.0.0", 2, -1, clock);
  // Durations and throttling must run on the same clock here, so the lambda reads the one given to
  // the language-processing logger.
  TLVTranslatorLogger logger(nl, [&] { return clock->now; });
  TLVTranslatorOptions options("de", "en");
  logger.logThrottledLoadEventWithStatus(
      ul::OnDeviceTranslationLogEvent::RAPID_RESPONSE_COULD_NOT_BE_WRITTEN);
  clock->now += 0.5;
  logger.logThrottledDictLoadEventWithOptions(options, ul::NO_ERROR, clock->now - 0.5, true, 0);
  clock->now += 10;
  logger.logThrottledDictLoadEventWithOptions(options, ul::NO_ERROR, clock->now, true, 0);
  ASSERT_THAT(transport->events(), SizeIs(1));
  EXPECT_EQ(transport->events()[0].on_device_translation_log_event().status(), 19);
}

// ---------------------------------------------------------------------------
// Remote-configuration event contexts

class TLVRemoteConfigLoggerTest : public ::testing::Test {
 protected:
  using Record = ul::RemoteConfigLogEvent;
  std::shared_ptr<RecordingLogger> recorder = std::make_shared<RecordingLogger>();
  double now = 10.0;
  // Has to be owned by a shared_ptr, because creating a context calls shared_from_this().
  std::shared_ptr<TLVRemoteConfigLogger> logger =
      std::make_shared<TLVRemoteConfigLogger>(recorder, [this] { return now; });
};

TEST_F(TLVRemoteConfigLoggerTest, FactoriesNameTheirEventsAndBases) {
  auto update = logger->eventContextForRemoteConfigFetch();
  const struct {
    TLVRemoteConfigLogger::Context context;
    int name;
  } cases[] = {
      {update, 271},
      {logger->eventContextForRemoteConfigActivate(), 272},
      {logger->eventContextForRemoteConfigServiceFetchWithBaseEventContext(update), 281},
      {logger->eventContextForInstallationIDInitWithBaseEventContext(update), 291},
      {logger->eventContextForInstallationIDRegisterNewIDWithBaseEventContext(update), 292},
      {logger->eventContextForInstallationIDRefreshTemporaryTokenWithBaseEventContext(update), 293},
      {logger->eventContextForInstallationIDQKVCreateInstallationWithBaseEventContext(update), 301},
      {logger->eventContextForInstallationIDQKVGenerateAuthTokenWithBaseEventContext(update), 302},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.context->eventName(), c.name);
    // The two events below 280, fetch and activate, are top-level steps and have no base; the
    // others must point to the context they were given.
    EXPECT_EQ(c.context->baseEventContext(), c.name < 280 ? nullptr : update) << c.name;
    EXPECT_EQ(c.context->beginTime(), 10.0);
    ASSERT_TRUE(c.context->logRecord().has_value());
    // A new record has no field set: the duration is filled in only when the event is logged.
    EXPECT_EQ(c.context->logRecord()->ByteSizeLong(), 0u);
  }
}

// Builds a chain of four contexts, with `update` outermost, then `operation`, then `registration`,
// and `call` innermost. Errors from `call` must climb through all of them, and each base must have
// them before the inner event is logged.
TEST_F(TLVRemoteConfigLoggerTest, ErrorsReachEveryEnclosingEventBeforeTheStepIsLogged) {
  auto update = logger->eventContextForRemoteConfigFetch();
  auto operation = logger->eventContextForInstallationIDInitWithBaseEventContext(update);
  auto call = logger->eventContextForInstallationIDQKVCreateInstallationWithBaseEventContext(
      logger->eventContextForInstallationIDRegisterNewIDWithBaseEventContext(operation));
  // The third context was created inside the argument above and is held only by `call`, so it is
  // fetched from there.
  auto registration = call->baseEventContext();

  std::vector<int> baseUnhandledWhenCallLogged;
  recorder->on_log = [&](const ul::SdkLogEvent&) {
    // True only while the first event, that of `call`, is being logged, since the recorder adds an
    // event after running this hook. At that moment the base must already hold both errors.
    if (recorder->logged.empty()) {
      for (int e : registration->logRecord()->unhandled_errors()) baseUnhandledWhenCallLogged.push_back(e);
    }
  };
  operation->addErrorOfType(Record::FILE_READ_FAILED);
  // Moves the read failure to the partially handled list now, so it has to arrive in that same
  // list of `update` and not among the unhandled errors.
  operation->markUnhandledErrorsAsPartiallyHandled();
  call->addErrorOfType(Record::RPC_ERROR);
  call->addErrorOfType(Record::RPC_ERROR);
  call->setHTTPResponseCode(503);
  now = 10.25;
  // Finishing goes from the inside out; a base finished earlier would have no record left to take
  // the errors.
  call->finish();
  registration->finish();
  operation->finish();
  now = 12.0;
  update->finish();

  EXPECT_THAT(baseUnhandledWhenCallLogged, ElementsAre(Record::RPC_ERROR, Record::RPC_ERROR));
  ASSERT_THAT(recorder->logged, SizeIs(4));
  std::vector<int> names;
  for (const LoggedEvent& logged : recorder->logged) {
    names.push_back(logged.name);
    EXPECT_FALSE(logged.throttled);
    EXPECT_TRUE(logged.event.has_remote_config_log_event());
  }
  EXPECT_THAT(names, ElementsAre(301, 292, 291, 271));
  const Record& callRecord = recorder->logged[0].event.remote_config_log_event();
  // The same error was added twice and must appear twice, as the lists do not merge duplicates.
  EXPECT_THAT(callRecord.unhandled_errors(), ElementsAre(Record::RPC_ERROR, Record::RPC_ERROR));
  EXPECT_EQ(callRecord.http_response_code(), 503);
  // Begun at 10.0 and finished at 10.25. The outermost step ends at 12.0 and so lasts 2000 ms.
  EXPECT_EQ(callRecord.duration_ms(), 250u);
  const Record& updateRecord = recorder->logged[3].event.remote_config_log_event();
  EXPECT_THAT(updateRecord.unhandled_errors(), ElementsAre(Record::RPC_ERROR, Record::RPC_ERROR));
  EXPECT_THAT(updateRecord.partially_handled_errors(), ElementsAre(Record::FILE_READ_FAILED));
  // Only errors are passed up; the 503 stays with the event of the call that received it.
  EXPECT_FALSE(updateRecord.has_http_response_code());
  EXPECT_EQ(updateRecord.duration_ms(), 2000u);
}

// Moves two errors to the handled list, finishes, and then tries to add an error and finish again.
// A single event must be logged, with both errors in their original order and no trace of the late
// one.
TEST_F(TLVRemoteConfigLoggerTest, FinishedContextIgnoresFurtherCalls) {
  auto update = logger->eventContextForRemoteConfigFetch();
  update->addErrorOfType(Record::RPC_ERROR);
  update->addErrorOfType(Record::FILE_WRITE_FAILED);
  update->markUnhandledErrorsAsHandled();
  update->finish();
  EXPECT_FALSE(update->logRecord().has_value());
  update->addErrorOfType(Record::RPC_ERROR);
  update->finish();
  ASSERT_THAT(recorder->logged, SizeIs(1));
  const Record& record = recorder->logged[0].event.remote_config_log_event();
  EXPECT_THAT(record.handled_errors(), ElementsAre(Record::RPC_ERROR, Record::FILE_WRITE_FAILED));
  EXPECT_THAT(record.unhandled_errors(), IsEmpty());
}

// ---------------------------------------------------------------------------
// Project identity

TEST(TLVRemoteConfigProjectTest, IdentityAndKeySetting) {
  // The project's values are checked by their form, so this test does not repeat them: twelve
  // digits without a leading zero here, and four parts separated by colons for the application ID.
  EXPECT_THAT(TLVRemoteConfigProject::projectNumber(), ::testing::MatchesRegex("[1-9][0-9]{11}"));
  EXPECT_THAT(TLVRemoteConfigProject::ostrandAppId(),
              ::testing::MatchesRegex("1:[0-9]{12}:ios:[0-9a-f]{22}"));
  auto keyWith = [](const char* value) {
    return TLVRemoteConfigProject::projectAPIKey([&](const char* name) -> const char* {
      // Answers for the one expected setting only, so looking up a different name would yield the
      // default and fail the last check.
      return std::string(name) == "TOLVA_PROJECT_API_KEY" ? value : nullptr;
    });
  };
  std::string defaultKey = keyWith(nullptr);
  EXPECT_EQ(defaultKey.size(), 39u);
  EXPECT_EQ(keyWith(""), defaultKey);
  EXPECT_EQ(keyWith("deployment-key"), "deployment-key");
}

// Sets a recognizable key, runs two remote-configuration steps and provokes a log line, then
// searches everything that was recorded for that key and for the default one.
TEST(TLVRemoteConfigProjectTest, KeyStaysOutOfLogLinesAndUsageEvents) {
  // The reader finds nothing, so this yields the built-in default whatever the process environment
  // holds.
  const std::string defaultKey = TLVRemoteConfigProject::projectAPIKey([](const char*) {
    return static_cast<const char*>(nullptr);
  });
  const std::string key = "SecretProjectKeyForTheLeakTest0123456789";
  setenv("TOLVA_PROJECT_API_KEY", key.c_str(), 1);
  // A remote-configuration logger kept from an earlier test would be returned with its old
  // batcher, and the events would not reach the one created here.
  TLVAnalyticsLogger::clearLoggerInstances();
  auto batcher = ScratchBatcher();
  auto tramlog = std::make_shared<RecordingTransport>();
  platform::foundation::UserDefaults defaults(NewScratchDirectory() + "/defaults.json");
  std::vector<std::string> lines = CaptureSystemLog([&] {
    auto analytics = TLVAnalyticsLogger::statsLoggerForContext(
        TLVContext::Make(), "9.0.0", std::make_shared<ul::UsageLogClient>(715, true, batcher),
        tramlog, TLVLoggerTypeRemoteConfig, &defaults, "NA", nullptr);
    auto logger = std::make_shared<TLVRemoteConfigLogger>(analytics);
    auto update = logger->eventContextForRemoteConfigFetch();
    auto fetch = logger->eventContextForRemoteConfigServiceFetchWithBaseEventContext(update);
    // What a service request reads.
    EXPECT_EQ(TLVRemoteConfigProject::projectAPIKey(), key);
    fetch->addErrorOfType(ul::RemoteConfigLogEvent::RPC_ERROR);
    fetch->setHTTPResponseCode(403);
    fetch->finish();
    update->finish();
    // A logger without a context complains in the log.
    TLVAnalyticsLogger::statsLoggerForContext(nullptr, "9.0.0", nullptr, nullptr, 5, &defaults,
                                              "NA", nullptr);
  });
  // The variable belongs to the whole process. It is removed before the assertions below, any of
  // which can leave the function early and would then leave it set for later tests.
  unsetenv("TOLVA_PROJECT_API_KEY");
  // The shared logger was given a pointer to the local `defaults`, so it must be dropped before
  // this function returns.
  TLVAnalyticsLogger::clearLoggerInstances();

  std::vector<ul::SdkLogEvent> stored = StoredEvents(*batcher);
  ASSERT_THAT(stored, SizeIs(2));
  ASSERT_THAT(tramlog->events(), SizeIs(2));
  // The counts make sure there is something to search: two events in each channel and the one
  // complaint about the missing context.
  ASSERT_THAT(lines, SizeIs(1));
  std::vector<std::string> texts = lines;
  for (const auto& event : stored) texts.push_back(event.SerializeAsString());
  for (const auto& event : tramlog->events()) texts.push_back(event.SerializeAsString());
  absl::StatusOr<std::vector<ul::StoredBatch>> batches =
      ul::ReadBatchDirectory(batcher->options().directory);
  ASSERT_TRUE(batches.ok());
  // The whole batches are searched as well, since the data around the events could carry the key
  // even when the events do not.
  for (const auto& batch : *batches) texts.push_back(batch.batch.SerializeAsString());
  for (const std::string& text : texts) {
    // Searching the serialized bytes works because protobuf writes string fields unchanged,
    // without compressing or escaping them.
    EXPECT_THAT(text, ::testing::Not(HasSubstr(key)));
    EXPECT_THAT(text, ::testing::Not(HasSubstr(defaultKey)));
  }
}

}  // namespace
