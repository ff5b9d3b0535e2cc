// Typed channels with an optional buffer, whose reads and writes are select
// cases. Capacity 0 is a rendezvous; capacity n buffers n values in order.
// A read on a closed, drained channel completes at once with `ok` false.
//
//   thread::Channel<int> ch(200);
//   thread::Writer<int> w = ch.writer();
//   w.Write(7);
//   int v;
//   if (ch.Get(&v)) Use(v);
//   ch.Close();   // fatal while a writer waits
#ifndef TOLVA_THREAD_FIBER_CHANNEL_H_
#define TOLVA_THREAD_FIBER_CHANNEL_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>

#include "absl/log/check.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "util/time/clock.h"
#include "thread/fiber/select.h"

namespace thread {

// Defined with the fibers: whether the calling thread's fiber is cancelled,
// and a case on its cancellation.
bool Cancelled();
Case OnCancel();

namespace internal {

// The waiter rings and buffer bookkeeping shared by every channel type.
class ChannelWaiterState {
 public:
  explicit ChannelWaiterState(size_t capacity);
  ChannelWaiterState(const ChannelWaiterState&) = delete;
  ChannelWaiterState& operator=(const ChannelWaiterState&) = delete;

  // Fatal when closed already or while a writer waits.
  void Close();

 protected:
  ~ChannelWaiterState() = default;

  // All with mu_ held. A match returns with both selectors locked.
  bool GetMatchingReader(CaseState* writer, CaseState** reader);
  bool GetMatchingWriter(CaseState* reader, CaseState** writer);
  // Returns with the writer's selector locked.
  bool GetWaitingWriter(CaseState** writer);
  void UnlockAndReleaseReader(CaseState* state);
  void UnlockAndReleaseWriter(CaseState* state);
  void CloseAndReleaseReaders();
  void UnregisterReader(CaseState* state);
  void UnregisterWriter(CaseState* state);

  CaseState* waiting_readers_ = nullptr;
  CaseState* waiting_writers_ = nullptr;
  const size_t capacity_;
  absl::Mutex mu_;
  size_t head_ = 0;
  size_t size_ = 0;
  bool closed_ = false;
};

// Locks both selectors (lower address first) when both are undecided and
// they are not one select's; false otherwise, with nothing locked.
bool StartTransfer(CaseState* a, CaseState* b);
// Decides the select for `state` and unlinks it; its selector is locked.
void Notify(CaseState** ring_head, CaseState* state);

template <typename T>
class ChannelState : public ChannelWaiterState {
 public:
  // 0: construct into an empty place; 1: assign to an existing object.
  enum TransferMode { kConstruct = 0, kAssign = 1 };
  using TransferFn = void (*)(void* source, void* target, int mode);

  struct ObjectOps {
    static void CopyTransfer(void* source, void* target, int mode) {
      const T& from = *static_cast<const T*>(source);
      if (mode == kConstruct) {
        new (target) T(from);
      } else {
        *static_cast<T*>(target) = from;
      }
    }
    static void MoveTransfer(void* source, void* target, int mode) {
      T& from = *static_cast<T*>(source);
      if (mode == kConstruct) {
        new (target) T(std::move(from));
      } else {
        *static_cast<T*>(target) = std::move(from);
      }
    }
  };

  explicit ChannelState(size_t capacity) : ChannelWaiterState(capacity), rd_(this), wr_(this) {
    buffer_ = static_cast<T*>(
        ::operator new((capacity_ + 1) * sizeof(T), std::align_val_t{alignof(T)}, std::nothrow));
    CHECK(buffer_ != nullptr);
  }
  ~ChannelState() {
    absl::MutexLock lock(&mu_);
    for (size_t i = 0; i < size_; ++i) At(i)->~T();
    ::operator delete(buffer_, std::align_val_t{alignof(T)});
  }

  // A read into *out; *ok says whether a value came (false: closed).
  Case ReadCase(T* out, bool* ok) { return Case{&rd_, out, reinterpret_cast<uintptr_t>(ok)}; }
  Case WriteCase(const T* value) {
    return Case{&wr_, const_cast<T*>(value),
                reinterpret_cast<uintptr_t>(&ObjectOps::CopyTransfer)};
  }
  Case WriteMoveCase(T* value) {
    return Case{&wr_, value, reinterpret_cast<uintptr_t>(&ObjectOps::MoveTransfer)};
  }

  // Waits for a value; false when the channel is closed and drained.
  bool Get(T* out) {
    bool ok = false;
    Select({ReadCase(out, &ok)});
    return ok;
  }

 private:
  T* At(size_t i) {
    size_t index = head_ + i;
    if (capacity_ != 0) index %= capacity_;
    return buffer_ + index;
  }
  static void Transfer(CaseState* writer, void* target, int mode) {
    reinterpret_cast<TransferFn>(writer->c->extra)(writer->c->arg, target, mode);
  }

