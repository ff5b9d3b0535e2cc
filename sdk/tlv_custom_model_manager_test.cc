/*
 * Runs the custom model manager against real files in a temporary home, with no network. Each test
 * plays the downloader itself: Deliver() hands a finished file to
 * modelDownloaderDidCompleteDownload and pumps the main loop until the completion has run, and the
 * test then inspects the directories that Slot() names. Promotion and loading are awaited through
 * the file-work queue instead. The tests share the default context and the home, so SetUp empties
 * the model root and TearDown clears the downloader instances.
 */
#include "sdk/tlv_custom_model_manager.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/main_loop.h"
#include "sdk/tlv_remote_model_info.h"
#include "testing/read_file.h"
#include "testing/tolva_home.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;

// Gives the manager a non-null retriever, because downloaderForRemoteModel returns null without
// one. It never calls the completion, so no model information arrives except what Deliver() builds
// by hand.
class NoRetriever : public TLVModelInfoRetrieverInterop {
 public:
  void retrieveModelInfoForRemoteModel(const std::shared_ptr<TLVRemoteModel>&,
                                       std::shared_ptr<platform::dispatch::Queue>,
                                       Completion) override {}
};

class CustomModelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolva_testing::UseTemporaryHome();
    // The temporary home must be in place before the root is asked for. A modelV0 left over from
    // an earlier test that also used "birds" would send this test's first delivery to slot 1.
    fs::remove_all(TLVCustomModelManager::customRootDirectoryURL().path());
    context_ = TLVContext::defaultContext();
    manager_ = std::make_shared<TLVCustomModelManager>(context_, std::make_shared<NoRetriever>());
  }
  void TearDown() override { TLVModelDownloader::clearModelDownloaderInstances(); }

  std::shared_ptr<TLVRemoteModel> Model(const std::string& name) {
    return std::make_shared<TLVCustomRemoteModel>(TLVRemoteModelSource(name));
  }

  // Hands a downloaded file with `labels` to the manager and returns the
  // completion's error.
  ErrorPtr Deliver(const std::shared_ptr<TLVRemoteModel>& model, const std::string& content,
                   nlohmann::json labels) {
    // The content is also part of the file name ("first" gives "downloadfirst"), so two deliveries
    // in one test use separate source files. Content passed here must therefore be usable in a
    // file name.
    const fs::path file = fs::path(tolva_testing::UseTemporaryHome()) / ("download" + content);
    std::ofstream(file, std::ios::binary) << content;
    auto info = std::make_shared<TLVRemoteModelInfo>(
        model->name(), *Url::FromString("http://127.0.0.1/m"), std::string(64, 'b'));
    // Null labels leave the inference info unset, which is how a test asks for a delivery that
    // should produce neither labels.txt nor manifest.json.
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
    // The completion writes to locals of this function by reference, so it has to run before the
    // return. On a timeout the expectation fails and the result is still null, which alone would
    // look like success.
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
    return result;
  }

  fs::path Slot(const std::shared_ptr<TLVRemoteModel>& model, unsigned long version) {
    return manager_->directoryURLForRemoteModel(*model, version)->path();
  }

  std::shared_ptr<TLVContext> context_;
  std::shared_ptr<TLVCustomModelManager> manager_;
};

TEST_F(CustomModelManagerTest, NamesMustBeOnePlainPathComponent) {
  for (const char* name : {"birds", "my model.v2", "..birds", "a..b"}) {
    EXPECT_TRUE(TLVCustomModelManager::isValidPathComponent(name)) << name;
  }
  // The explicit length 3 keeps the NUL inside the string; built from the literal alone, the name
  // would end at "a" and be valid.
  for (const std::string& name : std::vector<std::string>{"", ".", "..", "../x", "a/b", "/abs",
                                                           std::string("a\0b", 3)}) {
    EXPECT_FALSE(TLVCustomModelManager::isValidPathComponent(name)) << name;
    EXPECT_FALSE(manager_->directoryURLForRemoteModel(*Model(name)).has_value()) << name;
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
  // Slot 0 is free, so this delivery goes straight into use. The two labels are expected one per
  // line with no newline after the last.
  ASSERT_EQ(Deliver(model, "first", nlohmann::json::array({"sparrow", "crow"})), nullptr);
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "first");
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "labels.txt"), "sparrow\ncrow");
  EXPECT_TRUE(fs::exists(Slot(model, 0) / "manifest.json"));
  EXPECT_TRUE(model->loggingProtoOptions()->isManifestModel);

  // A newer download waits in slot 1; slot 0 stays in use.
  ASSERT_EQ(Deliver(model, "second", nullptr), nullptr);
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "first");
  EXPECT_EQ(ReadFileBytes(Slot(model, 1) / "model.tflite"), "second");
  EXPECT_FALSE(fs::exists(Slot(model, 1) / "labels.txt"));
  EXPECT_FALSE(fs::exists(Slot(model, 1) / "manifest.json"));
  EXPECT_FALSE(model->loggingProtoOptions()->isManifestModel);

  // Promotion has to replace the whole directory, not just the model file: "second" came without
  // labels, so the labels.txt of "first" must be gone from slot 0 afterwards.
  manager_->cleanUpRemoteModelsDirectory();
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  EXPECT_EQ(ReadFileBytes(Slot(model, 0) / "model.tflite"), "second");
  EXPECT_FALSE(fs::exists(Slot(model, 1)));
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
  // The load callback runs as part of the file-work queue, so draining the queue is enough and the
  // main loop isn't needed. Only after this wait may the test read what the callback wrote.
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  ASSERT_TRUE(done);
  EXPECT_EQ(path, (Slot(model, 0) / "model.tflite").string());
}

TEST_F(CustomModelManagerTest, DeleteRemovesEverySlot) {
  auto model = Model("birds");
  ASSERT_EQ(Deliver(model, "first", nullptr), nullptr);
  ASSERT_EQ(Deliver(model, "second", nullptr), nullptr);
  bool done = false;
  ErrorPtr result;
  manager_->deleteDownloadedModel(model, [&](ErrorPtr error) {
    result = error;
    done = true;
  });
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(fs::exists(Slot(model, 0).parent_path()));

  done = false;
  // With both slots gone and no local model to fall back on, the load must still call back, this
  // time with an error.
  manager_->loadRemoteModel(model, [&](auto, auto, ErrorPtr error) {
    EXPECT_NE(error, nullptr);
    done = true;
  });
  TLVCustomModelManager::fileIOQueue().WaitUntilAllOperationsAreFinished();
  EXPECT_TRUE(done);
}

TEST_F(CustomModelManagerTest, ADownloadedRemoteModelWinsOverTheLocalOne) {
  auto local = std::make_shared<TLVLocalModel>("/bundle/local.tflite");
  EXPECT_TRUE(local->isEqual(TLVLocalModel("/bundle/local.tflite", "")));
  EXPECT_EQ(local->hash(), TLVLocalModel("/bundle/local.tflite", "").hash());
  EXPECT_EQ(local->Description(), "path: /bundle/local.tflite");
  EXPECT_EQ(TLVLocalModel::initWithManifestPath("/missing/manifest.json"), nullptr);

  auto model = Model("birds");
  // Resolves with the same local and remote model at each call, so the two results below differ
  // only by the delivery made between them. The local file is never created; its path is expected
  // back as given.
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

}  // namespace
