// The toolkit's own logger: one "[SEVERITY] pomarm : file.cc:line: message"
// line per message on standard error, and checks of the program's own
// invariants.
//
//   POMAR_LOG(ERROR) << "Unknown key: " << key;
//   POMAR_CHECK(registry != nullptr) << "no registry";   // logs FATAL, exits 1
//
// Conditions that input data (a model's bytes, its FEL texts) can break are
// not checked with POMAR_CHECK: they are reported with ReportFailedCheck,
// which logs the same check text at ERROR, and the caller fails.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_POMAR_LOGGING_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_POMAR_LOGGING_H_

#include <sstream>
#include <string>

namespace nlp_pomar {
namespace mobile {
namespace internal_logging {

// DFATAL is printed as ERROR and does not end the process.
enum LogSeverity { FATAL = 0, ERROR = 1, WARNING = 2, INFO = 3, DFATAL = 4 };

// Writes "[%s] %s : %s\n" (severity name, tag, message) to standard error
// and flushes it.
void LowLevelLogging(LogSeverity severity, const std::string& tag, const std::string& message);

// One log line. The text starts with the base name of `file`, ":", the line
// and ": "; the destructor emits it with the tag "pomarm" and, for FATAL,
// then ends the process with exit status 1.
class LogMessage {
 public:
  LogMessage(LogSeverity severity, const char* file, int line);
  ~LogMessage();
  LogMessage(const LogMessage&) = delete;
  LogMessage& operator=(const LogMessage&) = delete;

  std::ostream& stream() { return stream_; }

 private:
  const LogSeverity severity_;
  std::ostringstream stream_;
};

// Makes the conditional form of the macros a statement: `cond ? (void)0 :
// Voidify() & stream`.
struct LogMessageVoidify {
  void operator&(std::ostream&) {}
};

// The text of a failed check: file, ":", line, ": check failed: " and the
// condition in double quotes; the caller appends its message.
std::string CheckFailureText(const char* file, int line, const char* condition);

// Logs a failed check caused by input data at ERROR severity (the process
// goes on); `message` is appended after the condition.
void ReportFailedCheck(const char* file, int line, const char* condition,
                       const std::string& message);

}  // namespace internal_logging
}  // namespace mobile
}  // namespace nlp_pomar

#define POMAR_LOG(severity)                                                           \
  ::nlp_pomar::mobile::internal_logging::LogMessage(                                  \
      ::nlp_pomar::mobile::internal_logging::severity, __FILE__, __LINE__)            \
      .stream()

#define POMAR_CHECK(condition)                                                         \
  (condition) ? (void)0                                                               \
              : ::nlp_pomar::mobile::internal_logging::LogMessageVoidify() &          \
                    POMAR_LOG(FATAL) << ::nlp_pomar::mobile::internal_logging::       \
                                            CheckFailureText(__FILE__, __LINE__, #condition)

#define POMAR_CHECK_EQ(a, b) POMAR_CHECK((a) == (b))
#define POMAR_CHECK_LE(a, b) POMAR_CHECK((a) <= (b))

// Reports a check that input data broke: logs at ERROR and evaluates to
// false, so the caller can fail.
#define POMAR_SOFT_CHECK(condition, message)                                          \
  ((condition) ? true                                                                 \
               : (::nlp_pomar::mobile::internal_logging::ReportFailedCheck(           \
                      __FILE__, __LINE__, #condition, (message)),                     \
                  false))

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_POMAR_LOGGING_H_
