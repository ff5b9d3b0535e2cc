/*
 * Stores UTF-8 text as a byte range that is either owned or borrowed, and walks it by code point.
 * Public calls on the text forward to a small buffer holder whose ownership flag decides whether
 * bytes may be written in place and must be freed. Validating inputs check the bytes and then
 * squeeze bad ones into spaces inside an owned buffer, while the unchecked forms skip that step.
 * Iterators carry the bounds of the text that made them, and decoding, stepping and searching all
 * clamp to those bounds.
 */
#include "util/utf8/unicode/unicodetext.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "base/logging/stack_trace.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/unilib.h"

namespace {

// Plain char may be signed, in which case a lead byte would compare as negative and pass tests
// such as c < 0x80.
inline unsigned char Byte(const char* p) {
  return static_cast<unsigned char>(*p);
}

// Length that get_utf8 copies for a lead byte.
inline int CopyLength(const char* p) {
  const unsigned char c = Byte(p);
  if (c < 0x80) return 1;
  // A stray continuation byte (80 to BF) also lands here and counts as two; utf8_length clamps the
  // result to the end of the text.
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// Counts by skipping continuation bytes, without decoding: the six bytes of "h\xC3\xA9llo" give 5.
// An empty or null range gives 0.
int CountChars(const char* p, const char* end) {
  int n = 0;
  for (; p < end; ++p) n += !UniLib::IsTrailByte(*p);
  return n;
}

// Callers log before they repair, so the message shows the bytes as they came in. At most 16 are
// printed, escaped so that malformed input cannot garble the log.
void LogNotInterchangeValid(const char* data, int size) {
  LOG(WARNING) << "UTF-8 buffer is not interchange-valid. Buffer size "
               << size << " first bytes: '"
               << absl::Utf8SafeCHexEscape(
                      absl::string_view(data, std::min(size, 16)))
               << "' callstack:\n"
               << base::CurrentStackTrace();
}

// True at most once every 600 seconds, process-wide.
bool PointToWarningDue() {
  // INT64_MIN marks that no warning has been given yet.
  static std::atomic<int64_t> last_warning{INT64_MIN};
  // A steady clock keeps the interval right when the wall clock is changed.
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t last = last_warning.load(std::memory_order_relaxed);
  // The sentinel is tested first because subtracting INT64_MIN from `now` would overflow.
  while (last == INT64_MIN || now - last >= 600) {
    // A failed exchange reloads `last`, so a thread that lost the race sees the winner's fresh
    // time, leaves the loop and returns false. A spurious failure just tries again.
    if (last_warning.compare_exchange_weak(last, now)) return true;
  }
  return false;
}

}  // namespace

// ------------------------------------------------------------------ Repr

UnicodeText::Repr::Repr(Repr&& src) noexcept
    : data_(src.data_),
      size_(src.size_),
      capacity_(src.capacity_),
      ours_(src.ours_) {
  // Both objects now hold the same pointer; dropping the source's claim makes sure that only one
  // destructor frees it.
  src.ours_ = false;
}

UnicodeText::Repr& UnicodeText::Repr::operator=(Repr&& src) noexcept {
  if (this == &src) return *this;
  // When the source aliases our own buffer, we keep owning it.
  const bool keep = ours_ && data_ == src.data_;
  if (ours_ && !keep) delete[] data_;
  // A kept buffer also keeps its real capacity. An alias made by PointTo records only its size, so
  // taking that over would forget the spare room.
  if (!keep) capacity_ = src.capacity_;
  ours_ = keep || src.ours_;
  data_ = src.data_;
  size_ = src.size_;
  src.ours_ = false;
  return *this;
}

// Owned buffers are released with delete[], which is why an adopted buffer has to come from new[].
UnicodeText::Repr::~Repr() {
  if (ours_) delete[] data_;
}

// Reallocates every time, even if the present buffer would do, so callers test the capacity first.
// It is also how an alias becomes an owned copy. Growth is at least half again plus 20: a first
// request for 2 bytes gives 20, and asking for 21 with a capacity of 20 gives 50.
void UnicodeText::Repr::reserve(int new_capacity) {
  new_capacity = std::max(new_capacity, capacity_ * 3 / 2 + 20);
  char* new_data = new char[new_capacity];
  if (size_ > 0) memcpy(new_data, data_, size_);
  // Freed only after its bytes were copied out. Borrowed bytes are left alone.
  if (ours_) delete[] data_;
  data_ = new_data;
  capacity_ = new_capacity;
  ours_ = true;
}

void UnicodeText::Repr::resize(int new_size) {
  if (new_size <= 0) {
    clear();
    return;
  }
  // An alias is reallocated whatever its capacity, since its bytes must not be written.
  if (!ours_ || capacity_ < new_size) reserve(new_size);
  // Growth is zero-filled, so bytes of the new buffer are not exposed uninitialized.
  if (new_size > size_) memset(data_ + size_, 0, new_size - size_);
  size_ = new_size;
  ours_ = true;
}

// Returns to the default state, an owner of a null buffer: delete[] accepts null, and the zero
// capacity makes the next append allocate.
void UnicodeText::Repr::clear() {
  if (ours_) delete[] data_;
  data_ = nullptr;
  size_ = capacity_ = 0;
  ours_ = true;
}

// Replaces the contents. With "hello" held, copying 3 bytes from offset 1 first sets the size to
// 3, which leaves the old bytes in place, and the overlapping move then yields "ell".
void UnicodeText::Repr::Copy(const char* data, int size) {
  // `data` may lie in our own buffer; resize keeps it there (a size that
  // fits in it never reallocates an owned buffer).
  resize(size);
  if (size > 0) memmove(data_, data, size);
}

void UnicodeText::Repr::append(const char* bytes, int byte_length) {
  if (byte_length <= 0) return;
  if (!ours_ || size_ + byte_length > capacity_) {
    // Appending a piece of ourselves: find it again after reallocating.
    const bool inside = ours_ && data_ != nullptr && bytes >= data_ &&
                        bytes < data_ + size_;
    // For an alias the offset is not needed: reserve does not free borrowed bytes, so `bytes`
    // still points at them.
    const ptrdiff_t offset = inside ? bytes - data_ : 0;
    reserve(size_ + byte_length);
    if (inside) bytes = data_ + offset;
  }
  // size_ is still the old length here, so the new bytes land right behind the existing text.
  memmove(data_ + size_, bytes, byte_length);
  size_ += byte_length;
}

void UnicodeText::Repr::AppendByte(char c) { append(&c, 1); }

// Adopts the new buffer without copying. The capacity given here lets later appends fill the spare
// room before they reallocate, so it must not exceed what was allocated.
void UnicodeText::Repr::TakeOwnershipOf(char* data, int size, int capacity) {
  if (data == data_) return;
  if (ours_) delete[] data_;
  data_ = data;
  size_ = size;
  capacity_ = capacity;
  ours_ = true;
}

// The const_cast does not lead to writes through the pointer by append or resize: with ours_
// false, both move to an owned buffer first.
void UnicodeText::Repr::PointTo(const char* data, int size) {
  if (ours_ && data_ != data) delete[] data_;
  data_ = const_cast<char*>(data);
  size_ = size;
  capacity_ = size;
  ours_ = false;
}

std::string UnicodeText::Repr::DebugString() const {
  return absl::StrFormat("{Repr %p data=%p size=%d capacity=%d %s}",
                         static_cast<const void*>(this),
                         static_cast<const void*>(data_), size_, capacity_,
                         ours_ ? "Owned" : "Alias");
}

// ----------------------------------------------------------- UnicodeText

UnicodeText::UnicodeText(const UnicodeText& src) { Copy(src); }

UnicodeText::UnicodeText(const const_iterator& first,
                         const const_iterator& last) {
  // The check compares addresses only; that both iterators belong to the same text is up to the
  // caller.
  CHECK(first <= last) << " Incompatible iterators";
  repr_.append(first.it_, static_cast<int>(last.it_ - first.it_));
}

// The result owns its bytes even when `src` is an alias.
UnicodeText& UnicodeText::operator=(const UnicodeText& src) {
  if (this != &src) Copy(src);
  return *this;
}

// The iterator records the bounds as they are now. A write that reallocates or changes the length
// leaves earlier iterators with stale pointers.
UnicodeText::const_iterator UnicodeText::begin() const {
  return IteratorAt(repr_.data_);
}

UnicodeText::const_iterator UnicodeText::end() const {
  return IteratorAt(repr_.data_ + repr_.size_);
}

int UnicodeText::size() const {
  return CountChars(repr_.data_, repr_.data_ + repr_.size_);
}

std::string UnicodeText::UTF8Substring(const const_iterator& first,
                                       const const_iterator& last) {
  CHECK(first <= last) << " Incompatible iterators";
  return std::string(first.it_, last.it_ - first.it_);
}

UnicodeText& UnicodeText::Copy(const UnicodeText& src) {
  repr_.Copy(src.repr_.data_, src.repr_.size_);
  return *this;
}

// Copies before validating, because the repair works in place and must not touch the caller's
// bytes.
UnicodeText& UnicodeText::CopyUTF8(const char* buffer, int byte_length) {
  repr_.Copy(buffer, byte_length);
  if (!UniLib::IsInterchangeValid(repr_.data_, repr_.size_)) {
    LogNotInterchangeValid(repr_.data_, repr_.size_);
    ConvertToInterchangeValid();
  }
  return *this;
}

UnicodeText& UnicodeText::UnsafeCopyUTF8(const char* buffer, int byte_length) {
  repr_.Copy(buffer, byte_length);
  return *this;
}

// Validation and repair happen inside the adopted buffer, so utf8_data() still equals `buffer`
// afterwards.
UnicodeText& UnicodeText::TakeOwnershipOfUTF8(char* buffer, int byte_length,
                                              int byte_capacity) {
  repr_.TakeOwnershipOf(buffer, byte_length, byte_capacity);
  if (!UniLib::IsInterchangeValid(repr_.data_, repr_.size_)) {
    LogNotInterchangeValid(repr_.data_, repr_.size_);
    ConvertToInterchangeValid();
  }
  return *this;
}

UnicodeText& UnicodeText::UnsafeTakeOwnershipOfUTF8(char* buffer,
                                                    int byte_length,
                                                    int byte_capacity) {
  repr_.TakeOwnershipOf(buffer, byte_length, byte_capacity);
  return *this;
}

UnicodeText& UnicodeText::PointToUTF8(const char* buffer, int byte_length) {
  if (UniLib::IsInterchangeValid(buffer, byte_length)) {
    repr_.PointTo(buffer, byte_length);
    return *this;
  }
  // Only the warning is rate-limited; the repair below happens on every call.
  if (PointToWarningDue()) LogNotInterchangeValid(buffer, byte_length);
  repr_.Copy(buffer, byte_length);
  ConvertToInterchangeValid();
  return *this;
}

absl::Status UnicodeText::PointToUTF8WithStatus(absl::string_view utf8) {
  // The text's lengths are ints.
  if (utf8.size() > static_cast<size_t>(std::numeric_limits<int>::max())) {
    return absl::InvalidArgumentError(absl::StrCat(
        "UTF-8 buffer of ", utf8.size(),
        " bytes is too long for a UnicodeText"));
  }
  // The span is the length of the valid prefix: "ab\x01" gives 2 of 3 and is refused, with 2 as
  // the index of the bad byte. repr_ is not touched until both checks have passed.
  const size_t valid = UniLib::SpanInterchangeValid(utf8);
  if (valid != utf8.size()) {
    return absl::InvalidArgumentError(absl::StrCat(
        "UTF-8 buffer is not interchange-valid, first invalid byte index: ",
        valid));
  }
  repr_.PointTo(utf8.data(), static_cast<int>(utf8.size()));
  return absl::OkStatus();
}

UnicodeText& UnicodeText::UnsafePointToUTF8(const char* buffer,
                                            int byte_length) {
  repr_.PointTo(buffer, byte_length);
  return *this;
}

// Borrows the current buffer of `src`; if an append to `src` later reallocates an owned buffer,
// this alias is left dangling.
UnicodeText& UnicodeText::PointTo(const UnicodeText& src) {
  repr_.PointTo(src.repr_.data_, src.repr_.size_);
  return *this;
}

UnicodeText& UnicodeText::PointTo(const const_iterator& first,
                                  const const_iterator& last) {
  CHECK(first <= last) << " Incompatible iterators";
  repr_.PointTo(first.it_, static_cast<int>(last.it_ - first.it_));
  return *this;
}

// `u` may be this text: the length is passed by value, and Repr::append finds the bytes again
// after a reallocation.
UnicodeText& UnicodeText::append(const UnicodeText& u) {
  repr_.append(u.repr_.data_, u.repr_.size_);
  return *this;
}

UnicodeText& UnicodeText::append(const const_iterator& first,
                                 const const_iterator& last) {
  CHECK(first <= last) << " Incompatible iterators";
  repr_.append(first.it_, static_cast<int>(last.it_ - first.it_));
  return *this;
}

UnicodeText& UnicodeText::UnsafeAppendUTF8(const char* utf8, int len) {
  repr_.append(utf8, len);
  return *this;
}

UnicodeText& UnicodeText::push_back(char32 c) {
  // Printable ASCII is one byte and needs no validation. Control characters go through the full
  // check below.
  if (c >= 0x20 && c <= 0x7E) {
    repr_.AppendByte(static_cast<char>(c));
    return *this;
  }
  // A value beyond the int range, such as char32(-1), turns negative in the cast and is refused.
  if (UniLib::IsInterchangeValid(static_cast<int>(c))) {
    char buf[UTFmax];
    const Rune r = static_cast<Rune>(c);
    repr_.append(buf, runetochar(buf, &r));
    return *this;
  }
  LOG(WARNING) << "Not an interchange-valid Unicode code point: "
               << absl::StrFormat("U+%04X", static_cast<uint32_t>(c));
  // The substitute keeps the rule that each call appends exactly one character.
  repr_.AppendByte(' ');
  return *this;
}

void UnicodeText::clear() { repr_.clear(); }

UnicodeText::const_iterator UnicodeText::find(const UnicodeText& look,
                                              const_iterator start_pos) const {
  CHECK(start_pos.utf8_data() >= utf8_data());
  CHECK(start_pos.utf8_data() <= utf8_data() + utf8_length());
  return UnsafeFind(look, start_pos);
}

UnicodeText::const_iterator UnicodeText::find(const UnicodeText& look) const {
  return UnsafeFind(look, begin());
}

// Searches bytes, not code points. That works because in valid UTF-8 a lead byte cannot be
// mistaken for a continuation byte, so a well-formed `look` matches only at character starts. An
// empty `look` matches at the start position itself.
UnicodeText::const_iterator UnicodeText::UnsafeFind(
    const UnicodeText& look, const_iterator start_pos) const {
  const absl::string_view text(repr_.data_, repr_.size_);
  const char* const p = start_pos.utf8_data();
  // Compared as addresses: the position may come from another text.
  const uintptr_t pos = reinterpret_cast<uintptr_t>(p);
  const uintptr_t lo = reinterpret_cast<uintptr_t>(text.data());
  // The position just past the last byte is allowed, so a search from end() is legal.
  if (pos < lo || pos > lo + text.size()) return end();
  const size_t found = text.find(
      absl::string_view(look.repr_.data_, look.repr_.size_), pos - lo);
  if (found == absl::string_view::npos) return end();
  return IteratorAt(repr_.data_ + found);
}

// Looks for the encoded bytes of U+FFFD. A truncated character that merely reads as U+FFFD when
// decoded does not count.
bool UnicodeText::HasReplacementChar() const {
  return absl::string_view(repr_.data_, repr_.size_).find("\xEF\xBF\xBD") !=
         absl::string_view::npos;
}

UnicodeText::const_iterator UnicodeText::MakeIterator(const char* p) const {
  CHECK(p != nullptr);
  const char* const start = utf8_data();
  const char* const end = start + utf8_length();
  CHECK(p >= start);
  CHECK(p <= end);
  // The end is tested first, since the byte at `end` lies outside the text and must not be read.
  CHECK(p == end || !UniLib::IsTrailByte(*p));
  return IteratorAt(p);
}

std::string UnicodeText::DebugString() const {
  return absl::StrFormat("{UnicodeText %p chars=%d repr=%s}",
                         static_cast<const void*>(this), size(),
                         repr_.DebugString());
}

// Compares bytes only, so an alias equals an owned copy of the same text.
bool operator==(const UnicodeText& a, const UnicodeText& b) {
  if (&a == &b) return true;
  return absl::string_view(a.repr_.data_, a.repr_.size_) ==
         absl::string_view(b.repr_.data_, b.repr_.size_);
}

// Compacts with two cursors and needs writable, owned bytes. Each replacement writes one byte for
// one or more consumed, so `out` cannot overtake `in` and no extra room is needed. In "a\xC2\x85"
// "b", `a` is kept, the two bytes of U+0085 become one space and `b` moves down, so 4 bytes shrink
// to 3.
void UnicodeText::ConvertToInterchangeValid() {
  char* const start = repr_.data_;
  const char* in = start;
  const char* const end = start + repr_.size_;
  char* out = start;
  while (in < end) {
    const int good = UniLib::SpanInterchangeValid(in, static_cast<int>(end - in));
    memmove(out, in, good);
    in += good;
    out += good;
    if (in >= end) break;
    Rune rune;
    int consumed;
    // A whole character outside the interchange set becomes one space; each
    // byte of a malformed sequence becomes its own space.
    const bool real = isvalidcharntorune(in, static_cast<int>(end - in), &rune,
                                         &consumed);
    *out++ = ' ';
    in += (real && consumed > 0) ? consumed : 1;
  }
  repr_.size_ = static_cast<int>(out - start);
}

// ------------------------------------------------------------- iterators

char32 UnicodeText::const_iterator::operator*() const {
  // Covers end() and a default-constructed iterator, whose pointers are all null.
  if (it_ >= end_) return 0xFFFD;
  const unsigned char c0 = Byte(it_);
  if (c0 < 0x80) return c0;
  const int n = c0 < 0xE0 ? 2 : c0 < 0xF0 ? 3 : 4;
  // Must precede the reads of the following bytes, which could otherwise lie past the text.
  if (end_ - it_ < n) return 0xFFFD;
  const unsigned char c1 = Byte(it_ + 1);
  // C3 A9 gives 3 << 6 | 0x29 = 0xE9.
  if (n == 2) return ((c0 & 0x1F) << 6) | (c1 & 0x3F);
  const unsigned char c2 = Byte(it_ + 2);
  if (n == 3) return ((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) | (c2 & 0x3F);
  const unsigned char c3 = Byte(it_ + 3);
  // F0 9F 98 80 gives 0x1F000 | 0x600 = 0x1F600.
  return ((c0 & 0x07) << 18) | ((c1 & 0x3F) << 12) | ((c2 & 0x3F) << 6) |
         (c3 & 0x3F);
}

UnicodeText::const_iterator& UnicodeText::const_iterator::operator++() {
  if (it_ < end_) {
    // The clamp makes a truncated last character step exactly onto end(), which loops testing `!=
    // end()` depend on.
    it_ += std::min<ptrdiff_t>(UniLib::LeadByteLength(*it_), end_ - it_);
  }
  return *this;
}

UnicodeText::const_iterator UnicodeText::const_iterator::operator++(int) {
  const_iterator result(*this);
  ++*this;
  return result;
}

// A run of stray continuation bytes is crossed in a single step, stopping at the start of the text
// if no lead byte is found.
UnicodeText::const_iterator& UnicodeText::const_iterator::operator--() {
  if (it_ > start_) --it_;
  while (it_ > start_ && UniLib::IsTrailByte(*it_)) --it_;
  return *this;
}

UnicodeText::const_iterator UnicodeText::const_iterator::operator--(int) {
  const_iterator result(*this);
  --*this;
  return result;
}

int UnicodeText::const_iterator::utf8_length() const {
  if (it_ >= end_) return 0;
  return static_cast<int>(std::min<ptrdiff_t>(CopyLength(it_), end_ - it_));
}

// `out` needs room for 4 bytes; no terminator is written, and at the end nothing is copied.
int UnicodeText::const_iterator::get_utf8(char* out) const {
  const int n = utf8_length();
  if (n > 0) memcpy(out, it_, n);
  return n;
}

std::string UnicodeText::const_iterator::get_utf8_string() const {
  return std::string(it_, utf8_length());
}

std::string UnicodeText::const_iterator::DebugString() const {
  return absl::StrFormat("{iter %p}", static_cast<const void*>(it_));
}

int distance(const UnicodeText::const_iterator& first,
             const UnicodeText::const_iterator& last) {
  if (!(first.it_ < last.it_)) return 0;
  return CountChars(first.it_, last.it_);
}

// -------------------------------------------------------- free functions

std::string CodepointString(const UnicodeText& t) {
  std::string s;
  for (char32 c : t) absl::StrAppendFormat(&s, "%X ", static_cast<uint32_t>(c));
  return s;
}

UnicodeText UTF32ToUnicodeText(const std::u32string& text) {
  UnicodeText t;
  for (char32 c : text) {
    // Checked here because push_back would log a warning for each bad value.
    t.push_back(UniLib::IsInterchangeValid(static_cast<int>(c)) ? c : U' ');
  }
  return t;
}

// Yields one value per iterator step. On unchecked text that can differ from size(): a lone byte
// 80 counts as no character but still yields a value.
std::u32string UnicodeTextToUTF32(const UnicodeText& text) {
  std::u32string out;
  for (char32 c : text) out.push_back(c);
  return out;
}
