#include "sdk/translators/tlv_translate_model_loader.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "platform/dispatch/main_loop.h"
#include "platform/foundation/notification_center.h"
#include "platform/system_log/system_log.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_exponential_backoff.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/downloads/tlv_model_downloader.h"
#include "sdk/downloads/tlv_model_hosts.h"
#include "sdk/downloads/tlv_translate_model_info_retriever.h"
#include "testing/fixtures/held_loader_step.h"
#include "testing/fixtures/read_file.h"
#include "testing/fixtures/tolva_home.h"
#include "testing/http_server/http_test_server.h"
#include "testing/packages/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;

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
      absl::MutexLock lock(&mu);
      delays.push_back(delay);
    }
    TLVExponentialBackoff::dispatchBlock(std::move(block), queue, 0);
  }
  absl::Mutex mu;
  std::vector<double> delays;
};

class TranslateModelLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tolva_testing::UseTemporaryHome();
    fs::remove_all(TLVTranslateModelLoader::translateRootDirectoryURL().path());
    fs::remove_all(TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path());
    TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
    TLVModelDownloader::clearModelDownloaderInstances();
    backoff_ = std::make_shared<ImmediateRecordingBackoff>();
    TLVTranslateModelLoader::setExponentialBackoffFactory(
        [backoff = backoff_](const TLVTranslateLanguage&) { return backoff; });
    // The packages here hold no models the engine could load: the check a
    // program sets is left to the tests of the translator and the app.
    saved_check_ = TLVTranslateModelLoader::packageCheck();
    TLVTranslateModelLoader::setPackageCheck(nullptr);
    context_ = TLVContext::defaultContext();
    token_ = NotificationCenter::Default().AddObserver(
        TLVTranslateModelLoadingDidCompleteNotification, nullptr,
        [this](const Notification& n) {
          absl::MutexLock lock(&mu_);
          ErrorPtr error;
          if (n.user_info.has_value()) {
            error = platform::foundation::ValueAs<platform::foundation::Error>(
                *n.user_info, TLVTranslateModelLoaderUserInfoErrorKey);
          }
          completions_.push_back({n.object, error});
        });
    // The context's start-up work (migration, removal of stale scratch
    // directories) runs on the loader queue: let it end before a test lays
    // out its files.
    TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
  }
  void TearDown() override {
    NotificationCenter::Default().RemoveObserver(token_);
    TLVTranslateModelLoader::setPackageCheck(saved_check_);
    TLVTranslateModelLoader::setExponentialBackoffFactory(nullptr);
  }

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
    absl::MutexLock lock(&mu_);
    auto done = [&] { return completions_.size() > before; };
    EXPECT_TRUE(mu_.AwaitWithTimeout(absl::Condition(&done), absl::Seconds(30)));
    if (completions_.size() <= before) return nullptr;
    EXPECT_EQ(completions_[before].first.get(), &loader);
    return completions_[before].second;
  }

  // Hands `archive` to the loader as a finished download would.
  ErrorPtr Install(TLVTranslateModelLoader& loader, const std::string& archive) {
    const size_t before = CompletionCount();
    auto info = std::make_shared<TLVRemoteModelInfo>(
        "translate:de_en:_zip", *platform::foundation::Url::FromString("http://127.0.0.1/x.zip"),
        std::string(64, 'a'));
    // The cap the profile table's retriever sets.
    info->setMaxUnpackedSize(int64_t{64} << 20);
    loader.didCompleteDownload(archive, info, nullptr, nullptr);
    return WaitForCompletion(loader, before);
  }

  ErrorPtr Load(TLVTranslateModelLoader& loader) {
    const size_t before = CompletionCount();
    loader.loadWithConditions(std::make_shared<TLVModelDownloadConditions>());
    return WaitForCompletion(loader, before);
  }

  std::string Package(const std::string& content) {
    const std::string path =
        (fs::path(tolva_testing::UseTemporaryHome()) / ("pkg" + std::to_string(++packages_))).string();
    EXPECT_TRUE(tolva_testing::WriteZipFile(path, {{"dict.de_en_25/model.bin", content}}).ok());
    return path;
  }

  // Entries of the translate root other than the pair directories.
  // The hidden entries of the translate root once the queued work (the
  // removals of what an install set aside among it) has run.
  std::vector<std::string> Leftovers() {
    TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
    std::vector<std::string> names;
    for (const auto& entry :
         fs::directory_iterator(TLVTranslateModelLoader::translateRootDirectoryURL().path())) {
      const std::string name = entry.path().filename().string();
      if (name.front() == '.') names.push_back(name);
    }
    return names;
  }

  std::shared_ptr<ImmediateRecordingBackoff> backoff_;
  TLVTranslateModelLoader::PackageCheck saved_check_;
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
  ASSERT_GE(dict.size(), expected_tail.size());
  EXPECT_EQ(dict.substr(dict.size() - expected_tail.size()), expected_tail);
  EXPECT_EQ(dict.substr(0, dict.size() - expected_tail.size()),
            TLVFileManager::applicationSupportDirectoryURL().path());
  EXPECT_EQ(LoaderFor("de"), de);
  EXPECT_EQ(TLVTranslateModelLoader::zipFileModelNameForLanguage("de"), "translate:de_en:_zip");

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
  fs::create_directories(TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context_).path());
  EXPECT_EQ(languages(), std::vector<std::string>({"de", "en"}));
}

