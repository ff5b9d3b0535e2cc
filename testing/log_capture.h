// LogCapture: collects the log records written while it lives, for tests
// that check what was logged.
//
//   LogCapture log;
//   DoSomethingThatWarns();
//   EXPECT_THAT(log.Messages(absl::LogSeverity::kWarning), ElementsAre("..."));
//
// Records from every thread are collected; the accessors return copies.
#ifndef TESTING_LOG_CAPTURE_H_
#define TESTING_LOG_CAPTURE_H_

#include <string>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/log/log_sink.h"
#include "absl/synchronization/mutex.h"

struct CapturedLogRecord {
  absl::LogSeverity severity;
  std::string message;
  std::string file;  // base name
  int line;
  int verbosity;
};

class LogCapture : public absl::LogSink {
 public:
  LogCapture();
  ~LogCapture() override;
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  void Send(const absl::LogEntry& entry) override;

  std::vector<CapturedLogRecord> records() const;
  // The messages of all records, or of one severity only.
  std::vector<std::string> Messages() const;
  std::vector<std::string> Messages(absl::LogSeverity severity) const;
  void Clear();

 private:
  mutable absl::Mutex mu_;
  std::vector<CapturedLogRecord> records_ ABSL_GUARDED_BY(mu_);
};

#endif  // TESTING_LOG_CAPTURE_H_
