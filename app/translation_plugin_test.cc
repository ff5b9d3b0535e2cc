#include "app/translation_plugin.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/translation.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/dispatch/main_loop.h"
#include "platform/dispatch/queue.h"
#include "platform/foundation/error.h"
#include "platform/foundation/notification_center.h"
#include "platform/webcontainer/plugin.h"
#include "sdk/core/tlv_model_download_notifications.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/translators/tlv_translator.h"
#include "sdk/core/tlv_translator_options.h"
#include "testing/fixtures/tolva_home.h"

namespace app {
namespace {

using json = nlohmann::json;
using platform::foundation::Dictionary;
using platform::foundation::NotificationCenter;
using platform::foundation::ObjectPtr;
using platform::webcontainer::PluginCall;

// How one call ended, and how often.
struct Outcome {
  int answers = 0;
  std::optional<json> resolved;  // json(nullptr) for no value
  std::optional<std::string> rejected;
};

// The SDK's resources for these tests: a profile table of their own, which
// names a package for English and French only, so that the outcome does not
// depend on the table the build ships.
void UsePluginTestResources() {
  static const bool done = [] {
    const std::filesystem::path resources =
        std::filesystem::path(tolva_testing::UseTemporaryHome()) / "plugin_test_resources";
    const std::filesystem::path bundle = resources / "TolvaTranslate_resource.bundle";
    std::filesystem::create_directories(bundle);
    std::ofstream(bundle / "profiles_r29.json")
        << R"({"PKG_HIGH": {"en_fr": {"RV": 1, "HASH": ")" << std::string(64, '0')
        << R"(", "SZ": 10}}})";
    setenv("TOLVA_RESOURCE_DIR", resources.c_str(), 1);
    return true;
  }();
  (void)done;
}

// The main bundle is found once per process, by whichever test of the
// folder asks first: the resources must be named before every test.
class PluginTestResourcesEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { UsePluginTestResources(); }
};
[[maybe_unused]] ::testing::Environment* const plugin_test_resources_environment =
    ::testing::AddGlobalTestEnvironment(new PluginTestResourcesEnvironment);

class TranslationPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePluginTestResources();
    plugin_ = std::make_shared<TranslationPlugin>(std::weak_ptr<platform::webcontainer::Bridge>(),
                                                  kTranslationPluginIdentifier,
                                                  kTranslationPluginJsName);
    calls_->Sync([this] { plugin_->load(); });
  }
  void TearDown() override {
    // Answers still queued for the main thread must not reach the next test.
    platform::dispatch::DrainMainQueue();
  }

  // Calls `method` as the container does, on a plugin-call queue. Answers
  // that the SDK hands to the main thread need Pump().
  std::shared_ptr<Outcome> Call(const std::string& method, json args,
                                const std::shared_ptr<TranslationPlugin>& plugin = nullptr) {
    auto outcome = std::make_shared<Outcome>();
    auto call = MakeCall(method, std::move(args), outcome);
    const std::shared_ptr<TranslationPlugin>& target = plugin ? plugin : plugin_;
    const platform::webcontainer::PluginRegistration* registration =
        platform::webcontainer::FindRegisteredPlugin(kTranslationPluginJsName);
    calls_->Sync([&] { registration->FindMethod(method)->invoke(*target, call); });
    return outcome;
  }

  std::shared_ptr<PluginCall> MakeCall(const std::string& method, json args,
                                       const std::shared_ptr<Outcome>& outcome) {
    return std::make_shared<PluginCall>(
        kTranslationPluginJsName, method, std::move(args),
        [outcome](const json* data) {
          ++outcome->answers;
          outcome->resolved = data ? *data : json(nullptr);
        },
        [outcome](const std::string& message) {
          ++outcome->answers;
          outcome->rejected = message;
        });
  }

  bool Pump(const std::shared_ptr<Outcome>& outcome) {
    return platform::dispatch::RunMainLoopUntil([&] { return outcome->answers > 0; },
                                                absl::Seconds(10));
  }

  static void PostSuccess(std::optional<Dictionary> info) {
    NotificationCenter::Default().Post(TLVModelDownloadDidSucceedNotification, nullptr,
                                       std::move(info));
  }
  static Dictionary InfoWithModel(ObjectPtr model) {
    return Dictionary{{TLVModelDownloadUserInfoKeyRemoteModel, std::move(model)}};
  }
  static ObjectPtr TranslateModel(const std::string& language) {
    return TLVTranslateRemoteModel::translateRemoteModelWithLanguage(language);
  }

  std::shared_ptr<platform::dispatch::Queue> calls_ =
      platform::dispatch::NewSerialQueue("test.plugin-calls");
  std::shared_ptr<TranslationPlugin> plugin_;
};

