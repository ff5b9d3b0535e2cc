// Language-pair configurations and language names from package data. A
// configuration that parses has a label that parses to the same
// configuration; a language found by name or code is found again by its own
// name and code.
#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "nlp/common/languages.h"
#include "nlp/kestrin/nlp/config.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(kestrin_config_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string text(reinterpret_cast<const char*>(data), size);

  i18n::languages::Language language;
  if (kestrin_nlp::Languages::LanguageFromCodeOrName(text, &language)) {
    i18n::languages::Language again;
    FUZZ_CHECK(kestrin_nlp::Languages::LanguageFromName(
                   kestrin_nlp::Languages::LanguageName(language), &again) &&
               again == language)
        << text << ": its own name";
    FUZZ_CHECK(kestrin_nlp::Languages::LanguageFromCode(
                   kestrin_nlp::Languages::LanguageCode(language), &again) &&
               again == language)
        << text << ": its own code";
  }

  absl::StatusOr<kestrin_nlp::Config> config = kestrin_nlp::Config::Parse(text);
  if (!config.ok()) return 0;
  absl::StatusOr<kestrin_nlp::Config> again = kestrin_nlp::Config::Parse(config->label());
  FUZZ_CHECK(again.ok()) << config->label() << ": " << again.status();
  FUZZ_CHECK(*again == *config && again->config_map() == config->config_map() &&
             again->variant_map() == config->variant_map())
      << config->label() << " read back as " << again->label();
  FUZZ_CHECK(again->src_lang() == config->src_lang() && again->trg_lang() == config->trg_lang());
  (void)config->ShortName();
  return 0;
}
