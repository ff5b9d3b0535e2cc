// Translator options, remote models, model information and download
// conditions: names, descriptions, equality and hashes.
#include <memory>
#include <optional>
#include <string>

#include "gtest/gtest.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/url.h"
#include "sdk/core/tlv_model_download_conditions.h"
#include "sdk/core/tlv_model_manager_interop.h"
#include "sdk/core/tlv_mutable_remote_model.h"
#include "sdk/core/tlv_remote_model.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/core/tlv_remote_model_source.h"
#include "sdk/core/tlv_translate_remote_model.h"
#include "sdk/core/tlv_translator_options.h"
#include "sdk/core/tlv_utilities.h"

namespace {

using platform::foundation::Url;

// "nb" is an alias that is stored as "no", so the description shows the normalised code and not
// the caller's.
TEST(TLVTranslatorOptionsTest, StoresNormalisedCodesAndDescribesThem) {
  TLVTranslatorOptions options("nb", "en");
  EXPECT_EQ(options.sourceLanguage(), "no");
  EXPECT_EQ(options.targetLanguage(), "en");
  EXPECT_EQ(options.Description(), "sourceLanguage: no, targetLanguage: en");

  // Codes match exactly, so "EN" gives no source language, while the alias "iw" still becomes "he"
  // on the target side.
  TLVTranslatorOptions unsupported("EN", "iw");
  EXPECT_EQ(unsupported.sourceLanguage(), std::nullopt);
  EXPECT_EQ(unsupported.Description(), "sourceLanguage: (null), targetLanguage: he");
}

// Each name joins "en" and the language's internal code in alphabetical order: "de" gives de_en,
// but "es" gives en_es. Hebrew is reported as "he" yet named with "iw", whereas "in" and "nb" are
// named with their normalised codes "id" and "no".
TEST(TLVTranslateRemoteModelTest, NamesLanguageAndProtocol) {
  const struct {
    const char* code;
    const char* language;
    const char* name;
  } cases[] = {
      {"iw", "he", "translate:en_iw"}, {"he", "he", "translate:en_iw"},
      {"de", "de", "translate:de_en"}, {"en", "en", "translate:en_en"},
      {"es", "es", "translate:en_es"}, {"af", "af", "translate:af_en"},
      {"nb", "no", "translate:en_no"}, {"in", "id", "translate:en_id"},
  };
  for (const auto& c : cases) {
    auto model = TLVTranslateRemoteModel::translateRemoteModelWithLanguage(c.code);
    EXPECT_EQ(model->language(), c.language) << c.code;
    EXPECT_EQ(model->languageTag(), c.language);
    EXPECT_EQ(model->name(), c.name);
    EXPECT_EQ(model->identifier(), c.name);
    EXPECT_EQ(model->protocol(), &TLVTranslateModelManagerInterop::kProtocol);
    EXPECT_EQ(model->loggingProtoOptions()->name, c.name);
    // The number is written out, so a changed kSourceCloud fails here.
    EXPECT_EQ(model->loggingProtoOptions()->source, 3);
  }
  auto he = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("iw");
  EXPECT_EQ(he->Description(), "TLVTranslateRemoteModel Language: he");
  // Both codes lead to the name translate:en_iw and the same protocol, so two separately made
  // models are equal.
  EXPECT_TRUE(he->isEqual(TLVTranslateRemoteModel::translateRemoteModelWithLanguage("he").get()));

  // An unsupported code still yields a model, recognisable by its absent language and empty name.
  auto unsupported = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("zh-TW");
  EXPECT_EQ(unsupported->language(), std::nullopt);
  EXPECT_EQ(unsupported->name(), "");
  EXPECT_EQ(unsupported->Description(), "TLVTranslateRemoteModel Language: (null)");
}

TEST(TLVTranslateRemoteModelTest, PairNameFromModelName) {
  EXPECT_EQ(TLVTranslateRemoteModel::translateModelNameFromRemoteModelName("translate:de_en"),
            "de_en");
  // In turn: a third part after the pair, another prefix, a prefix with no pair, a pair with no
  // prefix, and empty text. Each must give none rather than a partial match.
  for (const char* name : {"translate:de_en:_zip", "custom:de_en", "translate", "de_en", ""}) {
    EXPECT_EQ(TLVTranslateRemoteModel::translateModelNameFromRemoteModelName(name), std::nullopt)
        << name;
  }
}

TEST(TLVRemoteModelTest, EqualityFollowsTheReceiversClass) {
  auto translate = TLVTranslateRemoteModel::translateRemoteModelWithLanguage("de");
  auto plain = std::make_shared<TLVRemoteModel>("translate:de_en",
                                                &TLVTranslateModelManagerInterop::kProtocol);
  // The plain model only asks for a TLVRemoteModel, which the translate model is; the reverse
  // question fails because the plain one is no translate model.
  EXPECT_TRUE(plain->isEqual(translate.get()));
  EXPECT_FALSE(translate->isEqual(plain.get()));
  // The hashes agree even though equality holds in one direction only, because both identifiers
  // are translate:de_en.
  EXPECT_EQ(plain->hash(), translate->hash());
  // The order of the arguments matters here too: the result follows that of isEqual with the first
  // argument as receiver.
  EXPECT_TRUE(TLVAreEqualOrBothNil(plain, translate));
  EXPECT_FALSE(TLVAreEqualOrBothNil(translate, plain));

  // Name and identifier match, so the protocol's address alone decides.
  auto other_protocol =
      std::make_shared<TLVRemoteModel>("translate:de_en", &TLVModelManagerInterop::kProtocol);
  EXPECT_FALSE(plain->isEqual(other_protocol.get()));

  auto renamed = std::make_shared<TLVRemoteModel>("translate:de_en",
                                                  &TLVTranslateModelManagerInterop::kProtocol);
  // The name stays translate:de_en; only the identifier changes, which is enough to break equality
  // and to change the hash.
  renamed->setIdentifier("other");
  EXPECT_FALSE(plain->isEqual(renamed.get()));
  EXPECT_NE(plain->hash(), renamed->hash());
  EXPECT_EQ(plain->Description(), "name: translate:de_en");
  EXPECT_FALSE(plain->isEqual(nullptr));

  auto mutable_model = std::make_shared<TLVMutableRemoteModel>(
      "translate:de_en", &TLVTranslateModelManagerInterop::kProtocol);
  // The mutable subclass follows the same one-way rule as the translate model.
  EXPECT_TRUE(plain->isEqual(mutable_model.get()));
  EXPECT_FALSE(mutable_model->isEqual(plain.get()));
  EXPECT_EQ(mutable_model->initialConditions(), nullptr);
  auto conditions = std::make_shared<TLVModelDownloadConditions>();
  mutable_model->setInitialConditions(conditions);
  // Shared pointers compare by address, so this checks that the very same object comes back.
  EXPECT_EQ(mutable_model->initialConditions(), conditions);
}

TEST(TLVRemoteModelInfoTest, EqualityNeedsNamesAndComparesOptionalFields) {
  const Url url = *Url::FromString("https://models.example/de_en.zip");
  const std::string hash(64, 'a');
  auto make = [&](std::string name) {
    return std::make_shared<TLVRemoteModelInfo>(std::move(name), url, hash);
  };
  // Two separate objects are needed here, as a record is equal to itself even without a name.
  EXPECT_FALSE(make("")->isEqual(make("").get()));  // absent names are never equal
  auto a = make("translate:de_en");
  auto b = make("translate:de_en");
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());

