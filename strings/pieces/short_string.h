// A string that keeps up to N characters inside itself and longer ones in
// one heap block: ShortString<15, false> is 16 bytes and needs no allocation
// for texts of up to 15 characters, which suits cache keys.
//
//   ShortString<15, false> key;
//   key.assign("1", 1);
//   key.append(tag.data(), tag.size());
//   absl::flat_hash_set<ShortString<15, false>> seen;  // hashes as its text
//
// The first byte is the length of an inline text, or N + 1 when the text is
// on the heap; the heap pointer is the second 8-byte word. A heap block
// holds the length (64 bits) and then the characters. With kNulTerminated,
// a NUL follows the characters in both forms.
#ifndef TOLVA_STRINGS_PIECES_SHORT_STRING_H_
#define TOLVA_STRINGS_PIECES_SHORT_STRING_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "absl/strings/string_view.h"

template <size_t N, bool kNulTerminated>
class ShortString {
  static_assert(N < 255, "the length marker is one byte");
  static constexpr size_t kStorage = 1 + N + (kNulTerminated ? 1 : 0);
  static_assert(kStorage >= 16, "the heap pointer sits in the second word");
  static constexpr uint8_t kOnHeap = N + 1;

 public:
  ShortString() { bytes_[0] = 0; Terminate(); }
  explicit ShortString(absl::string_view text) : ShortString() {
    assign(text.data(), text.size());
  }
  ShortString(const ShortString& other) : ShortString() {
    assign(other.data(), other.size());
  }
  ShortString(ShortString&& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
    other.bytes_[0] = 0;
    other.Terminate();
  }
  ShortString& operator=(const ShortString& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
  }
  ShortString& operator=(ShortString&& other) noexcept {
    if (this != &other) {
      Release();
      std::memcpy(bytes_, other.bytes_, sizeof(bytes_));
      other.bytes_[0] = 0;
      other.Terminate();
    }
    return *this;
  }
  ~ShortString() { Release(); }

  bool is_inline() const { return bytes_[0] != kOnHeap; }
  size_t size() const { return is_inline() ? bytes_[0] : HeapLength(block()); }
  bool empty() const { return size() == 0; }
  const char* data() const {
    return is_inline() ? reinterpret_cast<const char*>(bytes_ + 1) : HeapChars(block());
  }
  absl::string_view view() const { return absl::string_view(data(), size()); }
  operator absl::string_view() const { return view(); }

  // Replaces the text; a heap block that is large enough is reused.
  void assign(const char* chars, size_t n) {
    if (n <= N) {
      void* old = is_inline() ? nullptr : block();
      std::memmove(bytes_ + 1, chars, n);  // `chars` may lie in this string
      bytes_[0] = static_cast<uint8_t>(n);
      Terminate();
      if (old != nullptr) ::operator delete(old);
      return;
    }
    if (!is_inline() && HeapLength(block()) >= n) {
      void* b = block();
      std::memmove(HeapChars(b), chars, n);
      SetHeapLength(b, n);
      return;
    }
    void* b = NewBlock(n);
    std::memcpy(HeapChars(b), chars, n);
    Release();
    SetBlock(b);
  }

  void append(const char* chars, size_t n) {
    const size_t old_size = size();
    const size_t new_size = old_size + n;
    if (new_size <= N) {
      std::memmove(bytes_ + 1 + old_size, chars, n);
      bytes_[0] = static_cast<uint8_t>(new_size);
      Terminate();
      return;
    }
    void* b = NewBlock(new_size);
    std::memcpy(HeapChars(b), data(), old_size);
    std::memcpy(HeapChars(b) + old_size, chars, n);
    Release();
    SetBlock(b);
  }

  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }
  friend bool operator!=(const ShortString& a, const ShortString& b) { return !(a == b); }

  // Hashes as its text does as a string view.
  template <typename H>
  friend H AbslHashValue(H h, const ShortString& s) {
    return H::combine(std::move(h), s.view());
  }

 private:
  static void* NewBlock(size_t n) {
    void* b = ::operator new(sizeof(uint64_t) + n + (kNulTerminated ? 1 : 0));
    SetHeapLength(b, n);
    return b;
  }
  static size_t HeapLength(const void* b) {
    uint64_t n;
    std::memcpy(&n, b, sizeof(n));
    return static_cast<size_t>(n);
  }
  static void SetHeapLength(void* b, size_t n) {
    const uint64_t v = n;
    std::memcpy(b, &v, sizeof(v));
    if (kNulTerminated) HeapChars(b)[n] = '\0';
  }
  static char* HeapChars(void* b) { return static_cast<char*>(b) + sizeof(uint64_t); }
  static const char* HeapChars(const void* b) {
    return static_cast<const char*>(b) + sizeof(uint64_t);
  }

  void* block() const {
    void* b;
    std::memcpy(&b, bytes_ + 8, sizeof(b));
    return b;
  }
  void SetBlock(void* b) {
    bytes_[0] = kOnHeap;
    std::memcpy(bytes_ + 8, &b, sizeof(b));
  }
  void Release() {
    if (!is_inline()) {
      ::operator delete(block());
      bytes_[0] = 0;
      Terminate();
    }
  }
  void Terminate() {
    if (kNulTerminated && is_inline()) bytes_[1 + bytes_[0]] = '\0';
  }

  alignas(8) uint8_t bytes_[(kStorage + 7) / 8 * 8];
};

#endif  // TOLVA_STRINGS_PIECES_SHORT_STRING_H_
