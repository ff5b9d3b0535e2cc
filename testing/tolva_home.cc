/*
 * Creates the temporary home on first use, points TOLVA_HOME at it and registers its removal.
 */
#include "testing/tolva_home.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace tolva_testing {

const std::string& UseTemporaryHome() {
  static const std::string* home = [] {
    const char* tmp = std::getenv("TEST_TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/tolva_home_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      std::abort();
    }
    setenv("TOLVA_HOME", pattern.c_str(), 1);
    // Never freed, so that the exit handler can still read the path whatever order static objects
    // are destroyed in.
    auto* dir = new std::string(pattern);
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(UseTemporaryHome(), ignored);
    });
    return dir;
  }();
  return *home;
}

}  // namespace tolva_testing