TEST_F(TranslateModelLoaderTest, InstallsAndReplacesThePackage) {
  auto de = LoaderFor("de");
  const fs::path model = fs::path(de->modelDictionaryURL().path()) / "model.bin";
  const std::string first = Package("first");
  EXPECT_EQ(Install(*de, first), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "first");
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(de->isModelDownloaded());
  EXPECT_TRUE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));

  // A stale file of the old package does not survive a replacement.
  WriteFile(fs::path(de->modelDictionaryURL().path()) / "stale.bin", "x");
  EXPECT_EQ(Install(*de, Package("second")), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "second");
  EXPECT_FALSE(fs::exists(fs::path(de->modelDictionaryURL().path()) / "stale.bin"));
  EXPECT_TRUE(Leftovers().empty());

  // Nothing to install: the package stays.
  const size_t before = CompletionCount();
  de->didCompleteDownload(std::nullopt, nullptr, nullptr, nullptr);
  EXPECT_EQ(WaitForCompletion(*de, before), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "second");
}

TEST_F(TranslateModelLoaderTest, BadPackagesLeaveTheInstalledOneInPlace) {
  auto de = LoaderFor("de");
  const fs::path model = fs::path(de->modelDictionaryURL().path()) / "model.bin";
  ASSERT_EQ(Install(*de, Package("good")), nullptr);

  const std::string garbage = (fs::path(tolva_testing::UseTemporaryHome()) / "garbage.zip").string();
  WriteFile(garbage, "not a zip archive");
  const std::string wrong_layout =
      (fs::path(tolva_testing::UseTemporaryHome()) / "wrong.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(wrong_layout, {{"model.bin", "flat"}}).ok());
  const std::string hostile = (fs::path(tolva_testing::UseTemporaryHome()) / "hostile.zip").string();
  ASSERT_TRUE(
      tolva_testing::WriteZipFile(hostile, {{"dict.de_en_25/model.bin", "evil"}, {"../x", "y"}}).ok());
  // About 300 KB that would unpack to 300 MB.
  const std::string bomb = (fs::path(tolva_testing::UseTemporaryHome()) / "bomb.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(
                  bomb, {{"dict.de_en_25/zeros.bin", std::string(1 << 20, '\0'), 0, 300}})
                  .ok());

  for (const std::string& archive : {garbage, wrong_layout, hostile, bomb}) {
    SCOPED_TRACE(archive);
    EXPECT_NE(Install(*de, archive), nullptr);
    EXPECT_EQ(ReadFileBytes(model), "good");
    EXPECT_FALSE(fs::exists(archive));
    EXPECT_TRUE(Leftovers().empty());
  }
}

TEST_F(TranslateModelLoaderTest, StaleScratchDirectoriesGoWhenLoadersStartAndBeforeInstalls) {
  const fs::path root = TLVTranslateModelLoader::translateRootDirectoryURL().path();
  // What a process killed while unpacking and while swapping leaves.
  WriteFile(root / ".tlv-scratch.de_en___TOLVA_DEFAULT.aB3dEf/.unzip-x1y2z3/dict.de_en_25/a", "a");
  WriteFile(root / ".tlv-old.fr_en___TOLVA_DEFAULT.Qw12Er/item/dict.en_fr_25/a", "old");
  auto de = LoaderFor("de");
  // Their removal runs on the removal queue.
  TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
  EXPECT_TRUE(Leftovers().empty());
  // The holder's item was the only copy of its package: it is back.
  EXPECT_TRUE(fs::exists(root / "fr_en___TOLVA_DEFAULT/dict.en_fr_25/a"));

  WriteFile(root / ".tlv-scratch.it_en___TOLVA_DEFAULT.zX98yW/dict.en_it_25/a", "a");
  ASSERT_EQ(Install(*de, Package("good")), nullptr);
  TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
  EXPECT_TRUE(Leftovers().empty());
}

