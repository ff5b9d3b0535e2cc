#include "sdk/translators/tlv_translator.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "absl/cleanup/cleanup.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_join.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "platform/crypto/sha256.h"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "schemas/offline_service.pb.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_exponential_backoff.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/downloads/tlv_model_downloader.h"
#include "sdk/translators/tlv_translate_model_loader.h"
#include "sdk/translators/tlv_translate_model_manager.h"
#include "sdk/translators/tlv_translate_rapid_response.h"
#include "testing/fixtures/held_loader_step.h"
#include "testing/fixtures/resource_copy.h"
#include "testing/fixtures/system_log_lines.h"
#include "testing/fixtures/tolva_home.h"
#include "testing/http_server/http_test_server.h"
#include "testing/inputs/noise_bytes.h"
#include "testing/packages/demo_package/demo_package.h"
#include "testing/packages/zip_writer.h"
#include "translating/native_app/dictionary/dictionary.h"

namespace {

namespace fs = std::filesystem;
using platform::foundation::Error;
using platform::foundation::ErrorPtr;
using platform::foundation::Notification;
using platform::foundation::NotificationCenter;
using translating::native_app::mergeddict::DictErr;
using translating::native_app::mergeddict::DictionaryManager;
using translating::offline::service::DictSpec;
using translating::offline::service::TranslateRequest;
using translating::offline::service::TranslateResponse;

constexpr char kFilesNotFound[] =
    "Translation model files not found. Make sure to call downloadModelIfNeeded and if that "
    "fails, delete the models and retry.";

// What the translator asked of its dictionary managers, and what they answer.
struct DictionaryScript {
  absl::Mutex mu;
  // When set, loads tell that they began and wait for it.
  absl::Notification* load_gate ABSL_GUARDED_BY(mu) = nullptr;
  absl::Notification load_began;
  int32_t load_code ABSL_GUARDED_BY(mu) = 0;
  // When set, a load of a dictionary directory that is not there answers
  // "file not found", as the engine does.
  bool loads_read_files ABSL_GUARDED_BY(mu) = false;
  TranslateResponse response ABSL_GUARDED_BY(mu);
  std::vector<std::vector<DictSpec>> loads ABSL_GUARDED_BY(mu);
  int unloads ABSL_GUARDED_BY(mu) = 0;
  std::vector<TranslateRequest> requests ABSL_GUARDED_BY(mu);
};

class ScriptedDictionaryManager : public DictionaryManager {
 public:
  explicit ScriptedDictionaryManager(std::shared_ptr<DictionaryScript> script)
      : script_(std::move(script)) {}
  DictErr LoadDictionary(const DictSpec& spec) override {
    absl::Notification* gate;
    {
      absl::MutexLock lock(&script_->mu);
      gate = script_->load_gate;
    }
    if (gate != nullptr) {
      if (!script_->load_began.HasBeenNotified()) script_->load_began.Notify();
      gate->WaitForNotification();
    }
    absl::MutexLock lock(&script_->mu);
    script_->loads.push_back({spec});
    return Answer({spec});
  }
  DictErr LoadDictionaryBridged(const DictSpec& a, const DictSpec& b) override {
    absl::MutexLock lock(&script_->mu);
    script_->loads.push_back({a, b});
    return Answer({a, b});
  }
  int UnloadDictionary() override {
    absl::MutexLock lock(&script_->mu);
    ++script_->unloads;
    return 0;
  }
  TranslateResponse DoTranslate(const TranslateRequest& request) override {
    absl::MutexLock lock(&script_->mu);
    script_->requests.push_back(request);
    return script_->response;
  }

 private:
  DictErr Answer(const std::vector<DictSpec>& specs) ABSL_EXCLUSIVE_LOCKS_REQUIRED(script_->mu) {
    if (script_->loads_read_files) {
      for (const DictSpec& spec : specs) {
        if (!std::filesystem::is_directory(spec.dictionary_dir())) {
          return translating::native_app::mergeddict::DICT_ERR_FILE_NOT_FOUND;
        }
      }
    }
    return static_cast<DictErr>(script_->load_code);
  }

  const std::shared_ptr<DictionaryScript> script_;
};

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// The packages of de_en, en_fr and en_iw, served by a local model host and
// named with their digests in the profile table of a test resource bundle.
class TranslatorTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tolva_testing::UseTemporaryHome();
    server_ = new tolva_testing::HttpTestServer;
    ASSERT_TRUE(server_->Start().ok());
    std::string profiles;
    for (const char* pair : {"de_en", "en_fr", "en_iw"}) {
      std::string zip =
          *tolva_testing::ZipBytes({{absl::StrCat("dict.", pair, "_25/merged_dict.bin"), pair}});
      absl::StrAppend(&profiles, profiles.empty() ? "" : ", ", "\"", pair,
                      R"(": {"RV": 7, "HASH": ")", platform::crypto::Sha256Hex(zip),
                      R"(", "SZ": )", zip.size(), "}");
      (*packages_)[pair] = std::move(zip);
    }
    // The main bundle is found once per process and other cases of this
    // executable read it too: all of them start from one copy of the real
    // resources, whose profile table this suite replaces.
    const fs::path resources = tolva_testing::UseResourceCopy();
    WriteFile(resources / "TolvaTranslate_resource.bundle" / "profiles_r29.json",
              absl::StrCat(R"({"PKG_HIGH": {)", profiles, "}}"));
    ASSERT_EQ(platform::foundation::Bundle::Main().resource_path(), resources.string())
        << "an earlier case of this executable fixed the main bundle";
    setenv("TOLVA_MODEL_EDGE_URL", server_->BaseUrl().c_str(), 1);
    setenv("TOLVA_MODEL_ORIGIN_URL", server_->BaseUrl().c_str(), 1);
    TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(false);
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  void SetUp() override {
    fs::remove_all(TLVTranslator::translateRootDirectoryURL().path());
    TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
    TLVModelDownloader::clearModelDownloaderInstances();
    server_->ClearRequests();
    ServeAll(200);
    script_ = std::make_shared<DictionaryScript>();
    {
      absl::MutexLock lock(&script_->mu);
      script_->response.set_translation("translated");
      script_->response.set_result(translating::offline::service::RESULT_SUCCESS);
    }
    TLVTranslator::setDictionaryManagerFactory(
        [script = script_] { return std::make_unique<ScriptedDictionaryManager>(script); });
    // The packages here hold no models; the check every package passes
    // before it is installed is tried with real packages (PackageCheckTest).
    saved_check_ = TLVTranslateModelLoader::packageCheck();
    TLVTranslateModelLoader::setPackageCheck(nullptr);
  }
  void TearDown() override {
    TLVTranslateModelLoader::setPackageCheck(saved_check_);
    TLVTranslator::setDictionaryManagerFactory(nullptr);
    platform::dispatch::DrainMainQueue();
  }

  static void Serve(const std::string& pair, int status) {
    for (const std::string& path : {absl::StrCat("/edgedl/translate/offline/v5/high/r7/", pair, ".zip"),
                                    absl::StrCat("/translate/offline/v5/high/r7/", pair, ".zip")}) {
      tolva_testing::HttpTestResponse response;
      response.status = status;
      if (status == 200) response.body = packages_->at(pair);
      server_->Serve(path, response);
    }
  }
  static void ServeAll(int status) {
    for (const auto& [pair, zip] : *packages_) Serve(pair, status);
  }

