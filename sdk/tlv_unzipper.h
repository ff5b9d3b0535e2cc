// Unpacks zip archives (model packages) into a directory.
//
//   ErrorPtr error;
//   if (!TLVUnzipper::unzipFileAtPath(archive, directory, &error)) { ... }
//
// Unpacking never writes outside the destination: an archive with an entry
// whose name is absolute, climbs out with "..", or is a symbolic link is
// refused as a whole, and symbolic links already in the destination are
// replaced rather than followed. Nothing of a refused or unreadable archive
// stays behind.
#ifndef TOLVA_SDK_TLV_UNZIPPER_H_
#define TOLVA_SDK_TLV_UNZIPPER_H_

#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/url.h"

// Domain of unpacking errors; the code is an absl::StatusCode value.
inline constexpr char TLVUnzipperErrorDomain[] = "TLVUnzipperErrorDomain";

class TLVUnzipper {
 public:
  // unzipFileAtPath() with both URLs' paths.
  static bool unzipFileAtURL(const platform::foundation::Url& archive,
                             const platform::foundation::Url& destination,
                             platform::foundation::ErrorPtr* error);

  // Unpacks every entry of the archive into the destination directory
  // (created when missing), replacing items of the same names.
  static bool unzipFileAtPath(const std::string& archive, const std::string& destination,
                              platform::foundation::ErrorPtr* error);
};

#endif  // TOLVA_SDK_TLV_UNZIPPER_H_
