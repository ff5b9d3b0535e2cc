// The HTML escapers and both character-reference decoders on any text.
// Escaping then decoding gives the text back; the buffer forms stay inside
// their buffer and write a prefix of the string form.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "testing/fuzz/fuzz_support.h"
#include "webutil/html/html.h"

namespace {

namespace h = webutil::html;

void CheckBuffer(const std::string& text, int out_size) {
  // One byte more than the escaper is told about: it holds a marker that must survive the call.
  std::vector<char> out(out_size + 1, '\x7f');
  const int n = static_cast<int>(text.size());
  const int written = h::EscapeStringForJavaScript(text.data(), n, out.data(), out_size);
  FUZZ_CHECK(out[out_size] == '\x7f') << "wrote past the buffer";
  if (out_size == 0) {
    FUZZ_CHECK(written == 0);
    return;
  }
  // A nonempty buffer ends in a NUL that the returned count leaves out.
  FUZZ_CHECK(written < out_size && out[written] == '\0');
  // Only a prefix is required, since the buffer form stops once the longest replacement might no
  // longer fit.
  FUZZ_CHECK(h::EscapeStringForJavaScript(text).compare(0, written, out.data(), written) == 0)
      << "the buffer form is no prefix of the string form";
}

}  // namespace

TOLVA_FUZZ_TARGET(html_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);

  // The PRE style leaves tabs and line breaks alone; EscapeString would turn them into spaces and
  // the round trip would fail.
  const std::string escaped = h::EscapeStringForPRE(text);
  FUZZ_CHECK(h::UnescapeString(escaped) == text) << "compact round trip";
  FUZZ_CHECK(h::UnescapeData(escaped) == text) << "standard round trip";
  FUZZ_CHECK(h::ShouldEscapeString(text) == (escaped != text));
  // The first input byte also picks the buffer size, from 0 to 63: a byte of 200 gives 8. Empty
  // input has no such byte.
  CheckBuffer(text, size == 0 ? 0 : data[0] % 64);

  const std::string compact = h::UnescapeString(text);
  FUZZ_CHECK(compact.size() <= text.size()) << "the compact decoder grew the text";
  h::UnescapeAttribute(text);
  std::string stepped;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t before = rest.size();
    h::UnescapeDataChar(&rest, &stepped);
    // Without progress at each step this loop would not end.
    FUZZ_CHECK(rest.size() < before) << "a step consumed nothing";
  }
  FUZZ_CHECK(stepped == h::UnescapeData(text)) << "steps differ from the whole";
  std::string_view found;
  if (h::LookupCharName(text, &found)) FUZZ_CHECK(!found.empty());
  int consumed = 0;
  h::ReadEntity(text.data(), static_cast<int>(text.size()), &consumed);
  FUZZ_CHECK(consumed >= 0 && static_cast<size_t>(consumed) <= text.size());
  h::AttrIncludesKeyword(text, "nofollow");
  return 0;
}