// A loader whose retriever reads a test profile table and downloads from a
// local model host.
class TranslateModelLoaderDownloadTest : public TranslateModelLoaderTest {
 protected:
  void SetUp() override {
    TranslateModelLoaderTest::SetUp();
    ASSERT_TRUE(server_.Start().ok());
    zip_ = *tolva_testing::ZipBytes({{"dict.de_en_25/model.bin", "weights"}});
    bundle_ = fs::path(tolva_testing::UseTemporaryHome()) /
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(bundle_);
    WriteFile(bundle_ / "profiles_r29.json",
              absl::StrCat(R"({"PKG_HIGH": {"de_en": {"RV": 12, "HASH": ")",
                           platform::crypto::Sha256Hex(zip_), R"(", "SZ": )", zip_.size(), "}}}"));
    auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
        "de_en", "translate:de_en:_zip", nullptr, bundle_.string(),
        TLVModelHosts{server_.BaseUrl(), server_.BaseUrl()});
    loader_ = std::make_shared<TLVTranslateModelLoader>("de", context_, nullptr, retriever);
    loader_->setUp();
  }
  void TearDown() override {
    loader_.reset();
    TLVModelDownloader::clearModelDownloaderInstances();
    TranslateModelLoaderTest::TearDown();
  }

  void Serve(int status) {
    for (const char* path : {"/edgedl/translate/offline/v5/high/r12/de_en.zip",
                             "/translate/offline/v5/high/r12/de_en.zip"}) {
      tolva_testing::HttpTestResponse response;
      response.status = status;
      response.body = status == 200 ? zip_ : "";
      server_.Serve(path, response);
    }
  }

  // A loader as a later process would make it, reading a table whose de_en
  // entry is `entry` (JSON) and downloading from `hosts`.
  std::shared_ptr<TLVTranslateModelLoader> LoaderWithTable(const std::string& entry,
                                                           std::optional<TLVModelHosts> hosts) {
    const fs::path bundle = bundle_ / ("table" + std::to_string(++tables_));
    WriteFile(bundle / "profiles_r29.json", absl::StrCat(R"({"PKG_HIGH": {"de_en": )", entry, "}}"));
    TLVModelDownloader::clearModelDownloaderInstances();
    auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
        "de_en", "translate:de_en:_zip", nullptr, bundle.string(), std::move(hosts));
    auto loader = std::make_shared<TLVTranslateModelLoader>("de", context_, nullptr, retriever);
    loader->setUp();
    return loader;
  }
  static std::string Entry(int revision, const std::string& zip) {
    return absl::StrCat(R"({"RV": )", revision, R"(, "HASH": ")", platform::crypto::Sha256Hex(zip),
                        R"(", "SZ": )", zip.size(), "}");
  }

  tolva_testing::HttpTestServer server_;
  std::string zip_;
  fs::path bundle_;
  std::shared_ptr<TLVTranslateModelLoader> loader_;
  int tables_ = 0;
};

// What killed processes left in the translate root is taken out of the way
// when the loaders start and removed on the removal queue: a load of an
// installed language is answered while that removal has not even begun.
TEST_F(TranslateModelLoaderDownloadTest, NoLoadWaitsForTheRemovalOfWhatKilledProcessesLeft) {
  Serve(200);
  ASSERT_EQ(Load(*loader_), nullptr);
  const fs::path root = TLVTranslateModelLoader::translateRootDirectoryURL().path();
  // A deletion's holder, as a process killed while removing it leaves it.
  constexpr int kFiles = 2000;
  for (int i = 0; i < kFiles; ++i) {
    WriteFile(root / ".tlv-deleted.fr_en___TOLVA_DEFAULT.Ab3dEf/item/dict.en_fr_25" /
                  absl::StrCat("d", i / 100) / absl::StrCat("f", i),
              "x");
  }
  auto files_left = [&] {
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
      files += entry.is_regular_file() && entry.path().filename().string()[0] == 'f';
    }
    return files;
  };
  tolva_testing::HeldLoaderStep sweep("sweep");

  // The next start.
  auto started = LoaderWithTable(Entry(12, zip_), TLVModelHosts{server_.BaseUrl(), std::nullopt});
  const size_t requests = server_.Requests().size();
  EXPECT_EQ(Load(*started), nullptr);
  EXPECT_EQ(server_.Requests().size(), requests);
  EXPECT_EQ(files_left(), kFiles) << "the load waited for the removal";
  EXPECT_TRUE(sweep.WaitUntilReached());
  sweep.Release();
  TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
  EXPECT_EQ(files_left(), 0);
  EXPECT_TRUE(Leftovers().empty());
}

