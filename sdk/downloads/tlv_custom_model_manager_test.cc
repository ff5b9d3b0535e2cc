/*
 * Exercises the custom model manager end to end against a temporary home directory, from name
 * checks through installing, promoting, loading, invalidating and deleting versions to the usage
 * events these steps leave behind. A process-wide retriever slot feeds the component container,
 * and the fixture fills it before each case and empties it afterwards. Most cases skip the
 * network: they write a file and pass it straight to the manager's download-complete method, then
 * inspect the slot directories. One case runs a real download from a local HTTP server through the
 * model manager. File work, completions and download records finish asynchronously, so each check
 * first waits on the file queue, the main loop or the downloader.
 */
#include "sdk/downloads/tlv_custom_model_manager.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/const_init.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/crypto/sha256.h"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/notification_center.h"
#include "platform/usage_log/batcher.h"
#include "platform/usage_log/usage_log_reader.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_model_manager.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/downloads/tlv_model_info_retriever_interop.h"
#include "testing/fixtures/fixed_model_info_retriever.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/system_log_lines.h"
#include "testing/fixtures/tolva_home.h"
#include "testing/http_server/http_test_server.h"

namespace {

using tolva_testing::FixedModelInfoRetriever;

namespace fs = std::filesystem;
namespace ul = platform::usage_log;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;
using ::testing::Contains;
using ::testing::HasSubstr;

// The retriever every context's container serves; none until a test sets
// one, as in a program without a model-information source.
absl::Mutex retriever_mu(absl::kConstInit);
// The slot is allocated on first use and never freed, so it outlives other static objects at
// process exit. It is returned by reference, which is why callers must hold retriever_mu for as
// long as they use the result.
std::shared_ptr<FixedModelInfoRetriever>& Retriever() ABSL_EXCLUSIVE_LOCKS_REQUIRED(retriever_mu) {
  static auto* retriever = new std::shared_ptr<FixedModelInfoRetriever>();
  return *retriever;
}
// Passing null puts the process back into the state without a retriever, which is different from a
// retriever that holds null information.
void SetRetriever(std::shared_ptr<FixedModelInfoRetriever> retriever) {
  absl::MutexLock lock(&retriever_mu);
  Retriever() = std::move(retriever);
}

// Registration runs while this file's globals are initialized, before main, so the component is
// known before a test first asks for the default context. The block reads the slot when it is
// called and not when it is registered, so a test can choose its retriever later.
const bool kRetrieverRegistered = TLVComponentContainer::registerAsComponentRegistrant([] {
  return std::vector<TLVComponent>{
      {&TLVModelInfoRetrieverInterop::kProtocol, TLVInstantiationTiming::kLazy,
       [](TLVComponentContainer&, bool*) -> std::shared_ptr<platform::foundation::Object> {
         // The shared pointer is copied while the lock is held, so the caller keeps its retriever
         // alive even if SetRetriever replaces the slot right afterwards.
         absl::MutexLock lock(&retriever_mu);
         return Retriever();
       }}};
});

class CustomModelManagerTest : public ::testing::Test {
 protected:
  // The home directory is redirected before the root URL is asked for, so the removal acts on the
  // temporary tree. Emptying it makes slot 0 free at the start of each case, which the slot
  // numbers expected below depend on.
  void SetUp() override {
    tolva_testing::UseTemporaryHome();
    fs::remove_all(TLVCustomModelManager::customRootDirectoryURL().path());
    // A retriever with no information still counts as present, so downloaderForRemoteModel can
    // build a downloader. Cases that deliver a file directly need no more than that.
    SetRetriever(std::make_shared<FixedModelInfoRetriever>(nullptr));
    context_ = TLVContext::defaultContext();
    manager_ = context_->container().instanceFor<TLVCustomModelManager>(
        &TLVCustomModelManagerInterop::kProtocol);
    ASSERT_NE(manager_, nullptr) << "the manager is registered for custom models";
  }
  void TearDown() override {
    // Several cases reuse the name "birds". Dropping the downloader instances keeps one case from
    // being handed the downloader of an earlier one.
    SetRetriever(nullptr);
    TLVModelDownloader::clearModelDownloaderInstances();
  }

  std::shared_ptr<TLVRemoteModel> Model(const std::string& name) {
    return std::make_shared<TLVCustomRemoteModel>(TLVRemoteModelSource(name));
  }

