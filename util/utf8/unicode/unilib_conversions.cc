// Case and width conversion, escaping, and the case drivers.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_format.h"
#include "strings/encoding/log_excerpt.h"
#include "util/utf8/unicode/offsetmap.h"
#include "util/utf8/unicode/rune.h"
#include "util/utf8/unicode/text_pieces.h"
#include "util/utf8/unicode/unilib.h"
#include "util/utf8/unicode/unilib_tables.h"
#include "util/utf8/unicode/utf8statetable.h"

namespace {

// Converts UTF-8 text between cases and widths, and escapes it, mostly by running state tables.
// Public UniLib conversions first get a valid source, through WithValidSource for buffer forms or
// ValidSource for most string forms. A driver then reports bytes consumed and filled plus an exit
// code, and string forms that can outgrow their first buffer go on from there with more room.
// Lower-casing and folding switch between an ASCII fast path and the tables. The global functions
// named UTF8To...Replace call the drivers directly, with no repair and no handling of overlapping
// buffers.
constexpr int kStackBytes = 256;

inline uint32_t LoadUnaligned32(const uint8_t* p) {
  uint32_t v;
  memcpy(&v, p, sizeof(v));
  return v;
}

inline void Store32(uint8_t* p, uint32_t v) { memcpy(p, &v, sizeof(v)); }

// A buffer on the stack up to kStackBytes, else on the heap.
class ScratchBuffer {
 public:
  // Up to kStackBytes, data_ keeps its initial value, the array inside the object, so a size of 0
  // still gives a usable pointer.
  explicit ScratchBuffer(int size) {
    if (size > kStackBytes) {
      heap_ = std::make_unique<char[]>(size);
      data_ = heap_.get();
    }
  }
  char* data() { return data_; }

