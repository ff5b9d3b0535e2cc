/*
 * Tests the loader against real directories in a temporary home, with archives written on the spot
 * and, for downloads, a local HTTP server. Loads report through a notification, so the fixture
 * records each one with its sender; helpers count the records, start the work and then wait for
 * the next record. A replacement backoff notes the requested delays but runs the work without
 * them. Deletion and migration report differently: the tests run the main loop for the first and
 * drain the loader queue for the second.
 */
#include "sdk/tlv_translate_model_loader.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/notification_center.h"
#include "sdk/tlv_context.h"
#include "sdk/tlv_errors.h"
#include "sdk/tlv_exponential_backoff.h"
#include "sdk/tlv_file_manager.h"
#include "sdk/tlv_model_download_conditions.h"
#include "sdk/tlv_model_downloader.h"
#include "sdk/tlv_model_hosts.h"
#include "sdk/tlv_model_manager.h"
#include "sdk/tlv_remote_model_info.h"
#include "sdk/tlv_translate_model_info_retriever.h"
#include "sdk/tlv_translate_remote_model.h"
#include "testing/http_test_server.h"
#include "testing/read_file.h"
#include "testing/tolva_home.h"
#include "testing/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

// The parent directories come first because ofstream does not create them. The temporary stream
// closes at the end of its statement, so the data is written out before the function returns.
void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Records the delays the loaders wait and runs the work at once.
class ImmediateRecordingBackoff : public TLVExponentialBackoff {
 public:
  // A random source at its maximum makes the factor 1.
  ImmediateRecordingBackoff() : TLVExponentialBackoff([] { return UINT32_MAX; }) {}
  using TLVExponentialBackoff::dispatchBlock;
  void dispatchBlock(platform::dispatch::Work block,
                     const std::shared_ptr<platform::dispatch::Queue>& queue,
                     double delay) override {
    {
      // The lock covers only the push, so mu is not held while the base class runs; absl::Mutex is
      // not reentrant.
      absl::MutexLock lock(&mu);
      delays.push_back(delay);
    }
    // Passing 0 instead of the delay keeps the base class's queueing but drops the wait, so a test
    // can check long delays quickly.
    TLVExponentialBackoff::dispatchBlock(std::move(block), queue, 0);
  }
  absl::Mutex mu;
  std::vector<double> delays;
};

