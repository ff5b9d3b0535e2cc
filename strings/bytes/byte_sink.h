// ByteSink: an abstract receiver of bytes, and its array, string, growing and
// null implementations.
//
//   std::string out;
//   TOLVAx_strings::StringByteSink sink(&out);
//   sink.Append("abc", 3);
//
// A producer may ask GetAppendBuffer() for memory to write into and then call
// Append() with that same address; sinks that handed out their own storage
// recognise the bytes and do not copy them again.
#ifndef TOLVA_STRINGS_BYTES_BYTE_SINK_H_
#define TOLVA_STRINGS_BYTES_BYTE_SINK_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "strings/bytes/type_id.h"

namespace TOLVAx_strings {

class ByteSink {
 public:
  ByteSink() = default;
  ByteSink(const ByteSink&) = delete;
  ByteSink& operator=(const ByteSink&) = delete;
  virtual ~ByteSink();

  // Takes a copy of the n bytes.
  virtual void Append(const char* bytes, size_t n) = 0;
  void Append(absl::string_view bytes) { Append(bytes.data(), bytes.size()); }

  // Hands over memory that stays valid until releaser(arg) is called. The
  // base copies it and releases at once.
  virtual void AppendExternalMemory(absl::string_view data, void* arg,
                                    void (*releaser)(void*));
  // Smallest piece worth passing by AppendExternalMemory; the base never
  // wants one (the largest size value).
  virtual size_t MinAppendExternalMemoryLength() const;

  // Returns a buffer of at least min_capacity bytes (its size in
  // *allocated_size) for the caller to fill before calling Append. The base
  // hands back `scratch`. min_capacity must be at least 1 and
  // scratch_capacity at least min_capacity (fatal checks).
  virtual char* GetAppendBuffer(size_t min_capacity,
                                size_t desired_capacity_hint, char* scratch,
                                size_t scratch_capacity,
                                size_t* allocated_size);

  virtual void Flush();

  // Identifies the sink's class; the null token for the base.
  virtual TypeId GetTypeId() const;
};

// Writes into a caller's array from its start without bounds checks.
class UncheckedArrayByteSink : public ByteSink {
 public:
  using ByteSink::Append;
  explicit UncheckedArrayByteSink(char* dest) : dest_(dest) {}
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity_hint,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_size) override;
  // The next write position.
  char* CurrentDestination() const { return dest_; }

 private:
  char* dest_;
};

// Writes into a fixed buffer; bytes beyond its capacity are dropped and the
// overflow is recorded.
class CheckedArrayByteSink : public ByteSink {
 public:
  using ByteSink::Append;
  CheckedArrayByteSink(char* outbuf, size_t capacity)
      : outbuf_(outbuf), capacity_(capacity) {}
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity_hint,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_size) override;
  size_t NumberOfBytesWritten() const { return size_; }
  bool Overflowed() const { return overflowed_; }

 private:
  char* outbuf_;
  size_t capacity_;
  size_t size_ = 0;
  bool overflowed_ = false;
};

// Accumulates into a buffer of its own that grows by half as needed.
class GrowingArrayByteSink : public ByteSink {
 public:
  using ByteSink::Append;
  explicit GrowingArrayByteSink(size_t estimated_size);
  ~GrowingArrayByteSink() override;
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity_hint,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_size) override;

  // Hands the buffer (trimmed when much of it is unused) and its size to the
  // caller, who frees it with delete[]; the sink is left empty.
  char* GetBuffer(size_t* nbytes);
  size_t capacity() const { return capacity_; }

 private:
  void Expand(size_t amount);
  void ShrinkToFit();

  size_t capacity_;
  char* buf_;
  size_t size_ = 0;
};

// Appends to a string that it does not own. GetAppendBuffer() lengthens the
// string by the room it hands out and remembers that room as pending; the
// following Append() (or Flush(), or the sink's end) cuts the string back to
// what was really written, so bytes written in place are never copied again.
// While room is pending the string holds those extra bytes.
class StringByteSink : public ByteSink {
 public:
  using ByteSink::Append;
  explicit StringByteSink(std::string* dest) : dest_(dest) {}
  ~StringByteSink() override;
  void Append(const char* bytes, size_t n) override;
  char* GetAppendBuffer(size_t min_capacity, size_t desired_capacity_hint,
                        char* scratch, size_t scratch_capacity,
                        size_t* allocated_size) override;
  // Drops the room still pending.
  void Flush() override;

 private:
  std::string* dest_;
  size_t pending_ = 0;  // bytes at the string's end handed out, not appended
};

// Discards everything.
class NullByteSink : public ByteSink {
 public:
  using ByteSink::Append;
  void Append(const char* bytes, size_t n) override {}
};

}  // namespace TOLVAx_strings

#endif  // TOLVA_STRINGS_BYTES_BYTE_SINK_H_
