// The logging layer that stands in for absl/log on Abseil releases without it.
#include <execinfo.h>
#include <fnmatch.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/log_severity.h"
#include "absl/debugging/stacktrace.h"
#include "absl/debugging/symbolize.h"
#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/globals.h"
#include "absl/log/initialize.h"
#include "absl/log/internal/flags.h"
#include "absl/log/internal/globals.h"
#include "absl/log/internal/log_format.h"
#include "absl/log/log.h"
#include "absl/log/log_entry.h"
#include "absl/log/log_sink.h"
#include "absl/log/log_sink_registry.h"
#include "absl/status/status.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_split.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"

namespace absl {
namespace {

// Keeps the process-wide logging state and carries each record from a message object to its
// destinations. A LogMessage collects text, and its destructor calls Flush, which filters by
// severity, builds a LogEntry, saves fatal text, writes to standard error and then calls the
// sinks. Verbosity settings live behind a mutex with a generation number that tells call sites
// when their cached level is stale. Command-line flags feed the same setters that code can call
// directly, so the latest change wins. Fatal messages flush the sinks and then end the process.
std::atomic<int> g_min_log_level{static_cast<int>(absl::LogSeverityAtLeast::kInfo)};
// Limits standard error alone; sinks still receive records below it.
std::atomic<int> g_stderr_threshold{static_cast<int>(absl::LogSeverityAtLeast::kInfo)};

struct VModule {
  std::string pattern;
  int level;
};

// "pattern=level,..."; items without a level that parses are skipped.
std::vector<VModule> ParseVModule(absl::string_view text) {
  std::vector<VModule> modules;
  for (absl::string_view item : absl::StrSplit(text, ',', absl::SkipEmpty())) {
    // Splits at the first '=' only. "a=2" gives a level of 2, while "a" and "a=b=2" leave a second
    // part that does not parse and are skipped.
    std::pair<std::string, std::string> kv = absl::StrSplit(item, absl::MaxSplits('=', 1));
    int level;
    if (!kv.first.empty() && absl::SimpleAtoi(kv.second, &level)) {
      modules.push_back({kv.first, level});
    }
  }
  return modules;
}

// The starting verbosity, from the environment.
int StartingVLogLevel() {
  const char* v = std::getenv("TOLVA_V");
  int level;
  return v != nullptr && absl::SimpleAtoi(v, &level) ? level : 0;
}

std::string StartingVModule() {
  const char* vm = std::getenv("TOLVA_VMODULE");
  return vm == nullptr ? "" : vm;
}

struct VLogState {
  // Guards global_level and modules; generation is read without it.
  std::mutex mu;
  int global_level = 0;
  std::vector<VModule> modules;  // first match wins
  // Must be bumped after every change to the level or the patterns, or call sites go on using
  // cached levels. It starts at 1 while a VLogSite starts at 0, so a new site does not match.
  std::atomic<uint32_t> generation{1};