  static std::shared_ptr<TLVTranslator> Translator(const char* source, const char* target) {
    return TLVTranslator::translatorWithOptions(
        std::make_shared<TLVTranslatorOptions>(source, target));
  }

  // A translator of these options that no earlier case made: translators
  // are shared while any holds one, and an earlier case's may still be
  // finishing its queued work, its dictionary loaded.
  static std::shared_ptr<TLVTranslator> FreshTranslator(const char* source, const char* target) {
    std::weak_ptr<TLVTranslator> earlier = Translator(source, target);
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return earlier.expired(); },
                                                     absl::Seconds(10)));
    return Translator(source, target);
  }

  // Asks `translator` to download its models without waiting; its answer,
  // once given.
  static std::shared_ptr<std::optional<ErrorPtr>> StartDownload(TLVTranslator& translator) {
    auto answer = std::make_shared<std::optional<ErrorPtr>>();
    translator.downloadModelIfNeededWithConditions(
        std::make_shared<TLVModelDownloadConditions>(),
        [answer](ErrorPtr e) { *answer = std::move(e); });
    return answer;
  }

  struct Translation {
    std::optional<std::string> text;
    ErrorPtr error;
  };
  static Translation Translate(TLVTranslator& translator, std::optional<std::string> text) {
    auto result = std::make_shared<std::optional<Translation>>();
    translator.translateText(std::move(text), [result](std::optional<std::string> out, ErrorPtr e) {
      *result = Translation{std::move(out), std::move(e)};
    });
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return result->has_value(); },
                                                     absl::Seconds(30)));
    // The queued work lets go of the translator only after answering.
    translator.translatorSerialQueue()->Sync([] {});
    return result->value_or(Translation{});
  }
  static ErrorPtr Download(TLVTranslator& translator) {
    auto calls = std::make_shared<int>(0);
    auto error = std::make_shared<ErrorPtr>();
    translator.downloadModelIfNeededWithConditions(
        std::make_shared<TLVModelDownloadConditions>(), [calls, error](ErrorPtr e) {
          ++*calls;
          *error = std::move(e);
        });
    EXPECT_TRUE(
        platform::dispatch::RunMainLoopUntil([&] { return *calls > 0; }, absl::Seconds(30)));
    // A late second answer would show here.
    platform::dispatch::RunMainLoopUntil([] { return false; }, absl::Milliseconds(50));
    EXPECT_EQ(*calls, 1);
    return *error;
  }

  // How a translate with its download step was answered.
  struct Answer {
    std::optional<Translation> translation;
    bool on_main_thread = false;
    // The download errors the failure policy was asked about.
    std::vector<std::string> failures;
  };
  // Starts a translate with its download step; the failure policy answers
  // `translate_despite_failure`.
  static std::shared_ptr<Answer> StartTranslate(TLVTranslator& translator, std::string text,
                                                bool translate_despite_failure = false) {
    auto answer = std::make_shared<Answer>();
    translator.translateTextDownloadingModelIfNeeded(
        std::make_shared<TLVModelDownloadConditions>(), std::move(text),
        [answer, translate_despite_failure](const Error& error, TLVTranslator&) {
          answer->failures.push_back(error.LocalizedDescription());
          return translate_despite_failure;
        },
        [answer](std::optional<std::string> out, ErrorPtr e) {
          answer->on_main_thread = platform::dispatch::IsMainThread();
          answer->translation = Translation{std::move(out), std::move(e)};
        });
    return answer;
  }
  static bool Await(const std::shared_ptr<Answer>& answer) {
    return platform::dispatch::RunMainLoopUntil([&] { return answer->translation.has_value(); },
                                                absl::Seconds(30));
  }

  std::vector<std::vector<DictSpec>> Loads() {
    absl::MutexLock lock(&script_->mu);
    return script_->loads;
  }
  std::vector<TranslateRequest> Requests() {
    absl::MutexLock lock(&script_->mu);
    return script_->requests;
  }

  static tolva_testing::HttpTestServer* server_;
  static std::map<std::string, std::string>* packages_;
  std::shared_ptr<DictionaryScript> script_;
  TLVTranslateModelLoader::PackageCheck saved_check_;
};

tolva_testing::HttpTestServer* TranslatorTest::server_ = nullptr;
std::map<std::string, std::string>* TranslatorTest::packages_ =
    new std::map<std::string, std::string>;

std::string Description(const ErrorPtr& error) {
  return error != nullptr ? error->LocalizedDescription() : "(no error)";
}

TEST_F(TranslatorTest, OneLanguageAndUnsupportedCodesAnswerWithoutTheEngine) {
  struct Case {
    const char* source;
    const char* target;
    std::optional<std::string> text;
    std::string translate_error;
    std::string download_error;
  };
  const Case cases[] = {
      {"de", "de", "Hallo", "(no error)", "(no error)"},
      {"iw", "he", "shalom", "(no error)", "(no error)"},
      {"xx", "en", std::nullopt, "Asked to translate an unsupported language.",
       "Asked to download an unsupported language."},
      {"de", "EN", std::nullopt, "Asked to translate an unsupported language.",
       "Asked to download an unsupported language."},
  };
  for (const Case& c : cases) {
    auto translator = Translator(c.source, c.target);
    EXPECT_TRUE(translator->modelLoaders().empty()) << c.source;
    Translation out = Translate(*translator, c.text.value_or("Hallo"));
    EXPECT_EQ(out.text, c.text) << c.source;
    EXPECT_EQ(Description(out.error), c.translate_error) << c.source;
    ErrorPtr download = Download(*translator);
    EXPECT_EQ(Description(download), c.download_error) << c.source;
    if (download != nullptr) {
      EXPECT_EQ(download->domain(), TLVErrorDomain);
      EXPECT_EQ(download->code(), 3);
    }
  }
  EXPECT_TRUE(Loads().empty());
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(TranslatorTest, EqualOptionsShareOneTranslatorWhileItIsHeld) {
  auto options = std::make_shared<TLVTranslatorOptions>("de", "en");
  EXPECT_EQ(TLVTranslator::keyForContext(TLVContext::defaultContext(), *options),
            "__TOLVA_DEFAULT|sourceLanguage: de, targetLanguage: en");
  auto first = TLVTranslator::translatorWithOptions(options);
  EXPECT_EQ(Translator("de", "en"), first);
  EXPECT_NE(Translator("en", "de"), first);
  std::weak_ptr<TLVTranslator> weak = first;
  first.reset();
  EXPECT_TRUE(weak.expired()) << "the cache must not keep translators alive";
  auto second = Translator("de", "en");
  EXPECT_FALSE(second->isDictionaryLoaded());
}

TEST_F(TranslatorTest, EachNonEnglishSideHasALoaderAndADictionaryPath) {
  const std::string root = TLVTranslator::translateRootDirectoryURL().path();
  struct Case {
    const char* source;
    const char* target;
    std::vector<std::string> paths;
  };
  const Case cases[] = {
      {"de", "en", {root + "/de_en___TOLVA_DEFAULT/dict.de_en_25"}},
      {"en", "de", {root + "/de_en___TOLVA_DEFAULT/dict.de_en_25"}},
      {"de", "fr",
       {root + "/de_en___TOLVA_DEFAULT/dict.de_en_25",
        root + "/en_fr___TOLVA_DEFAULT/dict.en_fr_25"}},
  };
  for (const Case& c : cases) {
    auto translator = Translator(c.source, c.target);
    EXPECT_EQ(translator->dictionaryPaths(), c.paths) << c.source << "->" << c.target;
    EXPECT_EQ(translator->modelLoaders().size(), c.paths.size());
  }
  // Loaders are shared per language: two translators with German hold one.
  EXPECT_EQ(Translator("de", "en")->modelLoaders()[0], Translator("de", "fr")->modelLoaders()[0]);
}

TEST_F(TranslatorTest, DirectPairLoadsOnceAndSendsOneRequestPerTranslation) {
  auto translator = Translator("he", "en");
  Translation out = Translate(*translator, "shalom");
  EXPECT_EQ(out.text, "translated");
  EXPECT_EQ(out.error, nullptr);
  EXPECT_EQ(Translate(*translator, "boker tov").text, "translated");

  auto loads = Loads();
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(loads[0].size(), 1u);
  const DictSpec& spec = loads[0][0];
  EXPECT_EQ(spec.source_language(), "iw");
  EXPECT_EQ(spec.target_language(), "en");
  EXPECT_TRUE(spec.has_variant());
  EXPECT_EQ(spec.variant(), "25");
  EXPECT_EQ(spec.dictionary_dir(), translator->dictionaryPaths()[0]);

  auto requests = Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text(), "shalom");
  EXPECT_EQ(requests[1].text(), "boker tov");
  EXPECT_FALSE(requests[0].has_flag_2());
  EXPECT_TRUE(requests[0].has_produce_transliteration());
  EXPECT_FALSE(requests[0].produce_transliteration());
  EXPECT_TRUE(requests[0].has_produce_lexicon());
  EXPECT_FALSE(requests[0].produce_lexicon());
  EXPECT_TRUE(requests[0].split_into_sentences());
  EXPECT_TRUE(translator->isDictionaryLoaded());
}