  // Hands a downloaded file with `labels` to the manager and returns the
  // completion's error.
  ErrorPtr Deliver(const std::shared_ptr<TLVRemoteModel>& model, const std::string& content,
                   nlohmann::json labels) {
    // The content is part of the file name: "first" is written to "downloadfirst". It must
    // therefore be usable in a file name, and different contents get different source files.
    const fs::path file = fs::path(tolva_testing::UseTemporaryHome()) / ("download" + content);
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before the manager is given the path.
    std::ofstream(file, std::ios::binary) << content;
    // The hash has the length of a hex SHA-256 but is not the digest of the content. Cases still
    // expect success, because this path enters after the downloader's part of the work.
    auto info = std::make_shared<TLVRemoteModelInfo>(
        model->name(), *Url::FromString("http://127.0.0.1/m"), std::string(64, 'b'));
    // A null value leaves the inference info unset, while an empty array is not null and yields an
    // entry "labels" with no elements. The empty-list case relies on this difference.
    if (!labels.is_null()) {
      info->setInferenceInfo(std::make_shared<const nlohmann::json>(
          nlohmann::json{{"labels", std::move(labels)}}));
    }
    auto downloader = manager_->downloaderForRemoteModel(model);
    bool done = false;
    ErrorPtr result;
    manager_->modelDownloaderDidCompleteDownload(downloader, file.string(), info, nullptr,
                                                 [&](ErrorPtr error) {
                                                   result = error;
                                                   done = true;
                                                 });
    // The main loop has to run here, since blocking the thread would hold up a completion that is
    // dispatched to it.
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
    // The record of the download is written after the completion.
    if (downloader != nullptr) downloader->waitUntilAllOperationsAreFinished();
    return result;
  }

  // Deletes through the model manager and returns the completion's error.
  ErrorPtr Delete(const std::shared_ptr<TLVRemoteModel>& model) {
    // The call goes through the shared model manager and not manager_, so it also covers the
    // routing by the model's interop protocol.
    bool done = false;
    ErrorPtr result;
    TLVModelManager::modelManager()->deleteDownloadedModel(model, [&](ErrorPtr error) {
      result = error;
      done = true;
    });
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
    return result;
  }

  // The optional is dereferenced unchecked, so this is only for models whose name passes the
  // component check.
  fs::path Slot(const std::shared_ptr<TLVRemoteModel>& model, unsigned long version) {
    return manager_->directoryURLForRemoteModel(*model, version)->path();
  }

  std::shared_ptr<TLVContext> context_;
  std::shared_ptr<TLVCustomModelManager> manager_;
};

TEST_F(CustomModelManagerTest, NamesMustBeOnePlainPathComponent) {
  // Dots are refused only when they make up the whole name; "..birds" and "a..b" are ordinary
  // directory names.
  for (const char* name : {"birds", "my model.v2", "..birds", "a..b"}) {
    EXPECT_TRUE(TLVCustomModelManager::isValidPathComponent(name)) << name;
  }
  // The elements are strings with an explicit length because of the last one: as a C string,
  // "a\0b" would end at the NUL and become "a", a valid name.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../x", "a/b", "/abs",
                                                           std::string("a\0b", 3)}) {
    EXPECT_FALSE(TLVCustomModelManager::isValidPathComponent(name)) << name;
    EXPECT_FALSE(manager_->directoryURLForRemoteModel(*Model(name)).has_value()) << name;
    EXPECT_FALSE(manager_->modelFileURLForRemoteModel(*Model(name), 0).has_value()) << name;
  }
  EXPECT_EQ(manager_->directoryURLForRemoteModel(*Model("birds"), 1)->path(),
            TLVCustomModelManager::customRootDirectoryURL().path() + "/__TOLVA_DEFAULT/birds/modelV1");
  EXPECT_FALSE(TLVCustomModelManager::remoteModelsDirectoryURLForContextWithName("..").has_value());

  // A refused name writes nothing anywhere.
  EXPECT_NE(Deliver(Model("../escape"), "x", nlohmann::json::array({"a"})), nullptr);
  // Joined unchecked, root/__TOLVA_DEFAULT/../escape would resolve to root/escape, so that is
  // where a stray write would show up.
  EXPECT_FALSE(fs::exists(fs::path(TLVCustomModelManager::customRootDirectoryURL().path()) /
                          "escape"));
}

