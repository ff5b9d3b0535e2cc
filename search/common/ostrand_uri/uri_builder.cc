/*
 * Assembles a Uri from parts set one at a time. The path and the query can each be held as encoded
 * text or as decoded segments or parameters: editing calls switch to the decoded form, and Build()
 * encodes it again and lets Uri::Initialize() validate the result. If both forms hold something,
 * Build() uses the encoded one. The setters report no errors; a path or query that cannot be
 * decoded stays encoded, and the failure surfaces from Build().
 */
#include "search/common/ostrand_uri/uri_builder.h"

#include <utility>

#include "absl/strings/str_cat.h"

namespace search_common {
namespace ostrand_uri {
namespace {

std::string EncodeParams(const QueryParams& params, const PercentEncoder& encoder) {
  std::string out;
  for (const auto& [name, value] : params) {
    // Even an empty name and value add "=", so out is empty only before the first pair. Pairs
    // follow the map's name order, not the order in which they were set.
    if (!out.empty()) out += '&';
    absl::StrAppend(&out, encoder.Encode(name), "=", encoder.Encode(value));
  }
  return out;
}

}  // namespace

UriBuilder::UriBuilder(const Uri& uri)
    : scheme_(uri.scheme()),
      encoded_authority_(uri.encoded_authority()),
      encoded_path_(uri.encoded_path()),
      encoded_query_(uri.encoded_query()),
      encoded_fragment_(uri.encoded_fragment()) {}

UriBuilder& UriBuilder::set_scheme(absl::string_view scheme) {
  scheme_ = std::string(scheme);
  return *this;
}
UriBuilder& UriBuilder::set_encoded_authority(absl::string_view authority) {
  encoded_authority_ = std::string(authority);
  return *this;
}
UriBuilder& UriBuilder::set_encoded_path(absl::string_view path) {
  encoded_path_ = std::string(path);
  return *this;
}
UriBuilder& UriBuilder::set_encoded_query(absl::string_view query) {
  encoded_query_ = std::string(query);
  return *this;
}
UriBuilder& UriBuilder::set_encoded_fragment(absl::string_view fragment) {
  encoded_fragment_ = std::string(fragment);
  return *this;
}

UriBuilder& UriBuilder::SetAuthority(absl::string_view authority) {
  encoded_authority_ = kAuthorityEncoder.Encode(authority);
  return *this;
}

UriBuilder& UriBuilder::SetFragment(absl::string_view fragment) {
  encoded_fragment_ = kFragmentEncoder.Encode(fragment);
  return *this;
}

void UriBuilder::SwitchToPathVector() {
  if (encoded_path_.empty()) return;
  absl::StatusOr<std::vector<std::string>> segments =
      internal::DecodePathSegments(encoded_path_);
  // Keeping encoded_path_ makes Build() pass the bad text to Initialize(), which reports the
  // error; segments added in the meantime are not used.
  if (!segments.ok()) return;
  path_segments_ = *std::move(segments);
  encoded_path_.clear();
}

void UriBuilder::SwitchToQueryMap() {
  if (encoded_query_.empty()) return;
  absl::StatusOr<QueryParams> params = internal::DecodeQueryParams(encoded_query_);
  if (!params.ok()) return;
  query_params_ = *std::move(params);
  encoded_query_.clear();
}

UriBuilder& UriBuilder::AddPathSegment(absl::string_view segment) {
  SwitchToPathVector();
  // An empty last segment stands for a trailing slash and is replaced: adding "b" to "/a/" gives
  // "/a/b", not "/a//b".
  if (!path_segments_.empty() && path_segments_.back().empty()) path_segments_.pop_back();
  path_segments_.emplace_back(segment);
  return *this;
}

UriBuilder& UriBuilder::AddPathSegments(absl::Span<const absl::string_view> segments) {
  for (absl::string_view segment : segments) AddPathSegment(segment);
  return *this;
}

UriBuilder& UriBuilder::AddPathSegments(absl::Span<const std::string> segments) {
  for (const std::string& segment : segments) AddPathSegment(segment);
  return *this;
}

UriBuilder& UriBuilder::RemoveLastPathSegment() {
  SwitchToPathVector();
  if (!path_segments_.empty()) path_segments_.pop_back();
  return *this;
}

UriBuilder& UriBuilder::AppendToLastPathSegment(absl::string_view text) {
  SwitchToPathVector();
  if (!path_segments_.empty()) path_segments_.back().append(text.data(), text.size());
  return *this;
}

UriBuilder& UriBuilder::SetQueryParam(absl::string_view name, absl::string_view value) {
  SwitchToQueryMap();
  query_params_.insert_or_assign(std::string(name), std::string(value));
  return *this;
}

UriBuilder& UriBuilder::RemoveQueryParam(absl::string_view name) {
  SwitchToQueryMap();
  auto it = query_params_.find(name);
  if (it != query_params_.end()) query_params_.erase(it);
  return *this;
}

std::string UriBuilder::EncodeKeyValueParams(const QueryParams& params) {
  // The fragment set keeps "-", which the query set escapes: a value "x-y" stays as it is here but
  // becomes "x%2Dy" in a query encoded by Build().
  return EncodeParams(params, kFragmentEncoder);
}

absl::StatusOr<Uri> UriBuilder::Build() {
  if (encoded_path_.empty() && !path_segments_.empty()) {
    std::string buffer;
    for (const std::string& segment : path_segments_) {
      encoded_path_ += '/';
      // The view refers to segment or to buffer, and StrAppend copies it before the next round can
      // overwrite buffer.
      absl::StrAppend(&encoded_path_, kPathSegmentEncoder.EncodeWithBuffer(segment, &buffer));
    }
    // From here on the encoded text is the only form, so a second Build() gives the same path and
    // a later edit decodes it again.
    path_segments_.clear();
  }
  if (encoded_query_.empty() && !query_params_.empty()) {
    encoded_query_ = EncodeParams(query_params_, kQueryEncoder);
    query_params_.clear();
  }
  Uri uri(scheme_, encoded_authority_, encoded_path_, encoded_query_, "", encoded_fragment_);
  absl::Status status = uri.Initialize();
  if (!status.ok()) return status;
  return uri;
}

}  // namespace ostrand_uri
}  // namespace search_common
