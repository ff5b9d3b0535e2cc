/*
 * Checks that the model manager reaches components by protocol, answers when there is none, and
 * keeps one instance per context name. A fake component, registered before the tests run, notes
 * each forwarded call as a line of text that the tests compare. The registry and the default
 * context are shared by the tests in the process, so the tests clear what they depend on.
 */
#include "sdk/core/tlv_model_manager.h"

#include <memory>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/error.h"
#include "platform/foundation/progress.h"
#include "sdk/core/tlv_component_container.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_remote_model.h"
#include "testing/fixtures/threadsafe_death_test.h"

namespace {

using platform::foundation::ErrorPtr;
using platform::foundation::Object;
using platform::foundation::Progress;

// Records what the model manager forwards to it.
class FakeManager : public Object, public TLVModelManagerInterop {
 public:
  static constexpr TLVProtocol kProtocol{"FakeManager"};

  bool isModelDownloaded(const std::shared_ptr<TLVRemoteModel>& model) override {
    calls.push_back("isModelDownloaded " + model->name());
    return true;
  }
  std::shared_ptr<Progress> downloadModel(
      const std::shared_ptr<TLVRemoteModel>& model,
      const std::shared_ptr<TLVModelDownloadConditions>& conditions) override {
    calls.push_back("downloadModel " + model->name() + " " + conditions->Description());
    return progress;
  }
  void deleteDownloadedModel(const std::shared_ptr<TLVRemoteModel>& model,
                             TLVErrorCompletion completion) override {
    calls.push_back("deleteDownloadedModel " + model->name());
    // Completing before returning lets the test check the result right after the call, without
    // running a loop.
    completion(nullptr);
  }

  std::vector<std::string> calls;
  std::shared_ptr<Progress> progress = Progress::WithTotalUnitCount(1);
};

// The initialiser of this constant does the registration during static initialisation, before
// gtest starts a test and before a test asks for the default context.
const bool kTestModelManagersRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{
      {&FakeManager::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer&, bool* is_cacheable) -> std::shared_ptr<Object> {
         *is_cacheable = true;
         return std::make_shared<FakeManager>();
       }}};
});

TEST(TLVModelManagerTest, ForwardsByProtocolToTheContextsComponent) {
  auto manager = TLVModelManager::modelManager();
  auto context = manager->context();
  ASSERT_NE(context, nullptr);
  // The test needs the very instance that the manager will reach, which is why the registration
  // marks it as cacheable.
  auto fake = context->container().instanceFor<FakeManager>(&FakeManager::kProtocol);
  ASSERT_NE(fake, nullptr);
  // A cached fake can still hold calls from an earlier use in the same process.
  fake->calls.clear();
  auto model = std::make_shared<TLVRemoteModel>("fake:model", &FakeManager::kProtocol);

  EXPECT_TRUE(manager->isModelDownloaded(model));
  // This compares pointers: the manager must hand back the component's own progress object, not a
  // copy or a wrapper.
  EXPECT_EQ(manager->downloadModel(model, std::make_shared<TLVModelDownloadConditions>(false, true)),
            fake->progress);
  bool completed = false;
  // `completed` becomes true only if the completion ran and its error was null.
  manager->deleteDownloadedModel(model, [&](ErrorPtr error) { completed = error == nullptr; });
  EXPECT_TRUE(completed);
  EXPECT_EQ(fake->calls,
            (std::vector<std::string>{
                "isModelDownloaded fake:model",
                "downloadModel fake:model allowsCellularAccess: 0, allowsBackgroundDownloading: 1",
                "deleteDownloadedModel fake:model"}));
}

TEST(TLVModelManagerTest, ModelWithoutComponentGetsNoAnswerButItsCompletionRuns) {
  auto manager = TLVModelManager::modelManager();
  // The model takes a pointer to the protocol, and static storage keeps that pointer valid for as
  // long as the model lives. No component is registered for it.
  static constexpr TLVProtocol kNobody{"Nobody"};
  auto model = std::make_shared<TLVRemoteModel>("orphan", &kNobody);
  EXPECT_FALSE(manager->isModelDownloaded(model));
  EXPECT_EQ(manager->downloadModel(model, std::make_shared<TLVModelDownloadConditions>()), nullptr);
  ErrorPtr error;
  manager->deleteDownloadedModel(model, [&](ErrorPtr e) { error = e; });
  // `error` starts as null, so this also shows that the completion ran before the call returned.
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 13);
}

TEST(TLVModelManagerTest, OneManagerPerContextName) {
  // Managers left in the registry by earlier tests could otherwise be found under the same name.
  TLVModelManager::clearModelManagerInstances();
  auto first_context = TLVContext::Make();
  auto second_context = TLVContext::Make();  // the same name, "__TOLVA_DEFAULT"
  auto manager = TLVModelManager::modelManagerForContext(first_context);
  // The second context gets the first one's manager, since the name matches and the first context
  // is still alive.
  EXPECT_EQ(TLVModelManager::modelManagerForContext(second_context), manager);
  EXPECT_EQ(manager->context(), first_context);

  // Once its context is gone the registered manager could reach nothing; the
  // next request gets a manager of the living context.
  first_context.reset();
  auto renewed = TLVModelManager::modelManagerForContext(second_context);
  // `manager` still holds the old object, so the new one cannot reuse its address and the
  // comparison is meaningful.
  EXPECT_NE(renewed, manager);
  EXPECT_EQ(renewed->context(), second_context);

  TLVModelManager::clearModelManagerInstances();
  // The living context alone would have returned `renewed` again; the emptied registry forces a
  // new manager.
  EXPECT_NE(TLVModelManager::modelManagerForContext(second_context), renewed);
}

class TLVModelManagerDeathTest : public tolva_testing::ThreadsafeDeathTest {};

// The null check ends the process, so the call runs in a child process whose error output is
// matched against the text.
TEST_F(TLVModelManagerDeathTest, NullContextEndsTheProcess) {
  EXPECT_DEATH(TLVModelManager::modelManagerForContext(nullptr),
               "TLVContextInvalid: Context must not be nil.");
}

}  // namespace
