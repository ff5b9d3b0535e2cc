// URL texts from outside (links that open the application, paths that become
// file URLs). The whole input is read both ways: as a URL's text, whose
// parts must come out without a fault, and as a path, whose file URL must
// give the same path back, also after a trip through its text.
#include <optional>
#include <string>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "platform/foundation/url.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using platform::foundation::Url;

void CheckFileUrlOf(absl::string_view path) {
  const Url file = Url::FileUrl(path);
  FUZZ_CHECK(file.IsFileUrl()) << file.absolute_string();
  FUZZ_CHECK(file.path() == path) << file.absolute_string();
  FUZZ_CHECK(file.query().empty()) << file.absolute_string();
  std::optional<Url> parsed = Url::FromString(file.absolute_string());
  FUZZ_CHECK(parsed.has_value() && parsed->path() == path) << file.absolute_string();
}

}  // namespace

TOLVA_FUZZ_TARGET(foundation_url_fuzzer) {
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  CheckFileUrlOf(text);
  std::optional<Url> url = Url::FromString(text);
  if (!url.has_value()) return 0;
  const std::string scheme = url->scheme();
  FUZZ_CHECK(!scheme.empty() && scheme == absl::AsciiStrToLower(scheme)) << scheme;
  FUZZ_CHECK(absl::StartsWithIgnoreCase(text, scheme + ":")) << scheme;
  const std::string query = url->query();
  FUZZ_CHECK(absl::StrContains(text, query)) << query;
  CheckFileUrlOf(url->path());
  return 0;
}
