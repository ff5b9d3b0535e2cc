// UriBuilder: assembles a Uri from parts, escaping decoded path segments,
// query parameters, authority and fragment as it goes.
//
//   UriBuilder builder;
//   builder.set_scheme("file").AddPathSegment("models").AddPathSegment("a b");
//   absl::StatusOr<Uri> uri = builder.Build();     // "file:/models/a%20b"
//
//   UriBuilder(*uri).RemoveLastPathSegment().Build();   // "file:/models"
//
// A path or query is held either encoded or as a pending list of decoded
// segments / a map of decoded parameters; the segment and parameter
// operations switch to the decoded form, and Build() folds it back. Build()
// validates the result with Uri::Initialize().
//
// The escape sets used for each part are the constants below.
#ifndef TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_BUILDER_H_
#define TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_BUILDER_H_

#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "absl/types/span.h"
#include "search/common/ostrand_uri/percent_encoder.h"
#include "search/common/ostrand_uri/uri.h"

namespace search_common {
namespace ostrand_uri {

// Letters and digits are never escaped; each set keeps a few more bytes.
inline constexpr PercentEncoder kAuthorityEncoder = PercentEncoder::EscapingAllBut(".");
inline constexpr PercentEncoder kPathSegmentEncoder = PercentEncoder::EscapingAllBut("-._~:@");
inline constexpr PercentEncoder kQueryEncoder = PercentEncoder::EscapingAllBut("");
inline constexpr PercentEncoder kFragmentEncoder =
    PercentEncoder::EscapingAllBut("-._~!$&'()*+,;=:@/?");

class UriBuilder {
 public:
  UriBuilder() = default;
  // Takes the scheme and the encoded authority, path, query and fragment;
  // never an opaque part.
  explicit UriBuilder(const Uri& uri);

  // Stored as given: no escaping, no checks.
  UriBuilder& set_scheme(absl::string_view scheme);
  UriBuilder& set_encoded_authority(absl::string_view authority);
  UriBuilder& set_encoded_path(absl::string_view path);
  UriBuilder& set_encoded_query(absl::string_view query);
  UriBuilder& set_encoded_fragment(absl::string_view fragment);

  UriBuilder& SetAuthority(absl::string_view authority);  // kAuthorityEncoder
  UriBuilder& SetFragment(absl::string_view fragment);    // kFragmentEncoder

  // Appends a decoded segment; a trailing empty segment is replaced by it, so
  // "", "a", "", "b" build "/a/b" and "a", "b", "" build "/a/b/".
  UriBuilder& AddPathSegment(absl::string_view segment);
  UriBuilder& AddPathSegments(absl::Span<const absl::string_view> segments);
  UriBuilder& AddPathSegments(absl::Span<const std::string> segments);
  UriBuilder& RemoveLastPathSegment();
  UriBuilder& AppendToLastPathSegment(absl::string_view text);

  UriBuilder& SetQueryParam(absl::string_view name, absl::string_view value);
  UriBuilder& RemoveQueryParam(absl::string_view name);

  // "name=value" pairs in name order joined with "&", escaped with
  // kFragmentEncoder.
  static std::string EncodeKeyValueParams(const QueryParams& params);

  // Folds pending segments and parameters into the encoded path and query
  // (when those are empty) and returns the validated Uri.
  absl::StatusOr<Uri> Build();

 private:
  // Replace the encoded path (query) by its decoded form; on a decoding
  // error nothing changes.
  void SwitchToPathVector();
  void SwitchToQueryMap();

  std::string scheme_;
  std::string encoded_authority_;
  std::string encoded_path_;
  std::string encoded_query_;
  std::string encoded_fragment_;
  std::vector<std::string> path_segments_;
  QueryParams query_params_;
};

}  // namespace ostrand_uri
}  // namespace search_common

#endif  // TOLVA_SEARCH_COMMON_OSTRAND_URI_URI_BUILDER_H_
