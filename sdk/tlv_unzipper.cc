/*
 * Turns the zip extractor's status into a bool and, on failure, an Error with the status code and
 * message. The URL form only forwards its paths to the path form.
 */
#include "sdk/tlv_unzipper.h"

#include "absl/status/status.h"
#include "platform/zip/zip_extractor.h"

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::StringObject;

bool TLVUnzipper::unzipFileAtURL(const platform::foundation::Url& archive,
                                 const platform::foundation::Url& destination, ErrorPtr* error) {
  return unzipFileAtPath(archive.path(), destination.path(), error);
}

bool TLVUnzipper::unzipFileAtPath(const std::string& archive, const std::string& destination,
                                  ErrorPtr* error) {
  absl::Status status = platform::zip::ExtractZipArchive(archive, destination);
  if (status.ok()) return true;
  // Callers may pass null to drop the details. On success *error is left untouched, so the return
  // value decides.
  if (error != nullptr) {
    *error = Error::Make(TLVUnzipperErrorDomain, static_cast<int64_t>(status.code()),
                         {{platform::foundation::kLocalizedDescriptionKey,
                           StringObject::Make(std::string(status.message()))}});
  }
  return false;
}