TEST_F(TranslatorTest, PairWithoutEnglishLoadsBridgedThroughEnglish) {
  auto translator = Translator("de", "fr");
  EXPECT_EQ(Translate(*translator, "Hallo").text, "translated");
  auto loads = Loads();
  ASSERT_EQ(loads.size(), 1u);
  ASSERT_EQ(loads[0].size(), 2u);
  EXPECT_EQ(loads[0][0].source_language(), "de");
  EXPECT_EQ(loads[0][0].target_language(), "en");
  EXPECT_EQ(loads[0][0].dictionary_dir(), translator->dictionaryPaths()[0]);
  EXPECT_EQ(loads[0][1].source_language(), "en");
  EXPECT_EQ(loads[0][1].target_language(), "fr");
  EXPECT_EQ(loads[0][1].dictionary_dir(), translator->dictionaryPaths()[1]);
}

TEST_F(TranslatorTest, FailedLoadsReportTheirCauseAndAreTriedAgain) {
  struct Case {
    int32_t code;
    const char* message;
  };
  // 1 and 10: a package file or directory is missing; 8: the engine found no
  // offline file.
  const Case cases[] = {{1, kFilesNotFound},
                        {8, kFilesNotFound},
                        {10, kFilesNotFound},
                        {2, "Translator internal model error."},
                        {-3, "Translator internal model error."}};
  for (const Case& c : cases) {
    {
      absl::MutexLock lock(&script_->mu);
      script_->load_code = c.code;
      script_->loads.clear();
    }
    auto translator = Translator("de", "en");
    for (int attempt = 0; attempt < 2; ++attempt) {
      Translation out = Translate(*translator, "Hallo");
      EXPECT_EQ(out.text, std::nullopt);
      ASSERT_NE(out.error, nullptr) << c.code;
      EXPECT_EQ(out.error->domain(), TLVErrorDomain);
      EXPECT_EQ(out.error->code(), 13);
      EXPECT_EQ(out.error->LocalizedDescription(), c.message) << c.code;
    }
    EXPECT_EQ(Loads().size(), 2u) << "a failed load is tried again, code " << c.code;
    EXPECT_TRUE(Requests().empty());
    EXPECT_FALSE(translator->isDictionaryLoaded());
  }
}

TEST_F(TranslatorTest, EngineResultCodesFromTwoOnAreInternalErrors) {
  struct Case {
    translating::offline::service::Result result;
    std::optional<std::string> text;
  };
  const Case cases[] = {{translating::offline::service::RESULT_DEFAULT, "translated"},
                        {translating::offline::service::RESULT_SUCCESS, "translated"},
                        {translating::offline::service::RESULT_ERROR_CORRUPTED, std::nullopt},
                        {translating::offline::service::RESULT_ERROR_NOT_READY, std::nullopt}};
  auto translator = Translator("de", "en");
  for (const Case& c : cases) {
    {
      absl::MutexLock lock(&script_->mu);
      script_->response.set_result(c.result);
    }
    Translation out = Translate(*translator, "Hallo");
    EXPECT_EQ(out.text, c.text) << c.result;
    EXPECT_EQ(Description(out.error),
              c.text ? "(no error)" : "Translator internal model error.")
        << c.result;
  }
}

TEST_F(TranslatorTest, NoTextIsRejectedOnTheQueue) {
  auto translator = Translator("de", "en");
  Translation out = Translate(*translator, std::nullopt);
  EXPECT_EQ(Description(out.error), "Input text must not be nil.");
  EXPECT_TRUE(Loads().empty());
}

TEST_F(TranslatorTest, DownloadCompletesOnceEveryLoaderHasLoaded) {
  auto translator = Translator("de", "fr");
  EXPECT_EQ(Download(*translator), nullptr);
  for (const auto& loader : translator->modelLoaders()) {
    EXPECT_TRUE(loader->isModelDownloaded()) << loader->language();
  }
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/de_en.zip").size(), 1u);
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/en_fr.zip").size(), 1u);
}

TEST_F(TranslatorTest, ALoaderErrorFinishesTheDownloadAtOnce) {
  Serve("en_fr", 404);
  auto translator = Translator("de", "fr");
  ErrorPtr error = Download(*translator);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->code(), TLVErrorCodeForHttpStatusCode(404)) << Description(error);
  EXPECT_FALSE(translator->modelLoaders()[1]->isModelDownloaded());
}

TEST_F(TranslatorTest, ADownloadQueuedForAGoneTranslatorFails) {
  auto translator = Translator("de", "en");
  auto queue = translator->translatorSerialQueue();
  absl::Notification release;
  queue->Async([&release] { release.WaitForNotification(); });
  auto error = std::make_shared<ErrorPtr>();
  translator->downloadModelIfNeededWithConditions(std::make_shared<TLVModelDownloadConditions>(),
                                                  [error](ErrorPtr e) { *error = std::move(e); });
  translator.reset();
  release.Notify();
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return *error != nullptr; },
                                                   absl::Seconds(10)));
  EXPECT_EQ((*error)->domain(), TLVDownloadErrorDomain);
  EXPECT_EQ((*error)->code(), 0);
  EXPECT_EQ((*error)->LocalizedDescription(),
            "Failed to download model. Translator was deallocated because it was not held by "
            "any strong references.");
  EXPECT_TRUE(server_->Requests().empty());
}

