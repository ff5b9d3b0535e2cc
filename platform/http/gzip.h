// Gzip coding of HTTP bodies ("Content-Encoding: gzip"), over zlib.
//
//   absl::StatusOr<std::string> packed = GzipCompress(json);
//   absl::StatusOr<std::string> plain = GzipDecompress(*packed);
#ifndef TOLVA_PLATFORM_HTTP_GZIP_H_
#define TOLVA_PLATFORM_HTTP_GZIP_H_

#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace platform::http {

// One gzip member holding `data`.
absl::StatusOr<std::string> GzipCompress(absl::string_view data);

// The data of gzip text; InvalidArgument when it is not gzip data or has
// bytes after its end, ResourceExhausted when it unpacks to more than
// `max_bytes`.
absl::StatusOr<std::string> GzipDecompress(absl::string_view gzip,
                                           int64_t max_bytes = int64_t{64} << 20);

}  // namespace platform::http

#endif  // TOLVA_PLATFORM_HTTP_GZIP_H_
