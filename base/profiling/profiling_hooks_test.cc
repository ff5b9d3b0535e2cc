/*
 * Checks that the hooks answer "none" whatever the trace context holds, and that asking leaves the
 * census record's lifetime as it was.
 */
#include "base/profiling/profiling_hooks.h"

#include <thread>

#include "base/context/context.h"
#include "base/context/trace_context.h"
#include "gtest/gtest.h"

namespace {

bool census_record_destroyed = false;

class WatchedCensusRecord : public base::CensusRecord {
 public:
  ~WatchedCensusRecord() override { census_record_destroyed = true; }
};

TEST(ProfilingHooksTest, CensusRootIsNullWithOrWithoutATraceContext) {
  // Runs on a thread of its own, so that contexts other tests leave behind cannot reach the first
  // assertions.
  std::thread([] {
    ASSERT_EQ(base::CurrentTraceContextNoAlloc(), nullptr);
    EXPECT_EQ(base::GetCensusRootIdentifierSignalSafe(), nullptr);

    TraceContext traced;
    *traced.mutable_census_handle() = CensusHandle(new WatchedCensusRecord);
    base::SwapCurrentTraceContext(&traced);
    ASSERT_NE(base::CurrentTraceContextNoAlloc(), nullptr);
    EXPECT_EQ(base::GetCensusRootIdentifierSignalSafe(), nullptr);
    // The reference taken for the question is given back, no more.
    EXPECT_FALSE(census_record_destroyed);
    // The second swap brings the record back into `traced`, whose handle is then the last holder,
    // so Release() destroys it.
    base::SwapCurrentTraceContext(&traced);
    traced.mutable_census_handle()->Release();
    EXPECT_TRUE(census_record_destroyed);
  }).join();
}

TEST(ProfilingHooksTest, NoExporterAnswers) {
  stats_census::weak::RootInfo info;
  // A value other than the default shows that a false answer leaves the struct alone.
  info.root_id = 7;
  EXPECT_FALSE(stats_census::weak::GetRootInfoSignalSafe(&info));
  EXPECT_EQ(info.root_id, 7u);
  EXPECT_FALSE(stats_census::weak::GetCensusHandleForMemoryStats());
  EXPECT_EQ(stats_census::weak::GetRootIdentifierSignalSafe(CensusHandle()), nullptr);
}

}  // namespace
