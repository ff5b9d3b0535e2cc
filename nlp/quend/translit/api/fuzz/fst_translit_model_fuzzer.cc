// Transducer bytes handed to the FST model as its "model.fst": a file whose
// lengths or counts reach past its bytes, whose claims are false or on whose
// cycles a search never settles is refused; a model that failed to load
// answers with its input, and one that loaded transliterates text made of
// the characters it reads, best and top k.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "nlp/quend/translit/api/fst_decoder.h"
#include "nlp/quend/translit/api/fst_translit_model.h"
#include "testing/fuzz/fuzz_support.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace {

// Up to 12 characters the model reads (sorted, so that a run does not
// depend on the set's order), twice, with a digit and a space between.
std::string TextOfAlphabet(const std::string& bytes) {
  translit::api::FstDecoder decoder;
  std::istringstream in(bytes);
  if (!decoder.Load(in, /*inverted=*/true).ok()) return "";
  std::vector<std::string> letters(decoder.alphabet().begin(), decoder.alphabet().end());
  std::sort(letters.begin(), letters.end());
  letters.resize(std::min<size_t>(letters.size(), 12));
  std::string word;
  for (const std::string& letter : letters) word += letter;
  return word + " 1" + word;
}

// The whole input is the transducer.
std::optional<std::string> FstModelOfInput(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace

TOLVA_FUZZ_TRANSDUCER(fst_translit_model_fuzzer, FstModelOfInput);

TOLVA_FUZZ_TARGET(fst_translit_model_fuzzer) {
  tolva_fuzz::QuietLogs();
  const std::string bytes = *FstModelOfInput(data, size);
  translit::api::TranslitModelConfig config;
  config.resource_to_file_handle["model.fst"] =
      std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(bytes);
  translit::api::FSTTranslitModel model("hi", config, "", 2, "");
  if (!model.Load().ok()) {
    if (model.GetTransliteration("ab 12") != "ab 12") std::abort();
    return 0;
  }
  model.GetTransliteration("ab 12");
  const std::string text = TextOfAlphabet(bytes);
  model.GetTransliteration(text);
  if (model.GetTopKTransliterations(text).empty()) std::abort();
  return 0;
}
