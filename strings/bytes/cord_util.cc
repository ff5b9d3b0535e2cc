/*
 * Does case mapping, escaping, hex and small edits on cords, working by chunk or shared piece so
 * that a cord need not be flattened. The mapping and escaping helpers peek at a fragment,
 * transform it, and pass it on through CopyTo when nothing changed, which lets large fragments be
 * shared with a cord result. Cord and string variants of an operation run the same helper with a
 * different sink. The edits cut and rejoin cords with Subcord, RemoveSuffix and Append.
 */
#include "strings/bytes/cord_util.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "absl/log/check.h"
#include "absl/strings/ascii.h"
#include "absl/strings/cord_buffer.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "strings/bytes/byte_sink.h"
#include "strings/bytes/cord_byte_sink.h"
#include "strings/bytes/cord_reader.h"
#include "strings/encoding/encodings.h"

namespace {

template <bool kUpper>
absl::Cord MapCase(const absl::Cord& cord) {
  absl::Cord out;
  TOLVAx_CordByteSink sink(&out);
  TOLVAx_CordReader reader(cord);
  while (true) {
    const absl::string_view fragment = reader.Peek();
    if (fragment.empty()) break;
    const bool changes =
        std::any_of(fragment.begin(), fragment.end(), [](char c) {
          return kUpper ? absl::ascii_islower(c) : absl::ascii_isupper(c);
        });
    if (!changes) {
      // CopyTo also consumes the fragment, which moves the loop on. The sink holds nothing back,
      // so its output and the direct out.Append below stay in order.
      reader.CopyTo(&sink, fragment.size());
      continue;
    }
    std::string mapped(fragment);
    reader.Skip(fragment.size());
    if (kUpper) {
      absl::AsciiStrToUpper(&mapped);
    } else {
      absl::AsciiStrToLower(&mapped);
    }
    out.Append(TOLVAx_CordFromStringDestructive(&mapped));
  }
  return out;
}

void CEscapeToSink(const absl::Cord& cord, TOLVAx_strings::ByteSink* sink) {
  TOLVAx_CordReader reader(cord);
  while (true) {
    const absl::string_view fragment = reader.Peek();
    if (fragment.empty()) break;
    // CEscape treats each byte on its own, so escaping by fragment gives the same text as escaping
    // the whole.
    const std::string escaped = absl::CEscape(fragment);
    // Escaping only lengthens, so an equal length means no change.
    if (escaped.size() == fragment.size()) {
      reader.CopyTo(sink, fragment.size());
    } else {
      reader.Skip(fragment.size());
      sink->Append(escaped);
    }
  }
}

// Unescapes fragment by fragment, holding back raw bytes whose escape may
// continue in the next fragment.
bool CUnescapeToSink(const absl::Cord& cord, TOLVAx_strings::ByteSink* sink) {
  TOLVAx_CordReader reader(cord);
  std::string pending;
  std::string unescaped;
  while (true) {
    const absl::string_view fragment = reader.Peek();
    if (fragment.empty()) break;
    // Both facts are taken before Skip changes Available(). A final hex digit may belong to an
    // escape that goes on: "ab\x4" followed by "1!" must be joined to give "abA!", not decoded
    // apart.
    const bool last = fragment.size() == reader.Available();
    const bool ends_in_hex = absl::ascii_isxdigit(fragment.back());
    if (!pending.empty()) {
      pending.append(fragment.data(), fragment.size());
      reader.Skip(fragment.size());
      // Once pending is in use, later fragments go through it until it decodes, which keeps the
      // output in order; a failure here just waits for more bytes.
      if ((last || !ends_in_hex) && absl::CUnescape(pending, &unescaped)) {
        sink->Append(unescaped);
        pending.clear();
      }
      continue;
    }
    if (!last && ends_in_hex) {
      pending.assign(fragment.data(), fragment.size());
      reader.Skip(fragment.size());
      continue;
    }
    if (!absl::CUnescape(fragment, &unescaped)) {
      // Most likely an escape cut at the fragment's end.
      pending.assign(fragment.data(), fragment.size());
      reader.Skip(fragment.size());
      continue;
    }
    if (unescaped.size() == fragment.size()) {
      reader.CopyTo(sink, fragment.size());
    } else {
      reader.Skip(fragment.size());
      sink->Append(unescaped);
    }
  }
  // Left-over bytes mean an escape that did not become valid; text decoded before them has already
  // reached the sink.
  return pending.empty();
}

void HexToSink(const absl::Cord& cord, TOLVAx_strings::ByteSink* sink) {
  std::string hex;
  for (absl::string_view chunk : cord.Chunks()) {
    TOLVAx_strings::b2a_hex(reinterpret_cast<const unsigned char*>(chunk.data()),
                            &hex, chunk.size());
    sink->Append(hex);
  }
}

}  // namespace

absl::Cord TOLVAx_UpperCord(const absl::Cord& cord) {
  return MapCase<true>(cord);
}

absl::Cord TOLVAx_LowerCord(const absl::Cord& cord) {
  return MapCase<false>(cord);
}

absl::Cord TOLVAx_CordCEscape(const absl::Cord& cord) {
  absl::Cord out;
  TOLVAx_CordByteSink sink(&out);
  CEscapeToSink(cord, &sink);
  return out;
}

std::string TOLVAx_CordCEscapeString(const absl::Cord& cord) {
  std::string out;
  // An estimate, not a bound: an unprintable byte such as \001 takes four characters, and the
  // string grows if needed.
  out.reserve(2 * cord.size());
  TOLVAx_strings::StringByteSink sink(&out);
  CEscapeToSink(cord, &sink);
  return out;
}