TEST_F(CustomModelManagerTest, VersionsLabelsManifestsAndPromotion) {
  auto model = Model("birds");
  ASSERT_EQ(Deliver(model, "first", nlohmann::json::array({"sparrow", "crow"})), nullptr);
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "first");
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "labels.txt"), "sparrow\ncrow");
  EXPECT_TRUE(fs::exists(Slot(model, 0) / "manifest.json"));
  // Delivering with labels also marks the model object itself, not just the files on disk.
  EXPECT_TRUE(model->loggingProtoOptions()->isManifestModel);

  // A newer download waits in slot 1; slot 0 stays in use.
  ASSERT_EQ(Deliver(model, "second", nullptr), nullptr);
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "first");
  EXPECT_EQ(ReadFileBytes(Slot(model, 1) / "model.tflite"), "second");
  EXPECT_FALSE(fs::exists(Slot(model, 1) / "labels.txt"));
  EXPECT_FALSE(fs::exists(Slot(model, 1) / "manifest.json"));
  // The flag follows the latest delivery: it is false now although slot 0 still holds the first
  // version with its manifest.
  EXPECT_FALSE(model->loggingProtoOptions()->isManifestModel);

  // Promotion is only queued by this call, so the wait must come before the slots are read.
  manager_->cleanUpRemoteModelsDirectory();
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "second");
  EXPECT_FALSE(fs::exists(Slot(model, 1)));
  // The first version had labels and the second had none. Their absence shows that promotion
  // replaces the whole directory and does not merge files into it.
  EXPECT_FALSE(fs::exists(Slot(model, 0) / "labels.txt"));
  // Only the slots are left in the model's directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(Slot(model, 0).parent_path()),
                          fs::directory_iterator()),
            1);

  bool done = false;
  std::optional<std::string> path;
  manager_->loadRemoteModel(model, [&](std::optional<std::string> p, auto, ErrorPtr error) {
    EXPECT_EQ(error, nullptr);
    path = p;
    done = true;
  });
  // The main loop is not run here, so the block must be called on the file queue itself for done
  // to be true after the wait.
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  ASSERT_TRUE(done);
  EXPECT_EQ(path, (Slot(model, 0) / "model.tflite").string());
}

// An empty list of labels is reported; the model is installed without
// labels or manifest.
TEST_F(CustomModelManagerTest, AnEmptyLabelsListIsLoggedAndInstallsTheModelAlone) {
  auto model = Model("birds");
  // The capture is created before the delivery so that the message logged during installation
  // falls within it.
  tolva_testing::SystemLogLines log;
  ASSERT_EQ(Deliver(model, "plain", nlohmann::json::array()), nullptr);
  EXPECT_THAT(
      log.lines(),
      Contains(HasSubstr("[I-TLV027018] Custom remote model inference info contains no labels")));
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "plain");
  EXPECT_FALSE(fs::exists(Slot(model, 0) / "labels.txt"));
  EXPECT_FALSE(fs::exists(Slot(model, 0) / "manifest.json"));
  EXPECT_FALSE(model->loggingProtoOptions()->isManifestModel);
}

TEST_F(CustomModelManagerTest, DeleteRemovesEverySlot) {
  auto model = Model("birds");
  // Two deliveries fill slots 0 and 1, so the check on the parent directory covers both versions
  // as well as the model's own directory.
  ASSERT_EQ(Deliver(model, "first", nullptr), nullptr);
  ASSERT_EQ(Deliver(model, "second", nullptr), nullptr);
  EXPECT_EQ(Delete(model), nullptr);
  EXPECT_FALSE(fs::exists(Slot(model, 0).parent_path()));

  bool done = false;
  // With no local model to fall back on, loading a deleted model has to end in an error, and the
  // block must still be called.
  manager_->loadRemoteModel(model, [&](auto, auto, ErrorPtr error) {
    EXPECT_NE(error, nullptr);
    done = true;
  });
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  EXPECT_TRUE(done);
}

TEST_F(CustomModelManagerTest, ADownloadedRemoteModelWinsOverTheLocalOne) {
  auto local = std::make_shared<TLVLocalModel>("/bundle/local.tflite");
  // Leaving out the manifest path equals passing an empty one, and equal models must also have
  // equal hashes.
  EXPECT_TRUE(local->isEqual(TLVLocalModel("/bundle/local.tflite", "")));
  EXPECT_EQ(local->hash(), TLVLocalModel("/bundle/local.tflite", "").hash());
  EXPECT_EQ(local->Description(), "path: /bundle/local.tflite");
  EXPECT_EQ(TLVLocalModel::initWithManifestPath("/missing/manifest.json"), nullptr);

  auto model = Model("birds");
  // Resolves the same pair of models each time, so the two results differ only by what has been
  // delivered in between. Before the delivery the local path is returned; afterwards it is slot
  // 0's file.
  auto resolve = [&] {
    std::optional<std::string> path;
    manager_->loadLocalModel(local, model, [&](std::optional<std::string> p, auto, ErrorPtr error) {
      EXPECT_EQ(error, nullptr);
      path = p;
    });
    TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
    return path;
  };
  EXPECT_EQ(resolve(), "/bundle/local.tflite");
  ASSERT_EQ(Deliver(model, "remote", nullptr), nullptr);
  EXPECT_EQ(resolve(), (Slot(model, 0) / "model.tflite").string());
}