  // Records may be written before the flags are registered: start from the
  // same values the flags default to.
  VLogState() : global_level(StartingVLogLevel()), modules(ParseVModule(StartingVModule())) {}
};

VLogState& GetVLogState() {
  // Allocated on first use and not freed, so logging works during static initialization and from
  // destructors that run at exit.
  static VLogState* state = new VLogState;
  return *state;
}

struct SinkRegistry {
  std::mutex mu;
  std::vector<absl::LogSink*> sinks;
};

SinkRegistry& GetSinks() {
  static SinkRegistry* registry = new SinkRegistry;
  return *registry;
}

std::atomic<bool> g_initialized{false};
std::atomic<bool> g_suppress_sigabort_trace{false};
std::atomic<bool> g_symbolize_stack_trace{true};
std::atomic<int> g_max_frames_in_stack_trace{64};

// The last fatal record. `g_fatal_length` is 0 while the text is written, so
// a reader never sees a half-written record.
constexpr size_t kFatalMessageCapacity = 4096;
char g_fatal_message[kFatalMessageCapacity];
std::atomic<size_t> g_fatal_length{0};
std::mutex g_fatal_message_mu;

// The mutex keeps two failing threads from mixing their text in the shared buffer. Longer records
// are cut: of 5000 bytes the first 4096 are kept.
void RecordFatalMessage(absl::string_view text) {
  std::lock_guard<std::mutex> lock(g_fatal_message_mu);
  g_fatal_length.store(0, std::memory_order_release);
  const size_t n = std::min(text.size(), kFatalMessageCapacity);
  std::memcpy(g_fatal_message, text.data(), n);
  g_fatal_length.store(n, std::memory_order_release);
}

// Set while a thread hands a record to the sinks, so that a sink that logs
// does not recurse into the registry lock.
thread_local bool t_in_sink = false;

// The result is a view into path: "a/b.cc" gives "b.cc", and a name without a slash is returned
// whole.
absl::string_view Basename(absl::string_view path) {
  size_t slash = path.rfind('/');
  return slash == absl::string_view::npos ? path : path.substr(slash + 1);
}

bool ModuleMatches(const std::string& pattern, absl::string_view file) {
  std::string target;
  if (pattern.find('/') != std::string::npos) {
    target = std::string(file);
  } else {
    absl::string_view base = Basename(file);
    size_t dot = base.find('.');
    target = std::string(dot == absl::string_view::npos ? base : base.substr(0, dot));
  }
  size_t ext = target.rfind('.');
  // A dot followed by a slash belongs to a directory name: in "v1.2/file" the last dot is at 2
  // with a slash after it, so nothing is cut.
  if (pattern.find('/') != std::string::npos && ext != std::string::npos &&
      target.find('/', ext) == std::string::npos) {
    target.resize(ext);  // "dir/file.cc" matches the pattern "dir/file"
  }
  return fnmatch(pattern.c_str(), target.c_str(), 0) == 0;
}

std::string CurrentStackText() {
  // A negative limit would make a wrong vector size, so it counts as 0 and prints no frames.
  const int max_frames = std::max(0, g_max_frames_in_stack_trace.load(std::memory_order_acquire));
  const bool symbolize = g_symbolize_stack_trace.load(std::memory_order_acquire);
  // This function's frame and the record's Flush are not shown.
  constexpr int kSkipped = 2;
  // The skipped frames get slots of their own: a limit of 64 asks for 66 addresses, so 64 can
  // still be printed.
  std::vector<void*> frames(max_frames + kSkipped);
  // glibc's unwinder works without frame pointers, unlike Abseil's.
  const int depth = backtrace(frames.data(), static_cast<int>(frames.size()));
  std::string out;
  for (int i = kSkipped; i < depth; ++i) {
    if (!symbolize) {
      absl::StrAppendFormat(&out, "    @ %p\n", frames[i]);
      continue;
    }
    char symbol[1024];
    const char* name = "(unknown)";
    // Frames that cannot be resolved keep the "(unknown)" name but still show their address.
    if (absl::Symbolize(frames[i], symbol, sizeof(symbol))) name = symbol;
    absl::StrAppendFormat(&out, "    @ %p  %s\n", frames[i], name);
  }
  return out;
}

// Replaces every per-file level, as a new --vmodule does.
void ReplaceVModules(std::vector<VModule> modules) {
  VLogState& state = GetVLogState();
  std::lock_guard<std::mutex> lock(state.mu);
  state.modules = std::move(modules);
  state.generation.fetch_add(1, std::memory_order_release);
}

}  // namespace

absl::LogSeverityAtLeast MinLogLevel() {
  return static_cast<absl::LogSeverityAtLeast>(g_min_log_level.load());
}
// Records below this level reach neither standard error nor the sinks; fatal ones are exempt, as
// Flush checks.
void SetMinLogLevel(absl::LogSeverityAtLeast severity) {
  g_min_log_level.store(static_cast<int>(severity));
}
absl::LogSeverityAtLeast StderrThreshold() {
  return static_cast<absl::LogSeverityAtLeast>(g_stderr_threshold.load());
}
void SetStderrThreshold(absl::LogSeverityAtLeast severity) {
  g_stderr_threshold.store(static_cast<int>(severity));
}

// Affects only files that no pattern matches. The old level is returned so that a caller can
// restore it.
int SetGlobalVLogLevel(int log_level) {
  VLogState& state = GetVLogState();
  std::lock_guard<std::mutex> lock(state.mu);
  int previous = state.global_level;
  state.global_level = log_level;
  state.generation.fetch_add(1, std::memory_order_release);
  return previous;
}

// Updates the entry whose pattern text is identical, without glob matching. For a new pattern the
// returned value is the global level.
int SetVLogLevel(absl::string_view module_pattern, int log_level) {
  VLogState& state = GetVLogState();
  std::lock_guard<std::mutex> lock(state.mu);
  int previous = state.global_level;
  bool found = false;
  for (VModule& m : state.modules) {
    if (m.pattern == module_pattern) {
      previous = m.level;
      m.level = log_level;
      found = true;
      break;
    }
  }
  // New patterns go last and the first match wins: with "foo*" already at 2, adding "foobar" at 3
  // leaves foobar.cc at 2.
  if (!found) state.modules.push_back({std::string(module_pattern), log_level});
  state.generation.fetch_add(1, std::memory_order_release);
  return previous;
}

void InitializeLog() { log_internal::SetInitialized(); }

void AddLogSink(absl::LogSink* sink) {
  SinkRegistry& registry = GetSinks();
  {
    std::lock_guard<std::mutex> lock(registry.mu);
    if (std::find(registry.sinks.begin(), registry.sinks.end(), sink) == registry.sinks.end()) {
      registry.sinks.push_back(sink);
      return;
    }
  }
  // Logged after the block has released the lock, because sending this fatal record takes the same
  // non-recursive mutex.
  LOG(FATAL) << "Duplicate log sinks are not supported";
}

void RemoveLogSink(absl::LogSink* sink) {
  SinkRegistry& registry = GetSinks();
  {
    std::lock_guard<std::mutex> lock(registry.mu);
    auto it = std::find(registry.sinks.begin(), registry.sinks.end(), sink);
    if (it != registry.sinks.end()) {
      registry.sinks.erase(it);
      return;
    }
  }
  // Outside the locked block for the same reason as in AddLogSink.
  LOG(FATAL) << "Mismatched log sink being removed";
}

// The registry lock is held while the sinks run, so a sink must not add or remove sinks from its
// Flush().
void FlushLogSinks() {
  SinkRegistry& registry = GetSinks();
  std::lock_guard<std::mutex> lock(registry.mu);
  for (absl::LogSink* sink : registry.sinks) sink->Flush();
}

namespace log_internal {

bool IsInitialized() { return g_initialized.load(std::memory_order_acquire); }
void SetInitialized() { g_initialized.store(true, std::memory_order_release); }

// The exchange reads and replaces in one step, so of several threads setting it at once, only one
// sees the earlier false.
bool SetSuppressSigabortTrace(bool suppress) {
  return g_suppress_sigabort_trace.exchange(suppress, std::memory_order_acq_rel);
}
bool SuppressSigabortTrace() { return g_suppress_sigabort_trace.load(std::memory_order_acquire); }

absl::string_view LastFatalMessage() {
  return absl::string_view(g_fatal_message, g_fatal_length.load(std::memory_order_acquire));
}

bool ShouldSymbolizeLogStackTrace() {
  return g_symbolize_stack_trace.load(std::memory_order_acquire);
}
void EnableSymbolizeLogStackTrace(bool on_off) {
  g_symbolize_stack_trace.store(on_off, std::memory_order_release);
}
int MaxFramesInLogStackTrace() {
  return g_max_frames_in_stack_trace.load(std::memory_order_acquire);
}
void SetMaxFramesInLogStackTrace(int max_num_frames) {
  g_max_frames_in_stack_trace.store(max_num_frames, std::memory_order_release);
}

// The base name is printed with an explicit length because a string_view need not end in NUL.
// Fractions below a microsecond are dropped: 678901234 ns prints as 678901.
size_t FormatLogPrefix(absl::LogSeverity severity, absl::Time timestamp, long tid,
                       absl::string_view basename, int line, PrefixFormat format, char* buf,
                       size_t size) {
  if (size == 0) return 0;
  const absl::TimeZone::CivilInfo civil = absl::UTCTimeZone().At(timestamp);
  const int micros = static_cast<int>(absl::ToInt64Microseconds(civil.subsecond));
  const int written = std::snprintf(
      buf, size, "%c%02d%02d %02d:%02d:%02d.%06d %7ld %.*s:%d] %s",
      absl::LogSeverityName(severity)[0], civil.cs.month(), civil.cs.day(), civil.cs.hour(),
      civil.cs.minute(), civil.cs.second(), micros, tid, static_cast<int>(basename.size()),
      basename.data(), line, format == PrefixFormat::kRaw ? "RAW: " : "");
  if (written < 0) {
    buf[0] = '\0';
    return 0;
  }
  // snprintf reports the length it wanted, not what fitted: a 40-character prefix in a 10-byte
  // buffer returns 40, which is reduced to the 9 characters stored.
  return std::min(static_cast<size_t>(written), size - 1);
}

// Walks the patterns in order under the lock, which is why call sites cache the answer instead of
// asking for each record.
int VLogLevelForFile(absl::string_view file) {
  VLogState& state = GetVLogState();
  std::lock_guard<std::mutex> lock(state.mu);
  for (const VModule& m : state.modules) {
    if (ModuleMatches(m.pattern, file)) return m.level;
  }
  return state.global_level;
}

uint32_t VLogSite::CurrentGeneration() {
  return GetVLogState().generation.load(std::memory_order_acquire);
}

int VLogSite::Refresh() {
  // Read before the level is looked up. If a setting changes in between, the site stores an old
  // generation and refreshes again on a later call; the reverse order could pair an old level with
  // the new generation and keep it.
  uint32_t generation = CurrentGeneration();
  int level = VLogLevelForFile(file_);
  level_.store(level, std::memory_order_relaxed);
  generation_.store(generation, std::memory_order_release);
  return level;
}

// Out-of-range numbers never become fatal: -1 gives INFO and 7 gives ERROR.
absl::LogSeverity NormalizeSeverity(absl::LogSeverity s) {
  int v = static_cast<int>(s);
  if (v < 0) return absl::LogSeverity::kInfo;
  if (v > 3) return absl::LogSeverity::kError;
  return s;
}

// Logs when the count before this call is a multiple of n: n = 3 passes counts 0, 3 and 6. Zero is
// handled apart to avoid dividing by it, and passes only a count of 0.
bool ShouldLogEveryN(std::atomic<uint32_t>* counter, uint32_t n) {
  uint32_t count = counter->fetch_add(1, std::memory_order_relaxed);
  return n == 0 ? count == 0 : count % n == 0;
}

// The counter stops at n instead of growing, so it cannot wrap round and start logging again. A
// failed exchange reloads count, and the loop tests the limit anew.
bool ShouldLogFirstN(std::atomic<uint32_t>* counter, uint32_t n) {
  uint32_t count = counter->load(std::memory_order_relaxed);
  while (count < n) {
    if (counter->compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) {
      return true;
    }
  }
  return false;
}

bool ShouldLogEveryPow2(std::atomic<uint32_t>* counter) {
  // Adding 1 makes the count start at 1. A power of two has a single bit set, so 8 & 7 is 0 and
  // logs, while 6 & 5 is 4 and does not.
  uint32_t count = counter->fetch_add(1, std::memory_order_relaxed) + 1;
  return (count & (count - 1)) == 0;
}

// Times are nanoseconds of the wall clock; 1.5 seconds moves the next time 1500000000 ahead. When
// threads race, the loser's exchange reloads next, which normally lies in the future by then, so
// it returns false.
bool ShouldLogEveryNSec(std::atomic<int64_t>* next_nanos, double seconds) {
  int64_t now = absl::GetCurrentTimeNanos();
  int64_t next = next_nanos->load(std::memory_order_relaxed);
  do {
    if (now < next) return false;
  } while (!next_nanos->compare_exchange_weak(
      next, now + static_cast<int64_t>(seconds * 1e9), std::memory_order_relaxed));
  return true;
}

void WriteCharValue(std::ostream& os, char c) {
  // Going through unsigned char keeps bytes above 127 positive: '\xff' prints as 255 even where
  // char is signed.
  WriteCharValue(os, static_cast<unsigned char>(c));
}
void WriteCharValue(std::ostream& os, signed char c) {
  WriteCharValue(os, static_cast<unsigned char>(c));
}
void WriteCharValue(std::ostream& os, unsigned char c) {
  // Printable ASCII appears in quotes, so 'a' stays readable; anything else is shown by number, a
  // newline as "char value 10".
  if (c >= 0x20 && c < 0x7f) {
    os << "'" << static_cast<char>(c) << "'";
  } else {
    os << "char value " << static_cast<int>(c);
  }
}

namespace {
// Shared by the four string checks: want_equal picks the EQ or NE sense. Null is not passed to
// strcmp; two nulls are equal, and a null differs from any string, even an empty one. The result
// is null when the check holds, otherwise a new string that the caller owns.
std::string* StrCompare(const char* s1, const char* s2, const char* exprtext, bool want_equal,
                        bool ignore_case) {
  bool equal;
  if (s1 == nullptr || s2 == nullptr) {
    equal = s1 == s2;
  } else {
    equal = (ignore_case ? strcasecmp(s1, s2) : strcmp(s1, s2)) == 0;
  }
  if (equal == want_equal) return nullptr;
  return new std::string(absl::StrFormat("%s (%s vs. %s)", exprtext, s1 ? s1 : "(null)",
                                         s2 ? s2 : "(null)"));
}
}  // namespace

std::string* Check_STREQImpl(const char* s1, const char* s2, const char* exprtext) {
  return StrCompare(s1, s2, exprtext, true, false);
}
std::string* Check_STRNEImpl(const char* s1, const char* s2, const char* exprtext) {
  return StrCompare(s1, s2, exprtext, false, false);
}
std::string* Check_STRCASEEQImpl(const char* s1, const char* s2, const char* exprtext) {
  return StrCompare(s1, s2, exprtext, true, true);
}
std::string* Check_STRCASENEImpl(const char* s1, const char* s2, const char* exprtext) {
  return StrCompare(s1, s2, exprtext, false, true);
}

std::string* StatusNotOkMessage(const absl::Status& status, const char* exprtext) {
  if (ABSL_PREDICT_TRUE(status.ok())) return nullptr;
  return new std::string(absl::StrCat(exprtext, " is OK (", status.ToString(), ")"));
}

// log_message.h writes -1 as a literal because it does not include the entry's header; this stops
// the build if the two drift apart.
static_assert(LogEntry::kNoVerbosityLevel == -1, "log_message.h repeats the value");

// errno is captured here, before the clock is read and before any streamed operand runs, since
// either may change it.
LogMessage::LogMessage(const char* file, int line, absl::LogSeverity severity)
    : file_(file), line_(line), severity_(severity), saved_errno_(errno), timestamp_ns_(absl::GetCurrentTimeNanos()) {}

// The fatal test serves plain LogMessage objects whose severity was chosen at run time or by
// DFATAL. The fatal subclasses end the process in their own destructors and do not get this far.
LogMessage::~LogMessage() {
  Flush();
  if (severity_ == absl::LogSeverity::kFatal) FailWithoutStackTrace();
}

LogMessage& LogMessage::AtLocation(absl::string_view file, int line) {
  // The file name must outlive the record; callers pass __FILE__ or a
  // string of static storage.
  file_ = file.data();
  line_ = line;
  return *this;
}
LogMessage& LogMessage::NoPrefix() {
  prefix_ = false;
  return *this;
}
LogMessage& LogMessage::WithVerbosity(int verbose_level) {
  verbose_level_ = verbose_level;
  return *this;
}
LogMessage& LogMessage::WithPerror() {
  perror_ = true;
  return *this;
}
LogMessage& LogMessage::ToSinkOnly() {
  to_stderr_ = false;
  return *this;
}
// There is room for one extra sink; a second call replaces the first.
LogMessage& LogMessage::ToSinkAlso(absl::LogSink* sink) {
  extra_sink_ = sink;
  return *this;
}
LogMessage& LogMessage::ToSinkOnly(absl::LogSink* sink) {
  to_stderr_ = false;
  to_registered_sinks_ = false;
  extra_sink_ = sink;
  return *this;
}

void LogMessage::Flush() {
  if (flushed_) return;
  flushed_ = true;
  // A dropped record stops here, before any formatting. Fatal records pass whatever the minimum
  // is.
  if (severity_ != absl::LogSeverity::kFatal &&
      static_cast<int>(severity_) < g_min_log_level.load(std::memory_order_relaxed)) {
    return;
  }
  // Added at flush time so that it follows everything the caller streamed.
  if (perror_) {
    stream_ << ": " << std::strerror(saved_errno_) << " [" << saved_errno_ << "]";
  }

  LogEntry entry;
  entry.full_filename_ = file_;
  entry.base_filename_ = Basename(file_);
  entry.line_ = line_;
  entry.prefix_ = prefix_;
  entry.severity_ = severity_;
  entry.verbose_level_ = verbose_level_;
  entry.timestamp_ = absl::FromUnixNanos(timestamp_ns_);
  entry.tid_ = static_cast<long>(syscall(SYS_gettid));
  if (prefix_) {
    char prefix[512];
    // A prefix that does not fit the buffer, say from a very long file name, is cut to 511
    // characters.
    const size_t n = FormatLogPrefix(severity_, entry.timestamp_, entry.tid_,
                                     entry.base_filename_, line_, PrefixFormat::kNotRaw, prefix,
                                     sizeof(prefix));
    entry.text_.assign(prefix, n);
  }
  // Taken before the message is appended, so it marks where the message starts.
  entry.prefix_len_ = entry.text_.size();
  entry.text_ += stream_.str();
  entry.text_ += '\n';
  if (severity_ == absl::LogSeverity::kFatal && !fatal_quietly_) {
    entry.stacktrace_ = "*** Check failure stack trace: ***\n" + CurrentStackText();
  }

  // Stored before any output, so the text is already available if a later step or an abort handler
  // needs it.
  if (severity_ == absl::LogSeverity::kFatal) RecordFatalMessage(entry.text_);

  // Fatal records ignore the threshold but still respect ToSinkOnly.
  if (to_stderr_ && (severity_ == absl::LogSeverity::kFatal ||
                     static_cast<int>(severity_) >= g_stderr_threshold.load(std::memory_order_relaxed))) {
    // Record and stack trace are joined and handed over in one fwrite, which keeps other threads'
    // output from landing between them.
    std::string out = entry.text_;
    out += entry.stacktrace_;
    fwrite(out.data(), 1, out.size(), stderr);
    fflush(stderr);
  }

  // Runs outside the registry lock. A sink that is also registered receives the record twice, here
  // and in the loop below.
  if (extra_sink_ != nullptr) extra_sink_->Send(entry);
  // A sink that logs from Send() comes back here on the same thread while the lock is held;
  // skipping the registry avoids locking the mutex twice. Its nested record can still reach
  // standard error.
  if (to_registered_sinks_ && !t_in_sink) {
    t_in_sink = true;
    SinkRegistry& registry = GetSinks();
    {
      // Held during delivery, so RemoveLogSink waits until running Send() calls finish and the
      // sink can be destroyed afterwards.
      std::lock_guard<std::mutex> lock(registry.mu);
      for (absl::LogSink* sink : registry.sinks) sink->Send(entry);
    }
    t_in_sink = false;
  }
}

void LogMessage::FailWithoutStackTrace() {
  // Sinks that buffer must write now, since abort() runs no destructors.
  FlushLogSinks();
  std::abort();
}

void LogMessage::FailQuietly() {
  FlushLogSinks();
  // _Exit skips atexit handlers and static destructors and ends with status 1, raising no abort
  // signal.
  std::_Exit(1);
}

LogMessageFatal::LogMessageFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {}

LogMessageFatal::LogMessageFatal(const char* file, int line, absl::string_view failure_msg)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  // The trailing space separates the failure text from whatever the caller streams next.
  stream() << "Check failed: " << failure_msg << " ";
}

// Runs at the end of the logging statement, once all operands have been streamed.
LogMessageFatal::~LogMessageFatal() {
  Flush();
  FailWithoutStackTrace();
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line)
    : LogMessage(file, line, absl::LogSeverity::kFatal) {
  // Must be set before the destructor calls Flush, which reads it to leave out the stack trace.
  fatal_quietly_ = true;
}

LogMessageQuietlyFatal::LogMessageQuietlyFatal(const char* file, int line,
                                               absl::string_view failure_msg)
    : LogMessageQuietlyFatal(file, line) {
  stream() << "Check failed: " << failure_msg << " ";
}

LogMessageQuietlyFatal::~LogMessageQuietlyFatal() {
  Flush();
  FailQuietly();
}

}  // namespace log_internal
}  // namespace absl

