#include "nlp/quend/translit/api/config_reader.h"

#include <map>
#include <string>

#include "absl/status/status.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "nlp/quend/translit/api/method_type.h"
#include "nlp/quend/translit/api/nlp_quend_translit_api_config_embed.h"

namespace translit {
namespace api {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

TEST(EmbeddedConfigTest, TableHoldsTheThreeConfigurations) {
  std::map<std::string, size_t> sizes;
  for (const FileToc* entry = memfiles_embed_internal_create(); entry->name != nullptr;
       ++entry) {
    sizes[entry->name] = entry->size;
  }
  EXPECT_THAT(sizes,
              ElementsAre(Pair("nlp/quend/translit/api/config/default.binarypb", 1084),
                          Pair("nlp/quend/translit/api/config/translate_ondevice.binarypb", 42),
                          Pair("nlp/quend/translit/api/config/translate_server.binarypb", 129)));
  EXPECT_EQ(memfiles_embed_internal_size(), 3u);
}

TEST(MethodTypeTest, EngineNames) {
  EXPECT_EQ(EngineNameOf(METHOD_UNSPECIFIED), "");
  EXPECT_EQ(EngineNameOf(METHOD_FST), "FSTTranslitModel");
  EXPECT_EQ(EngineNameOf(METHOD_DELEGATE), "DelegateTranslitModel");
  EXPECT_EQ(EngineNameOf(static_cast<MethodType>(7)), "");
  EXPECT_EQ(kMethodTypeToEngineName.size(), 6u);
  EXPECT_EQ(MethodType_Name(static_cast<MethodType>(7)), "");
}

struct MethodCase {
  const char* lang;
  const char* src;
  const char* tgt;
  MethodType method;
};

ConfigReader LoadedReader(const char* service) {
  ConfigReader reader;
  EXPECT_TRUE(reader.Load(service).ok()) << service;
  return reader;
}

TEST(ConfigReaderTest, OndeviceOverlayOverridesTheDefault) {
  const ConfigReader reader = LoadedReader("translate_ondevice");
  const MethodCase cases[] = {
      {"ja", "", "", METHOD_KENRO},      {"ne", "", "", METHOD_ICU},
      {"si", "", "", METHOD_ICU},        {"yue", "", "", METHOD_ICU},
      {"ko", "", "", METHOD_HMM},        {"zh", "", "", METHOD_HMM},
      {"km", "", "", METHOD_DELEGATE},   {"zh_TW", "", "", METHOD_DELEGATE},
      {"hi", "", "", METHOD_FST},        {"hi", "Latn", "", METHOD_FST},
      {"ru", "", "", METHOD_ICU},        {"sd", "", "deva", METHOD_FST},
      {"hi", "", "und_x_xsampa", METHOD_FST},
  };
  for (const MethodCase& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + "/" + c.src + "/" + c.tgt);
    absl::StatusOr<MethodType> method = reader.GetMethodType(c.lang, c.src, c.tgt);
    ASSERT_TRUE(method.ok()) << method.status();
    EXPECT_EQ(*method, c.method);
  }
  EXPECT_EQ(*reader.GetModelStore("hi", "", ""), "compact");
  EXPECT_EQ(*reader.GetModelStore("ja", "", ""), "compact");
}

TEST(ConfigReaderTest, UnconfiguredNonRomanizationIsInvalid) {
  const ConfigReader reader = LoadedReader("translate_ondevice");
  for (const auto& [lang, src, key] :
       {std::make_tuple("uk", "Latn", "uk_latn"), std::make_tuple("de", "", "de"),
        std::make_tuple("de", "Latn", "de")}) {
    absl::StatusOr<MethodType> method = reader.GetMethodType(lang, src, "");
    ASSERT_FALSE(method.ok()) << lang << " " << src;
    EXPECT_EQ(method.status().code(), absl::StatusCode::kInvalidArgument);
    EXPECT_EQ(method.status().message(),
              std::string("Translit tag '") + key + "' is not configured.");
  }
}

TEST(ConfigReaderTest, DefaultAloneWithoutAnOverlay) {
  for (const char* service : {"", "default", "no_such_service"}) {
    SCOPED_TRACE(service);
    const ConfigReader reader = LoadedReader(service);
    EXPECT_EQ(*reader.GetModelStore("hi", "", ""), "full");
    EXPECT_EQ(*reader.GetModelStore("ko", "", ""), "compact");
    EXPECT_EQ(*reader.GetMethodType("ne", "", ""), METHOD_FST);
    EXPECT_EQ(*reader.GetMethodType("ja", "", ""), METHOD_DELEGATE);
  }
}

TEST(ConfigReaderTest, ServerOverlay) {
  const ConfigReader reader = LoadedReader("translate_server");
  EXPECT_EQ(*reader.GetMethodType("hi", "", ""), METHOD_ICU);
  EXPECT_EQ(*reader.GetMethodType("ar", "", ""), METHOD_DELEGATE);
  EXPECT_EQ(*reader.GetMethodType("zh", "", ""), METHOD_DELEGATE);
  // The overlay's entry has no store: the overlay's default applies.
  EXPECT_EQ(*reader.GetModelStore("hi", "", ""), "compact");
}

}  // namespace
}  // namespace api
}  // namespace translit