// A download asked for before a deletion ends canceled, whatever stage its
// transfer has reached, even when a download asked for after the deletion
// joins that transfer: only the later one is answered with the package.
TEST_F(TranslatorTest, ADeletionEndsTheDownloadsAskedForBeforeIt) {
  const std::string path = "/edgedl/translate/offline/v5/high/r7/de_en.zip";
  tolva_testing::HttpTestResponse held;
  held.body = packages_->at("de_en");
  held.hold = true;
  server_->Serve(path, held);
  auto translator = Translator("de", "en");
  const std::shared_ptr<TLVTranslateModelLoader>& loader = translator->modelLoaders()[0];
  auto download = [&translator] { return StartDownload(*translator); };
  struct Case {
    const char* stage;
    bool transfer_started;
  };
  for (const Case& c : {Case{"transfer under way", true}, Case{"load not yet run", false}}) {
    SCOPED_TRACE(c.stage);
    fs::remove_all(TLVTranslator::translateRootDirectoryURL().path());
    server_->ClearRequests();
    server_->HoldAgain();
    absl::Notification release_loader;
    if (!c.transfer_started) {
      // The load waits behind the loader's queue: nothing has been asked of
      // the downloader when the deletion comes.
      TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
          [&release_loader] { release_loader.WaitForNotification(); });
    }
    auto earlier = download();
    if (c.transfer_started) {
      ASSERT_TRUE(platform::dispatch::RunMainLoopUntil(
          [&] { return !server_->RequestsFor(path).empty(); }, absl::Seconds(10)));
    } else {
      translator->translatorSerialQueue()->Sync([] {});
    }
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    loader->deleteDownloadedModelWithCompletion([deleted](ErrorPtr) { *deleted = true; });
    auto later = download();
    // The earlier download is answered at once, before its load has run
    // and before the transfer can end.
    const bool answered = platform::dispatch::RunMainLoopUntil(
        [&] { return earlier->has_value(); }, absl::Seconds(10));
    release_loader.Notify();
    ASSERT_TRUE(answered);
    EXPECT_EQ(Description(**earlier),
              "Failed to download model because the request was canceled.");
    EXPECT_FALSE(later->has_value());
    server_->ReleaseHeld();
    ASSERT_TRUE(platform::dispatch::RunMainLoopUntil(
        [&] { return *deleted && later->has_value(); }, absl::Seconds(10)));
    EXPECT_EQ(**later, nullptr) << Description(**later);
    EXPECT_TRUE(loader->isModelDownloaded());
  }
}

// A load asked for before a deletion, which found the package current,
// answers only the requests made before the deletion, however late its
// answer comes: a request made after it waits for a load of its own, which
// downloads the package again, and is never told the deleted package is
// there.
TEST_F(TranslatorTest, ALoadFromBeforeADeletionAnswersNoRequestMadeAfterIt) {
  const std::string path = "/edgedl/translate/offline/v5/high/r7/de_en.zip";
  auto translator = Translator("de", "en");
  const std::shared_ptr<TLVTranslateModelLoader>& loader = translator->modelLoaders()[0];
  ASSERT_EQ(Download(*translator), nullptr);
  tolva_testing::HttpTestResponse held;
  held.body = packages_->at("de_en");
  held.hold = true;
  server_->Serve(path, held);
  server_->HoldAgain();
  absl::Notification answering;
  absl::Notification release;
  TLVTranslateModelLoader::setStepHookForTesting([&](absl::string_view step, const std::string&) {
    if (step == "answer" && !answering.HasBeenNotified()) {
      answering.Notify();
      release.WaitForNotification();
    }
    return false;
  });
  absl::Cleanup unhooked = [&] {
    if (!release.HasBeenNotified()) release.Notify();
    server_->ReleaseHeld();
    TLVTranslateModelLoader::waitUntilQueuedWorkFinishes();
    TLVTranslateModelLoader::setStepHookForTesting(nullptr);
  };

  // The earlier load has found the package current; its answer waits.
  auto earlier = StartDownload(*translator);
  ASSERT_TRUE(answering.WaitForNotificationWithTimeout(absl::Seconds(10)));
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  loader->deleteDownloadedModelWithCompletion([deleted](ErrorPtr) { *deleted = true; });
  auto later = StartDownload(*translator);
  // The later request waits before the earlier answer comes.
  translator->translatorSerialQueue()->Sync([] {});
  release.Notify();
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil(
      [&] { return earlier->has_value() && *deleted; }, absl::Seconds(10)));
  platform::dispatch::RunMainLoopUntil([&] { return later->has_value(); }, absl::Seconds(1));
  EXPECT_FALSE(later->has_value()) << "answered while the package is deleted and not yet fetched";
  server_->ReleaseHeld();
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return later->has_value(); },
                                                   absl::Seconds(10)));
  EXPECT_EQ(**later, nullptr) << Description(**later);
  EXPECT_TRUE(loader->isModelDownloaded());
  EXPECT_EQ(server_->RequestsFor(path).size(), 2u);
}

// A download asked for after a deletion waits with the load that was under
// way when it came. When that load ends canceled by the deletion, the later
// download is answered as soon as its own load has run, not after the
// backoff's delay: here a minute, while its load fails at once.
TEST_F(TranslatorTest, ADownloadAfterADeletionIsAnsweredWhenTheLoadItWaitedWithEnds) {
  Serve("de_en", 404);
  // A random factor of 1: the delay is the whole backoff.
  auto backoff = std::make_shared<TLVExponentialBackoff>([] { return UINT32_MAX; });
  TLVTranslateModelLoader::setExponentialBackoffFactory(
      [backoff](const TLVTranslateLanguage&) { return backoff; });
  auto translator = Translator("de", "en");
  const std::shared_ptr<TLVTranslateModelLoader>& loader = translator->modelLoaders()[0];
  auto download = [&translator] {
    auto answer = StartDownload(*translator);
    // Its loads have been handed to the backoff.
    translator->translatorSerialQueue()->Sync([] {});
    return answer;
  };
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    backoff->reset();
    // The earlier load starts at once, but waits behind the held queue.
    absl::Notification release;
    TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
        [&release] { release.WaitForNotification(); });
    auto earlier = download();
    while (backoff->currentBackoff() < TLVExponentialBackoff::kMaximumBackoff) backoff->increase();
    loader->deleteDownloadedModelWithCompletion(nullptr);
    auto later = download();
    release.Notify();
    ASSERT_TRUE(platform::dispatch::RunMainLoopUntil(
        [&] { return earlier->has_value() && later->has_value(); }, absl::Seconds(30)));
    EXPECT_EQ(Description(**earlier), "Failed to download model because the request was canceled.");
    ASSERT_NE(**later, nullptr);
    EXPECT_EQ((**later)->code(), TLVErrorCodeForHttpStatusCode(404)) << Description(**later);
  }
  TLVTranslateModelLoader::setExponentialBackoffFactory(nullptr);
}

