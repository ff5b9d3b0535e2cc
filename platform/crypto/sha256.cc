/*
 * Hashes bytes in memory, or a regular file piece by piece through one reused buffer, and returns
 * the digest in hex.
 */
#include "platform/crypto/sha256.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "security/util/sha256.h"

namespace platform::crypto {

std::string Sha256Hex(absl::string_view bytes) {
  security::SHA256 hash;
  hash.Update(bytes);
  return absl::BytesToHexString(hash.Digest());
}

absl::StatusOr<std::string> Sha256HexOfFile(const std::string& path) {
  // O_NONBLOCK so that opening a pipe does not wait for a writer.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return absl::ErrnoToStatus(errno, absl::StrCat("Cannot open ", path));
  struct stat st;
  // Checked on the open descriptor, so the file tested is the one read.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return absl::FailedPreconditionError(absl::StrCat(path, " is not a regular file"));
  }
  security::SHA256 hash;
  auto buffer = std::make_unique<char[]>(kSha256ReadChunkBytes);
  while (true) {
    ssize_t n = read(fd, buffer.get(), kSha256ReadChunkBytes);
    // An interrupted read took no data, so it is simply retried.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, as close() may overwrite errno.
      int error = errno;
      close(fd);
      return absl::ErrnoToStatus(error, absl::StrCat("Cannot read ", path));
    }
    if (n == 0) break;
    // At most 1 MiB, so the count fits an int.
    hash.Update(buffer.get(), static_cast<int>(n));
  }
  close(fd);
  return absl::BytesToHexString(hash.Digest());
}

}  // namespace platform::crypto
