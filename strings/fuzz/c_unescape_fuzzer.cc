// C-escape decoding, backslash protection and the lenient decoders of
// strings/encoding/encodings.h on any text. Where an escaping exists, escaping then
// unescaping gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/charset.h"
#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "strings/encoding/backslash_escaping.h"
#include "strings/encoding/encodings.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

namespace s = TOLVAx_strings;

// Decodes one text through three entry points and requires the same bytes from each, so a
// difference between the string, buffer and in-place forms shows up.
void Unescape(const std::string& text) {
  std::string dest;
  const int n = s::UnescapeCEscapeString(text, &dest);
  FUZZ_CHECK(n == static_cast<int>(dest.size()));
  // An escape is at least as long as what it stands for, and the buffers below rely on that.
  FUZZ_CHECK(dest.size() <= text.size()) << "decoding grew the text";

  // The C-string form, in place and into a buffer of the text's size.
  const size_t c_len = strnlen(text.data(), text.size());
  // Sized exactly, so that a memory checker would catch a write past the text's length.
  std::unique_ptr<char[]> buffer(new char[c_len + 1]);
  std::memcpy(buffer.get(), text.data(), c_len);
  buffer[c_len] = '\0';
  std::unique_ptr<char[]> out(new char[c_len + 1]);
  const int written = s::UnescapeCEscapeSequences(buffer.get(), out.get());
  FUZZ_CHECK(written >= 0 && static_cast<size_t>(written) <= c_len);
  FUZZ_CHECK(absl::string_view(out.get(), written) == dest);
  // Runs last, since it overwrites `buffer`. Writing over the source works as long as output never
  // overtakes input.
  const int in_place = s::UnescapeCEscapeSequences(buffer.get(), buffer.get());
  FUZZ_CHECK(absl::string_view(buffer.get(), in_place) == dest);

  std::string safe;
  std::string error;
  // A NUL may appear in the result only if the text itself holds one; an escape such as "\\0" must
  // not produce it.
  if (s::CUnescapeForNullTerminatedString(text, &safe, &error)) {
    FUZZ_CHECK(safe.find('\0') == std::string::npos || text.find('\0') != std::string::npos)
        << "an escape gave a NUL byte";
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(c_unescape_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Keeps the length, so NUL bytes in the input stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  Unescape(text);

  // Escaping round trips (the C forms stop at a NUL, so only for text
  // without one).
  std::string escaped;
  s::CEscapeAndAppend(text, &escaped);
  if (text.find('\0') == std::string::npos) {
    FUZZ_CHECK(s::UnescapeCEscapeString(escaped) == text) << "C escape round trip";
    std::string back;
    FUZZ_CHECK(s::CUnescapeForNullTerminatedString(escaped, &back) && back == text);
  }
  // The backslash belongs to the set too: were it left as it is, one already in the text would be
  // taken for an escape on the way back.
  const absl::CharSet protect("\\,;");
  std::string protected_text;
  s::BackslashEscape(text, protect, &protected_text);
  // Each comma of the text now has a backslash before it, so the search must find none.
  FUZZ_CHECK(s::BackslashUnescapedFind(protected_text, ',') == absl::string_view::npos || false)
      << "an escaped comma was found";
  std::string unprotected;
  s::BackslashUnescape(protected_text, protect, &unprotected);
  FUZZ_CHECK(unprotected == text) << "backslash round trip";
  std::string other;
  // Run on the raw text, where a backslash may be last or precede anything; the results are not
  // compared.
  s::BackslashUnescape(text, ',', &other);
  s::BackslashUnescapedFind(text, protect);

  // Lenient decoders never fail; strict ones undo their encoders.
  s::QuotedPrintableUnescape(text);
  s::QEncodingUnescape(text);
  std::string file_name;
  s::EscapeFileName(text, &file_name);
  std::string file_back;
  s::UnescapeFileName(file_name, &file_back);
  FUZZ_CHECK(file_back == text) << "file-name round trip";
  // The raw text need not be a valid escaped name, so this call only has to return.
  s::UnescapeFileName(text, &file_back);
  std::string b32;
  std::string b32_back;
  s::Base32Escape(text, &b32);
  FUZZ_CHECK(s::Base32Unescape(b32, &b32_back) && b32_back == text) << "Base32 round trip";
  s::Base32Unescape(text, &b32_back);
  s::Base32HexEscape(text, &b32);
  FUZZ_CHECK(s::Base32HexUnescape(b32, &b32_back) && b32_back == text) << "Base32hex round trip";
  s::Base32HexUnescape(text, &b32_back);
  // Eight Base32 digits give five bytes, so long input does not fit: 64 digits hold 40 bytes and
  // the buffer 33. The decoder must respect the size it is given.
  std::unique_ptr<char[]> small(new char[text.size() / 2 + 1]);
  FUZZ_CHECK(s::Base32Unescape(text.data(), text.size(), small.get(), text.size() / 2 + 1) <=
             static_cast<int>(text.size() / 2 + 1));
  s::a2b_bin(text, true);
  const std::string bits = s::b2a_bin(text, false);
  FUZZ_CHECK(s::a2b_bin(bits, false) == text) << "binary-digit round trip";
  std::string hex = s::b2a_hex(text.data(), text.size());
  std::string hex_back;
  // The count is the number of bytes to produce, half the length of `hex`.
  s::a2b_hex(hex.data(), &hex_back, text.size());
  FUZZ_CHECK(hex_back == text) << "hex round trip";
  s::ShellEscape(text);
  return 0;
}
