// Helpers shared by the tests of installations and remote configuration: a
// usage logger that keeps what reaches it, file reading, and JSON answers of
// the test server.
#ifndef TOLVA_SDK_REMOTE_CONFIG_REMOTE_CONFIG_TEST_UTIL_H_
#define TOLVA_SDK_REMOTE_CONFIG_REMOTE_CONFIG_TEST_UTIL_H_

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "nlohmann/json.hpp"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_analytics_logging.h"
#include "testing/http_server/http_test_server.h"

namespace remote_config_test {

// Keeps the usage events that reach it, from any thread.
class RecordingAnalyticsLogger : public TLVAnalyticsLogging {
 public:
  using Record = std::pair<platform::usage_log::EventName, platform::usage_log::RemoteConfigLogEvent>;

  void logEvent(platform::usage_log::SdkLogEvent event,
                platform::usage_log::EventName name) override {
    absl::MutexLock lock(&mu_);
    events_.push_back({name, event.remote_config_log_event()});
  }
  void logThrottledEvent(platform::usage_log::SdkLogEvent event,
                         platform::usage_log::EventName name) override {
    logEvent(std::move(event), name);
  }
  std::vector<Record> events() {
    absl::MutexLock lock(&mu_);
    return events_;
  }
  // The names of the events, in the order they were logged.
  std::vector<int> names() {
    std::vector<int> out;
    for (const auto& [name, record] : events()) out.push_back(name);
    return out;
  }
  // The record of the last event named `name`.
  platform::usage_log::RemoteConfigLogEvent last(platform::usage_log::EventName name) {
    platform::usage_log::RemoteConfigLogEvent out;
    for (const auto& [n, record] : events()) {
      if (n == name) out = record;
    }
    return out;
  }
  void clear() {
    absl::MutexLock lock(&mu_);
    events_.clear();
  }

 private:
  absl::Mutex mu_;
  std::vector<Record> events_ ABSL_GUARDED_BY(mu_);
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline tolva_testing::HttpTestResponse Json(const nlohmann::json& body, int status = 200) {
  tolva_testing::HttpTestResponse r;
  r.status = status;
  r.body = body.dump();
  r.content_type = "application/json";
  return r;
}

}  // namespace remote_config_test

#endif  // TOLVA_SDK_REMOTE_CONFIG_REMOTE_CONFIG_TEST_UTIL_H_
