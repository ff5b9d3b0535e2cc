/*
 * Supplies the service project's number, key and application ID; the first and last come from
 * constants, while the key is looked up on each call.
 */
#include "sdk/events/tlv_remote_config_project.h"

#include <cstdlib>

#include "absl/strings/str_format.h"

namespace {

constexpr char kProjectNumber[] = "474805840875";
constexpr char kApplicationHash[] = "1be60729e3a4d3d5022eb2";
// The key of the default project; a deployment sets its own.
constexpr char kDefaultProjectAPIKey[] = "2bd7QsMXbCVGOl9FiKcL9g3yC6Z7NJdjmUXvMdW";

}  // namespace

std::string TLVRemoteConfigProject::projectNumber() { return kProjectNumber; }

std::string TLVRemoteConfigProject::projectAPIKey() { return projectAPIKey(&std::getenv); }

std::string TLVRemoteConfigProject::projectAPIKey(
    absl::FunctionRef<const char*(const char*)> getenv) {
  const char* key = getenv("TOLVA_PROJECT_API_KEY");
  // A variable that is set but empty counts as not set, so callers get the default instead of an
  // empty key.
  if (key == nullptr || key[0] == '\0') return kDefaultProjectAPIKey;
  return key;
}

std::string TLVRemoteConfigProject::ostrandAppId() {
  return absl::StrFormat("%s:%s:%s:%s", "1", projectNumber(), "ios", kApplicationHash);
}
