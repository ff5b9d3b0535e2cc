/*
 * Drives SyncContext through adding, removing, copying and swapping, and compares the events its
 * listeners receive. RecordingListener writes each event with its name into the fixture's log, so
 * one list shows the order across several listeners. The swap tests play the part of the execution
 * context: they call the Before hook on the outgoing context and then the After hook on the
 * incoming one. The fixture clears the thread's record before and after each test, since strand
 * state could otherwise carry over.
 */
#include "perftools/tracing/sync_context.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/base/internal/endian.h"
#include "absl/strings/str_cat.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "testing/fixtures/log_capture.h"

namespace perftools {
namespace tracing {
namespace core {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Writes every event it is told into a shared log, under its name.
class RecordingListener : public TraceEventListener {
 public:
  RecordingListener(std::string name, std::vector<std::string>* log, bool follow_copies = true)
      : name_(std::move(name)), log_(log), follow_copies_(follow_copies) {}

  void OnTraceBeginSync(uint32_t id) override { Note(absl::StrCat("begin ", id)); }
  void OnTraceEndSync(uint32_t id) override { Note(absl::StrCat("end ", id)); }
  void OnTraceSuspendSync(uint32_t id) override { Note(absl::StrCat("suspend ", id)); }
  void OnTraceResumeSync(uint32_t id) override { Note(absl::StrCat("resume ", id)); }
  void OnTraceSpawn(uint32_t id, StringImpl<true> name) override {
    Note(absl::StrCat("spawn ", id, " ", name.view()));
  }
  void OnTraceWait(uint64_t object, StringImpl<true> kind) override {
    Note(absl::StrCat("wait ", object, " ", kind.view()));
  }
  void OnTraceObserved(uint64_t object) override { Note(absl::StrCat("observed ", object)); }
  void OnTraceMark(StringImpl<true> name) override { Note(absl::StrCat("mark ", name.view())); }

  // A copy's listener writes to the same log under a longer name, such as "a/3" for id 3. Null
  // declines, which leaves the copied context empty.
  TraceEventListener* GetEventListener(uint32_t id) override {
    if (!follow_copies_) return nullptr;
    Note(absl::StrCat("copy ", id));
    return new RecordingListener(absl::StrCat(name_, "/", id), log_);
  }
  // The listener deletes itself, so one handed to a context must come from new, and the log entry
  // has to be written first.
  void ReleaseEventListener() override {
    Note("release");
    delete this;
  }

 private:
  void Note(const std::string& event) { log_->push_back(absl::StrCat(name_, ": ", event)); }

  std::string name_;
  // Not owned; it must outlive the listeners, which write to it even on release.
  std::vector<std::string>* log_;
  bool follow_copies_;
};

// Each test starts on a thread with no strand.
class SyncContextTest : public testing::Test {
 protected:
  void SetUp() override { internal::per_thread = {}; }
  void TearDown() override { internal::per_thread = {}; }