// Gives each test an empty translate root, fresh loaders and its own backoff, and collects the
// loading-complete notifications in completions_, guarded by mu_.
class TranslateModelLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The home is switched before the root URLs are asked for, so the removals below work on the
    // temporary one.
    tolva_testing::UseTemporaryHome();
    fs::remove_all(TLVTranslateModelLoader::translateRootDirectoryURL().path());
    fs::remove_all(TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path());
    // Loaders and downloaders are registered process-wide; without clearing them a test could get
    // an instance an earlier test had used.
    TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
    TLVModelDownloader::clearModelDownloaderInstances();
    backoff_ = std::make_shared<ImmediateRecordingBackoff>();
    TLVTranslateModelLoader::setExponentialBackoff(backoff_);
    context_ = TLVContext::defaultContext();
    token_ = NotificationCenter::Default().AddObserver(
        TLVTranslateModelLoadingDidCompleteNotification, nullptr,
        [this](const Notification& n) {
          // Unlocking mu_ makes a waiting AwaitWithTimeout check its condition again, so no
          // separate signal is needed.
          absl::MutexLock lock(&mu_);
          ErrorPtr error;
          // Without user info the error stays null, which the tests read as success.
          if (n.user_info.has_value()) {
            error = platform::foundation::ValueAs<platform::foundation::Error>(
                *n.user_info, TLVTranslateModelLoaderUserInfoErrorKey);
          }
          // The sender is kept beside the error so that WaitForCompletion can check which loader
          // reported.
          completions_.push_back({n.object, error});
        });
  }
  // The observer captures this, so it has to go before the fixture is destroyed.
  void TearDown() override { NotificationCenter::Default().RemoveObserver(token_); }

  std::shared_ptr<TLVTranslateModelLoader> LoaderFor(const char* language) {
    return TLVTranslateModelLoader::translateModelLoaderForTranslateModel(
        TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language), context_);
  }

  size_t CompletionCount() {
    absl::MutexLock lock(&mu_);
    return completions_.size();
  }

  // Waits for the loading-complete notification after `before` ones and
  // returns its error.
  ErrorPtr WaitForCompletion(TLVTranslateModelLoader& loader, size_t before) {
    // AwaitWithTimeout needs mu_ held and releases it while it waits, which lets the observer add
    // its record.
    absl::MutexLock lock(&mu_);
    auto done = [&] { return completions_.size() > before; };
    EXPECT_TRUE(mu_.AwaitWithTimeout(absl::Condition(&done), absl::Seconds(30)));
    // After a timeout there is no record to index. The null returned here looks like success, but
    // the expectation above has already failed the test.
    if (completions_.size() <= before) return nullptr;
    // `before` is also the index of the next record: with 2 records counted earlier, the new one
    // is completions_[2].
    EXPECT_EQ(completions_[before].first.get(), &loader);
    return completions_[before].second;
  }

  // Hands `archive` to the loader as a finished download would.
  ErrorPtr Install(TLVTranslateModelLoader& loader, const std::string& archive) {
    // Counted before the work starts; a notification posted ahead of the count would be included
    // in it, and the wait would run into its timeout.
    const size_t before = CompletionCount();
    // The hash has the length of a SHA-256 in hex but is not computed from the archive; tests that
    // install through here expect success all the same.
    auto info = std::make_shared<TLVRemoteModelInfo>(
        "translate:de_en:_zip", *platform::foundation::Url::FromString("http://127.0.0.1/x.zip"),
        std::string(64, 'a'));
    loader.didCompleteDownload(archive, info, nullptr, nullptr);
    return WaitForCompletion(loader, before);
  }

  // Unlike Install(), this takes the whole route: backoff, the decision whether to fetch, download
  // and install.
  ErrorPtr Load(TLVTranslateModelLoader& loader) {
    const size_t before = CompletionCount();
    loader.loadWithConditions(std::make_shared<TLVModelDownloadConditions>());
    return WaitForCompletion(loader, before);
  }

  std::string Package(const std::string& content) {
    const std::string path =
        (fs::path(tolva_testing::UseTemporaryHome()) / ("pkg" + std::to_string(++packages_))).string();
    // The entry lies under the dictionary directory of de_en, so these packages fit only the
    // loader for "de".
    EXPECT_TRUE(tolva_testing::WriteZipFile(path, {{"dict.de_en_25/model.bin", content}}).ok());
    return path;
  }

  // Entries of the translate root other than the pair directories.
  std::vector<std::string> Leftovers() {
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(TLVTranslateModelLoader::translateRootDirectoryURL().path())) {
      const std::string name = entry.path().filename().string();
      // Pair directories start with a language code, so a leading dot marks a working entry. The
      // iterator throws when the root is missing; call this only after an install has created it.
      if (name.front() == '.') names.push_back(name);
    }
    return names;
  }

  std::shared_ptr<ImmediateRecordingBackoff> backoff_;
  std::shared_ptr<TLVContext> context_;
  platform::foundation::ObserverToken token_;
  absl::Mutex mu_;
  std::vector<std::pair<platform::foundation::ObjectPtr, ErrorPtr>> completions_;
  int packages_ = 0;
};

