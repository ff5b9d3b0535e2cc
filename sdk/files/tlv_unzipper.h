// Unpacks zip archives (model packages) into a directory.
//
//   ErrorPtr error;
//   if (!TLVUnzipper::unzipFileAtPath(archive, directory, &error)) { ... }
//
// Unpacking never writes outside the destination: an archive with an entry
// whose name is absolute, climbs out with "..", or is a symbolic link is
// refused as a whole, and symbolic links already in the destination are
// replaced rather than followed. An archive whose entries would unpack to
// more than the free space, or than the cap its caller sets, is refused
// too. Nothing of a refused or unreadable archive stays behind.
#ifndef TOLVA_SDK_FILES_TLV_UNZIPPER_H_
#define TOLVA_SDK_FILES_TLV_UNZIPPER_H_

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// Domain of unpacking errors; the code is an absl::StatusCode value.
inline constexpr char TLVUnzipperErrorDomain[] = "TLVUnzipperErrorDomain";

struct TLVUnzipOptions {
  // Most bytes the entries together may unpack to; negative: no cap but the
  // free space.
  int64_t maxUnpackedSize = -1;
  // How error texts name the archive; its file name when empty.
  std::string archiveName;
};

class TLVUnzipper {
 public:
  // The most bytes an archive may unpack to: `cap` (none when negative),
  // and never more than `freeSpace`; -1 for no bound at all.
  static int64_t maxUnpackedSize(int64_t cap, std::optional<uint64_t> freeSpace);

  // unzipFileAtPath() with both URLs' paths.
  static bool unzipFileAtURL(const platform::foundation::Url& archive,
                             const platform::foundation::Url& destination,
                             platform::foundation::ErrorPtr* error);

  // Unpacks every entry of the archive into the destination directory
  // (created when missing), replacing items of the same names.
  static bool unzipFileAtPath(const std::string& archive, const std::string& destination,
                              platform::foundation::ErrorPtr* error);
  static bool unzipFileAtPath(const std::string& archive, const std::string& destination,
                              const TLVUnzipOptions& options,
                              platform::foundation::ErrorPtr* error);
};

#endif  // TOLVA_SDK_FILES_TLV_UNZIPPER_H_