TEST_F(TranslateModelLoaderDownloadTest, DownloadsAndInstallsThePackage) {
  Serve(200);
  EXPECT_EQ(Load(*loader_), nullptr);
  EXPECT_EQ(ReadFileBytes(fs::path(loader_->modelDictionaryURL().path()) / "model.bin"), "weights");
  EXPECT_TRUE(loader_->isModelDownloaded());
  EXPECT_EQ(loader_->downloader()->downloadedModelHash(), platform::crypto::Sha256Hex(zip_));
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

// A profile with a new hash: the installed package stays installed, listed
// and recorded until the new one is in place.
TEST_F(TranslateModelLoaderDownloadTest, AnUpdateThatFailsLeavesTheInstalledPackage) {
  Serve(200);
  ASSERT_EQ(Load(*loader_), nullptr);
  const fs::path model = fs::path(loader_->modelDictionaryURL().path()) / "model.bin";
  const std::string old_hash = platform::crypto::Sha256Hex(zip_);
  const std::string new_zip = *tolva_testing::ZipBytes({{"dict.de_en_25/model.bin", "new weights"}});
  tolva_testing::HttpTestServer gone;
  ASSERT_TRUE(gone.Start().ok());
  const std::string unreachable = gone.BaseUrl();
  gone.Stop();
  // The right path, but bytes that are not the new package.
  server_.ServeBytes("/edgedl/translate/offline/v5/high/r13/de_en.zip", zip_);

  for (const std::string& host : {unreachable, server_.BaseUrl()}) {
    SCOPED_TRACE(host);
    auto updating = LoaderWithTable(Entry(13, new_zip), TLVModelHosts{host, std::nullopt});
    EXPECT_NE(Load(*updating), nullptr);
    EXPECT_EQ(ReadFileBytes(model), "weights");
    EXPECT_TRUE(updating->isModelDownloaded());
    EXPECT_EQ(updating->downloader()->downloadedModelHash(), old_hash);
    std::vector<std::string> listed;
    for (const auto& m : TLVModelManager::modelManager()->downloadedTranslateModels()) {
      listed.push_back(*m->language());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"de", "en"}));
    EXPECT_TRUE(Leftovers().empty());
  }

  // The old package is still the current one for the table it came from.
  const size_t requests = server_.Requests().size();
  EXPECT_EQ(Load(*LoaderWithTable(Entry(12, zip_), TLVModelHosts{server_.BaseUrl(), std::nullopt})),
            nullptr);
  EXPECT_EQ(server_.Requests().size(), requests);

  // A good update replaces it.
  server_.ServeBytes("/edgedl/translate/offline/v5/high/r13/de_en.zip", new_zip);
  auto updated = LoaderWithTable(Entry(13, new_zip), TLVModelHosts{server_.BaseUrl(), std::nullopt});
  EXPECT_EQ(Load(*updated), nullptr);
  EXPECT_EQ(ReadFileBytes(model), "new weights");
  EXPECT_EQ(updated->downloader()->downloadedModelHash(), platform::crypto::Sha256Hex(new_zip));
  EXPECT_TRUE(Leftovers().empty());
}

// An update is loaded where it was unpacked before it replaces the installed
// package: one that cannot be used is not installed and the load ends with
// the check's error. Loads during the retry delay that follows report that
// error at once, without fetching; the installed package stays in use.
TEST_F(TranslateModelLoaderDownloadTest, AnUpdateThatCannotBeUsedDoesNotReplaceTheInstalledOne) {
  absl::Mutex checked_mu;
  std::vector<std::string> checked;
  TLVTranslateModelLoader::setPackageCheck(
      [&](const TLVTranslateLanguage& language, const std::string& dictionary) -> ErrorPtr {
        EXPECT_EQ(language, "de");
        const std::string weights = ReadFileBytes(fs::path(dictionary) / "model.bin");
        absl::MutexLock lock(&checked_mu);
        checked.push_back(weights);
        return weights == "bad weights"
                   ? tlv_internalMLErrorWithDescription("Translator internal model error.")
                   : nullptr;
      });
  Serve(200);
  ASSERT_EQ(Load(*loader_), nullptr);
  const fs::path model = fs::path(loader_->modelDictionaryURL().path()) / "model.bin";
  const std::string bad = *tolva_testing::ZipBytes({{"dict.de_en_25/model.bin", "bad weights"}});
  server_.ServeBytes("/edgedl/translate/offline/v5/high/r13/de_en.zip", bad);
  auto updating = LoaderWithTable(Entry(13, bad), TLVModelHosts{server_.BaseUrl(), std::nullopt});
  ErrorPtr error = Load(*updating);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
  EXPECT_EQ(ReadFileBytes(model), "weights");
  EXPECT_EQ(updating->downloader()->downloadedModelHash(), platform::crypto::Sha256Hex(zip_));
  EXPECT_TRUE(Leftovers().empty());
  {
    absl::MutexLock lock(&checked_mu);
    EXPECT_EQ(checked, (std::vector<std::string>{"weights", "bad weights"}));
  }

  const size_t requests = server_.Requests().size();
  error = Load(*updating);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
  EXPECT_EQ(server_.Requests().size(), requests);
  EXPECT_TRUE(updating->isModelDownloaded());
}

