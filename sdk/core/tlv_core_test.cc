// Errors, logging, the main-thread hop, contexts and their containers, and
// the small helpers.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/progress.h"
#include "platform/system_log/system_log.h"
#include "sdk/core/tlv_component_container.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_persistence_key_interop.h"
#include "sdk/core/tlv_progress.h"
#include "sdk/core/tlv_safe_dispatch.h"
#include "sdk/core/tlv_utilities.h"

namespace {

using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::NumberObject;
using platform::foundation::Object;
using platform::foundation::ValueAs;

// Gives -1 when the user info holds no status, which tells errors made without one from the
// others.
int64_t HttpStatusOf(const Error& error) {
  auto status = ValueAs<NumberObject>(error.user_info(), TLVErrorUserInfoKeyHttpStatusCode);
  return status ? status->integer_value() : -1;
}

// Statuses without an entry of their own, such as 402, 405, 408, 500 and 502, end as unknown (2),
// and so does 200, since success has no special treatment. The raw status stays readable beside
// the code.
TEST(TLVErrorsTest, HttpStatusTable) {
  const struct {
    int64_t status;
    int64_t code;
  } cases[] = {
      {400, 3}, {401, 16}, {402, 2}, {403, 7},  {404, 5}, {405, 2}, {408, 2},  {409, 10},
      {429, 8}, {499, 1},  {500, 2}, {501, 12}, {502, 2}, {503, 14}, {504, 4}, {200, 2},
  };
  for (const auto& c : cases) {
    ErrorPtr error = tlv_mlErrorWithHttpStatusCode(c.status, "Download failed.");
    EXPECT_EQ(error->domain(), "com.ostrand.tolva") << c.status;
    EXPECT_EQ(error->code(), c.code) << c.status;
    EXPECT_EQ(HttpStatusOf(*error), c.status);
    EXPECT_EQ(error->LocalizedDescription(), "Download failed.");
  }
}

TEST(TLVErrorsTest, ConstructorsSetCodesDescriptionsAndUnderlyingErrors) {
  ErrorPtr cause = Error::Make("posix", 2);
  EXPECT_EQ(tlv_invalidArgumentMLErrorWithDescription("a")->code(), 3);
  EXPECT_EQ(tlv_unknownMLErrorWithDescription("b")->code(), 2);
  ErrorPtr internal = tlv_internalMLErrorWithDescription("c", cause);
  EXPECT_EQ(internal->code(), 13);
  EXPECT_EQ(internal->LocalizedDescription(), "c");
  EXPECT_EQ(internal->UnderlyingError(), cause);
  EXPECT_EQ(HttpStatusOf(*internal), -1);

  // Without a description the user info holds nothing.
  ErrorPtr bare = tlv_mlErrorWithCode(5, std::nullopt);
  EXPECT_TRUE(bare->user_info().empty());
  // An empty description counts as present, so it takes up one entry.
  EXPECT_EQ(tlv_mlErrorWithCode(5, "")->user_info().size(), 1u);

  ErrorPtr stored;
  tlv_saveInternalMLErrorWithDescription("d", cause, &stored);
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(stored->code(), 13);
  EXPECT_EQ(stored->UnderlyingError(), cause);
  // Reuses the out parameter: the earlier error is replaced, and the caller's code arrives
  // unchanged in the download domain.
  tlv_saveDownloadErrorWithCode(104, "e", &stored);
  EXPECT_EQ(stored->domain(), "com.ostrand.tolva.download");
  EXPECT_EQ(stored->code(), 104);
  EXPECT_EQ(stored->LocalizedDescription(), "e");
  // No out parameter: nothing happens.
  tlv_saveUnknownMLErrorWithDescription("f", nullptr);
  tlv_saveDownloadErrorWithCode(1, "g", nullptr);
}

TEST(TLVLogTest, WritesTheMessageCodeAndCategory) {
  std::vector<std::string> lines;
  // The sink writes into a local vector, so it has to be removed before the test returns.
  platform::system_log::SetSinkForTesting([&](const std::string& line) { lines.push_back(line); });
  TLVLog(TLVLogLevelWarning, 4, "Failed with %s (%d)", "reason", 7);
  TLVLog(TLVLogLevelError, 21000, "Completion handler was nil.");
  platform::system_log::SetSinkForTesting(nullptr);
  // Codes are padded with zeros to six digits, so 4 becomes 000004 and 21000 becomes 021000; a
  // longer one such as 1234567 is written whole.
  EXPECT_THAT(lines, ::testing::ElementsAre(
                         "<Warning> tolva-sdk [Tolva][I-TLV000004] Failed with reason (7)",
                         "<Error> tolva-sdk [Tolva][I-TLV021000] Completion handler was nil."));
  EXPECT_EQ(TLVLogMessageCode(1234567), "I-TLV1234567");
}

TEST(TLVSafeDispatchOnMainTest, RunsAtOnceOnMainAndLaterFromOtherThreads) {
  // The first half relies on the test body running on the main thread, where the callback finishes
  // before the call returns.
  ASSERT_TRUE(platform::dispatch::IsMainThread());
  bool ran = false;
  TLVSafeDispatchOnMain([&] { ran = true; });
  EXPECT_TRUE(ran);

  std::atomic<bool> ran_on_main{false};
  std::thread other([&] {
    TLVSafeDispatchOnMain([&] { ran_on_main = platform::dispatch::IsMainThread(); });
  });
  // Once the thread has ended, its call has returned, and the callback has had no chance to run on
  // the main thread, which was busy in this test.
  other.join();
  EXPECT_FALSE(ran_on_main);  // queued, not run on the calling thread
  // Runs the queued work here until the flag is set, and gives up after ten seconds so that a lost
  // callback fails the test instead of hanging it.
  EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return ran_on_main.load(); },
                                                   absl::Seconds(10)));
  TLVSafeDispatchOnMain(nullptr);  // no callback: nothing
}

