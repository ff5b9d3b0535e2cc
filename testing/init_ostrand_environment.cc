// Runs InitOstrand once before the first test of every test program that
// links this library, so that file use in tests is past start-up.
#include "base/init_ostrand.h"
#include "gtest/gtest.h"

namespace {

class InitOstrandEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static char name[] = "test";
    static char* args[] = {name, nullptr};
    int argc = 1;
    char** argv = args;
    InitOstrand(name, &argc, &argv, /*remove_flags=*/true);
  }
};

::testing::Environment* const kInitOstrand =
    ::testing::AddGlobalTestEnvironment(new InitOstrandEnvironment);

}  // namespace
