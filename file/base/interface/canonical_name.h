// The canonical form of file names that the factory look-ups use, apart
// from File so that the factory registry, which File itself uses, needs
// nothing of it.
#ifndef TOLVA_FILE_BASE_INTERFACE_CANONICAL_NAME_H_
#define TOLVA_FILE_BASE_INTERFACE_CANONICAL_NAME_H_

#include <string>

#include "absl/flags/declare.h"
#include "absl/strings/string_view.h"

ABSL_DECLARE_FLAG(bool, localmachine_use_remote_access);

namespace file {

// The local host prefix ("localhost:", "<host>:") and the remote form of the
// local host removed, runs of "/" and "/./" collapsed; ".." and a trailing
// "/" stay.
std::string CanonicalFileName(absl::string_view name);

// Logs that no linked factory serves `name`.
void LogUnsupportedFile(absl::string_view name);

// The host name the canonical form strips; "localhost" when it cannot be had.
const std::string& LocalHostName();

}  // namespace file

#endif  // TOLVA_FILE_BASE_INTERFACE_CANONICAL_NAME_H_