  class Rd : public Selectable {
   public:
    explicit Rd(ChannelState* ch) : ch_(ch) {}
    bool Handle(CaseState* r, bool register_waiter) override {
      ChannelState* ch = ch_;
      absl::MutexLock lock(&ch->mu_);
      T* out = static_cast<T*>(r->c->arg);
      bool* ok = reinterpret_cast<bool*>(r->c->extra);
      if (ch->size_ > 0) {
        r->sel->mu.Lock();
        if (r->sel->picked != -1) {
          r->sel->mu.Unlock();
          return true;
        }
        T* head = ch->At(0);
        *out = std::move(*head);
        head->~T();
        *ok = true;
        if (++ch->head_ == ch->capacity_) ch->head_ = 0;
        --ch->size_;
        ch->UnlockAndReleaseReader(r);
        CaseState* w;
        if (ch->GetWaitingWriter(&w)) {
          Transfer(w, ch->At(ch->size_), kConstruct);
          ++ch->size_;
          ch->UnlockAndReleaseWriter(w);
        }
        return true;
      }
      CaseState* w;
      if (ch->GetMatchingWriter(r, &w)) {
        Transfer(w, out, kAssign);
        *ok = true;
        ch->UnlockAndReleaseReader(r);
        ch->UnlockAndReleaseWriter(w);
      }
      r->sel->mu.Lock();
      if (r->sel->picked != -1) {
        r->sel->mu.Unlock();
        return true;
      }
      if (ch->closed_) {
        *ok = false;
        ch->UnlockAndReleaseReader(r);
        return true;
      }
      if (register_waiter) RingAppend(&ch->waiting_readers_, r);
      r->sel->mu.Unlock();
      return false;
    }
    void Unregister(CaseState* r) override { ch_->UnregisterReader(r); }

   private:
    ChannelState* ch_;
  };

  class Wr : public Selectable {
   public:
    explicit Wr(ChannelState* ch) : ch_(ch) {}
    bool Handle(CaseState* w, bool register_waiter) override {
      ChannelState* ch = ch_;
      absl::MutexLock lock(&ch->mu_);
      CHECK(!ch->closed_) << "Calling Write() on closed channel";
      CaseState* r;
      if (ch->GetMatchingReader(w, &r)) {
        Transfer(w, r->c->arg, kAssign);
        *reinterpret_cast<bool*>(r->c->extra) = true;
        ch->UnlockAndReleaseReader(r);
        ch->UnlockAndReleaseWriter(w);
        return true;
      }
      w->sel->mu.Lock();
      if (w->sel->picked != -1) {
        w->sel->mu.Unlock();
        return true;
      }
      if (ch->size_ < ch->capacity_) {
        Transfer(w, ch->At(ch->size_), kConstruct);
        ++ch->size_;
        ch->UnlockAndReleaseWriter(w);
        return true;
      }
      if (register_waiter) RingAppend(&ch->waiting_writers_, w);
      w->sel->mu.Unlock();
      return false;
    }
    void Unregister(CaseState* w) override { ch_->UnregisterWriter(w); }

   private:
    ChannelState* ch_;
  };

  T* buffer_;
  Rd rd_;
  Wr wr_;
};

}  // namespace internal

// The writing handle of a channel.
template <typename T>
class Writer {
 public:
  explicit Writer(internal::ChannelState<T>* ch) : ch_(ch) {}

  // Return once the value is buffered or with a reader.
  void Write(const T& value) { Select({ch_->WriteCase(&value)}); }
  void Write(T&& value) { Select({ch_->WriteMoveCase(&value)}); }

  // False at once when the calling fiber is cancelled; otherwise waits for
  // the write, the cancellation or the current context's deadline on
  // `clock` (null: the real clock), and says whether the write happened.
  bool WriteUnlessCancelledOrExpired(T value, util::Clock* clock = nullptr);

 private:
  internal::ChannelState<T>* ch_;
};

template <typename T>
class Channel : public internal::ChannelState<T> {
 public:
  explicit Channel(size_t capacity) : internal::ChannelState<T>(capacity) {}
  Writer<T> writer() { return Writer<T>(this); }
};

namespace internal {
// The calling context's deadline.
absl::Time CurrentDeadline();
}  // namespace internal

template <typename T>
bool Writer<T>::WriteUnlessCancelledOrExpired(T value, util::Clock* clock) {
  if (Cancelled()) return false;
  if (clock == nullptr) clock = util::Clock::RealClock();
  return SelectUntil(clock, internal::CurrentDeadline(),
                     {OnCancel(), ch_->WriteMoveCase(&value)}) == 1;
}

}  // namespace thread

#endif  // TOLVA_THREAD_FIBER_CHANNEL_H_