TEST_F(TranslationPluginTest, RegistrationNamesTheFourPromiseMethodsInOrder) {
  const auto* registration = platform::webcontainer::FindRegisteredPlugin("Translation");
  ASSERT_NE(registration, nullptr);
  EXPECT_EQ(registration->identifier, "TranslationPlugin");
  std::vector<std::string> names;
  for (const auto& method : registration->methods) {
    names.push_back(method.name);
    EXPECT_EQ(platform::webcontainer::ReturnTypeName(method.return_type), "promise");
  }
  EXPECT_EQ(names, (std::vector<std::string>{"deleteDownloadedModel", "downloadModel",
                                             "getDownloadedModels", "translate"}));
  TranslationPlugin bare;
  EXPECT_EQ(bare.errorDownloadModelFailed(), "downloadModel failed.");
  EXPECT_EQ(bare.implementation(), nullptr);
}

TEST_F(TranslationPluginTest, MissingArgumentsAreRejectedAtOnceInOrder) {
  struct Case {
    std::string method;
    json args;
    std::string message;
  };
  const Case cases[] = {
      {"translate", json::object(), "text must be provided."},
      {"translate", {{"sourceLanguage", "de"}, {"targetLanguage", "en"}}, "text must be provided."},
      {"translate", {{"text", 5}, {"sourceLanguage", "de"}, {"targetLanguage", "en"}},
       "text must be provided."},
      {"translate", {{"text", "Hallo"}}, "sourceLanguage must be provided."},
      {"translate", {{"text", "Hallo"}, {"targetLanguage", "en"}},
       "sourceLanguage must be provided."},
      {"translate", {{"text", "Hallo"}, {"sourceLanguage", "de"}},
       "targetLanguage must be provided."},
      {"translate", {{"text", "Hallo"}, {"sourceLanguage", "de"}, {"targetLanguage", nullptr}},
       "targetLanguage must be provided."},
      {"downloadModel", json::object(), "language must be provided."},
      {"downloadModel", {{"language", 7}}, "language must be provided."},
      {"deleteDownloadedModel", json::object(), "language must be provided."},
  };
  for (const Case& c : cases) {
    std::shared_ptr<Outcome> outcome = Call(c.method, c.args);
    EXPECT_EQ(outcome->rejected, c.message) << c.method << " " << c.args;
    EXPECT_EQ(outcome->answers, 1);
  }
}

TEST_F(TranslationPluginTest, TranslateAnswersFromTheSdk) {
  struct Case {
    std::string text, source, target;
    std::optional<json> resolved;
    std::optional<std::string> rejected;
  };
  const Case cases[] = {
      {"Hallo", "de", "de", json{{"text", "Hallo"}}, std::nullopt},
      // The empty text is a value and reaches the SDK.
      {"", "en", "en", json{{"text", ""}}, std::nullopt},
      // The test's profile table names no package for the pair.
      {"", "de", "en", std::nullopt,
       "Model profile was not found from JSON or JSON could not be parsed for model de_en."},
      // "iw" and "he" name one language.
      {"shalom", "iw", "he", json{{"text", "shalom"}}, std::nullopt},
      {"Hallo", "xx", "en", std::nullopt, "Asked to download an unsupported language."},
      {"Hallo", "de", "EN", std::nullopt, "Asked to download an unsupported language."},
  };
  for (const Case& c : cases) {
    auto outcome = Call("translate",
                        {{"text", c.text}, {"sourceLanguage", c.source}, {"targetLanguage", c.target}});
    ASSERT_TRUE(Pump(outcome)) << c.source << "->" << c.target;
    EXPECT_EQ(outcome->resolved, c.resolved) << c.source << "->" << c.target;
    EXPECT_EQ(outcome->rejected, c.rejected) << c.source << "->" << c.target;
  }
}