// The first package of a language passes the same check: one that fails it
// leaves nothing installed, recorded or behind.
TEST_F(TranslateModelLoaderDownloadTest, AFirstPackageThatCannotBeUsedIsNotInstalled) {
  TLVTranslateModelLoader::setPackageCheck(
      [](const TLVTranslateLanguage&, const std::string& dictionary) -> ErrorPtr {
        EXPECT_EQ(ReadFileBytes(fs::path(dictionary) / "model.bin"), "weights");
        return tlv_internalMLErrorWithDescription("Translator internal model error.");
      });
  Serve(200);
  ErrorPtr error = Load(*loader_);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
  EXPECT_FALSE(fs::exists(loader_->modelDirectoryURL().path()));
  EXPECT_FALSE(loader_->isModelDownloaded());
  EXPECT_FALSE(loader_->downloader()->isRemoteModelDownloaded());
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));
  EXPECT_TRUE(Leftovers().empty());
}

// Failures before anything is transferred say why in the log.
TEST_F(TranslateModelLoaderDownloadTest, FailuresBeforeAnyTransferAreLoggedWithTheirCause) {
  std::vector<std::string> lines;
  absl::Mutex lines_mu;
  platform::system_log::SetSinkForTesting([&](const std::string& line) {
    absl::MutexLock lock(&lines_mu);
    lines.push_back(line);
  });
  const char* saved_edge = std::getenv("TOLVA_MODEL_EDGE_URL");
  const std::string edge_value = saved_edge != nullptr ? saved_edge : "";
  struct Case {
    std::string entry;
    std::optional<TLVModelHosts> hosts;
    std::optional<std::string> edge_setting;
    std::string cause;
  };
  const TLVModelHosts local{server_.BaseUrl(), std::nullopt};
  const Case cases[] = {
      {R"({"RV": 1})", local, std::nullopt, "Model hash was not found from JSON for model de_en."},
      {R"("not an object")", local, std::nullopt,
       "Model profile was not found from JSON or JSON could not be parsed for model de_en."},
      {Entry(12, zip_), std::nullopt, std::nullopt, "TOLVA_MODEL_EDGE_URL"},
      {Entry(12, zip_), std::nullopt, "ftp://127.0.0.1", "TOLVA_MODEL_EDGE_URL is not an http"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cause);
    if (c.edge_setting.has_value()) {
      setenv("TOLVA_MODEL_EDGE_URL", c.edge_setting->c_str(), 1);
    } else {
      unsetenv("TOLVA_MODEL_EDGE_URL");
    }
    {
      absl::MutexLock lock(&lines_mu);
      lines.clear();
    }
    ErrorPtr error = Load(*LoaderWithTable(c.entry, c.hosts));
    ASSERT_NE(error, nullptr);
    EXPECT_NE(error->LocalizedDescription().find(c.cause), std::string::npos)
        << error->LocalizedDescription();
    absl::MutexLock lock(&lines_mu);
    bool logged = false;
    for (const std::string& line : lines) {
      logged |= line.find("<Warning>") != std::string::npos &&
                line.find("I-TLV022000") != std::string::npos &&
                line.find(c.cause) != std::string::npos;
    }
    EXPECT_TRUE(logged);
  }
  platform::system_log::SetSinkForTesting(nullptr);
  if (saved_edge != nullptr) {
    setenv("TOLVA_MODEL_EDGE_URL", edge_value.c_str(), 1);
  } else {
    unsetenv("TOLVA_MODEL_EDGE_URL");
  }
  EXPECT_TRUE(server_.Requests().empty());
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
  absl::MutexLock lock(&backoff_->mu);
  // The first load waits nothing, each failure doubles the wait, a success
  // clears it.
  EXPECT_EQ(backoff_->delays, std::vector<double>({0, 1, 2, 0}));
}

