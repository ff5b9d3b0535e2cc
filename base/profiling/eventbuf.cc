/*
 * Keeps recent debug events in a fixed ring and turns them into text when a dump is asked for.
 * Adding stores a format pointer with four integers, or a copied string, plus a cycle count, under
 * the ring's mutex; AppendEntries later walks the slots and AppendEventText expands the formats.
 * The process-wide ring sits behind a reader-writer lock, which adders and dumps share and a
 * replacement takes alone. Locks are taken in the order global_mu, then the ring's own mu_.
 */
#include "base/profiling/eventbuf.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/time/clock.h"
#include "base/time/cycle_timer.h"
#include "base/logging/failure_callbacks.h"
#include "base/init/ostrand_initializer.h"
#include "base/time/walltime.h"
#include "strings/numbers/stringprintf.h"

ABSL_FLAG(int32_t, event_buffer_size, 0,
          "Slots of the process-wide debug event ring; 0 makes none.");

namespace base_eventbuf_internal {
// The empty body is enough: a consteval check that reaches this call has already failed to
// compile.
void InvalidEventFormat(const char*) {}
}  // namespace base_eventbuf_internal

namespace {

bool IsFlag(char c) {
  return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool IsLength(char c) {
  return c == 'h' || c == 'l' || c == 'j' || c == 'z' || c == 't' || c == 'q' ||
         c == 'L';
}

// Expands a format that EventFormat accepted. Every conversion is rebuilt
// with the type of the stored 64-bit argument, so the text cannot make
// printf read what was not passed.
void AppendEventText(std::string* dest, const char* format,
                     const int64_t args[4]) {
  int next = 0;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      const char* end = std::strchr(p, '%');
      if (end == nullptr) end = p + std::strlen(p);
      dest->append(p, end - p);
      p = end;
      continue;
    }
    if (p[1] == '%') {
      dest->push_back('%');
      p += 2;
      continue;
    }
    // The length modifier is dropped and "ll" takes its place, because arguments are stored as 64
    // bits: "%5hd" becomes "%5lld", and 70000 prints in full.
    std::string spec = "%";
    ++p;
    while (IsFlag(*p)) spec.push_back(*p++);
    while (*p >= '0' && *p <= '9') spec.push_back(*p++);
    if (*p == '.') {
      spec.push_back(*p++);
      while (*p >= '0' && *p <= '9') spec.push_back(*p++);
    }
    while (IsLength(*p)) ++p;
    const char conversion = *p;
    // Stepping past the terminator would send the loop beyond the end of the string.
    if (conversion == '\0') break;
    ++p;
    // "%%" was handled above and uses up no argument. After four conversions the value is 0 rather
    // than a read past args.
    const int64_t value = next < 4 ? args[next++] : 0;
    switch (conversion) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
        spec += "ll";
        spec.push_back(conversion);
        StringAppendF(dest, spec.c_str(), static_cast<long long>(value));
        break;
      case 'c':
        spec.push_back('c');
        StringAppendF(dest, spec.c_str(), static_cast<int>(value));
        break;
      case 'p':
        spec.push_back('p');
        StringAppendF(dest, spec.c_str(),
                      reinterpret_cast<void*>(static_cast<intptr_t>(value)));
        break;
      default:  // not reachable for an accepted format
        dest->push_back('%');
        dest->push_back(conversion);
        break;
    }
  }
}

}  // namespace

// At least one slot, because NextSlot takes a remainder by the slot count.
EventBuffer::EventBuffer(int n) : slots_(std::max(n, 1)) {
  CycleTimerRoot::Init();
  Clear();
}

EventBuffer::~EventBuffer() = default;

void EventBuffer::Clear() {
  absl::MutexLock lock(&mu_);
  for (Slot& slot : slots_) slot = Slot();
  next_ = 0;
  clear_cycles_ = CycleTimerRoot::Now();
}

// Moves next_ around the ring: with 3 slots it goes 0, 1, 2, 0. Both text sources are cleared
// because a reused slot may have held the other kind of event, and AppendEntries prefers owned to
// format.
EventBuffer::Slot& EventBuffer::NextSlot() {
  Slot& slot = slots_[next_];
  next_ = (next_ + 1) % slots_.size();
  slot.owned.reset();
  slot.format = nullptr;
  slot.cycles = CycleTimerRoot::Now();
  return slot;
}

void EventBuffer::Add(EventFormat format, int64_t a, int64_t b, int64_t c,
                      int64_t d) {
  absl::MutexLock lock(&mu_);
  Slot& slot = NextSlot();
  slot.format = format.get();
  slot.args[0] = a;
  slot.args[1] = b;
  slot.args[2] = c;
  slot.args[3] = d;
}

void EventBuffer::AddPreformatted(absl::string_view text) {
  // Copied before locking, so the allocation does not hold up other adders.
  auto copy = std::make_unique<std::string>(text);
  absl::MutexLock lock(&mu_);
  NextSlot().owned = std::move(copy);
}