TEST_F(TranslationPluginTest, DownloadedModelsListNormalisedCodes) {
  EXPECT_EQ(Call("getDownloadedModels", json::object())->resolved,
            (json{{"languages", json::array({"en"})}}));
  auto unloaded = std::make_shared<TranslationPlugin>();
  EXPECT_EQ(Call("getDownloadedModels", json::object(), unloaded)->resolved,
            (json{{"languages", json::array()}}));
}

TEST_F(TranslationPluginTest, UnsupportedCodesAreRejectedAtOnce) {
  for (const char* method : {"downloadModel", "deleteDownloadedModel"}) {
    auto outcome = Call(method, {{"language", "xx"}});
    EXPECT_EQ(outcome->rejected, "Asked to download an unsupported language.") << method;
  }
  auto deleted = Call("deleteDownloadedModel", {{"language", "de"}});
  ASSERT_TRUE(Pump(deleted));
  EXPECT_EQ(deleted->resolved, json(nullptr));
}

TEST_F(TranslationPluginTest, ADownloadFinishedAtOnceStillAnswersItsCall) {
  // On the main thread the SDK completes "en" before downloadModel returns, so
  // its notification arrives before the call has returned.
  auto outcome = std::make_shared<Outcome>();
  plugin_->downloadModel(MakeCall("downloadModel", {{"language", "en"}}, outcome));
  EXPECT_EQ(outcome->resolved, json(nullptr));
  EXPECT_EQ(outcome->answers, 1);

  auto queued = Call("downloadModel", {{"language", "en"}});
  ASSERT_TRUE(Pump(queued));
  EXPECT_EQ(queued->resolved, json(nullptr));
}

TEST_F(TranslationPluginTest, NotificationsFinishOnlyTheirOwnTranslateDownloads) {
  auto outcome = Call("downloadModel", {{"language", "de"}});
  EXPECT_EQ(outcome->answers, 0);

  PostSuccess(std::nullopt);                                            // no user info
  PostSuccess(Dictionary{{"other", TranslateModel("de")}});             // no model key
  PostSuccess(InfoWithModel(platform::foundation::StringObject::Make("de")));
  PostSuccess(InfoWithModel(std::make_shared<TLVRemoteModel>(          // not a translate model
      "translate:de_en", &TLVTranslateModelManagerInterop::kProtocol)));
  PostSuccess(InfoWithModel(TranslateModel("fr")));                     // another language
  PostSuccess(InfoWithModel(TranslateModel("ja")));                     // nothing pending
  EXPECT_EQ(outcome->answers, 0);

  PostSuccess(InfoWithModel(TranslateModel("de")));
  EXPECT_EQ(outcome->resolved, json(nullptr));
  // The SDK's own notification for this download now finds no entry.
  PostSuccess(InfoWithModel(TranslateModel("de")));
  platform::dispatch::RunMainLoopUntil([] { return false; }, absl::Milliseconds(50));
  EXPECT_EQ(outcome->answers, 1);
}

TEST_F(TranslationPluginTest, FailureNotificationRejectsWithThePluginsText) {
  auto outcome = Call("downloadModel", {{"language", "fr"}});
  auto error = platform::foundation::Error::Make(
      "elsewhere", 5,
      {{platform::foundation::kLocalizedDescriptionKey,
        platform::foundation::StringObject::Make("network down")}});
  Dictionary info = InfoWithModel(TranslateModel("fr"));
  info[TLVModelDownloadUserInfoKeyError] = error;
  NotificationCenter::Default().Post(TLVModelDownloadDidFailNotification, nullptr, info);
  EXPECT_EQ(outcome->rejected, "downloadModel failed.");

  // Without a notification of ours, the SDK's own outcome answers the call.
  auto unaided = Call("downloadModel", {{"language", "fr"}});
  ASSERT_TRUE(Pump(unaided));
  EXPECT_EQ(unaided->rejected, "downloadModel failed.");
}

