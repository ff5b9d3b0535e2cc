// The Japanese romanizer over a reading model and texts from outside: a
// model the tokenizer refuses fails the load; a loaded one romanizes any
// bytes, keeping every space and line feed of the text, and gives back a
// piece it cannot read unchanged.
//
// Input: the model image as a field, then the text.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "nlp/quend/translit/api/kenro_translit_model.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/mt/embedded/file_handle.h"

TOLVA_FUZZ_TARGET(kenro_translit_model_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  translit::api::TranslitModelConfig config;
  config.resource_to_file_handle["model.data"] =
      std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(in.Field());
  translit::api::KenroTranslitModel model("ja", config, "", 1, "");
  if (!model.Load().ok()) return 0;
  const std::string text(in.Rest());
  const std::string romaji = model.GetTransliteration(text);
  for (const char delimiter : {' ', '\n'}) {
    FUZZ_CHECK(std::count(text.begin(), text.end(), delimiter) ==
               std::count(romaji.begin(), romaji.end(), delimiter))
        << "a delimiter was lost or made";
  }
  return 0;
}
