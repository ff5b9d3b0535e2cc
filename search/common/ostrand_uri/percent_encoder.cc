/*
 * Turns bytes into percent escapes and back. Both directions first look for the first byte that
 * needs work, so text without one is copied whole or, in the buffer variants, returned as a view
 * of the input. Otherwise the untouched prefix is copied and a shared helper handles the rest.
 * Which bytes get escaped depends on the encoder object, while decoding is the same for all
 * encoders.
 */
#include "search/common/ostrand_uri/percent_encoder.h"

#include <cstring>

#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"

namespace search_common {
namespace {

constexpr char kUpperHexDigits[] = "0123456789ABCDEF";

// Value of a hex digit, or -1.
constexpr std::array<int8_t, 256> MakeHexValues() {
  std::array<int8_t, 256> values{};
  // Zero is a valid digit value, so the zeroed table must be filled with -1 before the digits are
  // set.
  for (int i = 0; i < 256; ++i) values[i] = -1;
  for (int i = 0; i < 10; ++i) values['0' + i] = static_cast<int8_t>(i);
  for (int i = 0; i < 6; ++i) {
    values['a' + i] = static_cast<int8_t>(10 + i);
    values['A' + i] = static_cast<int8_t>(10 + i);
  }
  return values;
}
constexpr std::array<int8_t, 256> kHexValues = MakeHexValues();

// Decodes `text`, which holds a "%" at `first_percent`, onto `out` (cleared
// first).
absl::Status PercentDecodeInto(absl::string_view text, size_t first_percent, std::string* out) {
  // Decoding never lengthens text, so this size is enough: "a%20b" starts with 5 bytes and is cut
  // to 3 at the end. After an error `out` holds partial output, and callers pass on only the
  // status.
  out->resize(text.size());
  char* const begin = out->data();
  std::memcpy(begin, text.data(), first_percent);
  char* dst = begin + first_percent;
  const char* src = text.data() + first_percent;
  const char* const end = text.data() + text.size();
  while (src < end) {
    if (*src != '%') {
      *dst++ = *src++;
      continue;
    }
    // Keeps src[1] and src[2] inside the text; a trailing "%4" leaves 2 bytes and fails.
    if (end - src < 3) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Expected two hexadecimal characters after percent sign: ", absl::CHexEscape(text)));
    }
    // The cast matters where char is signed: a byte such as 0xC3 would otherwise give a negative
    // index.
    const int high = kHexValues[static_cast<unsigned char>(src[1])];
    const int low = kHexValues[static_cast<unsigned char>(src[2])];
    if (high < 0 || low < 0) {
      return absl::InvalidArgumentError(absl::StrCat(
          "Invalid hexadecimal digits after percent sign: ", absl::CHexEscape(text)));
    }
    *dst++ = static_cast<char>(high << 4 | low);
    // Steps past the whole escape, so a decoded "%" is not read again: "%2541" becomes "%41".
    src += 3;
  }
  out->resize(dst - begin);
  return absl::OkStatus();
}

}  // namespace

size_t PercentEncoder::FirstEscaped(absl::string_view text) const {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n; ++i) {
    if (Escapes(p[i])) return i;
  }
  return n;
}

// Appends to `out`, keeping the prefix that callers put there.
void PercentEncoder::EncodeTail(absl::string_view text, size_t from, std::string* out) const {
  const size_t start = out->size();
  // Room for the worst case, three characters per byte, so `dst` stays valid through the loop; the
  // surplus is cut off afterwards.
  out->resize(start + 3 * (text.size() - from));
  char* dst = out->data() + start;
  for (size_t i = from; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (Escapes(c)) {
      dst[0] = '%';
      dst[1] = kUpperHexDigits[c >> 4];
      dst[2] = kUpperHexDigits[c & 15];
      dst += 3;
    } else {
      *dst++ = static_cast<char>(c);
    }
  }
  out->resize(dst - out->data());
}

std::string PercentEncoder::Encode(absl::string_view text) const {
  const size_t first = FirstEscaped(text);
  std::string out(text.substr(0, first));
  if (first < text.size()) EncodeTail(text, first, &out);
  return out;
}

bool PercentEncoder::NeedsEncoding(absl::string_view text) const {
  return FirstEscaped(text) < text.size();
}

// The result views `text` if nothing needs escaping, leaving `buffer` untouched, and `buffer`
// otherwise, so both must outlive it. `text` must not point into `buffer`, which is overwritten
// while `text` is still being read.
absl::string_view PercentEncoder::EncodeWithBuffer(absl::string_view text,
                                                   std::string* buffer) const {
  const size_t first = FirstEscaped(text);
  if (first == text.size()) return text;
  buffer->assign(text.data(), first);
  EncodeTail(text, first, buffer);
  return *buffer;
}

// Starting at 0 copies plain bytes too, so the result is in `buffer` even when nothing is escaped.
absl::string_view PercentEncoder::ForceEncodeWithBuffer(absl::string_view text,
                                                        std::string* buffer) const {
  buffer->clear();
  EncodeTail(text, 0, buffer);
  return *buffer;
}

absl::StatusOr<std::string> PercentEncoder::Decode(absl::string_view text) {
  const size_t percent = text.find('%');
  if (percent == absl::string_view::npos) return std::string(text);
  std::string out;
  absl::Status status = PercentDecodeInto(text, percent, &out);
  if (!status.ok()) return status;
  return out;
}

bool PercentEncoder::NeedsDecoding(absl::string_view text) {
  return text.find('%') != absl::string_view::npos;
}

absl::StatusOr<absl::string_view> PercentEncoder::DecodeWithBuffer(absl::string_view text,
                                                                   std::string* buffer) {
  const size_t percent = text.find('%');
  if (percent == absl::string_view::npos) return text;
  absl::Status status = PercentDecodeInto(text, percent, buffer);
  if (!status.ok()) return status;
  return absl::string_view(*buffer);
}

absl::StatusOr<absl::string_view> PercentEncoder::ForceDecodeWithBuffer(absl::string_view text,
                                                                        std::string* buffer) {
  const size_t percent = text.find('%');
  // Without a "%", the text size stands in for its position: the whole text is copied as prefix
  // and the decoding loop never runs.
  absl::Status status =
      PercentDecodeInto(text, percent == absl::string_view::npos ? text.size() : percent, buffer);
  if (!status.ok()) return status;
  return absl::string_view(*buffer);
}

}  // namespace search_common