TEST_F(TranslationPluginTest, HebrewUnderEitherCodeIsOneEntry) {
  auto outcome = Call("downloadModel", {{"language", "iw"}});
  PostSuccess(InfoWithModel(TranslateModel("he")));
  EXPECT_EQ(outcome->resolved, json(nullptr));
}

TEST_F(TranslationPluginTest, ASecondDownloadForACodeJoinsTheFirst) {
  auto first = Call("downloadModel", {{"language", "de"}});
  auto second = Call("downloadModel", {{"language", "de"}});
  EXPECT_EQ(first->answers + second->answers, 0);
  PostSuccess(InfoWithModel(TranslateModel("de")));
  EXPECT_EQ(first->resolved, json(nullptr));
  EXPECT_EQ(second->resolved, json(nullptr));
  PostSuccess(InfoWithModel(TranslateModel("de")));
  EXPECT_EQ(first->answers, 1);
  EXPECT_EQ(second->answers, 1);
}

TEST_F(TranslationPluginTest, ObserversOfAGonePluginDoNothing) {
  auto outcome = Call("downloadModel", {{"language", "it"}});
  std::weak_ptr<TranslationPlugin> watch = plugin_;
  plugin_.reset();
  EXPECT_TRUE(watch.expired());
  PostSuccess(InfoWithModel(TranslateModel("it")));
  // Its pending call went with it, answered by the container's safety net.
  EXPECT_EQ(outcome->answers, 1);
  EXPECT_EQ(outcome->rejected, "Translation.downloadModel was dropped without an answer.");
}

TEST_F(TranslationPluginTest, TranslatorsOfRecentPairsStayHeldUntilTheirPackageChanges) {
  // Whether anything holds the pair's translator: the SDK shares a held one
  // and makes a new one otherwise.
  const auto held = [](const std::string& source, const std::string& target = "en") {
    std::weak_ptr<TLVTranslator> weak =
        TLVTranslator::translatorWithOptions(std::make_shared<TLVTranslatorOptions>(source, target));
    return !weak.expired();
  };
  // Whether the pair's translator is let go. The SDK's queue may hold it a
  // moment longer than the answer it gave.
  const auto released = [&](const std::string& source, const std::string& target = "en") {
    for (int tries = 0; tries < 400; ++tries) {
      if (!held(source, target)) return true;
      absl::SleepFor(absl::Milliseconds(5));
    }
    return false;
  };
  const auto translate = [&](const std::string& source) {
    auto outcome =
        Call("translate", {{"text", "x"}, {"sourceLanguage", source}, {"targetLanguage", "en"}});
    ASSERT_TRUE(Pump(outcome)) << source;
    // Answers still queued for the main thread go first.
    platform::dispatch::DrainMainQueue();
  };
  for (const char* source : {"de", "fr", "es"}) translate(source);
  EXPECT_TRUE(held("de") && held("fr") && held("es"));
  // A fourth pair lets go of the least recently used.
  translate("it");
  EXPECT_TRUE(released("de"));
  EXPECT_TRUE(held("fr") && held("es") && held("it"));
  // A translate makes its pair the most recently used.
  translate("fr");
  translate("de");
  EXPECT_TRUE(released("es"));
  EXPECT_TRUE(held("fr") && held("it") && held("de"));

  // A deletion lets go of every pair with the language on either side.
  auto deleted = Call("deleteDownloadedModel", {{"language", "fr"}});
  ASSERT_TRUE(Pump(deleted));
  EXPECT_TRUE(released("fr"));
  EXPECT_TRUE(held("it") && held("de"));
  // So does a download, which may have replaced the package.
  PostSuccess(InfoWithModel(TranslateModel("de")));
  EXPECT_TRUE(released("de"));
  EXPECT_TRUE(held("it"));
  // A same-language pair loads nothing and is not kept.
  auto same = Call("translate", {{"text", "x"}, {"sourceLanguage", "it"}, {"targetLanguage", "it"}});
  ASSERT_TRUE(Pump(same));
  EXPECT_TRUE(released("it", "it"));
}

}  // namespace
}  // namespace app