TEST_F(TranslatorTest, ATranslateOfACurrentPairWaitsForNoLoaderAndAnswersOnTheMainThread) {
  auto translator = Translator("de", "fr");
  auto first = StartTranslate(*translator, "eins");
  ASSERT_TRUE(Await(first));
  EXPECT_EQ(first->translation->text, "translated") << Description(first->translation->error);
  EXPECT_TRUE(first->on_main_thread);

  // With the loaders' queue held, only a translate that skips the loaders
  // can answer.
  absl::Notification release;
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
      [&release] { release.WaitForNotification(); });
  auto second = StartTranslate(*translator, "zwei");
  const bool answered = Await(second);
  release.Notify();
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
  ASSERT_TRUE(answered);
  EXPECT_EQ(second->translation->text, "translated") << Description(second->translation->error);
  EXPECT_TRUE(second->on_main_thread);
  EXPECT_TRUE(second->failures.empty());

  EXPECT_EQ(Loads().size(), 1u);
  std::vector<std::string> texts;
  for (const TranslateRequest& request : Requests()) texts.push_back(request.text());
  EXPECT_EQ(texts, (std::vector<std::string>{"eins", "zwei"}));
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/de_en.zip").size(), 1u);
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/en_fr.zip").size(), 1u);
}

// A translate of an installed, current pair goes straight to its
// translator, the first one after a start as much as any: the profile
// table's hash is all it compares, so neither the loaders' queue nor a
// retry delay grown by other languages' failed downloads stands between.
TEST_F(TranslatorTest, TheFirstTranslateAfterAStartOfACurrentPairWaitsForNoLoader) {
  ASSERT_EQ(Download(*Translator("de", "en")), nullptr);
  // The next start, with the loaders' queue held.
  TLVTranslateModelLoader::clearTranslateModelLoaderInstances();
  TLVModelDownloader::clearModelDownloaderInstances();
  absl::Notification release;
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
      [&release] { release.WaitForNotification(); });
  auto translator = Translator("de", "en");
  auto answer = StartTranslate(*translator, "eins");
  const bool answered = platform::dispatch::RunMainLoopUntil(
      [&] { return answer->translation.has_value(); }, absl::Seconds(10));
  release.Notify();
  TLVTranslateModelLoader::modelLoaderDispatchQueue()->Sync([] {});
  ASSERT_TRUE(answered);
  EXPECT_EQ(answer->translation->text, "translated") << Description(answer->translation->error);
  EXPECT_TRUE(answer->failures.empty());
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/de_en.zip").size(), 1u);
}

// While an update of an installed package is under way, from the moment it
// is asked for to its check, the language's translations go on with the
// installed package; once the update is swapped in, the next translation
// reads it.
TEST_F(TranslatorTest, AnInstalledPackageAnswersWhileItsUpdateIsUnderWay) {
  auto translator = Translator("de", "en");
  ASSERT_EQ(Download(*translator), nullptr);
  ASSERT_TRUE(Await(StartTranslate(*translator, "eins")));
  const std::shared_ptr<TLVTranslateModelLoader>& loader = translator->modelLoaders()[0];
  for (const char* stage : {"load not yet run", "package being checked"}) {
    SCOPED_TRACE(stage);
    const size_t loads = Loads().size();
    // The profile table now names another package than the one installed.
    loader->downloader()->saveDownloadedModelHash("the hash of an older package");
    ASSERT_FALSE(loader->isInstalledPackageCurrent(loader->deletionCount()));

    std::shared_ptr<std::optional<ErrorPtr>> update;
    std::vector<std::shared_ptr<Answer>> during;
    {
      std::optional<tolva_testing::HeldLoaderStep> check;
      // Shared with the queued wait, which may still be waking when this
      // block ends, and released however the block ends.
      auto release_loader = std::make_shared<absl::Notification>();
      absl::Cleanup release = [release_loader] {
        if (!release_loader->HasBeenNotified()) release_loader->Notify();
      };
      if (stage == std::string("load not yet run")) {
        TLVTranslateModelLoader::modelLoaderDispatchQueue()->Async(
            [release_loader] { release_loader->WaitForNotification(); });
      } else {
        check.emplace("check");
      }
      update = StartDownload(*translator);
      if (check.has_value()) ASSERT_TRUE(check->WaitUntilReached());
      for (const char* text : {"zwei", "drei"}) during.push_back(StartTranslate(*translator, text));
      platform::dispatch::RunMainLoopUntil(
          [&] {
            return std::all_of(during.begin(), during.end(),
                               [](const auto& answer) { return answer->translation.has_value(); });
          },
          absl::Seconds(10));
      EXPECT_FALSE(update->has_value());
    }
    for (const auto& answer : during) {
      ASSERT_TRUE(answer->translation.has_value()) << "waited for the update";
      EXPECT_EQ(answer->translation->text, "translated") << Description(answer->translation->error);
      EXPECT_TRUE(answer->failures.empty());
    }
    EXPECT_EQ(Loads().size(), loads) << "answered from the installed package";

    ASSERT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return update->has_value(); },
                                                     absl::Seconds(10)));
    EXPECT_EQ(**update, nullptr) << Description(**update);
    EXPECT_TRUE(loader->isInstalledPackageCurrent(loader->deletionCount()));
    auto after = StartTranslate(*translator, "vier");
    ASSERT_TRUE(Await(after));
    EXPECT_EQ(after->translation->text, "translated") << Description(after->translation->error);
    EXPECT_EQ(Loads().size(), loads + 1) << "the update was swapped in";
  }
}

// Every call placed before a deletion and answered after it, whichever step
// it had reached, is refused with the cancellation's one message: here each
// kind of call waits behind the translator's queue until the package is
// gone.
TEST_F(TranslatorTest, CallsADeletionCancelsAreAllRefusedAsCanceled) {
  constexpr char kCanceled[] = "Failed to download model because the request was canceled.";
  using Place = std::function<std::shared_ptr<Answer>(TLVTranslator&, std::string)>;
  struct Case {
    const char* name;
    Place place;
  };
  const Case cases[] = {
      {"translate",
       [](TLVTranslator& translator, std::string text) {
         auto answer = std::make_shared<Answer>();
         translator.translateText(std::move(text),
                                  [answer](std::optional<std::string> out, ErrorPtr e) {
                                    answer->translation = Translation{std::move(out), std::move(e)};
                                  });
         return answer;
       }},
      {"translate with its download step",
       [](TLVTranslator& translator, std::string text) {
         return StartTranslate(translator, std::move(text));
       }},
      {"translate despite a failed download step",
       [](TLVTranslator& translator, std::string text) {
         return StartTranslate(translator, std::move(text), /*translate_despite_failure=*/true);
       }},
  };
  {
    absl::MutexLock lock(&script_->mu);
    script_->loads_read_files = true;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool loaded_before : {false, true}) {
      SCOPED_TRACE(loaded_before ? "dictionary loaded before" : "first translation");
      auto translator = FreshTranslator("de", "en");
      ASSERT_EQ(Download(*translator), nullptr);
      if (loaded_before) ASSERT_EQ(Translate(*translator, "null").text, "translated");
      absl::Notification release;
      translator->translatorSerialQueue()->Async([&release] { release.WaitForNotification(); });
      std::vector<std::shared_ptr<Answer>> answers;
      for (int i = 0; i < 8; ++i) answers.push_back(c.place(*translator, absl::StrCat("Satz ", i)));
      auto deleted = std::make_shared<std::atomic<bool>>(false);
      translator->modelLoaders()[0]->deleteDownloadedModelWithCompletion(
          [deleted](ErrorPtr) { *deleted = true; });
      const bool gone =
          platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Seconds(10));
      release.Notify();
      ASSERT_TRUE(gone);
      for (const auto& answer : answers) {
        ASSERT_TRUE(Await(answer));
        EXPECT_EQ(answer->translation->text, std::nullopt);
        EXPECT_EQ(Description(answer->translation->error), kCanceled);
      }
      translator->translatorSerialQueue()->Sync([] {});
    }
  }
}