// Invalidating drops the version in use and the download record, so that
// the next download installs in slot 0 again.
TEST_F(CustomModelManagerTest, InvalidatingRemovesTheVersionInUseAndItsRecord) {
  auto model = Model("birds");
  ASSERT_EQ(Deliver(model, "first", nullptr), nullptr);
  auto downloader = manager_->downloaderForRemoteModel(model);
  ASSERT_TRUE(downloader->isRemoteModelDownloaded());

  tolva_testing::SystemLogLines log;
  // Two waits follow because the work ends in two places: the directory is removed on the file
  // queue, and the record may be cleared later, so it is polled while the main loop runs.
  manager_->invalidateDownloadedRemoteModel(model);
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  EXPECT_TRUE(platform::dispatch::RunMainLoopUntil(
      [&] { return !downloader->isRemoteModelDownloaded(); }, absl::Seconds(10)));
  EXPECT_FALSE(fs::exists(Slot(model, 0)));
  EXPECT_THAT(log.lines(),
              Contains(HasSubstr("[I-TLV027023] Invalidated the custom remote model at " +
                                 Slot(model, 0).string())));

  ASSERT_EQ(Deliver(model, "second", nullptr), nullptr);
  // Had slot 0 still been occupied, this version would have gone to slot 1 to wait for promotion.
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "second");
}

std::string UsageLogDirectory() { return tolva_testing::UseTemporaryHome() + "/caches"; }

// The usage events of the custom models (SDK version 13.0.0) stored since
// the caches directory was last emptied.
std::vector<ul::SdkLogEvent> CustomModelEvents() {
  // Events are buffered in memory, so they must be flushed before the stored batches are read.
  ul::Batcher::FlushAllShared();
  absl::StatusOr<std::vector<ul::StoredBatch>> batches =
      ul::ReadBatchDirectory(UsageLogDirectory() + "/usage_log/715");
  EXPECT_TRUE(batches.ok()) << batches.status();
  std::vector<ul::SdkLogEvent> events;
  // The failed expectation above does not stop the function, and reading the value of a failed
  // StatusOr would abort the process, hence the early return.
  if (!batches.ok()) return events;
  for (ul::SdkLogEvent& event : ul::SdkEventsOf(*batches)) {
    // Other components may log to the same directory; the SDK version separates this manager's
    // events from theirs.
    if (event.system_info().sdk_version() == TLVCustomModelManager::kSdkVersion) {
      events.push_back(std::move(event));
    }
  }
  return events;
}

