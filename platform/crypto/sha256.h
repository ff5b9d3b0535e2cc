// SHA-256 digests as 64 lower-case hexadecimal characters, of bytes or of a
// file read in one streaming pass (1 MiB at a time, whatever the file size).
//
//   absl::StatusOr<std::string> digest = platform::crypto::Sha256HexOfFile(path);
//   if (!digest.ok()) return digest.status();   // missing, unreadable, not a file
//   platform::crypto::Sha256Hex("abc");          // "ba7816bf8f01cfea..."
#ifndef TOLVA_PLATFORM_CRYPTO_SHA256_H_
#define TOLVA_PLATFORM_CRYPTO_SHA256_H_

#include <cstddef>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

namespace platform::crypto {

inline constexpr size_t kSha256ReadChunkBytes = size_t{1} << 20;

std::string Sha256Hex(absl::string_view bytes);

// Fails, at once and never blocking, when `path` cannot be opened, is not a
// regular file (a directory or a pipe) or a read fails.
absl::StatusOr<std::string> Sha256HexOfFile(const std::string& path);

}  // namespace platform::crypto

#endif  // TOLVA_PLATFORM_CRYPTO_SHA256_H_