 private:
  char stack_[kStackBytes];
  std::unique_ptr<char[]> heap_;
  // May point into this same object, so a ScratchBuffer has to stay where it was built.
  char* data_ = stack_;
};

absl::string_view View(const char* src, int src_len) {
  // A negative length would turn into a huge size_t in the view.
  CHECK(src_len >= 0);
  return absl::string_view(src, src_len);
}

bool Overlaps(const char* a, int a_len, const char* b, int b_len) {
  // The ranges are half-open, so buffers that merely touch don't overlap: with a at 0..3 and b at
  // 4..7, b < a + a_len fails.
  return a < b + b_len && b < a + a_len;
}

// Repairs are logged with a bounded excerpt of the input, at most once a
// minute.
void LogInvalid(absl::string_view shown) {
  // One limit is shared by all conversions, so a report about one text can hold back the report
  // about another.
  static TOLVAx_strings::LogRateLimit limit;
  if (!limit.Due()) return;
  LOG(ERROR) << "Invalid UTF-8: " << TOLVAx_strings::LogExcerpt(shown);
}

// Runs fn over structurally valid text: the source itself, or a copy whose
// bad bytes became spaces (logged, showing `shown_from` onward). A source
// that overlaps the output is also read from a copy, so that a conversion
// that grows cannot overwrite bytes it has yet to read.
template <typename Fn>
void WithValidSource(const char* src, int src_len, const char* dst,
                     int dst_len, int shown_from, Fn fn) {
  CHECK(src_len >= 0);
  const bool valid = UniLib::IsStructurallyValid(src, src_len);
  if (valid && !Overlaps(src, src_len, dst, dst_len)) {
    fn(absl::string_view(src, src_len));
    return;
  }
  if (!valid) {
    // The log shows the original bytes, not the repaired copy. std::min keeps substr in range,
    // since a start beyond the end would throw; a text no longer than shown_from logs an empty
    // excerpt.
    LogInvalid(absl::string_view(src, src_len)
                   .substr(std::min(src_len, shown_from)));
  }
  ScratchBuffer copy(src_len);
  memmove(copy.data(), src, src_len);
  if (!valid) {
    // The repair replaces byte for byte, so the consumed counts that fn reports also hold for src.
    UniLib::CoerceToStructurallyValid(copy.data(), src_len, ' ', copy.data(),
                                      src_len);
  }
  // The copy is destroyed on return, so fn must not keep the view.
  fn(absl::string_view(copy.data(), src_len));
}

// The source itself when valid, else its repaired copy in `storage`.
absl::string_view ValidSource(absl::string_view src, std::string* storage) {
  if (UniLib::IsStructurallyValid(src)) return src;
  LogInvalid(src);
  storage->assign(src.data(), src.size());
  UniLib::CoerceToStructurallyValid(storage, ' ');
  // The view refers to storage, which the caller must keep alive and unchanged while reading the
  // result.
  return *storage;
}

// Converts valid text of any length piece by piece; every conversion here
// works character by character, so the pieces give what the whole would.
template <typename Convert>
std::string ConvertPieces(absl::string_view s, Convert convert) {
  // A text that fits one piece is returned as converted, without being appended to a second
  // string.
  if (s.size() <= utf8_pieces::MaxLength()) return convert(s);
  std::string out;
  out.reserve(s.size());
  utf8_pieces::ForEach(s,
                       [&](absl::string_view piece) { out += convert(piece); });
  return out;
}

// Lower-cases ASCII up to the first byte of 0x80 or above, four bytes at a
// time once the output is aligned. Returns kExitOK when fewer than four
// source bytes remain after it, kExitDoAgain otherwise.
int AsciiToLowerFast(absl::string_view src, char* dst, int dst_len,
                     int* bytes_consumed, int* bytes_filled,
                     int* chars_changed, OffsetMap* map) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  *chars_changed = 0;
  // Every ASCII byte yields one byte, so a single check against the whole source lets the loops
  // below write without testing for space. It also refuses a buffer that would have held just the
  // ASCII run; the string forms then come back with more room.
  if (dst_len < 0 || static_cast<size_t>(dst_len) < src.size()) {
    return kExitDstSpaceFull;
  }
  const uint8_t* const begin = reinterpret_cast<const uint8_t*>(src.data());
  const uint8_t* const end = begin + src.size();
  const uint8_t* s = begin;
  uint8_t* d = reinterpret_cast<uint8_t*>(dst);
  int changed = 0;
  // Goes byte by byte until d is a multiple of 4, so that the word stores below are aligned. Only
  // the output is aligned; s may be at any address, hence the unaligned load.
  while (s < end && *s < 0x80 && (reinterpret_cast<uintptr_t>(d) & 3) != 0) {
    changed += AsciiChangedTbl[*s];
    *d++ = AsciiToLowerTbl[*s++];
  }
  // Fails only when the loop above stopped at a non-ASCII byte. Testing s == end first avoids
  // reading past the source.
  if (s == end || *s < 0x80) {
    while (end - s >= 4) {
      const uint32_t w = LoadUnaligned32(s);
      // Some byte of the word is 0x80 or above; the byte loop below still takes the ASCII in front
      // of it.
      if ((w & 0x80808080) != 0) break;
      // Capitals are 0x41..0x5A and lack bit 0x20. "the " (74 68 65 20) has it in each byte and is
      // stored whole; "The " begins with 54, which lacks it, so the word goes through the table. A
      // line feed lacks it too and merely takes the slower way.
      if ((w & 0x20202020) == 0x20202020) {
        Store32(d, w);  // no capital letter has bit 0x20
      } else {
        for (int k = 0; k < 4; ++k) {
          changed += AsciiChangedTbl[s[k]];
          d[k] = AsciiToLowerTbl[s[k]];
        }
      }
      s += 4;
      d += 4;
    }
    while (s < end && *s < 0x80) {
      changed += AsciiChangedTbl[*s];
      *d++ = AsciiToLowerTbl[*s++];
    }
  }
  const int n = static_cast<int>(s - begin);
  // Lengths match byte for byte, so the map gets one unchanged run even when letters changed case.
  if (map != nullptr && n > 0) map->AddUnchanged(n);
  *bytes_consumed = n;
  *bytes_filled = n;
  *chars_changed = changed;
  // kExitOK doesn't mean that the source is used up: as many as three bytes may be left, so the
  // caller has to compare the counts.
  return end - s < 4 ? kExitOK : kExitDoAgain;
}

