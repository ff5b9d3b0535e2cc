// Transducer bytes handed to the FST model as its "model.fst", with the text
// it transliterates and how many transliterations it is asked for: a file
// whose lengths or counts reach past its bytes, whose claims are false or on
// whose cycles a search never settles is refused; a model that failed to
// load answers with its input, and one that loaded transliterates the text,
// best and top k, however long the text and whatever the model's shape.
// Input: a byte for k (1 to 8), a byte for how many times the text is
// repeated (at most 10,000 bytes in all), a field holding the text (when
// empty, a short text of the characters the model reads), then the
// transducer bytes.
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

constexpr size_t kMostFstText = 10000;

struct FstModelFuzzInput {
  std::string fst;
  int32_t k = 1;
  std::string text;  // empty: the model's own short text
};

FstModelFuzzInput ReadFstModelFuzzInput(const uint8_t* data, size_t size) {
  tolva_fuzz::FuzzInput in(data, size);
  FstModelFuzzInput input;
  input.k = 1 + in.Byte() % 8;
  const size_t repeats = 1 + in.Byte();
  const std::string text = in.Field();
  for (size_t i = 0; i < repeats && !text.empty() && input.text.size() < kMostFstText; ++i) {
    input.text.append(text, 0, std::min(text.size(), kMostFstText - input.text.size()));
  }
  input.fst = std::string(in.Rest());
  return input;
}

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

std::optional<std::string> FstModelOfInput(const uint8_t* data, size_t size) {
  return ReadFstModelFuzzInput(data, size).fst;
}

}  // namespace

TOLVA_FUZZ_TRANSDUCER(fst_translit_model_fuzzer, FstModelOfInput);

TOLVA_FUZZ_TARGET(fst_translit_model_fuzzer) {
  tolva_fuzz::QuietLogs();
  const FstModelFuzzInput input = ReadFstModelFuzzInput(data, size);
  translit::api::TranslitModelConfig config;
  config.resource_to_file_handle["model.fst"] =
      std::make_shared<vantor::device::mt::embedded::MemoryFileHandle>(input.fst);
  translit::api::FSTTranslitModel model("hi", config, "", input.k, "");
  const std::string text = input.text.empty() ? TextOfAlphabet(input.fst) : input.text;
  if (!model.Load().ok()) {
    FUZZ_CHECK(model.GetTransliteration("ab 12") == "ab 12") << "an unloaded model changed text";
    FUZZ_CHECK(model.GetTransliteration(text) == text) << "an unloaded model changed text";
    return 0;
  }
  if (input.text.empty()) model.GetTransliteration("ab 12");
  model.GetTransliteration(text);
  const auto top = model.GetTopKTransliterations(text);
  FUZZ_CHECK(!top.empty() && static_cast<int32_t>(top.size()) <= input.k)
      << top.size() << " transliterations for k " << input.k;
  return 0;
}