// A deletion asked for after a translate of a current pair, before the
// translate ran, ends its download step canceled; the failure policy then
// decides.
TEST_F(TranslatorTest, ADeletionAfterATranslateOfACurrentPairCancelsItsDownloadStep) {
  constexpr char kCanceled[] = "Failed to download model because the request was canceled.";
  struct Case {
    bool translate_despite_failure;
    std::optional<std::string> text;
    std::string error;
  };
  for (const Case& c : {Case{false, std::nullopt, kCanceled}, Case{true, "translated", "(no error)"}}) {
    SCOPED_TRACE(c.translate_despite_failure);
    auto translator = Translator("de", "en");
    ASSERT_TRUE(Await(StartTranslate(*translator, "eins")));
    const size_t requests_before = Requests().size();
    absl::Notification release;
    translator->translatorSerialQueue()->Async([&release] { release.WaitForNotification(); });
    auto translated = StartTranslate(*translator, "zwei", c.translate_despite_failure);
    auto deleted = std::make_shared<std::atomic<bool>>(false);
    translator->modelLoaders()[0]->deleteDownloadedModelWithCompletion(
        [deleted](ErrorPtr) { *deleted = true; });
    release.Notify();
    ASSERT_TRUE(Await(translated));
    EXPECT_EQ(translated->translation->text, c.text);
    EXPECT_EQ(Description(translated->translation->error), c.error);
    EXPECT_TRUE(translated->on_main_thread);
    EXPECT_EQ(translated->failures, std::vector<std::string>{kCanceled});
    EXPECT_EQ(Requests().size(), requests_before + (c.text.has_value() ? 1 : 0));
    ASSERT_TRUE(
        platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Seconds(10)));
  }
}

// A dictionary read from a package that was deleted, or replaced, since is
// read again from the package installed now.
TEST_F(TranslatorTest, ADictionaryIsReadAgainOnceItsPackageChanged) {
  auto translator = Translator("de", "en");
  for (const char* text : {"eins", "zwei"}) {
    auto answer = StartTranslate(*translator, text);
    ASSERT_TRUE(Await(answer));
    EXPECT_EQ(answer->translation->text, "translated");
  }
  EXPECT_EQ(Loads().size(), 1u) << "the package did not change";
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  translator->modelLoaders()[0]->deleteDownloadedModelWithCompletion(
      [deleted](ErrorPtr) { *deleted = true; });
  ASSERT_TRUE(
      platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Seconds(10)));
  auto again = StartTranslate(*translator, "drei");
  ASSERT_TRUE(Await(again));
  EXPECT_EQ(again->translation->text, "translated") << Description(again->translation->error);
  EXPECT_EQ(server_->RequestsFor("/edgedl/translate/offline/v5/high/r7/de_en.zip").size(), 2u);
  EXPECT_EQ(Loads().size(), 2u);
  absl::MutexLock lock(&script_->mu);
  EXPECT_EQ(script_->unloads, 1) << "the manager would keep the dictionary of the same paths";
}

// A deletion asked for while a translation loads the package waits with its
// removal until the load is done: a load never reads a package half gone.
TEST_F(TranslatorTest, ARemovalWaitsForTheDictionaryLoadUnderWay) {
  auto translator = Translator("de", "en");
  ASSERT_EQ(Download(*translator), nullptr);
  const std::shared_ptr<TLVTranslateModelLoader>& loader = translator->modelLoaders()[0];
  const fs::path package = loader->modelDirectoryURL().path();
  absl::Notification gate;
  {
    absl::MutexLock lock(&script_->mu);
    script_->load_gate = &gate;
  }
  auto translated = std::make_shared<std::atomic<bool>>(false);
  translator->translateText("Hallo", [translated](std::optional<std::string>, ErrorPtr) {
    *translated = true;
  });
  ASSERT_TRUE(script_->load_began.WaitForNotificationWithTimeout(absl::Seconds(10)));
  auto deleted = std::make_shared<std::atomic<bool>>(false);
  loader->deleteDownloadedModelWithCompletion([deleted](ErrorPtr) { *deleted = true; });
  // Time enough for the removal to run, were it not held back.
  platform::dispatch::RunMainLoopUntil([&] { return deleted->load(); }, absl::Milliseconds(300));
  EXPECT_FALSE(deleted->load());
  EXPECT_TRUE(fs::exists(package));
  gate.Notify();
  ASSERT_TRUE(platform::dispatch::RunMainLoopUntil(
      [&] { return translated->load() && deleted->load(); }, absl::Seconds(10)));
  EXPECT_FALSE(fs::exists(package));
}

// `entries` written below `root`/`name`; the package's dictionary directory.
std::string WritePackage(const fs::path& root, const std::string& name,
                         const tolva_testing::ZipEntries& entries) {
  const fs::path dir = root / name;
  std::string dictionary;
  for (const auto& entry : entries) {
    if (entry.name.back() == '/') continue;
    WriteFile(dir / entry.name, entry.data);
    dictionary = (dir / fs::path(entry.name).begin()->string()).string();
  }
  return dictionary;
}

// The SDK's log lines that name the direction `source`->`target`.
std::vector<std::string> LinesNaming(tolva_testing::SystemLogLines& log, const std::string& source,
                                     const std::string& target) {
  std::vector<std::string> lines;
  for (const std::string& line : log.lines()) {
    if (absl::StrContains(line, absl::StrCat(" ", source, "->", target, " "))) lines.push_back(line);
  }
  return lines;
}

