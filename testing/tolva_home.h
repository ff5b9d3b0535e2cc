// A private TOLVA_HOME for the test process: the file manager's directories
// (application support, caches, ...) lie under a new temporary directory,
// made once per process before the file manager is first used and removed
// when the process exits.
//
//   void SetUp() override { tolva_testing::UseTemporaryHome(); }
#ifndef TESTING_TOLVA_HOME_H_
#define TESTING_TOLVA_HOME_H_

#include <string>

namespace tolva_testing {

// Sets TOLVA_HOME to a new temporary directory on the first call and returns
// it; later calls return the same directory. Must run before
// platform::foundation::FileManager::Default() is first used.
const std::string& UseTemporaryHome();

}  // namespace tolva_testing

#endif  // TESTING_TOLVA_HOME_H_
