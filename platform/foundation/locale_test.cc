/*
 * Checks the order, fallback and clean-up of language tags against made-up environments, so the
 * settings of the machine running the tests do not matter.
 */
#include "platform/foundation/locale.h"

#include <map>
#include <string>

#include "gmock/gmock.h"
#include "gtest/gtest.h"

namespace platform::foundation {
namespace {

using ::testing::ElementsAre;

std::vector<std::string> LanguagesFor(std::map<std::string, std::string> env) {
  return PreferredLanguagesFromEnvironment([&](const char* name) -> const char* {
    auto it = env.find(name);
    // The pointer stays valid because env is this helper's own copy and outlives the call.
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

TEST(LocaleTest, PreferredLanguagesFromTheEnvironment) {
  EXPECT_THAT(LanguagesFor({{"LANGUAGE", "fr_CA:fr::en"}, {"LANG", "de_DE.UTF-8"}}),
              ElementsAre("fr-CA", "fr", "en"));
  // LC_MESSAGES comes before LANG, and the search stops at the first one set, so "it-IT" does not
  // follow.
  EXPECT_THAT(LanguagesFor({{"LC_MESSAGES", "de_DE.UTF-8@euro"}, {"LANG", "it_IT"}}),
              ElementsAre("de-DE"));
  EXPECT_THAT(LanguagesFor({{"LC_ALL", "pt_BR"}, {"LC_MESSAGES", "de_DE"}}), ElementsAre("pt-BR"));
  EXPECT_THAT(LanguagesFor({{"LANG", "C.UTF-8"}}), ElementsAre("en"));
  EXPECT_THAT(LanguagesFor({{"LANGUAGE", "ja:ja"}}), ElementsAre("ja"));
  EXPECT_THAT(LanguagesFor({}), ElementsAre("en"));
}

}  // namespace
}  // namespace platform::foundation
