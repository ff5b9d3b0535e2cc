// Stack dumps as text for diagnostics: the current stack trace, dumps through
// writer functions (also from inside a signal handler), saved traces of
// return addresses, and the process-wide "process is dying" mark.
//
//   LOG(ERROR) << "lost the table\n" << base::CurrentStackTrace();
//
//   base::SavedStackTrace trace;
//   trace.CreateCurrent(0);   // keep the addresses now, print them later
//   std::string text;
//   base::DumpPCAndStackTrace(nullptr, trace.stack, trace.depth,
//                             base::DebugWriteToString, &text);
#ifndef TOLVA_BASE_LOGGING_STACK_TRACE_H_
#define TOLVA_BASE_LOGGING_STACK_TRACE_H_

#include <cstdint>
#include <string>

#include "absl/flags/declare.h"

// Whether dump lines carry symbol names (default true). The logging layer's
// fatal-record trace follows it too.
ABSL_DECLARE_FLAG(bool, symbolize_stacktrace);
// The most frames a dump prints (default 128); also the most frames of the
// logging layer's fatal-record trace.
ABSL_DECLARE_FLAG(int32_t, dump_stack_frames_limit);

namespace base {

// A dump writes its text, piece by piece, through a writer and its argument.
using DebugWriter = void(const char* text, void* arg);

// Standard error, with an async-signal-safe write; `arg` is not used.
void DebugWriteToStderr(const char* text, void* arg);
// `arg` is a std::ostream*.
void DebugWriteToStream(const char* text, void* arg);
// `arg` is a FILE*.
void DebugWriteToFile(const char* text, void* arg);
// `arg` is a std::string*, appended to.
void DebugWriteToString(const char* text, void* arg);

// Writes the caller's stack, one line per frame, skipping `skip` frames
// besides this function's own and printing at most dump_stack_frames_limit.
void DumpStackTrace(int skip, DebugWriter* writer, void* arg);

// "Stack trace:\n" followed by one line per frame of the calling thread.
std::string CurrentStackTrace();

// One line for `pc` when it is not null, then one line for each of the
// `depth` addresses of `stack`: "    @ " and the address right-aligned in 18
// columns, followed by two spaces and the symbol when symbolize_stacktrace is
// on ("(unknown)" when there is none).
void DumpPCAndStackTrace(void* pc, void* const* stack, int depth, DebugWriter* writer, void* arg);

// For signal handlers: dumps the stack of the interrupted code given its
// signal context (a ucontext_t*, may be null), "PC: " line first, then
// hands the addresses to Abseil's debug stack-trace hook when one is set.
// Takes no lock and does not allocate.
void DumpPCAndStackTraceForSignalHandler(void* ucontext, DebugWriter* writer, void* arg);

// The address map is not dumped on this platform: writes nothing.
void DumpAddressMap(DebugWriter* writer, void* arg);
// Writes "Register dump on this platform in not yet supported\n".
void DumpRegisterContext(void* context, DebugWriter* writer, void* arg);
// The stack pointer of a signal context; null on this platform.
void* GetSP(void* context);

// Up to kMaxDepth return addresses of one stack, innermost first.
struct SavedStackTrace {
  static constexpr int kMaxDepth = 32;

  // Captures the calling stack, skipping `skip` frames besides this one;
  // returns the depth.
  int CreateCurrent(int skip);

  int depth = 0;
  void* stack[kMaxDepth] = {};
};

// False until SignalThatProcessIsDying has run, then true on every thread.
bool ProcessIsDying();
void SignalThatProcessIsDying();

}  // namespace base

#endif  // TOLVA_BASE_LOGGING_STACK_TRACE_H_
