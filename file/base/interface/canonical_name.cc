/*
 * Reduces a file name to one spelling, so that different ways of naming the same local file look
 * up the same factory. A local host prefix goes first, then the `/remote/<host>` form unless the
 * flag keeps it, and last the repeated separators, because the earlier steps can leave such runs
 * at the front. The host name is read from the system once and shared by later calls.
 */
#include "file/base/interface/canonical_name.h"

#include <unistd.h>

#include <string>

#include "absl/flags/flag.h"
#include "absl/log/log.h"
#include "absl/strings/match.h"

ABSL_FLAG(bool, localmachine_use_remote_access, false,
          "Keep remote-access names of the local host in their remote form.");

namespace file {

std::string CanonicalFileName(absl::string_view name) {
  std::string s(name);
  const std::string& host = LocalHostName();
  if (s.size() >= 10 && absl::StartsWith(s, "localhost:")) {
    s.erase(0, 10);
  } else if (!host.empty()) {
    if (s.size() > host.size() && absl::StartsWith(s, host) && s[host.size()] == ':') {
      s.erase(0, host.size() + 1);
    }
  } else if (absl::StartsWith(s, ":")) {
    s.erase(0, 1);
  }

  if (!absl::GetFlag(FLAGS_localmachine_use_remote_access) && s.size() >= 2) {
    size_t i = 0;
    while (s.size() - i >= 2 && s.compare(i, 2, "//") == 0) ++i;
    // Leading slashes but the last are skipped, so "//remote/h/x" on host "h" also becomes "/x".
    // The host must end at a "/" or at the end of the name, which keeps "/remote/h2/x" as it is.
    if (s.compare(i, 8, "/remote/") == 0) {
      size_t j = i + 8;
      while (j < s.size() && s[j] == '/') ++j;
      const absl::string_view rest = absl::string_view(s).substr(j);
      if (absl::StartsWith(rest, host) &&
          (rest.size() == host.size() || rest[host.size()] == '/')) {
        s = std::string(rest.substr(host.size()));
      }
    }
  }

  size_t start = std::string::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '/' || i + 1 >= s.size()) continue;
    if (s[i + 1] == '/' || (s[i + 1] == '.' && i + 2 < s.size() && s[i + 2] == '/')) {
      start = i;
      break;
    }
  }
  if (start == std::string::npos) return s;
  // Compacts in place: `out` never passes `i`, so no unread character is overwritten. "/a/.//b"
  // starts at index 2, keeps that slash, skips "./" and "/", and ends as "/a/b".
  size_t out = start;
  for (size_t i = start; i < s.size();) {
    const char c = s[i++];
    s[out++] = c;
    if (c != '/') continue;
    while (i < s.size()) {
      if (s[i] == '/') {
        ++i;
      } else if (s[i] == '.' && i + 1 < s.size() && s[i + 1] == '/') {
        i += 2;
      } else {
        break;
      }
    }
  }
  s.resize(out);
  return s;
}

void LogUnsupportedFile(absl::string_view name) {
  LOG(ERROR) << "File '" << name << "' is unsupported.  Either "
             << "InitOstrand() has not yet been called (or we are in the "
             << "midst of it and your module initializer is not correctly "
             << "sequenced), or that filename requires libraries not "
             << "linked into this binary.";
}

const std::string& LocalHostName() {
  static const std::string* name = [] {
    char buffer[256];
    if (gethostname(buffer, sizeof(buffer)) != 0) {
      LOG(ERROR) << "Could not get local host name";
      return new std::string("localhost");
    }
    // A truncated host name may come back without a terminator.
    buffer[sizeof(buffer) - 1] = '\0';
    return new std::string(buffer);
  }();
  return *name;
}

}  // namespace file