// A language's retry delay grows once for the downloads of loads that
// waited together, however many of them fail, and only when the host
// failed: a failure of this device (no space, a file that cannot be
// written) leaves it as it was.
TEST_F(TranslateModelLoaderDownloadTest, TheRetryDelayGrowsOncePerRoundAndOnlyForTheHost) {
  constexpr char kFailed[] = "Failed to download the model from the server.";
  auto info = std::make_shared<TLVRemoteModelInfo>(
      "translate:de_en:_zip", *platform::foundation::Url::FromString(server_.Url("/x.zip")),
      platform::crypto::Sha256Hex(zip_));
  const std::shared_ptr<TLVExponentialBackoff>& backoff = loader_->exponentialBackoff();
  auto fail = [&](ErrorPtr error) {
    const size_t before = CompletionCount();
    loader_->didCompleteDownload(std::nullopt, info, std::move(error), nullptr);
    EXPECT_NE(WaitForCompletion(*loader_, before), nullptr);
  };
  for (const ErrorPtr& error :
       {tlv_mlErrorWithHttpStatusCode(503, kFailed), tlv_mlErrorWithCode(2, kFailed),
        tlv_mlErrorWithHttpStatusCode(404, kFailed)}) {
    fail(error);
  }
  EXPECT_EQ(backoff->currentBackoff(), 1);
  for (const ErrorPtr& error :
       {tlv_mlErrorWithCode(8, "Failed to download model because there wasn't enough disk space "
                               "available on the device."),
        tlv_mlErrorWithCode(13, "Failed to save the downloaded \"de\" package: Read-only file "
                                "system")}) {
    fail(error);
  }
  EXPECT_EQ(backoff->currentBackoff(), 1);

  // The next load waits that delay; its failure at the host begins the
  // next round.
  Serve(503);
  EXPECT_NE(Load(*loader_), nullptr);
  EXPECT_EQ(backoff->currentBackoff(), 2);
  absl::MutexLock lock(&backoff_->mu);
  EXPECT_EQ(backoff_->delays, std::vector<double>{1});
}

// A deletion cancels the loads asked for before it, wherever they are: not
// yet started, downloaded and about to be unpacked, or unpacked and about to
// be moved into place. Nothing is installed after the deletion has run.
TEST_F(TranslateModelLoaderDownloadTest, ADeletionCancelsTheLoadsAskedForBeforeIt) {
  Serve(200);
  const std::string canceled = "Failed to download model because the request was canceled.";
  const std::shared_ptr<platform::dispatch::Queue>& queue =
      TLVTranslateModelLoader::modelLoaderDispatchQueue();
  auto deleted = std::make_shared<std::atomic<int>>(0);
  auto delete_package = [&] {
    loader_->deleteDownloadedModelWithCompletion([deleted](ErrorPtr error) {
      EXPECT_EQ(error, nullptr);
      ++*deleted;
    });
  };
  auto wait_deleted = [&](int count) {
    return platform::dispatch::RunMainLoopUntil([&] { return *deleted >= count; },
                                                absl::Seconds(10));
  };
  auto info = std::make_shared<TLVRemoteModelInfo>(
      "translate:de_en:_zip", *platform::foundation::Url::FromString(server_.Url("/x.zip")),
      platform::crypto::Sha256Hex(zip_));

  // Unpacked, with the move into place queued behind the held queue when
  // the deletion comes.
  {
    absl::Notification release;
    queue->Async([&release] { release.WaitForNotification(); });
    const size_t before = CompletionCount();
    loader_->didCompleteDownload(Package("late"), info, nullptr, nullptr);
    delete_package();
    release.Notify();
    ErrorPtr error = WaitForCompletion(*loader_, before);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->LocalizedDescription(), canceled);
    ASSERT_TRUE(wait_deleted(1));
  }

  // Not yet started: the load waits behind the held queue when the deletion
  // comes, and ends without asking the host.
  {
    absl::Notification release;
    queue->Async([&release] { release.WaitForNotification(); });
    const size_t before = CompletionCount();
    loader_->loadWithConditions(std::make_shared<TLVModelDownloadConditions>());
    delete_package();
    release.Notify();
    ErrorPtr error = WaitForCompletion(*loader_, before);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->LocalizedDescription(), canceled);
    ASSERT_TRUE(wait_deleted(2));
    EXPECT_TRUE(server_.Requests().empty());
  }

  // A load asked for after the deletions installs as usual.
  ASSERT_EQ(Load(*loader_), nullptr);
  ASSERT_TRUE(loader_->isModelDownloaded());

  // Downloaded, with the deletion before the unpacking.
  {
    absl::Notification release;
    queue->Async([&release] { release.WaitForNotification(); });
    delete_package();
    const size_t before = CompletionCount();
    loader_->didCompleteDownload(Package("late"), info, nullptr, nullptr);
    release.Notify();
    ErrorPtr error = WaitForCompletion(*loader_, before);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->LocalizedDescription(), canceled);
    ASSERT_TRUE(wait_deleted(3));
  }
  queue->Sync([] {});
  EXPECT_FALSE(fs::exists(loader_->modelDirectoryURL().path()));
  EXPECT_FALSE(loader_->isModelDownloaded());
  EXPECT_TRUE(Leftovers().empty());
}