void EventBuffer::AppendEntries(std::string* dest, int n, bool newest_first,
                                bool pretty) const {
  absl::MutexLock lock(&mu_);
  // Cycles per second pass 2^31 on any current machine: printed as 64-bit.
  StringAppendF(dest, "Cycles/Sec: %lld\n",
                static_cast<long long>(
                    std::llround(CycleTimerRoot::cycles_per_second())));
  const size_t size = slots_.size();
  // A negative n gives no events, and a large one stops at the ring size, so no slot is visited
  // twice.
  const size_t count = std::min<size_t>(std::max(n, 0), size);
  // One reading of both clocks serves the whole dump, so the gaps between printed times come from
  // the cycle counts alone.
  const double now_wall = pretty ? base::ToWallTime(absl::Now()) : 0;
  const int64_t now_cycles = pretty ? CycleTimerRoot::Now() : 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t age = newest_first ? i : count - 1 - i;  // 0 is the newest
    // next_ is one past the newest slot, and adding size keeps the unsigned sum from dropping
    // below zero: 5 slots, next_ 0 and age 0 give (0 + 5 - 1 - 0) % 5 = 4.
    const Slot& slot = slots_[(next_ + size - 1 - age) % size];
    if (slot.empty()) continue;
    if (pretty) {
      const double t = now_wall - static_cast<double>(now_cycles - slot.cycles) *
                                      CycleTimerRoot::seconds_per_cycle();
      // Splits the time into whole seconds for localtime_r and a fraction for the milliseconds: a
      // fraction of 0.25 prints as 250.
      const double whole = std::floor(t);
      const time_t seconds = static_cast<time_t>(whole);
      struct tm tm;
      localtime_r(&seconds, &tm);
      StringAppendF(dest, "%02d/%02d %02d:%02d:%02d.%03d ", tm.tm_mon + 1,
                    tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                    std::min(999, static_cast<int>((t - whole) * 1000)));
    } else {
      StringAppendF(dest, "E %lld ",
                    static_cast<long long>(slot.cycles - clear_cycles_));
    }
    if (slot.owned != nullptr) {
      dest->append(*slot.owned);
    } else {
      AppendEventText(dest, slot.format, slot.args);
    }
    dest->push_back('\n');
  }
}

void EventBuffer::DumpLastN(std::string* dest, int n, bool newest_first) const {
  AppendEntries(dest, n, newest_first, /*pretty=*/false);
}

void EventBuffer::Dump(std::string* dest, bool newest_first) const {
  DumpLastN(dest, size(), newest_first);
}

void EventBuffer::PrettyPrint(std::string* dest, int n,
                              bool newest_first) const {
  AppendEntries(dest, n, newest_first, /*pretty=*/true);
}

std::ostream& operator<<(std::ostream& os, const EventBuffer& b) {
  std::string text;
  b.DumpLastN(&text, b.size(), /*newest_first=*/false);
  return os << text << '\0';
}

namespace {

// The process-wide ring. Adders hold the reader lock while they add, so a
// replacement never deletes a ring in use.
ABSL_CONST_INIT absl::Mutex global_mu(absl::kConstInit);
EventBuffer* eventbuf ABSL_GUARDED_BY(global_mu) = nullptr;

std::string ShowGlobal(bool newest_first) {
  absl::ReaderMutexLock lock(&global_mu);
  if (eventbuf == nullptr) return "(no event buffer)";
  std::string text;
  eventbuf->Dump(&text, newest_first);
  return text;
}

void DumpGlobalOnFailure(FailureContext) {
  if (absl::GetFlag(FLAGS_suppress_failure_output)) return;
  // A failure while the ring is being replaced must not wait for the lock.
  if (!global_mu.ReaderTryLock()) return;
  std::string text;
  // Noted under the lock, since eventbuf may not be read after the unlock; the logging then runs
  // with global_mu released.
  const bool present = eventbuf != nullptr;
  if (present) eventbuf->Dump(&text, /*newest_first=*/true);
  global_mu.ReaderUnlock();
  if (present) LOG(ERROR) << "Global EventBuffer:\n" << text << "\nDone";
}

}  // namespace

// The process-wide ring when asked for, and its failure dump; a module
// initialiser, so that --event_buffer_size is read after flag parsing.
REGISTER_MODULE_INITIALIZER(eventbuf, {
  const int32_t size = absl::GetFlag(FLAGS_event_buffer_size);
  if (size > 0) InitEventBuffer(size);
  RunOnFailure(DumpGlobalOnFailure, nullptr);
});

void EventBuffer::Event(EventFormat format, int64_t a, int64_t b, int64_t c,
                        int64_t d) {
  // The shared lock keeps the ring alive during the call; concurrent adders are put in order by
  // the ring's own mutex inside Add.
  absl::ReaderMutexLock lock(&global_mu);
  if (eventbuf != nullptr) eventbuf->Add(format, a, b, c, d);
}

void InitEventBuffer(int n) {
  // Built before locking, so adders do not wait while the slots are allocated.
  auto* fresh = new EventBuffer(n);
  EventBuffer* old;
  {
    absl::MutexLock lock(&global_mu);
    old = eventbuf;
    eventbuf = fresh;
  }
  // The exclusive lock waited for earlier readers to leave, and later ones see the fresh ring, so
  // nobody still uses the old one here.
  delete old;
  LOG(INFO) << "New global event buffer: " << n << " entries";
}

std::string ShowGlobalEventbuffer() { return ShowGlobal(false); }
std::string ShowGlobalEventbufferReverse() { return ShowGlobal(true); }