// The check every package passes before it is installed, over the demo
// packages: each direction a package declares (its dictionary names it, or
// it holds its neural model) must load and translate; a package that
// declares none must serve one direction at least. A refusal is logged on
// one line with the direction and its cause.
TEST(PackageCheckTest, DeclaredDirectionsMustLoad) {
  EXPECT_TRUE(TLVTranslateModelLoader::packageCheck()) << "programs set the check";
  using Entries = tolva_testing::ZipEntries;
  // Replaces the data of the entry `name` (which must exist) or, with no
  // data, drops every entry under it.
  auto damaged = [](Entries entries, const std::string& name, std::optional<std::string> data) {
    const size_t count = entries.size();
    if (data.has_value()) {
      for (auto& entry : entries) {
        if (entry.name == name) entry.data = *data;
      }
    } else {
      std::erase_if(entries, [&](const auto& entry) { return entry.name.rfind(name, 0) == 0; });
    }
    EXPECT_TRUE(data.has_value() || entries.size() < count) << name;
    return entries;
  };
  const absl::StatusOr<Entries> de = tolva_testing::DemoPackageEntries();
  const absl::StatusOr<Entries> fr = tolva_testing::EnFrPackageEntries();
  const absl::StatusOr<Entries> es = tolva_testing::EnEsPackageEntries();
  const absl::StatusOr<Entries> ru = tolva_testing::RuEnPackageEntries();
  const absl::StatusOr<Entries> ja = tolva_testing::JaEnPackageEntries();
  const absl::StatusOr<Entries> ko = tolva_testing::KoEnPackageEntries();
  const absl::StatusOr<Entries> zh = tolva_testing::ZhEnPackageEntries();
  ASSERT_TRUE(de.ok() && fr.ok() && es.ok() && ru.ok() && ja.ok() && ko.ok() && zh.ok());
  const std::string es_from_en = "dict.en_es_25/merged_dict_en_es_25_from_en.bin";
  std::string truncated_es_from_en;
  for (const auto& entry : *es) {
    if (entry.name == es_from_en) {
      truncated_es_from_en = entry.data.substr(0, entry.data.size() / 2);
    }
  }
  struct Case {
    const char* name;
    const char* language;
    Entries entries;
    bool usable;
    // A refusal's log line: the direction refused and, after its code, the
    // cause, which holds `cause`.
    const char* source = "";
    const char* target = "";
    const char* cause = "";
  };
  const std::string noise = tolva_testing::NoiseBytes(4096, 7);
  const Case cases[] = {
      {"de intact", "de", *de, true},
      {"de, en->de step graph of noise", "de",
       damaged(*de, "dict.de_en_25/translate_ende/decode_step.tflite", noise), false, "en", "de"},
      {"de, empty de->en encoder", "de",
       damaged(*de, "dict.de_en_25/translate_deen/encode.tflite", ""), false, "de", "en",
       "translate_deen/encode.tflite"},
      // The dictionary names en->de: without its model nothing serves it.
      {"de without en->de", "de", damaged(*de, "dict.de_en_25/translate_ende/", std::nullopt),
       false, "en", "de", "no translation engine"},
      {"fr intact, one way", "fr", *fr, true},
      {"fr, decoder pipeline of noise", "fr",
       damaged(*fr, "dict.en_fr_25/translate_fren/decoder_step_0.vipe", noise), false, "fr", "en"},
      {"fr, model settings of noise", "fr",
       damaged(*fr, "dict.en_fr_25/translate_fren/translation_model.pb", noise.substr(0, 64)),
       false, "fr", "en", "translate_fren/translation_model.pb"},
      {"es intact, phrase-based one way", "es", *es, true},
      {"es, truncated en->es file", "es", damaged(*es, es_from_en, truncated_es_from_en), false,
       "en", "es", "File check failed."},
      // Each intact package passes with text of its own vocabulary.
      {"ru intact", "ru", *ru, true},
      {"ja intact", "ja", *ja, true},
      {"ko intact", "ko", *ko, true},
      {"zh intact", "zh", *zh, true},
  };
  const fs::path root = fs::path(tolva_testing::UseTemporaryHome()) / "package_check";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dictionary = WritePackage(root, std::to_string(++n), c.entries);
    tolva_testing::SystemLogLines log;
    const ErrorPtr error = TLVTranslator::packageLoadError(c.language, dictionary);
    EXPECT_EQ(error == nullptr, c.usable) << Description(error);
    if (error != nullptr) {
      EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
      const std::vector<std::string> lines = LinesNaming(log, c.source, c.target);
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&c](const std::string& line) {
        const std::regex refusal(absl::StrCat("failed with code [0-9]+: (?=\\S).*", c.cause));
        return std::regex_search(line, refusal);
      })) << absl::StrJoin(log.lines(), "\n");
    }
  }
}

// Packages damaged where only ordinary text of their language reaches (a
// length bound the graphs do not hold, pieces past the embedding, an end id
// no hypothesis meets, a declared direction without its model, a target
// vocabulary that cannot spell a known word, no sentence splitting, search
// settings with which nothing ends, vocabulary entries longer than any
// sentence or that are no text, vocabularies larger than any model takes):
// ordinary text fails with each (most are refused at load by
// now) or, where the damage loads, answers wrong, and the check refuses
// each, naming the direction.
TEST(PackageCheckTest, DamageThatOrdinaryTextReachesIsRefused) {
  const absl::StatusOr<std::vector<tolva_testing::DamagedPackage>> damages =
      tolva_testing::OrdinaryTextDamages();
  ASSERT_TRUE(damages.ok()) << damages.status();
  EXPECT_EQ(damages->size(), 40u);
  const fs::path root = fs::path(tolva_testing::UseTemporaryHome()) / "ordinary_text";
  int n = 0;
  for (const tolva_testing::DamagedPackage& damage : *damages) {
    SCOPED_TRACE(damage.name);
    const std::string dictionary = WritePackage(root, std::to_string(++n), damage.entries);
    {
      DictSpec spec;
      spec.set_source_language(damage.source);
      spec.set_target_language(damage.target);
      spec.set_dictionary_dir(dictionary);
      spec.set_variant("25");
      DictionaryManager manager;
      manager.LoadDictionary(spec);
      TranslateRequest request;
      request.set_text(damage.text);
      request.set_split_into_sentences(true);
      const TranslateResponse response = manager.DoTranslate(request);
      if (damage.good.empty()) {
        EXPECT_GE(response.result(), translating::offline::service::RESULT_ERROR_CORRUPTED)
            << "the damage does not reach " << damage.text;
      } else {
        // Damage that loads shows in the answer alone, which ordinary
        // translation gives as it is.
        EXPECT_LT(response.result(), translating::offline::service::RESULT_ERROR_CORRUPTED);
        EXPECT_NE(response.translation(), damage.good)
            << "the damage does not reach " << damage.text;
      }
    }
    tolva_testing::SystemLogLines log;
    const ErrorPtr error = TLVTranslator::packageLoadError(damage.language, dictionary);
    EXPECT_NE(error, nullptr);
    if (error == nullptr) continue;
    EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
    EXPECT_FALSE(LinesNaming(log, damage.source, damage.target).empty())
        << absl::StrJoin(log.lines(), "\n");
  }
}

// The whole check of a package runs within one budget of time: a package
// whose check runs past it is refused, naming the budget, whatever its
// model (neural, embedded pipeline, phrase-based).
TEST(PackageCheckTest, ACheckPastItsBudgetIsRefused) {
  const struct {
    const char* language;
    absl::StatusOr<tolva_testing::ZipEntries> (*entries)();
  } kPackages[] = {{"de", tolva_testing::DemoPackageEntries},
                   {"fr", tolva_testing::EnFrPackageEntries},
                   {"es", tolva_testing::EnEsPackageEntries}};
  const fs::path root = fs::path(tolva_testing::UseTemporaryHome()) / "budget";
  for (const auto& package : kPackages) {
    SCOPED_TRACE(package.language);
    const absl::StatusOr<tolva_testing::ZipEntries> entries = package.entries();
    ASSERT_TRUE(entries.ok()) << entries.status();
    const std::string dictionary = WritePackage(root, package.language, *entries);
    EXPECT_EQ(TLVTranslator::packageLoadErrorWithin(package.language, dictionary,
                                                    absl::InfiniteDuration()),
              nullptr);
    tolva_testing::SystemLogLines log;
    const ErrorPtr error =
        TLVTranslator::packageLoadErrorWithin(package.language, dictionary, absl::ZeroDuration());
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->LocalizedDescription(), "Translator internal model error.");
    const std::vector<std::string> lines = log.lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
      return absl::StrContains(line, "The package check ran past its budget of 0");
    })) << absl::StrJoin(lines, "\n");
  }
}