// From the moment a deletion is asked for, the package counts as not
// installed, though its removal still waits on the loader queue.
TEST_F(TranslateModelLoaderTest, APackageIsNotInstalledOnceItsDeletionIsAsked) {
  auto de = LoaderFor("de");
  ASSERT_EQ(Install(*de, Package("good")), nullptr);
  ASSERT_TRUE(de->isModelDownloaded());
  absl::Notification release;
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
      [&release] { release.WaitForNotification(); });
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  de->deleteDownloadedModelWithCompletion([deleted](ErrorPtr) { *deleted = true; });
  const bool on_disk = fs::exists(de->modelDirectoryURL().path());
  const bool pending = de->isDeletionPending();
  const bool downloaded = de->isModelDownloaded();
  const bool available =
      TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_);
  release.Notify();
  EXPECT_TRUE(on_disk) << "the removal ran before the checks";
  EXPECT_TRUE(pending);
  EXPECT_FALSE(downloaded);
  EXPECT_FALSE(available);
  ASSERT_TRUE(
      platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Seconds(10)));
  EXPECT_FALSE(de->isDeletionPending());
  EXPECT_FALSE(fs::exists(de->modelDirectoryURL().path()));
  EXPECT_FALSE(de->isModelDownloaded());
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
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return done; }, absl::Seconds(10)));
  EXPECT_EQ(error, nullptr);
  EXPECT_FALSE(fs::exists(de->modelDirectoryURL().path()));
}

void Migrate(const std::shared_ptr<TLVContext>& context) {
  TLVTranslateModelLoader::migrateLegacyDataForContext(context);
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
}

// Every regular file below `root`, in name order, with its content.
std::map<std::string, std::string> FilesBelow(const fs::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), root).string()] = ReadFileBytes(entry.path());
    }
  }
  return files;
}

// A deletion that ends at any of its steps, as a killed process would, then
// a start with no host: the language is either whole, listed and installed
// (so that a translation uses it though its update fails), or not listed,
// and nothing the deletion moved aside stays. Cuts inside the removal leave
// the holder with part of its files gone. A package whose record is gone
// but which is still in place (what a kill between an install's move and its
// record leaves) counts as installed too.
TEST_F(TranslateModelLoaderTest, ADeletionCutShortAnywhereLeavesNoHalfPackage) {
  const std::string archive =
      (fs::path(tolva_testing::UseTemporaryHome()) / "several.zip").string();
  struct Cut {
    const char* step;
    size_t files_removed;  // by the removal before the end, for "remove"
    bool listed;
    bool record_gone = false;  // the record forgotten before the end
  };
  const Cut cuts[] = {{"aside", 0, true},   {"record", 0, false}, {"remove", 0, false},
                      {"remove", 1, false}, {"remove", 2, false}, {"remove", 3, false},
                      {"remove", 4, false}, {"aside", 0, true, true}};
  const char* edge = std::getenv("TOLVA_MODEL_EDGE_URL");
  const std::optional<std::string> saved_edge =
      edge != nullptr ? std::optional<std::string>(edge) : std::nullopt;
  unsetenv("TOLVA_MODEL_EDGE_URL");
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(absl::StrCat(cut.step, " ", cut.files_removed, cut.record_gone ? " unrecorded" : ""));
    TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
    TLVModelDownloader::clearModelDownloaderInstances();
    // An install takes its archive away.
    ASSERT_TRUE(tolva_testing::WriteZipFile(archive, {{"dict.de_en_25/model.bin", "weights"},
                                                      {"dict.de_en_25/a/vocab.txt", "vocab"},
                                                      {"dict.de_en_25/a/b/graph.bin", "graph"},
                                                      {"dict.de_en_25/z.bin", "z"}})
                    .ok());
    auto de = LoaderFor("de");
    ASSERT_EQ(Install(*de, archive), nullptr);
    const fs::path directory = de->modelDirectoryURL().path();
    const std::map<std::string, std::string> whole = FilesBelow(directory);
    ASSERT_EQ(whole.size(), 4u);

    absl::Notification ended;
    TLVTranslateModelLoader::setStepHookForTesting(
        [&](absl::string_view step, const std::string& path) {
          if (step != cut.step) return false;
          if (cut.record_gone) de->removeDownloadedModelHash();
          if (step == "remove") {
            size_t removed = 0;
            for (const auto& [name, content] : FilesBelow(path)) {
              if (removed++ == cut.files_removed) break;
              fs::remove(fs::path(path) / name);
            }
          }
          ended.Notify();
          return true;
        });
    de->deleteDownloadedModelWithCompletion(nullptr);
    ASSERT_TRUE(ended.WaitForNotificationWithTimeout(absl::Seconds(10)));
    // The cut step ends once its queue has let go of what it held.
    TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
    TLVTranslateModelLoader::setStepHookForTesting(nullptr);
    de.reset();

    // The next start, with no host: the load fails.
    TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
    TLVModelDownloader::clearModelDownloaderInstances();
    Migrate(context_);
    const bool listed = TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_);
    EXPECT_EQ(listed, cut.listed);
    auto started = LoaderFor("de");
    EXPECT_NE(Load(*started), nullptr);
    EXPECT_EQ(started->isModelDownloaded(), listed);
    if (listed) {
      EXPECT_EQ(FilesBelow(directory), whole);
    } else {
      EXPECT_FALSE(fs::exists(directory));
    }
    // What the start took out of the way goes on the removal queue.
    TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
    EXPECT_TRUE(Leftovers().empty());
    fs::remove_all(directory);
  }
  if (saved_edge.has_value()) setenv("TOLVA_MODEL_EDGE_URL", saved_edge->c_str(), 1);
}