// Lower-casing and folding: ASCII runs take the fast path, the rest the
// table, until neither asks to go on.
int LowerOrFoldDriver(const UTF8StateMachineObj* st, absl::string_view src,
                      char* dst, int dst_len, int* bytes_consumed,
                      int* bytes_filled, int* chars_changed, OffsetMap* map) {
  const int len = static_cast<int>(src.size());
  int consumed = 0;
  int filled = 0;
  int changed = 0;
  int e = kExitOK;
  do {
    int c = 0;
    int f = 0;
    int ch = 0;
    // Each round tries the fast path when the next byte is ASCII, then gives the table what
    // follows. For 41 42 C3 89 the fast path takes two bytes and reports kExitOK, but consumed is
    // 2 of 4, so the table still runs and its exit code is the one that counts.
    if (consumed < len && static_cast<uint8_t>(src[consumed]) < 0x80) {
      e = AsciiToLowerFast(src.substr(consumed), dst + filled, dst_len - filled,
                           &c, &f, &ch, map);
      consumed += c;
      filled += f;
      changed += ch;
      // The totals already include earlier rounds, so a caller can go on from consumed with a
      // larger buffer.
      if (e == kExitDstSpaceFull) break;
    }
    if (consumed < len) {
      e = utf8statetable_internal::UTF8GenericReplaceOnce(
          st, src.substr(consumed), dst + filled, dst_len - filled, true, &c,
          &f, &ch, map);
      // A table that asked to go on without consuming anything could keep this loop running
      // forever.
      CHECK((e != kExitDoAgain) || (c > 0))
          << "Internal error: GenericReplace source pointer did not advance.";
      consumed += c;
      filled += f;
      changed += ch;
    }
  } while (e == kExitDoAgain);
  *bytes_consumed = consumed;
  *bytes_filled = filled;
  *chars_changed = changed;
  return e;
}

// The string-form loop: converts into buffers of `size` bytes, growing by
// half whenever the output runs out, and appends what was written.
template <typename Driver>
std::string ConvertToString(absl::string_view src, int size, Driver driver) {
  std::string out;
  for (;;) {
    ScratchBuffer buf(size);
    int consumed = 0;
    int filled = 0;
    const int e = driver(src, buf.data(), size, &consumed, &filled);
    // The output of an incomplete round is kept and its source removed, so the next round goes on
    // from there instead of starting over.
    out.append(buf.data(), filled);
    src.remove_prefix(consumed);
    if (e != kExitDstSpaceFull || src.empty()) break;
    // The minimum step of 8 matters for small sizes: 40 grows to 60, but 4 grows to 12, not 6. A
    // driver that refuses any buffer shorter than the rest of the source thus gets enough room in
    // the end.
    size += std::max(size / 2, 8);
  }
  return out;
}

int LowerDriver(const UTF8StateMachineObj* st, OffsetMap* map,
                absl::string_view src, char* dst, int dst_len, int* consumed,
                int* filled) {
  int changed;
  // Drops the change count, so that the lambdas below fit the five-argument driver that
  // ConvertToString calls.
  return LowerOrFoldDriver(st, src, dst, dst_len, consumed, filled, &changed,
                           map);
}

const UTF8StateMachineObj* LowerTable(bool plain_lower, bool ja) {
  // plain_lower wins; ja is looked at only without it.
  if (plain_lower) return &utf8cvtlower_obj;
  return ja ? &utf8cvtlowerorigja_obj : &utf8cvtlowerorig_obj;
}

int GenericDriver(const UTF8StateMachineObj* st, bool is_plain_text,
                  absl::string_view src, char* dst, int dst_len, int* consumed,
                  int* filled) {
  int changed;
  return UTF8GenericReplace(st, src, dst, dst_len, is_plain_text, consumed,
                            filled, &changed, nullptr);
}