// A custom remote model goes through the model manager as the callers use
// it: downloaded from the host its model information names, asked about,
// and deleted, each step a usage event of the manager.
TEST_F(CustomModelManagerTest, TheModelManagerRoutesCustomModelsHere) {
  tolva_testing::HttpTestServer server;
  ASSERT_TRUE(server.Start().ok());
  const std::string bytes = "the model's bytes";
  server.ServeBytes("/models/birds.tflite", bytes);
  // Unlike in Deliver, the hash and size here are those of the served bytes, since this file
  // passes through the real downloader.
  auto info = std::make_shared<TLVRemoteModelInfo>(
      "routed", *Url::FromString(server.Url("/models/birds.tflite")),
      platform::crypto::Sha256Hex(bytes));
  info->setSize(static_cast<int64_t>(bytes.size()));
  // The inner braces become an array because their elements are plain strings, and the outer ones
  // become an object because they hold a key and value pair: {"labels": ["sparrow", "crow"]}.
  info->setInferenceInfo(
      std::make_shared<const nlohmann::json>(nlohmann::json{{"labels", {"sparrow", "crow"}}}));
  // This must precede the downloaderForRemoteModel call below, which gives the downloader the
  // retriever the container holds at that time.
  SetRetriever(std::make_shared<FixedModelInfoRetriever>(info));
  // Earlier cases in this process may have stored events of their own.
  ul::Batcher::FlushAllShared();
  fs::remove_all(UsageLogDirectory());

  auto models = TLVModelManager::modelManager();
  auto model = Model("routed");
  // The downloader the manager hands the model to announces the end.
  auto downloader = manager_->downloaderForRemoteModel(model);
  std::vector<std::string> announced;
  // The observer and the polling condition share the list under this mutex, so the notification
  // may arrive on another thread.
  absl::Mutex announced_mu;
  platform::foundation::ObserverToken observer =
      platform::foundation::NotificationCenter::Default().AddObserver(
          "", downloader, [&](const platform::foundation::Notification& notification) {
            absl::MutexLock lock(&announced_mu);
            announced.push_back(notification.name);
          });
  EXPECT_FALSE(models->isModelDownloaded(model));
  ASSERT_NE(models->downloadModel(model, std::make_shared<TLVModelDownloadConditions>()), nullptr);
  EXPECT_TRUE(platform::dispatch::RunMainLoopUntil(
      [&] {
        absl::MutexLock lock(&announced_mu);
        return !announced.empty();
      },
      absl::Seconds(30)));
  // The block captures locals of this test by reference, so it must be unregistered before they go
  // out of scope.
  platform::foundation::NotificationCenter::Default().RemoveObserver(observer);
  EXPECT_EQ(announced, std::vector<std::string>{TLVModelDownloadDidSucceedNotification});
  // The success notification alone does not guarantee that the record is written, so the
  // downloader's operations are drained before asking again.
  downloader->waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(models->isModelDownloaded(model));

  const std::string model_file = manager_->modelFileURLForRemoteModel(*model, 0)->path();
  const std::string labels_file = manager_->labelsFileURLForRemoteModel(*model, 0)->path();
  EXPECT_EQ(ReadFileBytes(model_file), bytes);
  EXPECT_EQ(ReadFileBytes(labels_file), "sparrow\ncrow");
  ErrorPtr error;
  auto manifest = TLVCustomModelManager::modelManifestFromPath(
      manager_->manifestFileURLForRemoteModel(*model, 0)->path(), &error);
  // The streamed description is evaluated only if the assertion fails, which is when error is set;
  // on success the null pointer is never touched.
  ASSERT_NE(manifest, nullptr) << error->Description();
  // The manifest must resolve to the final slot. A path left over from the staging directory would
  // fail here, since the version is moved after it is assembled.
  EXPECT_EQ(manifest->modelPath(), model_file);
  EXPECT_EQ(manifest->labelsPath(), labels_file);

  EXPECT_EQ(Delete(model), nullptr);
  EXPECT_FALSE(fs::exists(Slot(model, 0).parent_path()));
  downloader->waitUntilAllOperationsAreFinished();
  EXPECT_FALSE(models->isModelDownloaded(model));

  // (event name, downloaded or successful)
  std::vector<std::pair<int, bool>> seen;
  for (const ul::SdkLogEvent& event : CustomModelEvents()) {
    if (event.has_is_model_downloaded_log_event()) {
      EXPECT_EQ(event.is_model_downloaded_log_event().model_type(), ul::CUSTOM);
      seen.push_back({event.event_name(), event.is_model_downloaded_log_event().is_downloaded()});
    } else if (event.has_delete_model_log_event()) {
      EXPECT_EQ(event.delete_model_log_event().model_type(), ul::CUSTOM);
      seen.push_back({event.event_name(), event.delete_model_log_event().is_successful()});
    }
  }
  // The order mirrors the calls above: the query before the download gives {251, false}, the one
  // after it {251, true}, the deletion {252, true} and the last query {251, false}.
  EXPECT_EQ(seen, (std::vector<std::pair<int, bool>>{
                      {251, false}, {251, true}, {252, true}, {251, false}}));
}

// Without a model-information retriever the calls answer as for a missing
// component, say why in the log, and leave what is installed alone.
TEST_F(CustomModelManagerTest, WithoutARetrieverCallsFailAsForAMissingComponent) {
  auto model = Model("birds");
  ASSERT_EQ(Deliver(model, "first", nullptr), nullptr);
  // The retriever is taken away only after a version is installed, so there is something on disk
  // that the failing calls could damage.
  SetRetriever(nullptr);

  tolva_testing::SystemLogLines log;
  auto models = TLVModelManager::modelManager();
  EXPECT_FALSE(models->isModelDownloaded(model));
  EXPECT_EQ(models->downloadModel(model, std::make_shared<TLVModelDownloadConditions>()), nullptr);
  const ErrorPtr error = Delete(model);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), 13);
  EXPECT_EQ(error->LocalizedDescription(), "No component serves TLVModelInfoRetrieverInterop.");
  // Invalidation reports nothing to its caller, so the file queue is drained first; otherwise the
  // model file might be found merely because its removal had not run yet.
  manager_->invalidateDownloadedRemoteModel(model);
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();

  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "first");
  EXPECT_THAT(log.lines(), Contains(HasSubstr("[I-TLV027025] TolvaLinkSorbelMissing: Missing "
                                              "LinkSorbel SDK.")));
}

}  // namespace
