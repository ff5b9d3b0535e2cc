// A language pair's engine files as a package brings them, handed to the
// HMM decoder wrapper as file handles, and a text transliterated with them.
// The input is a sequence of fields: the number of files (one byte), then
// per file its name and its bytes; the rest is the text.
// Checks: a pair that does not enrol makes no transliterator through the
// factory; the best answer is the first of the top three, and there are at
// most three.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "i18n/input/schemas/transliteration.pb.h"
#include "i18n/input/transliteration/content_provider.h"
#include "i18n/input/transliteration/hmm_decoder_transliterator.h"
#include "i18n/input/transliteration/transliterator_factory.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace {

namespace hmm_t13n_fuzz = ::i18n_input::transliteration;

hmm_t13n_fuzz::proto::TransliteratorFactoryConfig HmmFuzzConfig() {
  hmm_t13n_fuzz::proto::TransliteratorFactoryConfig config;
  hmm_t13n_fuzz::proto::TransliteratorConfig& pair = *config.add_transliterator_config();
  pair.set_source_language("xx");
  pair.set_target_language("en");
  pair.set_transliterator_type(hmm_t13n_fuzz::proto::HMM_DECODER);
  pair.mutable_hmm_decoder_options()->set_data_scheme_file_name("data_scheme.jpg");
  pair.mutable_hmm_decoder_options()->set_setting_scheme_file_name("setting_scheme.jpg");
  return config;
}

}  // namespace

TOLVA_FUZZ_TARGET(hmm_transliterator_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  hmm_t13n_fuzz::ResourceToFileHandle files;
  for (int n = in.Byte(); n > 0; --n) {
    const std::string name = in.Field();
    files[name] = std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(in.Field());
  }
  const std::string text(in.Rest());
  std::unique_ptr<hmm_t13n_fuzz::TransliteratorFactory> factory =
      hmm_t13n_fuzz::TransliteratorFactory::Create(
          HmmFuzzConfig(), std::make_unique<hmm_t13n_fuzz::ContentProviderByFileHandle>(files));
  FUZZ_CHECK(factory != nullptr);
  hmm_t13n_fuzz::proto::TransliteratorOptions options;
  options.set_source_language("xx");
  options.set_target_language("en");
  std::unique_ptr<hmm_t13n_fuzz::HmmDecoderTransliterator> transliterator =
      factory->CreateTransliterator(options);
  if (transliterator == nullptr) return 0;
  const std::string best = transliterator->Transliterate(text);
  const std::vector<hmm_t13n_fuzz::HmmDecoderTransliterator::Result> top =
      transliterator->Transliterate(text, 3);
  FUZZ_CHECK(top.size() <= 3) << top.size();
  FUZZ_CHECK(top.empty() ? best.empty() : top.front().text == best) << best;
  return 0;
}