  std::vector<std::string> log_;
};

TEST_F(SyncContextTest, FirstListenerOnTheCurrentContextBeginsStrandOne) {
  SyncContext sync;
  auto* a = new RecordingListener("a", &log_);
  sync.AddListenerToCurrent(SyncContext::Access(), a);
  EXPECT_THAT(log_, ElementsAre("a: begin 1"));
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync.impl()->sync_id(), 1u);
  EXPECT_EQ(sync.impl()->active_id(), 1u);
  EXPECT_EQ(internal::per_thread.active_sync_id, 1u);
  EXPECT_EQ(internal::per_thread.listener, a);
  sync.AddListenerToCurrent(SyncContext::Access(), nullptr);  // ignored
  EXPECT_EQ(log_.size(), 1u);
}

TEST_F(SyncContextTest, SecondListenerIsMultiplexedAndRemovalCollapsesToTheFirst) {
  SyncContext sync;
  auto* a = new RecordingListener("a", &log_);
  auto* b = new RecordingListener("b", &log_);
  sync.AddListenerToCurrent(SyncContext::Access(), a);
  sync.AddListenerToCurrent(SyncContext::Access(), b);
  EXPECT_TRUE(sync.impl()->ContainsListener(a));
  EXPECT_TRUE(sync.impl()->ContainsListener(b));
  // One call through the thread's listener reaches both, in the order they were added.
  internal::per_thread.listener->OnTraceMark("m");
  EXPECT_THAT(log_, ElementsAre("a: begin 1", "b: begin 1", "a: mark m", "b: mark m"));

  log_.clear();
  sync.RemoveListenerFromCurrent(SyncContext::Access(), b);
  EXPECT_THAT(log_, ElementsAre("b: end 1", "b: release"));
  EXPECT_EQ(sync.impl()->listener(), a);  // the multiplexer gave way to a
  EXPECT_EQ(internal::per_thread.listener, a);

  log_.clear();
  sync.RemoveListenerFromCurrent(SyncContext::Access(), a);
  EXPECT_THAT(log_, ElementsAre("a: end 1", "a: release"));
  EXPECT_FALSE(sync);
  EXPECT_EQ(internal::per_thread.listener, nullptr);
  EXPECT_EQ(internal::per_thread.active_sync_id, 0u);
}

TEST_F(SyncContextTest, RemovingAListenerNeverAddedChangesNothing) {
  SyncContext sync;
  sync.AddListener(new RecordingListener("a", &log_));  // not current: nothing told
  EXPECT_THAT(log_, IsEmpty());
  SyncContext::Impl* impl = sync.impl();
  // Lives on the stack, so a release, which deletes the listener, must not reach it; the empty log
  // confirms that none did.
  RecordingListener stranger("stranger", &log_);
  LogCapture capture;
  sync.RemoveListener(&stranger);
  EXPECT_THAT(capture.Messages(absl::LogSeverity::kError), ElementsAre("Failed to remove listener"));
  EXPECT_EQ(sync.impl(), impl);
  EXPECT_THAT(log_, IsEmpty());
  SyncContext empty;
  empty.RemoveListener(&stranger);  // no impl: nothing to do
  EXPECT_FALSE(empty);
}

TEST_F(SyncContextTest, CopiesTakeOddIdsAndSpawnedStrandsEvenOnes) {
  SyncContext sync;
  sync.AddListenerToCurrent(SyncContext::Access(), new RecordingListener("a", &log_));
  SyncContext copy = sync.Copy();
  SyncContext spawned = sync.CreateThread("worker");
  SyncContext second_copy = sync.Copy();
  EXPECT_EQ(copy.impl()->sync_id(), 3u);
  EXPECT_EQ(spawned.impl()->sync_id(), 4u);
  // The shared counter goes 1, 3, 5, 7: the first copy takes 3, the spawn takes 3 + 1 = 4, and
  // this copy takes 5 + 2 = 7.
  EXPECT_EQ(second_copy.impl()->sync_id(), 7u);
  EXPECT_EQ(copy.impl()->active_id(), 0u);
  // The spawn is told to the thread's listener before the copy is requested, so it comes ahead of
  // "copy 4".
  EXPECT_THAT(log_, ElementsAre("a: begin 1", "a: copy 3", "a: spawn 4 worker", "a: copy 4",
                                "a: copy 7"));

  // A listener that does not follow copies leaves them empty.
  SyncContext other;
  other.AddListener(new RecordingListener("quiet", &log_, /*follow_copies=*/false));
  EXPECT_FALSE(other.Copy());
}

TEST_F(SyncContextTest, SwappingInACopyOfTheSameStrandTellsNothing) {
  SyncContext sync;
  sync.AddListenerToCurrent(SyncContext::Access(), new RecordingListener("a", &log_));
  SyncContext copy = sync.Copy();
  log_.clear();
  // The copy shares the counter and has active id 0, so it counts as the same strand: the thread
  // keeps id 1 and nothing is suspended.
  sync.BeforeSwapCurrent(copy);
  copy.AfterSwapCurrent();
  EXPECT_EQ(copy.impl()->active_id(), 1u);  // the strand goes on under its id
  copy.BeforeRestoreCurrent(sync);
  sync.AfterRestoreCurrent();
  EXPECT_THAT(log_, IsEmpty());
  EXPECT_EQ(internal::per_thread.active_sync_id, 1u);
}

TEST_F(SyncContextTest, SwappingInAnotherStrandSuspendsAndResumes) {
  SyncContext first;
  first.AddListenerToCurrent(SyncContext::Access(), new RecordingListener("a", &log_));
  SyncContext other;
  // Has a counter of its own, so its strand is also number 1 yet is not taken for a copy of the
  // first.
  other.AddListener(new RecordingListener("c", &log_));
  log_.clear();

  first.BeforeSwapCurrent(other);
  // Between the two hooks the thread has no listener and no active strand.
  EXPECT_EQ(internal::per_thread.listener, nullptr);
  EXPECT_EQ(internal::per_thread.active_sync_id, 0u);
  other.AfterSwapCurrent();
  // A restore ends the outgoing strand where a swap suspends it, hence "end" for c, and its active
  // id goes back to 0.
  other.BeforeRestoreCurrent(first);
  first.AfterRestoreCurrent();
  EXPECT_THAT(log_, ElementsAre("a: suspend 1", "c: begin 1", "c: end 1", "a: resume 1"));
  EXPECT_EQ(other.impl()->active_id(), 0u);
  EXPECT_EQ(internal::per_thread.listener, first.impl()->listener());
}

TEST_F(SyncContextTest, AddingToTheWrongKindOfContextReleasesTheListener) {
  SyncContext sync;
  sync.AddListener(new RecordingListener("a", &log_));
  LogCapture capture;
  // The context has an impl that was never made current, so this form does not fit it; b was
  // handed over and is released, while a hears nothing.
  sync.AddListenerToCurrent(SyncContext::Access(), new RecordingListener("b", &log_));
  EXPECT_THAT(capture.Messages(absl::LogSeverity::kError),
              ElementsAre("Invalid current context in AddListener"));
  EXPECT_THAT(log_, ElementsAre("b: release"));
}

TEST_F(SyncContextTest, SynchronisationHooksReachTheThreadsListener) {
  int object = 0;
  TOLVAx_AbslInternalTraceObserved(&object);  // no listener: nothing
  SyncContext sync;
  sync.AddListenerToCurrent(SyncContext::Access(), new RecordingListener("a", &log_));
  // The expected object id is the address with its bytes reversed.
  const uint64_t id = absl::gbswap_64(reinterpret_cast<uintptr_t>(&object));
  TOLVAx_AbslInternalTraceWait(&object, 2);
  // Kind 9 has no name of its own and is reported as unknown, while 2 stands for a notification.
  TOLVAx_AbslInternalTraceWait(&object, 9);
  TOLVAx_AbslInternalTraceObserved(&object);
  EXPECT_THAT(log_, ElementsAre("a: begin 1", absl::StrCat("a: wait ", id, " absl::Notification"),
                                absl::StrCat("a: wait ", id, " absl::Unknown"),
                                absl::StrCat("a: observed ", id)));
}

}  // namespace
}  // namespace core
}  // namespace tracing
}  // namespace perftools