// The flags drive the layer through their change callbacks, which Abseil
// also runs once when the flag is registered.
namespace {

// Because of the run at registration, a global level set earlier during static initialization is
// replaced by the flag's value.
void ApplyVFlag() { absl::SetGlobalVLogLevel(absl::GetFlag(FLAGS_v)); }
// Replaces the whole list, including patterns added through SetVLogLevel.
void ApplyVModuleFlag() { absl::ReplaceVModules(absl::ParseVModule(absl::GetFlag(FLAGS_vmodule))); }
// The number is cast without a range check: 1 keeps INFO off standard error, and values above 3
// leave only fatal records there.
void ApplyStderrThresholdFlag() {
  absl::SetStderrThreshold(
      static_cast<absl::LogSeverityAtLeast>(absl::GetFlag(FLAGS_stderrthreshold)));
}
void ApplyMinLogLevelFlag() {
  absl::SetMinLogLevel(static_cast<absl::LogSeverityAtLeast>(absl::GetFlag(FLAGS_minloglevel)));
}
// Standard error is the only destination: logging "to standard error" means
// that every record reaches it. Turning the flag off changes nothing.
void ApplyLogToStderrFlag() {
  if (absl::GetFlag(FLAGS_logtostderr)) absl::SetStderrThreshold(absl::LogSeverityAtLeast::kInfo);
}
// Writes the same threshold as --stderrthreshold, so whichever callback runs later decides.
void ApplyAlsoLogToStderrFlag() {
  if (absl::GetFlag(FLAGS_alsologtostderr)) {
    absl::SetStderrThreshold(absl::LogSeverityAtLeast::kInfo);
  }
}

}  // namespace

// Its linkage name is not FLAGS_v: see absl/log/internal/flags.h.
ABSL_FLAG(int, v, absl::StartingVLogLevel(),
          "The global VLOG level; TOLVA_V gives its starting value.")
    .OnUpdate(ApplyVFlag);
ABSL_FLAG(std::string, vmodule, absl::StartingVModule(),
          "VLOG levels by file, as pattern=level,...; replaces the earlier ones. "
          "TOLVA_VMODULE gives its starting value.")
    .OnUpdate(ApplyVModuleFlag);
// The default of 0 is INFO, which lets every standard severity through.
ABSL_FLAG(int, stderrthreshold, 0,
          "Records of this severity and above are copied to standard error.")
    .OnUpdate(ApplyStderrThresholdFlag);
ABSL_FLAG(int, minloglevel, 0, "Records below this severity are dropped.")
    .OnUpdate(ApplyMinLogLevelFlag);
ABSL_FLAG(bool, logtostderr, false, "Every record goes to standard error.")
    .OnUpdate(ApplyLogToStderrFlag);
ABSL_FLAG(bool, alsologtostderr, false, "Every record also goes to standard error.")
    .OnUpdate(ApplyAlsoLogToStderrFlag);
