// URIs and percent escapes from outside (addresses of model files and
// packages). Input: a byte of switches, a field of text to escape, then the
// URI text. A URI that parses prints to text that parses to the same URI,
// and so does one built from it with an absolute path (the builder may also
// make URIs the stricter parser refuses, such as an authority without a
// path); escaping then unescaping gives the bytes back.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "search/common/ostrand_uri/percent_encoder.h"
#include "search/common/ostrand_uri/uri.h"
#include "search/common/ostrand_uri/uri_builder.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using search_common::PercentEncoder;
using search_common::ostrand_uri::Uri;
using search_common::ostrand_uri::UriBuilder;

void CheckEscaping(const PercentEncoder& encoder, absl::string_view bytes) {
  const std::string encoded = encoder.Encode(bytes);
  absl::StatusOr<std::string> decoded = PercentEncoder::Decode(encoded);
  FUZZ_CHECK(decoded.ok()) << decoded.status();
  FUZZ_CHECK(*decoded == bytes) << "escape then unescape changed the bytes";
  std::string buffer;
  FUZZ_CHECK(encoder.EncodeWithBuffer(bytes, &buffer) == encoded);
}

// The printed form of a URI parses to the same URI.
void CheckReparses(const Uri& uri) {
  const std::string printed = uri.ToString();
  absl::StatusOr<Uri> again = Uri::Parse(printed);
  FUZZ_CHECK(again.ok()) << printed << ": " << again.status();
  FUZZ_CHECK(*again == uri) << "printed as " << printed;
  FUZZ_CHECK(again->path_segments() == uri.path_segments()) << printed;
  FUZZ_CHECK(again->query_params() == uri.query_params()) << printed;
}

}  // namespace

TOLVA_FUZZ_TARGET(uri_fuzzer) {
  tolva_fuzz::FuzzInput in(data, size);
  const uint8_t switches = in.Byte();
  const std::string bytes = in.Field();
  const absl::string_view text = in.Rest();

  CheckEscaping(search_common::ostrand_uri::kPathSegmentEncoder, bytes);
  CheckEscaping(search_common::ostrand_uri::kQueryEncoder, bytes);
  CheckEscaping(search_common::ostrand_uri::kFragmentEncoder, bytes);
  CheckEscaping(search_common::ostrand_uri::kAuthorityEncoder, bytes);
  std::string buffer;
  absl::StatusOr<absl::string_view> decoded = PercentEncoder::DecodeWithBuffer(text, &buffer);
  absl::StatusOr<std::string> decoded_copy = PercentEncoder::Decode(text);
  FUZZ_CHECK(decoded.ok() == decoded_copy.ok());
  if (decoded.ok()) FUZZ_CHECK(*decoded == *decoded_copy);

  absl::StatusOr<Uri> uri = Uri::Parse(text);
  if (!uri.ok()) return 0;
  CheckReparses(*uri);
  (void)uri->Path();
  (void)uri->GetQueryParam(bytes);
  if (uri->IsOpaque() && !uri->encoded_opaque_part().empty()) return 0;

  // The field's bytes as decoded segments (or a query parameter) of the URI.
  UriBuilder builder(*uri);
  std::vector<std::string> segments = absl::StrSplit(bytes, '/');
  if (switches & 1) {
    builder.SetQueryParam(bytes, "v");
  } else {
    builder.AddPathSegments(segments);
  }
  if (switches & 2) builder.RemoveLastPathSegment();
  absl::StatusOr<Uri> built = builder.Build();
  if (!built.ok() || built->encoded_path().empty() || built->encoded_path()[0] != '/') return 0;
  CheckReparses(*built);
  if ((switches & 3) == 1 && !bytes.empty()) {
    FUZZ_CHECK(built->GetQueryParam(bytes) == std::optional<std::string>("v"));
  }
  return 0;
}