  // A size on one side only makes the records differ; the same size on both brings them back in
  // line.
  a->setSize(10);
  EXPECT_FALSE(a->isEqual(b.get()));
  b->setSize(10);
  a->setRequestHeaders(TLVRemoteModelInfo::Headers{{"User-Agent", "x"}});
  b->setRequestHeaders(TLVRemoteModelInfo::Headers{{"User-Agent", "x"}});
  // Each side gets its own JSON object, so the pointers differ and equality has to come from the
  // contents.
  a->setInferenceInfo(std::make_shared<nlohmann::json>(nlohmann::json{{"labels", {"a", "b"}}}));
  b->setInferenceInfo(std::make_shared<nlohmann::json>(nlohmann::json{{"labels", {"a", "b"}}}));
  a->setFallbackDownloadURL(Url::FromString("https://origin.example/de_en.zip"));
  b->setFallbackDownloadURL(Url::FromString("https://origin.example/de_en.zip"));
  EXPECT_TRUE(a->isEqual(b.get()));
  EXPECT_EQ(a->hash(), b->hash());
  b->setInferenceInfo(std::make_shared<nlohmann::json>(nlohmann::json{{"labels", {"a"}}}));
  EXPECT_FALSE(a->isEqual(b.get()));
  // One null and one set pointer must compare as unequal without the null being read.
  b->setInferenceInfo(nullptr);
  EXPECT_FALSE(a->isEqual(b.get()));

