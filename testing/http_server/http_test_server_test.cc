#include "testing/http_server/http_test_server.h"

#include "gtest/gtest.h"

namespace tolva_testing {
namespace {

// A stop that comes right after the start must not be lost: the test would
// then hang joining the accept loop.
TEST(HttpTestServerTest, StopRightAfterStartReturns) {
  for (int i = 0; i < 50; ++i) {
    HttpTestServer server;
    ASSERT_TRUE(server.Start().ok());
    EXPECT_GT(server.port(), 0);
    server.Stop();
  }
}

}  // namespace
}  // namespace tolva_testing