// One-byte flips through the neural graphs of a package: each flipped
// package the check lets through translates a sentence in both directions,
// so a package that passes cannot fail its users at their first call.
TEST(PackageCheckTest, EveryFlipOfAGraphIsRefusedOrTranslates) {
  const absl::StatusOr<tolva_testing::ZipEntries> de = tolva_testing::DemoPackageEntries();
  ASSERT_TRUE(de.ok()) << de.status();
  const fs::path root = fs::path(tolva_testing::UseTemporaryHome()) / "flips";
  const std::string graphs[] = {"dict.de_en_25/translate_deen/encode.tflite",
                                "dict.de_en_25/translate_deen/decode_step.tflite"};
  int flips = 0, refused = 0, n = 0;
  for (const std::string& graph : graphs) {
    std::string original;
    for (const auto& entry : *de) {
      if (entry.name == graph) original = entry.data;
    }
    ASSERT_FALSE(original.empty()) << graph;
    // Every byte of the head, where the flat buffer's tables and shapes
    // lie, then about 100 positions spread over the rest.
    constexpr size_t kHead = 160;
    const size_t stride = std::max<size_t>(1, original.size() / 100);
    for (size_t at = 0; at < original.size(); at += at < kHead ? 1 : stride) {
      SCOPED_TRACE(absl::StrCat(graph, " byte ", at));
      const fs::path dir = root / std::to_string(++n);
      std::string dictionary;
      for (const auto& entry : *de) {
        if (entry.name.back() == '/') continue;
        std::string data = entry.data;
        if (entry.name == graph) data[at] = static_cast<char>(data[at] ^ 0x5a);
        WriteFile(dir / entry.name, data);
        dictionary = (dir / fs::path(entry.name).begin()->string()).string();
      }
      ++flips;
      if (TLVTranslator::packageLoadError("de", dictionary) != nullptr) {
        ++refused;
      } else {
        for (const auto& [source, target] : {std::pair{"de", "en"}, std::pair{"en", "de"}}) {
          DictSpec spec;
          spec.set_source_language(source);
          spec.set_target_language(target);
          spec.set_dictionary_dir(dictionary);
          spec.set_variant("25");
          DictionaryManager manager;
          ASSERT_EQ(manager.LoadDictionary(spec), 0) << source << "->" << target;
          TranslateRequest request;
          request.set_text("Das Haus ist klein. Guten Morgen");
          request.set_split_into_sentences(true);
          EXPECT_LT(manager.DoTranslate(request).result(),
                    translating::offline::service::RESULT_ERROR_CORRUPTED)
              << source << "->" << target;
        }
      }
      fs::remove_all(dir);
    }
  }
  EXPECT_GT(flips, 400);
  EXPECT_GT(refused, 0);
}

// The translate model manager, reached as the model manager reaches it.
class TranslateModelManagerTest : public TranslatorTest {
 protected:
  void SetUp() override {
    TranslatorTest::SetUp();
    manager_ = TLVContext::defaultContext()->container().instanceFor<TLVModelManagerInterop>(
        &TLVTranslateModelManagerInterop::kProtocol);
    ASSERT_NE(manager_, nullptr);
    token_ = NotificationCenter::Default().AddObserver(
        "", nullptr, [this](const Notification& n) {
          if (n.name != TLVModelDownloadDidSucceedNotification &&
              n.name != TLVModelDownloadDidFailNotification) {
            return;
          }
          absl::MutexLock lock(&mu_);
          notifications_.push_back(n);
        });
  }
  void TearDown() override {
    NotificationCenter::Default().RemoveObserver(token_);
    TranslatorTest::TearDown();
  }

  // Downloads `language` and returns the manager's notification. The
  // translator completes on the main thread, which the wait pumps.
  Notification DownloadAndWait(const char* language) {
    auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language);
    auto progress = manager_->downloadModel(model, std::make_shared<TLVModelDownloadConditions>());
    EXPECT_EQ(progress->total_unit_count(), 1);
    EXPECT_EQ(progress->completed_unit_count(), 0);
    std::optional<Notification> found;
    auto manager = std::dynamic_pointer_cast<platform::foundation::Object>(manager_);
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil(
        [&] {
          absl::MutexLock lock(&mu_);
          for (const auto& n : notifications_) {
            if (n.object == manager) found = n;
          }
          return found.has_value();
        },
        absl::Seconds(30)));
    EXPECT_EQ(progress->completed_unit_count(), 1);
    return found.value_or(Notification{});
  }
  ErrorPtr Delete(const char* language) {
    auto result = std::make_shared<std::optional<ErrorPtr>>();
    manager_->deleteDownloadedModel(TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language),
                                    [result](ErrorPtr e) { *result = std::move(e); });
    EXPECT_TRUE(platform::dispatch::RunMainLoopUntil([&] { return result->has_value(); },
                                                     absl::Seconds(10)));
    return result->value_or(nullptr);
  }

  std::shared_ptr<TLVModelManagerInterop> manager_;
  platform::foundation::ObserverToken token_;
  absl::Mutex mu_;
  std::vector<Notification> notifications_ ABSL_GUARDED_BY(mu_);
};

TEST_F(TranslateModelManagerTest, OneComponentPerContext) {
  EXPECT_NE(std::dynamic_pointer_cast<TLVTranslateModelManager>(manager_), nullptr);
  EXPECT_EQ(TLVContext::defaultContext()->container().instanceFor<TLVModelManagerInterop>(
                &TLVTranslateModelManagerInterop::kProtocol),
            manager_);
}

TEST_F(TranslateModelManagerTest, DownloadAnnouncesSuccessAndDeleteRemovesThePackage) {
  auto german = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("de");
  EXPECT_TRUE(manager_->isModelDownloaded(TLVTranslateRemoteModel::translateRemoteModelWithLanguage("en")));
  EXPECT_FALSE(manager_->isModelDownloaded(german));

  Notification n = DownloadAndWait("de");
  EXPECT_EQ(n.name, TLVModelDownloadDidSucceedNotification);
  ASSERT_TRUE(n.user_info.has_value());
  EXPECT_EQ(n.user_info->size(), 1u);
  auto announced = platform::foundation::ValueAs<TLVTranslateRemoteModel>(
      *n.user_info, TLVModelDownloadUserInfoKeyRemoteModel);
  ASSERT_NE(announced, nullptr);
  EXPECT_EQ(announced->language(), "de");
  EXPECT_TRUE(manager_->isModelDownloaded(german));

  EXPECT_EQ(Delete("de"), nullptr);
  EXPECT_FALSE(manager_->isModelDownloaded(german));
  EXPECT_FALSE(fs::exists(TLVTranslateModelLoader::modelDirectoryURLForLanguage(
                              "de", TLVContext::defaultContext())
                              .path()));
  // English is built in: deleting it succeeds and touches nothing.
  EXPECT_EQ(Delete("en"), nullptr);
}

TEST_F(TranslateModelManagerTest, FailedDownloadAnnouncesTheErrorAndInstallsNothing) {
  ServeAll(500);
  Notification n = DownloadAndWait("de");
  EXPECT_EQ(n.name, TLVModelDownloadDidFailNotification);
  ASSERT_TRUE(n.user_info.has_value());
  EXPECT_NE(platform::foundation::ValueAs<TLVTranslateRemoteModel>(
                *n.user_info, TLVModelDownloadUserInfoKeyRemoteModel),
            nullptr);
  EXPECT_NE(platform::foundation::ValueAs<Error>(*n.user_info, TLVModelDownloadUserInfoKeyError),
            nullptr);
  const fs::path root = TLVTranslator::translateRootDirectoryURL().path();
  if (fs::exists(root)) {
    EXPECT_TRUE(fs::is_empty(root)) << "nothing half-installed";
  }
}

}  // namespace