// The removal of a deleted package holds neither the loader queue nor the
// installed-packages lock: another language installs while it runs.
TEST_F(TranslateModelLoaderTest, ASlowRemovalDoesNotHoldUpInstallsOfOtherLanguages) {
  auto de = LoaderFor("de");
  ASSERT_EQ(Install(*de, Package("good")), nullptr);
  tolva_testing::HeldLoaderStep removal("remove");
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  de->deleteDownloadedModelWithCompletion([deleted](ErrorPtr error) {
    EXPECT_EQ(error, nullptr);
    *deleted = true;
  });
  ASSERT_TRUE(removal.WaitUntilReached());
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));

  const std::string fr_archive = (fs::path(tolva_testing::UseTemporaryHome()) / "fr.zip").string();
  ASSERT_TRUE(tolva_testing::WriteZipFile(fr_archive, {{"dict.en_fr_25/model.bin", "fr"}}).ok());
  auto fr = LoaderFor("fr");
  const ErrorPtr installed = Install(*fr, fr_archive);
  const bool fr_installed = fr->isModelDownloaded();
  const bool still_removing = !deleted->load();
  removal.Release();
  EXPECT_EQ(installed, nullptr);
  EXPECT_TRUE(fr_installed);
  EXPECT_TRUE(still_removing);
  ASSERT_TRUE(
      platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Seconds(10)));
  EXPECT_FALSE(fs::exists(de->modelDirectoryURL().path()));
  EXPECT_TRUE(Leftovers().empty());
}


TEST_F(TranslateModelLoaderTest, MigrationMovesLegacyFilesWithoutReplacingNewerOnes) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  WriteFile(legacy / "de_en_x" / "dict.de_en_25" / "a.bin", "legacy a");
  WriteFile(legacy / "de_en_x" / "dict.de_en_25" / "b.bin", "legacy b");
  const fs::path target = TLVTranslateModelLoader::modelDictionaryURLForLanguage("de", context_).path();
  WriteFile(target / "b.bin", "current b");

  Migrate(context_);
  EXPECT_EQ(ReadFileBytes(target / "a.bin"), "legacy a");
  EXPECT_EQ(ReadFileBytes(target / "b.bin"), "current b");
  EXPECT_FALSE(fs::exists(legacy));
}

TEST_F(TranslateModelLoaderTest, ANewContextMigratesLegacyPackages) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  WriteFile(legacy / "en_fr_y" / "dict.en_fr_25" / "a.bin", "legacy a");
  auto context = TLVContext::Make();
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
  EXPECT_EQ(ReadFileBytes(fs::path(TLVTranslateModelLoader::modelDictionaryURLForLanguage("fr", context)
                                  .path()) /
                     "a.bin"),
            "legacy a");
  EXPECT_FALSE(fs::exists(legacy));
}

// An entry whose dictionary has already moved (a migration cut short) holds
// no package: it goes, and the entries after it are still migrated.
TEST_F(TranslateModelLoaderTest, MigrationCleansUpAnEntryWithoutItsDictionaryAndGoesOn) {
  const fs::path legacy = TLVTranslateModelLoader::translateLegacyRootDirectoryURL().path();
  fs::create_directories(legacy / "de_en_x");
  WriteFile(legacy / "es_en_x" / "other" / "a.bin", "a");
  for (const char* pair : {"en_fr", "en_it", "en_ja"}) {
    WriteFile(legacy / absl::StrCat(pair, "_x") / absl::StrCat("dict.", pair, "_25") / "a.bin", pair);
  }
  WriteFile(legacy / "two_parts" / "dict.two_parts_25" / "a.bin", "a");
  Migrate(context_);
  for (const char* language : {"fr", "it", "ja"}) {
    EXPECT_TRUE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage(language, context_))
        << language;
  }
  EXPECT_FALSE(TLVTranslateModelLoader::isLanguageModelAvailableForLanguage("de", context_));
  // Only the entry that is no legacy package at all stays.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(legacy)) {
    left.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(left, std::vector<std::string>{"two_parts"});
}

}  // namespace
