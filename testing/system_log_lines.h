// SystemLogLines: collects the lines written to the system log (such as the
// SDK's "[Tolva][I-TLV...]" entries) while it lives, from every thread.
//
//   SystemLogLines log;
//   DoSomethingThatLogs();
//   EXPECT_THAT(log.lines(), Contains(HasSubstr("[I-TLV027018] ")));
#ifndef TESTING_SYSTEM_LOG_LINES_H_
#define TESTING_SYSTEM_LOG_LINES_H_

#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/system_log/system_log.h"

namespace tolva_testing {

class SystemLogLines {
 public:
  SystemLogLines() {
    platform::system_log::SetSinkForTesting([this](const std::string& line) {
      absl::MutexLock lock(&mu_);
      lines_.push_back(line);
    });
  }
  ~SystemLogLines() { platform::system_log::SetSinkForTesting(nullptr); }
  SystemLogLines(const SystemLogLines&) = delete;
  SystemLogLines& operator=(const SystemLogLines&) = delete;

  std::vector<std::string> lines() {
    absl::MutexLock lock(&mu_);
    return lines_;
  }

 private:
  absl::Mutex mu_;
  std::vector<std::string> lines_ ABSL_GUARDED_BY(mu_);
};

}  // namespace tolva_testing

#endif  // TESTING_SYSTEM_LOG_LINES_H_
