/*
 * Checks, builds and splits URL text. A Url stores only its text, and each accessor finds its part
 * again on every call. Both factories ensure a scheme and a colon, which scheme() and path() rely
 * on without checking.
 */
#include "platform/foundation/url.h"

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"

namespace platform::foundation {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Tells a non-digit apart from the digit 0.
  return -1;
}

std::string PercentDecode(absl::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%"; a cut-off or malformed escape such as "%4" is kept as
    // written.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]);
      int lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        // For "%2F" this is 2 * 16 + 15 = 47, the byte "/".
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace

std::optional<Url> Url::FromString(absl::string_view text) {
  size_t colon = text.find(':');
  // A colon was found by the time text[0] is read, so the text is not empty.
  if (colon == absl::string_view::npos || colon == 0 || !absl::ascii_isalpha(text[0])) {
    return std::nullopt;
  }
  for (size_t i = 1; i < colon; ++i) {
    char c = text[i];
    if (!absl::ascii_isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  return Url(std::string(text));
}

Url Url::FileUrl(absl::string_view path) {
  // An empty authority only before an absolute path: after "file://" a
  // relative path's first name would be read as the host.
  std::string text = absl::StartsWith(path, "/") ? "file://" : "file:";
  // Unsigned, so that a byte such as 0xC3 is written as "%C3" and not as a negative number.
  for (unsigned char c : path) {
    if (absl::ascii_isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      text.push_back(static_cast<char>(c));
    } else {
      absl::StrAppendFormat(&text, "%%%02X", c);
    }
  }
  return Url(std::move(text));
}

std::string Url::scheme() const {
  return absl::AsciiStrToLower(text_.substr(0, text_.find(':')));
}

std::string Url::path() const {
  absl::string_view rest = absl::string_view(text_).substr(text_.find(':') + 1);
  // Cut before decoding, so that an escaped "%3F" or "%23" stays part of the path.
  rest = rest.substr(0, rest.find_first_of("?#"));
  if (rest.substr(0, 2) == "//") {
    // The search starts after the two slashes: "//host/a" gives "/a", and "///a", with an empty
    // host, also gives "/a".
    size_t slash = rest.find('/', 2);
    if (slash == absl::string_view::npos) return "";
    rest = rest.substr(slash);
  }
  return PercentDecode(rest);
}

std::string Url::query() const {
  size_t hash = text_.find('#');
  size_t question = text_.find('?');
  // Without a "#", hash is npos, the largest size_t, so only a "?" inside a fragment fails this
  // test.
  if (question == std::string::npos || question > hash) return "";
  return text_.substr(question + 1, hash == std::string::npos ? std::string::npos
                                                              : hash - question - 1);
}

}  // namespace platform::foundation
