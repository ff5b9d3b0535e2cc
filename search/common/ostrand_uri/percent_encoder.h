// PercentEncoder: escapes chosen bytes as "%" and two upper-case hex digits,
// and turns such escapes back into bytes.
//
//   constexpr auto kPath = search_common::PercentEncoder::EscapingAllBut("-._~");
//   kPath.Encode("a b");                                   // "a%20b"
//   search_common::PercentEncoder::Decode("a%20b");        // "a b"
//
// The set of escaped bytes is a 256-bit table fixed at construction, so
// encoders are usually constexpr constants. The *WithBuffer forms write into
// a caller's string that can be reused across calls, and hand back the input
// itself when it needs no work.
#ifndef TOLVA_SEARCH_COMMON_OSTRAND_URI_PERCENT_ENCODER_H_
#define TOLVA_SEARCH_COMMON_OSTRAND_URI_PERCENT_ENCODER_H_

#include <array>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace search_common {

class PercentEncoder {
 public:
  // Bit `b` of the table (word b / 64, bit b % 64) set: byte b is escaped.
  constexpr explicit PercentEncoder(const std::array<uint64_t, 4>& escaped)
      : escaped_(escaped) {}

  // Escapes every byte but the ASCII letters and digits and those of `kept`.
  static constexpr PercentEncoder EscapingAllBut(absl::string_view kept) {
    std::array<uint64_t, 4> escaped = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}};
    auto keep = [&escaped](unsigned char c) { escaped[c >> 6] &= ~(uint64_t{1} << (c & 63)); };
    for (unsigned char c = '0'; c <= '9'; ++c) keep(c);
    for (unsigned char c = 'A'; c <= 'Z'; ++c) keep(c);
    for (unsigned char c = 'a'; c <= 'z'; ++c) keep(c);
    for (char c : kept) keep(static_cast<unsigned char>(c));
    return PercentEncoder(escaped);
  }

  bool Escapes(unsigned char c) const { return (escaped_[c >> 6] >> (c & 63)) & 1; }

  // A copy of `text` with every byte of the set escaped.
  std::string Encode(absl::string_view text) const;
  bool NeedsEncoding(absl::string_view text) const;
  // `text` itself when nothing needs escaping, else ForceEncodeWithBuffer.
  absl::string_view EncodeWithBuffer(absl::string_view text, std::string* buffer) const;
  // Writes the escaped text into `*buffer` and returns a view of it.
  absl::string_view ForceEncodeWithBuffer(absl::string_view text, std::string* buffer) const;

  // Every "%XY" (either case of hex digit) becomes the byte it names; "+" is
  // left alone. A "%" without two hex digits after it is INVALID_ARGUMENT.
  static absl::StatusOr<std::string> Decode(absl::string_view text);
  static bool NeedsDecoding(absl::string_view text);
  // `text` itself when it holds no "%", else ForceDecodeWithBuffer.
  static absl::StatusOr<absl::string_view> DecodeWithBuffer(absl::string_view text,
                                                            std::string* buffer);
  static absl::StatusOr<absl::string_view> ForceDecodeWithBuffer(absl::string_view text,
                                                                 std::string* buffer);

 private:
  // Position of the first byte to escape, or text.size().
  size_t FirstEscaped(absl::string_view text) const;
  // Escapes text[from..] onto the end of `out`.
  void EncodeTail(absl::string_view text, size_t from, std::string* out) const;

  std::array<uint64_t, 4> escaped_;
};

}  // namespace search_common

#endif  // TOLVA_SEARCH_COMMON_OSTRAND_URI_PERCENT_ENCODER_H_