// A component that names its context once a test switches it on, and an
// eager component that counts how often it is made.
std::atomic<bool> persistence_key_enabled{false};
std::atomic<int> eager_made{0};

class TestPersistenceKey : public Object, public TLVPersistenceKeyInterop {
 public:
  std::string persistenceKey() override { return "custom-context"; }
};

struct TestEager : Object {
  static constexpr TLVProtocol kProtocol{"TestEager"};
};

// Runs during static initialisation, before the tests make a context, so containers built from the
// registrants have both components. A container given an explicit list does not see them.
const bool kTestComponentsRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{
      {&TLVPersistenceKeyInterop::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer&, bool* is_cacheable) -> std::shared_ptr<Object> {
         // The null result is not cached, so a context asked while the switch is off can still get
         // its key component on a later request.
         if (!persistence_key_enabled) return nullptr;
         *is_cacheable = true;
         return std::make_shared<TestPersistenceKey>();
       }},
      {&TestEager::kProtocol, TLVInstantiationTiming::kAlwaysEager,
       [](TLVComponentContainer& container, bool* is_cacheable) -> std::shared_ptr<Object> {
         ++eager_made;
         *is_cacheable = true;
         return std::make_shared<TestEager>();
       }},
  };
});

// Follows the eager count: it is n once the context exists, stays n for the cached request and
// becomes n + 1 with the renewed context. The last request goes to the old context, whose emptied
// cache makes it build one more.
TEST(TLVContextTest, DefaultContextIsNamedAndRenewedAfterDelete) {
  std::shared_ptr<TLVContext> context = TLVContext::defaultContext();
  EXPECT_EQ(context->name(), "__TOLVA_DEFAULT");
  EXPECT_EQ(TLVContext::defaultContext(), context);
  EXPECT_EQ(context->container().context(), context);

  const int made_before = eager_made;
  auto eager = context->container().instanceForProtocol(&TestEager::kProtocol);
  EXPECT_EQ(eager_made, made_before);  // made with the context, then cached
  context->deleteContext();
  std::shared_ptr<TLVContext> renewed = TLVContext::defaultContext();
  // The test still holds the old context, so the new one cannot have reused its address.
  EXPECT_NE(renewed, context);
  EXPECT_EQ(eager_made, made_before + 1);  // the new context made its own
  // The old container made a new instance after dropping its cache.
  EXPECT_NE(context->container().instanceForProtocol(&TestEager::kProtocol), eager);
}

// Make() gives a separate context, so the shared default one is not touched. The switch is turned
// off again because the test of the default context expects the fallback name.
TEST(TLVContextTest, NameComesFromThePersistenceKeyComponent) {
  persistence_key_enabled = true;
  std::shared_ptr<TLVContext> context = TLVContext::Make();
  EXPECT_EQ(context->name(), "custom-context");
  persistence_key_enabled = false;
}

