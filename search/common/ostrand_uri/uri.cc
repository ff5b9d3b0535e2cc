/*
 * Splits URI text into six encoded parts, decodes them into the fields callers read, and prints
 * them back. Uri::Parse finds the part boundaries, constructs a Uri and runs Initialize(), which
 * checks how the parts combine, validates the scheme and percent-decodes. Splitting at "/", "&"
 * and "=" comes before decoding, so an escaped delimiter stays data inside its segment or value.
 * Failures come back as INVALID_ARGUMENT statuses; a failed Initialize() can leave some decoded
 * fields filled and others empty.
 */
#include "search/common/ostrand_uri/uri.h"

#include <utility>

#include "absl/strings/ascii.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "search/common/ostrand_uri/percent_encoder.h"

namespace search_common {
namespace ostrand_uri {
namespace {

absl::Status InvalidUri(absl::string_view message) {
  return absl::InvalidArgumentError(message);
}

// Reads scheme[0] unconditionally, so the caller must rule out an empty scheme first, as
// Initialize() does. "a1+b" passes; "1a" fails on its first character.
bool IsValidScheme(absl::string_view scheme) {
  if (!absl::ascii_isalpha(static_cast<unsigned char>(scheme[0]))) return false;
  for (char c : scheme.substr(1)) {
    if (!absl::ascii_isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') {
      return false;
    }
  }
  return true;
}

absl::Status DecodeUriPart(absl::string_view encoded, std::string* decoded) {
  std::string buffer;
  absl::StatusOr<absl::string_view> view = PercentEncoder::DecodeWithBuffer(encoded, &buffer);
  if (!view.ok()) return view.status();
  // The view points into buffer only when the text had to be decoded, and the string can then be
  // moved out. Otherwise it refers to the caller's encoded text, which must be copied.
  if (view->data() == buffer.data()) {
    *decoded = std::move(buffer);
  } else {
    decoded->assign(view->data(), view->size());
  }
  return absl::OkStatus();
}

}  // namespace

namespace internal {

absl::StatusOr<std::vector<std::string>> DecodePathSegments(absl::string_view encoded_path) {
  std::vector<std::string> segments;
  const size_t first_slash = encoded_path.find('/');
  if (first_slash == absl::string_view::npos) return segments;
  absl::string_view rest = encoded_path.substr(first_slash + 1);
  while (true) {
    const size_t slash = rest.find('/');
    // The slot is added first so that decoding writes straight into the vector. "/a%2Fb/" splits
    // at its two literal slashes and gives {"a/b", ""}; the final empty segment records the
    // trailing slash.
    segments.emplace_back();
    absl::Status status = DecodeUriPart(rest.substr(0, slash), &segments.back());
    if (!status.ok()) return status;
    if (slash == absl::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return segments;
}

absl::StatusOr<QueryParams> DecodeQueryParams(absl::string_view encoded_query) {
  QueryParams params;
  while (!encoded_query.empty()) {
    const size_t amp = encoded_query.find('&');
    const absl::string_view piece = encoded_query.substr(0, amp);
    // Steps past the piece before looking at it, so the continue for an empty piece, as in
    // "a=1&&b=2", still makes progress.
    encoded_query = amp == absl::string_view::npos ? absl::string_view()
                                                   : encoded_query.substr(amp + 1);
    if (piece.empty()) continue;
    const size_t eq = piece.find('=');
    // Exactly one "=" is required: "a" and "a=b=c" are refused, while "a=" gives an empty value. A
    // "=" inside a name or value has to arrive as "%3D".
    if (eq == absl::string_view::npos || piece.find('=', eq + 1) != absl::string_view::npos) {
      return InvalidUri("Invalid name,value string.");
    }
    std::string name;
    std::string value;
    absl::Status status = DecodeUriPart(piece.substr(0, eq), &name);
    if (status.ok()) status = DecodeUriPart(piece.substr(eq + 1), &value);
    if (!status.ok()) return status;
    params.insert_or_assign(std::move(name), std::move(value));
  }
  return params;
}

}  // namespace internal

Uri::Uri(absl::string_view scheme, absl::string_view encoded_authority,
         absl::string_view encoded_path, absl::string_view encoded_query,
         absl::string_view encoded_opaque_part, absl::string_view encoded_fragment)
    : scheme_(scheme),
      encoded_authority_(encoded_authority),
      encoded_path_(encoded_path),
      encoded_query_(encoded_query),
      encoded_opaque_part_(encoded_opaque_part),
      encoded_fragment_(encoded_fragment) {}

absl::StatusOr<Uri> Uri::Parse(absl::string_view text) {
  if (text.empty()) return InvalidUri("Empty URI");
  const size_t colon = text.find(':');
  if (colon == absl::string_view::npos || colon == 0) {
    return InvalidUri("Invalid URI (invalid scheme)");
  }
  const absl::string_view scheme = text.substr(0, colon);
  absl::string_view rest = text.substr(colon + 1);

  absl::string_view authority, path, query, opaque, fragment;
  // A "/" right after the colon selects the hierarchical form. Anything else is opaque, even
  // nothing, so "s:" parses.
  if (rest.empty() || rest[0] != '/') {
    // Opaque: "?" means nothing here, and an empty fragment is accepted.
    const size_t hash = rest.find('#');
    opaque = rest.substr(0, hash);
    if (hash != absl::string_view::npos) fragment = rest.substr(hash + 1);
  } else {
    if (rest.size() >= 2 && rest[1] == '/') {
      const size_t slash = rest.find('/', 2);
      if (slash == absl::string_view::npos) {
        return InvalidUri("Invalid URI (missing absolute path)");
      }
      authority = rest.substr(2, slash - 2);
      rest.remove_prefix(slash);
    }
    const size_t hash = rest.find('#');
    const size_t question = rest.find('?');
    // Without a "#", hash is npos, the largest size_t, so the comparison still holds. A "?" after
    // the "#" belongs to the fragment. In "/p?q=1#f", question is 2 and hash is 6, so the query
    // has 6 - 2 - 1 = 3 characters.
    if (question != absl::string_view::npos && question < hash) {
      path = rest.substr(0, question);
      query = rest.substr(question + 1,
                          hash == absl::string_view::npos ? absl::string_view::npos
                                                          : hash - question - 1);
      if (query.empty()) return InvalidUri("Invalid URI (empty query)");
    } else {
      path = rest.substr(0, hash);
    }
    if (hash != absl::string_view::npos) {
      fragment = rest.substr(hash + 1);
      if (fragment.empty()) return InvalidUri("Invalid URI (empty fragment)");
    }
  }
  Uri uri(scheme, authority, path, query, opaque, fragment);
  absl::Status status = uri.Initialize();
  if (!status.ok()) return status;
  return uri;
}

absl::Status Uri::Initialize() {
  authority_.clear();
  path_segments_.clear();
  query_params_.clear();
  opaque_part_.clear();
  fragment_.clear();
  if (!IsOpaque() && !encoded_opaque_part_.empty()) {
    return InvalidUri("If path, authority, or query are present, opaque part must be empty.");
  }
  // Parse() cannot produce this case; the check covers parts given to the public constructor.
  // Printed after "s:", such a part would read back as a path.
  if (!encoded_opaque_part_.empty() && encoded_opaque_part_[0] == '/') {
    return InvalidUri("Encoded opaque part cannot begin with '/'.");
  }
  if (scheme_.empty()) return InvalidUri("Empty scheme");
  if (!IsValidScheme(scheme_)) return InvalidUri("Invalid scheme");

  absl::Status status = DecodeUriPart(encoded_authority_, &authority_);
  if (status.ok()) status = DecodeUriPart(encoded_fragment_, &fragment_);
  if (status.ok()) status = DecodeUriPart(encoded_opaque_part_, &opaque_part_);
  if (!status.ok()) return status;

  absl::StatusOr<std::vector<std::string>> segments =
      internal::DecodePathSegments(encoded_path_);
  if (!segments.ok()) return segments.status();
  path_segments_ = *std::move(segments);

  absl::StatusOr<QueryParams> params = internal::DecodeQueryParams(encoded_query_);
  if (!params.ok()) return params.status();
  query_params_ = *std::move(params);
  return absl::OkStatus();
}

// Decoded slashes look like separators here: {"a/b"} and {"a", "b"} both give "/a/b". Having no
// segments gives "/".
std::string Uri::Path() const { return absl::StrCat("/", absl::StrJoin(path_segments_, "/")); }

std::optional<std::string> Uri::GetQueryParam(absl::string_view name) const {
  auto it = query_params_.find(name);
  if (it == query_params_.end()) return std::nullopt;
  return it->second;
}

bool Uri::IsOpaque() const {
  return encoded_authority_.empty() && encoded_path_.empty() && encoded_query_.empty();
}

std::string Uri::ToString() const {
  std::string out = absl::StrCat(scheme_, ":");
  if (IsOpaque()) {
    out += encoded_opaque_part_;
  } else {
    // An empty authority prints too before a path that starts with "//",
    // which would otherwise read back as the authority.
    if (!encoded_authority_.empty() || absl::StartsWith(encoded_path_, "//")) {
      absl::StrAppend(&out, "//", encoded_authority_);
    }
    out += encoded_path_;
    if (!encoded_query_.empty()) absl::StrAppend(&out, "?", encoded_query_);
  }
  if (!encoded_fragment_.empty()) absl::StrAppend(&out, "#", encoded_fragment_);
  return out;
}

// Different spellings of the same decoded value are unequal: "s:/a%2Db" and "s:/a-b" have the same
// path segments but do not compare equal.
bool operator==(const Uri& a, const Uri& b) {
  return a.scheme_ == b.scheme_ && a.encoded_authority_ == b.encoded_authority_ &&
         a.encoded_path_ == b.encoded_path_ && a.encoded_query_ == b.encoded_query_ &&
         a.encoded_opaque_part_ == b.encoded_opaque_part_ &&
         a.encoded_fragment_ == b.encoded_fragment_;
}

void PrintTo(const Uri& uri, std::ostream* os) { *os << uri.ToString(); }

std::ostream& operator<<(std::ostream& os, const Uri& uri) { return os << uri.ToString(); }

}  // namespace ostrand_uri
}  // namespace search_common