TEST_F(TranslateModelLoaderTest, LocationsAndRegistry) {
  auto de = LoaderFor("de");
  ASSERT_NE(de, nullptr);
  const std::string expected_tail = "/com.ostrand.tolva.nl.translate/de_en___TOLVA_DEFAULT/dict.de_en_25";
  const std::string dict = de->modelDictionaryURL().path();
  // Guards the subtractions below: the sizes are unsigned, and a shorter path would wrap around.
  ASSERT_GE(dict.size(), expected_tail.size());
  EXPECT_EQ(dict.substr(dict.size() - expected_tail.size()), expected_tail);
  // The front of the path depends on the temporary home, so it is compared with the application
  // support directory instead of a literal.
  EXPECT_EQ(dict.substr(0, dict.size() - expected_tail.size()),
            TLVFileManager::applicationSupportDirectoryURL().path());
  EXPECT_EQ(LoaderFor("de"), de);
  EXPECT_EQ(TLVTranslateModelLoader::zipFileModelNameForLanguage("de"), "translate:de_en:_zip");

  // English needs no package: it has no loader, yet counts as available on an empty disk.
  EXPECT_EQ(LoaderFor("en"), nullptr);
  EXPECT_TRUE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("en", context_));
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));

  auto he = LoaderFor("he");
  EXPECT_EQ(LoaderFor("iw"), he);
  EXPECT_EQ(TLVTranslateModelLoader::keyForLanguage("he", context_), "iw|__TOLVA_DEFAULT");
  EXPECT_EQ(he->modelDirectoryURL(),
            TLVTranslateModelLoader::modelDirectoryURLForLanguage("iw", context_));
}

TEST_F(TranslateModelLoaderTest, DownloadedTranslateModelsFollowTheInstalledPackages) {
  auto languages = [&] {
    std::vector<std::string> codes;
    for (const auto& model : TLVModelManager::modelManager()->downloadedTranslateModels()) {
      codes.push_back(*model->language());
    }
    return codes;
  };
  EXPECT_EQ(languages(), std::vector<std::string>({"en"}));
  // An empty dictionary directory is enough: the list is expected to follow what is on disk at
  // each call, with no load or notification in between.
  fs::create_directories(TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context_).path());
  EXPECT_EQ(languages(), std::vector<std::string>({"de", "en"}));
}

TEST_F(TranslateModelLoaderTest, InstallsAndReplacesThePackage) {
  auto de = LoaderFor("de");
  const fs::path model = fs::path(de->modelDictionaryURL().path()) / "model.bin";
  const std::string first = Package("first");
  EXPECT_EQ(Install(*de, first), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "first");
  // A successful install consumes its archive.
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(de->isModelDownloaded());
  EXPECT_TRUE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));

  // A stale file of the old package does not survive a replacement.
  WriteFile(fs::path(de->modelDictionaryURL().path()) / "stale.bin", "x");
  // The loader has to swap the whole directory; unpacking over the old one would leave stale.bin
  // behind.
  EXPECT_EQ(Install(*de, Package("second")), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "second");
  EXPECT_FALSE(fs::exists(fs::path(de->modelDictionaryURL().path()) / "stale.bin"));
  EXPECT_TRUE(Leftovers().empty());

  // Nothing to install: the package stays.
  const size_t before = CompletionCount();
  // No archive and no error means the installed package is current; the loader still has to post
  // its notification, without an error.
  de->didCompleteDownload(std::nullopt, nullptr, nullptr, nullptr);
  EXPECT_EQ(WaitForCompletion(*de, before), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "second");
}

TEST_F(TranslateModelLoaderTest, BadPackagesLeaveTheInstalledOneInPlace) {
  auto de = LoaderFor("de");
  const fs::path model = fs::path(de->modelDictionaryURL().path()) / "model.bin";
  // An assertion, because the checks below mean nothing without an installed package to preserve.
  ASSERT_EQ(Install(*de, Package("good")), nullptr);

  const std::string garbage = (fs::path(tolva_testing::UseTemporaryHome()) / "garbage.zip").string();
  WriteFile(garbage, "not a zip archive");
  const std::string wrong_layout =
      (fs::path(tolva_testing::UseTemporaryHome()) / "wrong.zip").string();
  // A readable zip whose file lies at the top level, so the dictionary directory is missing after
  // unpacking.
  ASSERT_TRUE(tolva_testing::WriteZipFile(wrong_layout, {{"model.bin", "flat"}}).ok());
  const std::string hostile = (fs::path(tolva_testing::UseTemporaryHome()) / "hostile.zip").string();
  // The first entry alone would be a valid package. The second climbs out of the destination, so
  // the archive must be refused as a whole, not merely stripped of that entry.
  ASSERT_TRUE(
      tolva_testing::WriteZipFile(hostile, {{"dict.de_en_25/model.bin", "evil"}, {"../x", "y"}}).ok());

  for (const std::string& archive : {garbage, wrong_layout, hostile}) {
    SCOPED_TRACE(archive);
    EXPECT_NE(Install(*de, archive), nullptr);
    EXPECT_EQ(ReadFileBytes(model), "good");
    // Failed installs must remove the archive and their working directories too.
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(Leftovers().empty());
  }
}