// Scans for the first character the conversion changes, copies the prefix
// before it, and converts the rest.
void ApplyWideCompatibility(const UTF8StateMachineObj* scan,
                            const UTF8StateMachineObj* cvt, const char* src,
                            int src_len, char* dst, int dst_len,
                            bool is_plain_text, int* bytes_consumed,
                            int* bytes_filled) {
  *bytes_consumed = 0;
  *bytes_filled = 0;
  WithValidSource(src, src_len, dst, dst_len, 0, [&](absl::string_view s) {
    // The counts were zeroed above, so returning here reports that nothing was converted. Past
    // this test prefix <= src_len <= dst_len, so copying the prefix can't overrun dst.
    if (dst_len < src_len) return;
    int prefix;
    UTF8GenericScan(scan, s, &prefix);
    if (s.data() != dst) memmove(dst, s.data(), prefix);
    *bytes_consumed = prefix;
    *bytes_filled = prefix;
    // The scan found nothing to change, so the copied prefix is already the whole answer.
    if (prefix == src_len) return;
    int c;
    int f;
    int ch;
    // c and f count from the end of the prefix, so they are added to the counts already stored.
    UTF8GenericReplace(cvt, s.substr(prefix), dst + prefix, dst_len - prefix,
                       is_plain_text, &c, &f, &ch, nullptr);
    *bytes_consumed += c;
    *bytes_filled += f;
  });
}

// Converts what the first, source-sized conversion left over into buffers
// that start at `size` bytes and double.
template <typename Convert>
void ConvertRest(absl::string_view src, int consumed, int size,
                 std::string* out, Convert convert) {
  // size must be above 0 when the loop is entered, as doubling 0 would never give the conversion
  // any room.
  while (consumed < static_cast<int>(src.size())) {
    const absl::string_view rest = src.substr(consumed);
    ScratchBuffer buf(size);
    int c = 0;
    int f = 0;
    convert(rest, buf.data(), size, &c, &f);
    out->append(buf.data(), f);
    // No progress may just mean that the buffer was too small, so the size keeps doubling until it
    // is far above the rest: with 10 bytes left, giving up takes a buffer of more than 104 bytes.
    if (c == 0 && static_cast<size_t>(size) > 4 * rest.size() + 64) {
      // Nothing more converts; keep the rest rather than lose it.
      out->append(rest.data(), rest.size());
      return;
    }
    consumed += c;
    size *= 2;
  }
}

// The escape of one character into buf (at least 10 bytes); its length.
int EscapeRune(Rune r, char* buf) {
  // The short escapes come first, because quotes and the backslash would otherwise pass as
  // printable ASCII below.
  switch (r) {
    case '\n':
      memcpy(buf, "\\n", 2);
      return 2;
    case '\r':
      memcpy(buf, "\\r", 2);
      return 2;
    case '\t':
      memcpy(buf, "\\t", 2);
      return 2;
    case '"':
      memcpy(buf, "\\\"", 2);
      return 2;
    case '\'':
      memcpy(buf, "\\'", 2);
      return 2;
    case '\\':
      memcpy(buf, "\\\\", 2);
      return 2;
    default:
      break;
  }
  if (r >= 0x20 && r <= 0x7E) {
    buf[0] = static_cast<char>(r);
    return 1;
  }
  if (r <= 0xFFFF) {
    absl::SNPrintF(buf, 7, "\\u%04X", r);
    return 6;
  }
  // Code points above U+FFFF don't fit four digits: U+1F600 becomes \U0001F600.
  absl::SNPrintF(buf, 11, "\\U%08X", r);
  return 10;
}

// Escapes valid text into dst, stopping before a character that does not fit.
void EscapeInto(absl::string_view s, char* dst, int dst_len,
                int* bytes_consumed, int* bytes_filled) {
  const int len = static_cast<int>(s.size());
  int pos = 0;
  int out = 0;
  while (pos < len) {
    Rune r;
    int n = charntorune(&r, s.data() + pos, len - pos);
    if (n == 0) n = len - pos;  // cannot happen in valid text
    char buf[16];
    // The escape goes to buf first, because its length decides whether it fits; dst thus never
    // ends in half an escape. For C3 A9 0A and a dst_len of 7, the first character takes 6 bytes
    // and the second would bring the total to 8, so 2 bytes are consumed and 6 filled.
    const int w = EscapeRune(r, buf);
    if (out + w > dst_len) break;
    memcpy(dst + out, buf, w);
    out += w;
    pos += n;
  }
  *bytes_consumed = pos;
  *bytes_filled = out;
}

}  // namespace

