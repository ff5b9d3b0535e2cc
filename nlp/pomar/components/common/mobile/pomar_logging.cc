/*
 * Builds each log line in a stream and writes it when the temporary LogMessage is destroyed, at
 * the end of the logging statement. Everything streamed in that statement therefore lands in one
 * line, and a FATAL message is complete before the process ends.
 */
#include "nlp/pomar/components/common/mobile/pomar_logging.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace nlp_pomar {
namespace mobile {
namespace internal_logging {
namespace {

const char* SeverityName(LogSeverity severity) {
  switch (severity) {
    case FATAL:
      return "FATAL";
    case ERROR:
      return "ERROR";
    case WARNING:
      return "WARNING";
    case INFO:
      return "INFO";
    default:
      return "UNKNOWN";
  }
}

const char* BaseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash == nullptr ? file : slash + 1;
}

}  // namespace

void LowLevelLogging(LogSeverity severity, const std::string& tag, const std::string& message) {
  std::fprintf(stderr, "[%s] %s : %s\n", SeverityName(severity), tag.c_str(), message.c_str());
  // std::_Exit need not flush stdio buffers, so a FATAL line relies on this flush.
  std::fflush(stderr);
}

LogMessage::LogMessage(LogSeverity severity, const char* file, int line) : severity_(severity) {
  stream_ << BaseName(file) << ":" << line << ": ";
}

LogMessage::~LogMessage() {
  // SeverityName has no case for DFATAL and would print "UNKNOWN", so it is mapped to ERROR here.
  LowLevelLogging(severity_ == DFATAL ? ERROR : severity_, "pomarm", stream_.str());
  if (severity_ == FATAL) {
    // The line is out and flushed; nothing else of the process is trusted.
    std::_Exit(1);
  }
}

std::string CheckFailureText(const char* file, int line, const char* condition) {
  std::string text = file;
  text += ":";
  text += std::to_string(line);
  text += ": check failed: \"";
  text += condition;
  text += "\" ";
  return text;
}

void ReportFailedCheck(const char* file, int line, const char* condition,
                       const std::string& message) {
  LogMessage(ERROR, file, line).stream() << CheckFailureText(file, line, condition) << message;
}

}  // namespace internal_logging
}  // namespace mobile
}  // namespace nlp_pomar