// A loader whose retriever reads a test profile table and downloads from a
// local model host.
class TranslateModelLoaderDownloadTest : public TranslateModelLoaderTest {
 protected:
  void SetUp() override {
    TranslateModelLoaderTest::SetUp();
    // The server starts first because the retriever below is built with its base URL.
    ASSERT_TRUE(server_.Start().ok());
    // The bytes are made once and shared: the profile's hash and size and the body sent by Serve()
    // must all describe the same archive.
    zip_ = *tolva_testing::ZipBytes({{"dict.de_en_25/model.bin", "weights"}});
    // Named after the running test, so each test has a profile table of its own.
    bundle_ = fs::path(tolva_testing::UseTemporaryHome()) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(bundle_);
    // The pieces join to {"PKG_HIGH": {"de_en": {"RV": 12, "HASH": "<hex>", "SZ": <size>}}}. The
    // 12 has to agree with "r12" in the paths of Serve().
    WriteFile(bundle_ / "profiles_r29.json",
              absl::StrCat(R"({"PKG_HIGH": {"de_en": {"RV": 12, "HASH": ")",
                           platform::crypto::Sha256Hex(zip_), R"(", "SZ": )", zip_.size(), "}}}"));
    auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
        "de_en", "translate:de_en:_zip", nullptr, bundle_.string(),
        TLVModelHosts{server_.BaseUrl(), server_.BaseUrl()});
    // Built directly instead of through the registry, which offers no way to pass a retriever.
    loader_ = std::make_shared<TLVTranslateModelLoader>("de", context_, nullptr, retriever);
    loader_->setUp();
  }
  void TearDown() override {
    // The fixture's loader reference goes before the downloaders are cleared, and the base class
    // removes the observer last.
    loader_.reset();
    TLVModelDownloader::clearModelDownloaderInstances();
    TranslateModelLoaderTest::TearDown();
  }

  void Serve(int status) {
    // The retriever has two hosts, both pointing at this server. Answering both paths alike makes
    // a failure status hold for either host.
    for (const char* path : {"/edgedl/translate/offline/v5/high/r12/de_en.zip",
                             "/translate/offline/v5/high/r12/de_en.zip"}) {
      tolva_testing::HttpTestResponse response;
      response.status = status;
      response.body = status == 200 ? zip_ : "";
      server_.Serve(path, response);
    }
  }

  tolva_testing::HttpTestServer server_;
  std::string zip_;
  fs::path bundle_;
  std::shared_ptr<TLVTranslateModelLoader> loader_;
};

TEST_F(TranslateModelLoaderDownloadTest, DownloadsAndInstallsThePackage) {
  Serve(200);
  EXPECT_EQ(Load(*loader_), nullptr);
  EXPECT_EQ(ReadFileBytes(fs::path(loader_->modelDictionaryURL().path()) / "model.bin"), "weights");
  EXPECT_TRUE(loader_->isModelDownloaded());
  EXPECT_EQ(loader_->downloader()->downloadedModelHash(), platform::crypto::Sha256Hex(zip_));
  // Later checks compare with this count, so the test does not depend on how many requests one
  // download takes.
  const size_t requests = server_.Requests().size();

  // The installed package is current: nothing is fetched again.
  EXPECT_EQ(Load(*loader_), nullptr);
  EXPECT_EQ(server_.Requests().size(), requests);

  // A recorded hash without its directory is cleared and the package fetched anew.
  fs::remove_all(loader_->modelDirectoryURL().path());
  EXPECT_EQ(Load(*loader_), nullptr);
  EXPECT_GT(server_.Requests().size(), requests);
  EXPECT_TRUE(loader_->isModelDownloaded());
}