int UTF8ToLowerReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed, bool plain_lower, bool ja,
                       OffsetMap* map) {
  // The exit code is passed on: kExitDstSpaceFull tells the caller that the output ran out and
  // that bytes_consumed marks where to go on. map may be null.
  return LowerOrFoldDriver(LowerTable(plain_lower, ja), src, dst, dst_len,
                           bytes_consumed, bytes_filled, chars_changed, map);
}

int UTF8ToUpperReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return UTF8GenericReplace(&utf8cvtupper_obj, src, dst, dst_len, true,
                            bytes_consumed, bytes_filled, chars_changed,
                            nullptr);
}

int UTF8ToTitleReplace(absl::string_view src, char* dst, int dst_len,
                       int* bytes_consumed, int* bytes_filled,
                       int* chars_changed) {
  return UTF8GenericReplace(&utf8cvttitle_obj, src, dst, dst_len, true,
                            bytes_consumed, bytes_filled, chars_changed,
                            nullptr);
}

int UTF8ToFoldedReplace(absl::string_view src, char* dst, int dst_len,
                        int* bytes_consumed, int* bytes_filled,
                        int* chars_changed) {
  // Folding can share the lower-casing driver because both treat ASCII letters alike; only the
  // table for the other text differs.
  return LowerOrFoldDriver(&utf8cvtfolded_obj, src, dst, dst_len,
                           bytes_consumed, bytes_filled, chars_changed,
                           nullptr);
}