  // The JSON fields are printed compactly, with no spaces after colons or commas.
  EXPECT_EQ(a->Description(),
            "name: translate:de_en, downloadURL: https://models.example/de_en.zip, sha256Hash: " +
                hash +
                R"(, size: 10, inferenceInfo: {"labels":["a","b"]}, requestHeaders: {"User-Agent":"x"}, )"
                "fallbackDownloadURL: https://origin.example/de_en.zip");
  // Only the constructor's three fields are set, so the other four print as "(null)".
  EXPECT_EQ(make("n")->Description(),
            "name: n, downloadURL: https://models.example/de_en.zip, sha256Hash: " + hash +
                ", size: (null), inferenceInfo: (null), requestHeaders: (null), "
                "fallbackDownloadURL: (null)");
  EXPECT_EQ(TLVRemoteModelSource("birds").Description(), "modelName: birds");
}

// By default cellular access is allowed and background downloading is not, printed as 1 and 0. The
// logging conditions hold the opposite of the first flag: Wi-Fi is required when cellular access
// is not allowed.
TEST(TLVModelDownloadConditionsTest, DescriptionEqualityCopyAndLoggingConditions) {
  TLVModelDownloadConditions plain;
  EXPECT_EQ(plain.Description(), "allowsCellularAccess: 1, allowsBackgroundDownloading: 0");
  EXPECT_FALSE(plain.loggingProtoConditions()->isWifiRequired);
  EXPECT_FALSE(plain.loggingProtoConditions()->canDownloadInBackground);

  TLVModelDownloadConditions wifi_background(false, true);
  EXPECT_EQ(wifi_background.Description(),
            "allowsCellularAccess: 0, allowsBackgroundDownloading: 1");
  EXPECT_TRUE(wifi_background.loggingProtoConditions()->isWifiRequired);
  EXPECT_TRUE(wifi_background.loggingProtoConditions()->canDownloadInBackground);
  EXPECT_FALSE(plain.isEqual(&wifi_background));

  // The setters leave the logging conditions as they were made.
  wifi_background.setAllowsCellularAccess(true);
  wifi_background.setAllowsBackgroundDownloading(false);
  EXPECT_TRUE(wifi_background.loggingProtoConditions()->isWifiRequired);
  // The logging conditions still differ (Wi-Fi required in one, not in the other), so equality and
  // hash must rest on the two flags alone.
  EXPECT_TRUE(plain.isEqual(&wifi_background));
  EXPECT_EQ(plain.hash(), wifi_background.hash());

  auto copy = wifi_background.copy();
  EXPECT_TRUE(copy->isEqual(&wifi_background));
  // The copy keeps the logging conditions from construction and does not rebuild them from the
  // current flags, which would no longer require Wi-Fi.
  EXPECT_EQ(copy->loggingProtoConditions(), wifi_background.loggingProtoConditions());
  // Changing the copy must leave its source at false.
  copy->setAllowsBackgroundDownloading(true);
  EXPECT_FALSE(wifi_background.allowsBackgroundDownloading());
}

}  // namespace