TEST_F(TranslateModelLoaderDownloadTest, AFailedDownloadReportsTheErrorAndDelaysTheNextLoad) {
  Serve(503);
  ErrorPtr reported = Load(*loader_);
  ASSERT_NE(reported, nullptr);
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));

  EXPECT_NE(Load(*loader_), nullptr);
  Serve(200);
  EXPECT_EQ(Load(*loader_), nullptr);
  EXPECT_EQ(Load(*loader_), nullptr);
  // Loads one and two fail, three and four succeed. They ask for 0, then 1 after one failure, 2
  // after two, and 0 again once load three has succeeded. The fourth goes through the backoff even
  // though its package is already installed.
  absl::MutexLock lock(&backoff_->mu);
  // The first load waits nothing, each failure doubles the wait, a success
  // clears it.
  EXPECT_EQ(backoff_->delays, std::vector<double>({0, 1, 2, 0}));
}

TEST_F(TranslateModelLoaderTest, DeleteRemovesThePackage) {
  auto de = LoaderFor("de");
  ASSERT_EQ(Install(*de, Package("good")), nullptr);
  bool done = false;
  ErrorPtr error;
  de->deleteDownloadedModelWithCompletion([&](ErrorPtr e) {
    error = e;
    done = true;
  });
  // The completion runs on the main thread, so the test must run the main loop; blocking here
  // would keep it from being called. Being on one thread, `done` and `error` need no lock.
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
  EXPECT_EQ(error, nullptr);
  EXPECT_FALSE(fs::exists(de->modelDirectoryURL().path()));
}

void Migrate(const std::shared_ptr<TLVContext>& context) {
  TLVTranslateModelLoader::migrateLegacyDataForContext(context);
  // The queue is serial, so this empty block runs only after the migration queued above has
  // finished.
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
}

TEST_F(TranslateModelLoaderTest, MigrationMovesLegacyFilesWithoutReplacingNewerOnes) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  // The legacy directory ends in "x", not in the context's name, yet its files are expected under
  // the directory of the context passed to Migrate().
  WriteFile(legacy / "de_en_x" / "dict.de_en_25" / "a.bin", "legacy a");
  WriteFile(legacy / "de_en_x" / "dict.de_en_25" / "b.bin", "legacy b");
  const fs::path target = TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context_).path();
  // Makes the two trees overlap in one file: a.bin must move, b.bin must keep its current content,
  // and the legacy copy of b.bin goes with the legacy root.
  WriteFile(target / "b.bin", "current b");

  Migrate(context_);
  EXPECT_EQ(ReadFileBytes(target / "a.bin"), "legacy a");
  EXPECT_EQ(ReadFileBytes(target / "b.bin"), "current b");
  EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(TranslateModelLoaderTest, ANewContextMigratesLegacyPackages) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  WriteFile(legacy / "en_fr_y" / "dict.en_fr_25" / "a.bin", "legacy a");
  // Making a context is expected to queue the migration by itself, hence no Migrate() call; the
  // empty Sync waits for it.
  auto context = TLVContext::Make();
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
  EXPECT_EQ(ReadFileBytes(fs::path(TLVTranslateModelLoader::modelDictionaryURLForLanguage("fr", context)
                                  .path()) /
                     "a.bin"),
            "legacy a");
  EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(TranslateModelLoaderTest, MigrationStopsAtAnEntryWithoutItsDictionary) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  WriteFile(legacy / "de_en_x" / "other" / "a.bin", "a");
  // This entry has a matching dictionary, but its name has two parts where "de_en_x" has three.
  // Directory order is unspecified, so both entries must be unfit to move for the checks to hold
  // whichever is met first.
  WriteFile(legacy / "two_parts" / "dict.two_parts_25" / "a.bin", "a");
  Migrate(context_);
  EXPECT_TRUE(fs::exists(legacy / "de_en_x" / "other" / "a.bin"));
  EXPECT_TRUE(fs::exists(legacy / "two_parts"));
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));
}

}  // namespace
