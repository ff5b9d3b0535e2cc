// Uri: a parsed URI value, either hierarchical (scheme, optional authority,
// absolute path, query, fragment) or opaque (scheme, opaque part, fragment).
//
//   absl::StatusOr<Uri> uri = Uri::Parse("file:///models/a%20b.bin#transform=zip");
//   uri->scheme();          // "file"
//   uri->path_segments();   // {"models", "a b.bin"}
//   uri->Path();            // "/models/a b.bin"
//   uri->ToString();        // "file:/models/a%20b.bin#transform=zip"
//
// The six encoded parts, kept as written, are the URI's identity: equality and
// ToString() use only them. The decoded fields follow from them through
// Initialize(), which Parse() and UriBuilder::Build() always run, so every
// Uri they hand out is valid. Scheme comparison is case-sensitive.
#ifndef TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_H_
#define TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_H_

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace search_common {
namespace ostrand_uri {

using QueryParams = std::map<std::string, std::string, std::less<>>;

class Uri {
 public:
  // INVALID_ARGUMENT for text outside the grammar: "Empty URI",
  // "Invalid URI (invalid scheme)", "Invalid URI (missing absolute path)",
  // "Invalid URI (empty query)", "Invalid URI (empty fragment)", or an error
  // of Initialize().
  static absl::StatusOr<Uri> Parse(absl::string_view text);

  Uri() = default;
  // Stores the parts unchanged; the decoded fields stay empty until
  // Initialize().
  Uri(absl::string_view scheme, absl::string_view encoded_authority,
      absl::string_view encoded_path, absl::string_view encoded_query,
      absl::string_view encoded_opaque_part, absl::string_view encoded_fragment);

  // Checks the encoded parts and fills the decoded fields.
  absl::Status Initialize();

  const std::string& scheme() const { return scheme_; }
  const std::string& encoded_authority() const { return encoded_authority_; }
  const std::string& encoded_path() const { return encoded_path_; }
  const std::string& encoded_query() const { return encoded_query_; }
  const std::string& encoded_opaque_part() const { return encoded_opaque_part_; }
  const std::string& encoded_fragment() const { return encoded_fragment_; }
  const std::string& authority() const { return authority_; }
  const std::vector<std::string>& path_segments() const { return path_segments_; }
  const QueryParams& query_params() const { return query_params_; }
  const std::string& opaque_part() const { return opaque_part_; }
  const std::string& fragment() const { return fragment_; }

  // "/" followed by the decoded segments joined with "/".
  std::string Path() const;
  std::optional<std::string> GetQueryParam(absl::string_view name) const;
  // No authority, path or query (the opaque part is not consulted).
  bool IsOpaque() const;
  // The encoded form; an empty authority prints without "//" unless the
  // path starts with "//", which would otherwise read back as the authority.
  std::string ToString() const;

  friend bool operator==(const Uri& a, const Uri& b);
  friend bool operator!=(const Uri& a, const Uri& b) { return !(a == b); }

 private:
  std::string scheme_;
  std::string encoded_authority_;
  std::string encoded_path_;
  std::string encoded_query_;
  std::string encoded_opaque_part_;
  std::string encoded_fragment_;
  std::string authority_;
  std::vector<std::string> path_segments_;
  QueryParams query_params_;
  std::string opaque_part_;
  std::string fragment_;
};

void PrintTo(const Uri& uri, std::ostream* os);
std::ostream& operator<<(std::ostream& os, const Uri& uri);

namespace internal {

// Decoded segments of an encoded path: split at every "/", the piece before
// the first "/" dropped; fewer than two pieces give none. "/a/b/" gives
// {"a", "b", ""}.
absl::StatusOr<std::vector<std::string>> DecodePathSegments(absl::string_view encoded_path);
// Decoded name=value pairs of an encoded query joined with "&" (empty pieces
// skipped); the last of a repeated name wins.
absl::StatusOr<QueryParams> DecodeQueryParams(absl::string_view encoded_query);

}  // namespace internal
}  // namespace ostrand_uri
}  // namespace search_common

#endif  // TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_H_