TEST(TLVComponentContainerTest, CachesOnlyCacheableInstancesAndUnknownProtocolsGiveNull) {
  // Protocols are told apart by address, so each needs an object of its own; the names play no
  // part in the lookup.
  static constexpr TLVProtocol kShared{"Shared"};
  static constexpr TLVProtocol kFresh{"Fresh"};
  static constexpr TLVProtocol kUnknown{"Unknown"};
  int fresh_made = 0;
  // With an explicit list no registrant is consulted, and the empty weak pointer makes context()
  // return null.
  TLVComponentContainer container(
      std::weak_ptr<TLVContext>(),
      {{&kShared, TLVInstantiationTiming::kLazy,
        [](TLVComponentContainer&, bool* c) -> std::shared_ptr<Object> {
          *c = true;
          return std::make_shared<Object>();
        }},
       {&kFresh, TLVInstantiationTiming::kLazy,
        [&](TLVComponentContainer&, bool*) -> std::shared_ptr<Object> {
          // The block leaves the flag at its initial false, so it runs for each request.
          ++fresh_made;
          return std::make_shared<Object>();
        }}});
  EXPECT_EQ(container.instanceForProtocol(&kShared), container.instanceForProtocol(&kShared));
  // Both results live until the comparison ends, so the second cannot take the address of a freed
  // first one and look equal.
  EXPECT_NE(container.instanceForProtocol(&kFresh), container.instanceForProtocol(&kFresh));
  EXPECT_EQ(fresh_made, 2);
  EXPECT_EQ(container.instanceForProtocol(&kUnknown), nullptr);
  EXPECT_EQ(container.instanceForProtocol(nullptr), nullptr);
  EXPECT_EQ(container.context(), nullptr);
}

TEST(TLVUtilitiesTest, StringAndFloatComparisons) {
  EXPECT_TRUE(TLVAreStringsEqualOrBothEmpty(std::nullopt, ""));
  EXPECT_TRUE(TLVAreStringsEqualOrBothEmpty(std::nullopt, std::nullopt));
  EXPECT_TRUE(TLVAreStringsEqualOrBothEmpty("ab", "ab"));
  EXPECT_FALSE(TLVAreStringsEqualOrBothEmpty("a", std::nullopt));
  EXPECT_FALSE(TLVAreStringsEqualOrBothEmpty("", "a"));
  EXPECT_FALSE(TLVAreStringsEqualOrBothEmpty("a", "b"));

  // A difference of about 0.000009 passes and one of about 0.00002 does not, so the tolerance lies
  // between them. NaN equals nothing, itself included.
  EXPECT_TRUE(TLVAreFloatsEqual(0.5f, 0.500009f));
  EXPECT_FALSE(TLVAreFloatsEqual(0.5f, 0.50002f));
  EXPECT_FALSE(TLVAreFloatsEqual(NAN, NAN));
  // Both ends of the range 0 to 1 are valid; values just outside it and NaN are not.
  EXPECT_TRUE(TLVIsConfidenceValid(0.0f));
  EXPECT_TRUE(TLVIsConfidenceValid(1.0f));
  EXPECT_FALSE(TLVIsConfidenceValid(1.0001f));
  EXPECT_FALSE(TLVIsConfidenceValid(-0.0001f));
  EXPECT_FALSE(TLVIsConfidenceValid(NAN));
  EXPECT_FALSE(TLVIs32BitApp());
}

TEST(TLVUtilitiesTest, ThirtyTwoBitMachines) {
  for (const char* machine : {"armv7l", "armv6l", "armv5tel", "armv8l", "arm", "i386", "i686"}) {
    EXPECT_TRUE(tlv_internal::Is32BitMachineName(machine)) << machine;
  }
  // Some of these are near misses: arm64 starts like the 32-bit names, and i86 lacks the digit
  // between i and 86. The names mips and ppc are not recognised as 32-bit either.
  for (const char* machine : {"x86_64", "aarch64", "arm64", "riscv64", "mips", "ppc", "i86", ""}) {
    EXPECT_FALSE(tlv_internal::Is32BitMachineName(machine)) << machine;
  }
#if defined(__x86_64__) || defined(__aarch64__)
  // A 64-bit build only runs on a 64-bit machine.
  EXPECT_FALSE(TLVIs32BitCPU());
#endif
}

TEST(TLVProgressTest, CompleteRaisesTotalAndCompletedCount) {
  // 0 of 0 units does not count as completed, so tlv_complete() has to raise the total as well,
  // giving 1 of 1.
  platform::foundation::Progress empty(0);
  EXPECT_FALSE(tlv_isCompleted(empty));
  tlv_complete(empty);
  EXPECT_EQ(empty.total_unit_count(), 1);
  EXPECT_EQ(empty.completed_unit_count(), 1);
  EXPECT_TRUE(tlv_isCompleted(empty));

  // Being past the total counts as completed, and completing lowers neither number: 7 of 5 stays 7
  // of 5.
  platform::foundation::Progress over(5);
  over.set_completed_unit_count(7);
  EXPECT_TRUE(tlv_isCompleted(over));
  tlv_complete(over);
  EXPECT_EQ(over.total_unit_count(), 5);
  EXPECT_EQ(over.completed_unit_count(), 7);

  platform::foundation::Progress partial(4);
  partial.set_completed_unit_count(1);
  EXPECT_FALSE(tlv_isCompleted(partial));
  tlv_complete(partial);
  EXPECT_EQ(partial.completed_unit_count(), 4);
}

}  // namespace