bool TOLVAx_CordCUnescape(const absl::Cord& cord, absl::Cord* out) {
  // out is emptied before cord is read, so the two must not be the same object. On false it keeps
  // the part decoded before the failure.
  out->Clear();
  TOLVAx_CordByteSink sink(out);
  return CUnescapeToSink(cord, &sink);
}

bool TOLVAx_CordCUnescapeString(const absl::Cord& cord, std::string* out) {
  out->clear();
  TOLVAx_strings::StringByteSink sink(out);
  return CUnescapeToSink(cord, &sink);
}

absl::Cord TOLVAx_CordToHex(const absl::Cord& cord) {
  absl::Cord out;
  TOLVAx_CordByteSink sink(&out);
  HexToSink(cord, &sink);
  return out;
}

std::string TOLVAx_CordToHexString(const absl::Cord& cord) {
  std::string out;
  out.reserve(2 * cord.size());
  TOLVAx_strings::StringByteSink sink(&out);
  HexToSink(cord, &sink);
  return out;
}

absl::Cord TOLVAx_TruncateIfLong(const absl::Cord& cord, size_t max_length) {
  if (cord.size() <= max_length) return cord;
  absl::Cord out = cord.Subcord(0, max_length);
  // The suffix comes on top of max_length: "abcdefgh" cut to 5 becomes "abcde...(length 8)".
  out.Append(absl::StrCat("...(length ", cord.size(), ")"));
  return out;
}

void TOLVAx_AppendCordToString(const absl::Cord& cord, std::string* out) {
  out->reserve(out->size() + cord.size());
  for (absl::string_view chunk : cord.Chunks()) out->append(chunk.data(), chunk.size());
}

absl::Cord TOLVAx_CordFromStringDestructive(std::string* str) {
  if (str->size() <= kCordMaxInlineBytes) {
    absl::Cord out(*str);
    str->clear();
    return out;
  }
  // Moving a heap-allocated string keeps its buffer, which the cord then
  // owns through an external node.
  auto* owned = new std::string(std::move(*str));
  str->clear();
  // The view is taken from *owned after the move, since characters stored inside the string object
  // itself would have changed address.
  return absl::MakeCordFromExternal(*owned, [owned]() { delete owned; });
}

int32_t TOLVAx_CordFind(const absl::Cord& cord, char c) {
  size_t offset = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    const void* hit = std::memchr(chunk.data(), c, chunk.size());
    if (hit != nullptr) {
      // offset is the length of the chunks before this one: a hit at index 1 after a 3-byte chunk
      // returns 4.
      return static_cast<int32_t>(
          offset + (static_cast<const char*>(hit) - chunk.data()));
    }
    offset += chunk.size();
  }
  return -1;
}

void TOLVAx_CordResize(absl::Cord* cord, size_t n, char fill) {
  const size_t size = cord->size();
  if (n <= size) {
    cord->RemoveSuffix(size - n);
    return;
  }
  size_t remaining = n - size;
  while (remaining > 0) {
    // One buffer may hold less than remaining, hence the loop. IncreaseLengthBy is needed because
    // a new buffer has length 0 whatever was written to it.
    absl::CordBuffer buffer = absl::CordBuffer::CreateWithDefaultLimit(remaining);
    absl::Span<char> space = buffer.available_up_to(remaining);
    std::memset(space.data(), fill, space.size());
    buffer.IncreaseLengthBy(space.size());
    remaining -= space.size();
    cord->Append(std::move(buffer));
  }
}

void TOLVAx_CordSetByte(absl::Cord* cord, size_t i, char c) {
  const size_t size = cord->size();
  CHECK(i < size);
  // The tail must be saved before the cut removes it: for "abcd" with i = 1 and 'X', tail is "cd",
  // the cord shrinks to "a" and ends as "aXcd".
  absl::Cord tail = cord->Subcord(i + 1, size - i - 1);
  cord->RemoveSuffix(size - i);
  cord->Append(absl::string_view(&c, 1));
  cord->Append(std::move(tail));
}

// Gives the least cord above those that start with the input. Trailing 0xFF bytes cannot be raised
// and are dropped, so "ab\xFF" becomes "ac". An empty input, or one of 0xFF bytes alone, has no
// such bound and yields an empty cord.
absl::Cord TOLVAx_CordPrefixSuccessor(const absl::Cord& cord) {
  size_t len = cord.size();
  while (len > 0 && static_cast<unsigned char>(cord[len - 1]) == 0xFF) --len;
  if (len == 0) return absl::Cord();
  absl::Cord out = cord.Subcord(0, len - 1);
  const char last = static_cast<char>(cord[len - 1] + 1);
  out.Append(absl::string_view(&last, 1));
  return out;
}

absl::Cord TOLVAx_CordImmediateSuccessor(const absl::Cord& cord) {
  absl::Cord out = cord;
  // The explicit length matters, as "\0" read as a C string is empty. No cord sorts between the
  // input and the input plus a zero byte.
  out.Append(absl::string_view("\0", 1));
  return out;
}

// Returns the smaller of max and the cord's size; dest needs that much room and gets no
// terminating zero.
size_t TOLVAx_CopyCordPrefix(const absl::Cord& cord, size_t max, char* dest) {
  size_t done = 0;
  for (absl::string_view chunk : cord.Chunks()) {
    if (done == max) break;
    const size_t n = std::min(chunk.size(), max - done);
    std::memcpy(dest + done, chunk.data(), n);
    done += n;
  }
  return done;
}