namespace UniLib {

void ToLower(const char* src, int src_len, char* dst, int dst_len,
             int* bytes_consumed, int* bytes_filled, OffsetMap* map) {
  // The driver's exit code is dropped, so a caller notices a full buffer only by comparing
  // bytes_consumed with src_len.
  WithValidSource(src, src_len, dst, dst_len, 0, [&](absl::string_view s) {
    LowerDriver(&utf8cvtlower_obj, map, s, dst, dst_len, bytes_consumed,
                bytes_filled);
  });
}

std::string ToLower(const char* src, int src_len) {
  return ToLower(View(src, src_len));
}

std::string ToLower(absl::string_view src) {
  std::string storage;
  // Validity is settled once for the whole text before it is split. storage is declared here so
  // that a repaired copy outlives the pieces that point into it.
  return ConvertPieces(ValidSource(src, &storage), [](absl::string_view s) {
    // Some lower-case forms are longer: U+023A has two bytes, its lower case U+2C65 three. The 32
    // spare bytes absorb a few of these before another round is needed.
    return ConvertToString(s, static_cast<int>(s.size()) + 32,
                           [](absl::string_view in, char* dst, int dst_len,
                              int* consumed, int* filled) {
                             return LowerDriver(&utf8cvtlower_obj, nullptr, in,
                                                dst, dst_len, consumed, filled);
                           });
  });
}

void ToLowerHack(const char* src, int src_len, bool ja, char* dst,
                 int dst_len, int* bytes_consumed, int* bytes_filled,
                 OffsetMap* map) {
  WithValidSource(src, src_len, dst, dst_len, 0, [&](absl::string_view s) {
    LowerDriver(LowerTable(false, ja), map, s, dst, dst_len, bytes_consumed,
                bytes_filled);
  });
}

std::string ToLowerHack(const char* src, int src_len, bool ja,
                        OffsetMap* map) {
  std::string storage;
  const absl::string_view s =
      ValidSource(View(src, src_len), &storage);
  const UTF8StateMachineObj* st = LowerTable(false, ja);
  // The same map goes to the driver in every round, so a text converted through several buffers is
  // still recorded in one map, in source order.
  return ConvertToString(s, static_cast<int>(s.size()) + 8,
                         [st, map](absl::string_view in, char* dst,
                                   int dst_len, int* consumed, int* filled) {
                           return LowerDriver(st, map, in, dst, dst_len,
                                              consumed, filled);
                         });
}

void ToUpper(const char* src, int src_len, char* dst, int dst_len,
             int* bytes_consumed, int* bytes_filled) {
  WithValidSource(src, src_len, dst, dst_len, 0, [&](absl::string_view s) {
    GenericDriver(&utf8cvtupper_obj, true, s, dst, dst_len, bytes_consumed,
                  bytes_filled);
  });
}

std::string ToUpper(const char* src, int src_len) {
  return ToUpper(View(src, src_len));
}

std::string ToUpper(absl::string_view src) {
  std::string storage;
  return ConvertPieces(ValidSource(src, &storage), [](absl::string_view s) {
    // Unlike ToLower, this sends ASCII through the table too.
    return ConvertToString(s, static_cast<int>(s.size()) + 8,
                           [](absl::string_view in, char* dst, int dst_len,
                              int* consumed, int* filled) {
                             return GenericDriver(&utf8cvtupper_obj, true, in,
                                                  dst, dst_len, consumed,
                                                  filled);
                           });
  });
}

std::string ToTitle(const char* src, int src_len) {
  std::string storage;
  const absl::string_view s =
      ValidSource(View(src, src_len), &storage);
  return ConvertToString(s, static_cast<int>(s.size()) + 8,
                         [](absl::string_view in, char* dst, int dst_len,
                            int* consumed, int* filled) {
                           return GenericDriver(&utf8cvttitle_obj, true, in,
                                                dst, dst_len, consumed, filled);
                         });
}

void ToFolded(const char* src, int src_len, char* dst, int dst_len,
              int* bytes_consumed, int* bytes_filled) {
  // This form has always shown only what follows the first 256 bytes.
  WithValidSource(src, src_len, dst, dst_len, kStackBytes,
                  [&](absl::string_view s) {
                    // The log offset is kStackBytes itself, so changing the size of the stack
                    // buffer would also move the excerpt.
                    LowerDriver(&utf8cvtfolded_obj, nullptr, s, dst, dst_len,
                                bytes_consumed, bytes_filled);
                  });
}

std::string ToFolded(const char* src, int src_len) {
  return ToFolded(View(src, src_len));
}

std::string ToFolded(absl::string_view src) {
  std::string storage;
  return ConvertPieces(ValidSource(src, &storage), [](absl::string_view s) {
    const int len = static_cast<int>(s.size());
    // Folding can turn one character into several, as U+0390 grows from two bytes to six, so the
    // spare room scales with the text: 1600 bytes start with 1600 + 100 + 8 = 1708.
    return ConvertToString(s, len + len / 16 + 8,
                           [](absl::string_view in, char* dst, int dst_len,
                              int* consumed, int* filled) {
                             return LowerDriver(&utf8cvtfolded_obj, nullptr,
                                                in, dst, dst_len, consumed,
                                                filled);
                           });
  });
}

void FullwidthToHalfwidth(const char* src, int src_len, char* dst,
                          int dst_len, bool is_plain_text,
                          int* bytes_consumed, int* bytes_filled) {
  // The two tables must belong together: whatever the scan passes over is copied and never reaches
  // the conversion.
  ApplyWideCompatibility(&utf8scannotfw_obj, &utf8cvtfw_obj, src, src_len,
                         dst, dst_len, is_plain_text, bytes_consumed,
                         bytes_filled);
}

std::string FullwidthToHalfwidth(const char* src, int src_len,
                                 bool is_plain_text) {
  std::string storage;
  const absl::string_view s =
      ValidSource(View(src, src_len), &storage);
  const int len = static_cast<int>(s.size());
  std::string out(len, '\0');
  int consumed = 0;
  int filled = 0;
  // The output is as long as the source, the least that the buffer form accepts. s is already
  // repaired, so consumed counts the same bytes that ConvertRest continues with.
  FullwidthToHalfwidth(s.data(), len, out.data(), len, is_plain_text,
                       &consumed, &filled);
  out.resize(filled);
  // Markup output can outgrow the source, as a full-width ampersand has three bytes and its entity
  // five. Twice len also satisfies the buffer form, which converts nothing into less than the
  // source length.
  ConvertRest(s, consumed, std::max(2 * len, 32), &out,
              [is_plain_text](absl::string_view rest, char* dst, int dst_len,
                              int* c, int* f) {
                FullwidthToHalfwidth(rest.data(), static_cast<int>(rest.size()),
                                     dst, dst_len, is_plain_text, c, f);
              });
  return out;
}

void FullwidthAlphanumToHalfwidth(const char* src, int src_len, char* dst,
                                  int dst_len, int* bytes_consumed,
                                  int* bytes_filled) {
  ApplyWideCompatibility(&utf8scannotfw_an_obj, &utf8cvtfw_an_obj, src,
                         src_len, dst, dst_len, true, bytes_consumed,
                         bytes_filled);
}

std::string FullwidthAlphanumToHalfwidth(const char* src, int src_len) {
  std::string out(View(src, src_len).size(), '\0');
  int consumed = 0;
  int filled = 0;
  // One pass is enough, since the output is never longer than the source: a full-width letter
  // shrinks from three bytes to one. The repair of bad bytes happens inside this call.
  FullwidthAlphanumToHalfwidth(src, src_len, out.data(), src_len, &consumed,
                               &filled);
  out.resize(filled);
  return out;
}

void FullwidthKatakanaToHalfwidth(const char* src, int src_len, char* dst,
                                  int dst_len, int* bytes_consumed,
                                  int* bytes_filled) {
  ApplyWideCompatibility(&utf8scannothwk_obj, &utf8cvthwk_obj, src, src_len,
                         dst, dst_len, true, bytes_consumed, bytes_filled);
}

std::string FullwidthKatakanaToHalfwidth(const char* src, int src_len) {
  std::string storage;
  const absl::string_view s =
      ValidSource(View(src, src_len), &storage);
  const int len = static_cast<int>(s.size());
  std::string out(len, '\0');
  int consumed = 0;
  int filled = 0;
  FullwidthKatakanaToHalfwidth(s.data(), len, out.data(), len, &consumed,
                               &filled);
  out.resize(filled);
  // A voiced katakana can double: U+30AC has three bytes, its half-width letter and sound mark six
  // together. Twice the rest leaves room for that, and the size is above 0 whenever the loop runs,
  // because consumed is then below len.
  ConvertRest(s, consumed, 2 * (len - consumed), &out,
              [](absl::string_view rest, char* dst, int dst_len, int* c,
                 int* f) {
                int changed;
                UTF8GenericReplace(&utf8cvthwk_obj, rest, dst, dst_len, true, c,
                                   f, &changed, nullptr);
              });
  return out;
}

void UTF8EscapeString(const char* src, int src_len, char* dst, int dst_len,
                      int* bytes_consumed, int* bytes_filled) {
  WithValidSource(src, src_len, dst, dst_len, 0, [&](absl::string_view s) {
    EscapeInto(s, dst, dst_len, bytes_consumed, bytes_filled);
  });
}

std::string UTF8EscapeString(const char* src, int src_len) {
  return UTF8EscapeString(View(src, src_len));
}

std::string UTF8EscapeString(absl::string_view src) {
  std::string storage;
  const absl::string_view s = ValidSource(src, &storage);
  std::string out;
  // A lower bound for the output, as no escape is shorter than the UTF-8 form of its character.
  out.reserve(s.size());
  utf8_pieces::ForEach(s, [&out](absl::string_view piece) {
    const int len = static_cast<int>(piece.size());
    int pos = 0;
    while (pos < len) {
      Rune r;
      int n = charntorune(&r, piece.data() + pos, len - pos);
      if (n == 0) n = len - pos;
      char buf[16];
      // append reads buf only after EscapeRune, evaluated as its argument, has filled it.
      out.append(buf, EscapeRune(r, buf));
      pos += n;
    }
  });
  return out;
}

bool UTF8CharEqual(const char* a, const char* b) {
  const int n = LeadByteLength(a[0]);
  for (int i = 0; i < n; ++i) {
    // Comparing before the NUL test keeps b in bounds: if b ends first, its NUL differs from the
    // byte of a and the loop stops.
    if (a[i] != b[i]) return false;
    // Both strings end here, so a sequence cut short in the same way, such as E2 00 in each,
    // counts as equal, and nothing past the NUL is read.
    if (a[i] == '\0') return true;
  }
  return true;
}

}  // namespace UniLib
