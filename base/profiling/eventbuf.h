// EventBuffer: a fixed ring of timestamped debug events, cheap to add to
// and dumped when the process fails.
//
//   EventBuffer ring(64);
//   ring.Add("read block %d of %d", block, count);   // stores, formats nothing
//   std::string text;
//   ring.Dump(&text, /*newest_first=*/false);
//
//   EventBuffer::Event("retry %d", attempt);  // the process-wide ring, if any
//
// Formats are constants of the program: an EventFormat accepts only a
// string literal whose conversions are integer ones (d i o u x X c p, any
// flags, widths and length, at most four), checked when the program is
// compiled. Each conversion takes the next of the event's four 64-bit
// arguments. Outside text goes through AddPreformatted, which copies it.
#ifndef BASE_EVENTBUF_H_
#define BASE_EVENTBUF_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"
#include "absl/synchronization/mutex.h"

// Slots of the process-wide ring made at start-up; 0 makes none.
ABSL_DECLARE_FLAG(int32_t, event_buffer_size);

namespace base_eventbuf_internal {
// Called where a format breaks the rules; not constexpr, so the
// compilation fails there.
void InvalidEventFormat(const char* why);

consteval bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The rules of EventFormat, run by the compiler.
consteval void ValidateEventFormat(const char* f) {
  int conversions = 0;
  for (const char* p = f; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    while (*p == '-' || *p == '+' || *p == ' ' || *p == '#' || *p == '0' ||
           *p == '\'') {
      ++p;
    }
    while (IsDigit(*p)) ++p;
    if (*p == '.') {
      ++p;
      while (IsDigit(*p)) ++p;
    }
    while (*p == 'h' || *p == 'l' || *p == 'j' || *p == 'z' || *p == 't' ||
           *p == 'q' || *p == 'L') {
      ++p;
    }
    switch (*p) {
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X':
      case 'c': case 'p':
        break;
      default:
        InvalidEventFormat("only integer conversions are allowed");
    }
    if (++conversions > 4) InvalidEventFormat("more than four conversions");
  }
}
}  // namespace base_eventbuf_internal

class EventFormat {
 public:
  // NOLINTNEXTLINE(google-explicit-constructor): literals convert.
  consteval EventFormat(const char* format) : format_(format) {
    base_eventbuf_internal::ValidateEventFormat(format);
  }
  const char* get() const { return format_; }

 private:
  const char* format_;
};

class EventBuffer {
 public:
  // n empty slots (at least one).
  explicit EventBuffer(int n);
  ~EventBuffer();
  EventBuffer(const EventBuffer&) = delete;
  EventBuffer& operator=(const EventBuffer&) = delete;

  // Empties every slot and restarts the event clock.
  void Clear();

  // Takes the next slot (the oldest once the ring is full) and stores the
  // format with its arguments and the cycle count.
  void Add(EventFormat format, int64_t a = 0, int64_t b = 0, int64_t c = 0,
           int64_t d = 0);
  template <typename T>
  void Add(EventFormat format, T* pointer, int64_t b = 0, int64_t c = 0,
           int64_t d = 0) {
    Add(format, static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)), b, c,
        d);
  }
  // The same with a private copy of finished text.
  void AddPreformatted(absl::string_view text);

  // Add on the process-wide ring when there is one.
  static void Event(EventFormat format, int64_t a = 0, int64_t b = 0,
                    int64_t c = 0, int64_t d = 0);
  template <typename T>
  static void Event(EventFormat format, T* pointer, int64_t b = 0,
                    int64_t c = 0, int64_t d = 0) {
    Event(format, static_cast<int64_t>(reinterpret_cast<intptr_t>(pointer)), b,
          c, d);
  }

  // Appends "Cycles/Sec: <cps>" and then one line per event of the last n
  // slots, oldest first unless newest_first: "E <cycles since Clear> " and
  // the event's text. Empty slots are skipped.
  void DumpLastN(std::string* dest, int n, bool newest_first) const;
  void Dump(std::string* dest, bool newest_first) const;
  // As DumpLastN, each event starting with its local time
  // "MM/DD hh:mm:ss.mmm ".
  void PrettyPrint(std::string* dest, int n, bool newest_first) const;

  int size() const { return static_cast<int>(slots_.size()); }

  // DumpLastN(size(), oldest first), then a NUL character.
  friend std::ostream& operator<<(std::ostream& os, const EventBuffer& b);

 private:
  struct Slot {
    int64_t cycles = 0;
    const char* format = nullptr;        // not owned
    std::unique_ptr<std::string> owned;  // finished text
    int64_t args[4] = {0, 0, 0, 0};
    bool empty() const { return format == nullptr && owned == nullptr; }
  };

  Slot& NextSlot() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_);
  void AppendEntries(std::string* dest, int n, bool newest_first,
                     bool pretty) const;

  mutable absl::Mutex mu_;
  std::vector<Slot> slots_ ABSL_GUARDED_BY(mu_);
  size_t next_ ABSL_GUARDED_BY(mu_) = 0;
  int64_t clear_cycles_ ABSL_GUARDED_BY(mu_) = 0;
};

// Replaces the process-wide ring (the old one is destroyed) by one of n
// slots.
void InitEventBuffer(int n);
// The dump of the process-wide ring, or "(no event buffer)".
std::string ShowGlobalEventbuffer();
std::string ShowGlobalEventbufferReverse();

#endif  // BASE_EVENTBUF_H_
