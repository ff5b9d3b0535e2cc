// A complete offline-translator package for tests and benchmarks: one
// hand-made SentencePiece model serving both sides and a one-layer
// transformer (the graphs of testing/inference/tflite_translation_graphs)
// whose weights are set by hand, so that what it translates is known in
// advance.
//
//   tolva_testing::ScratchDir dir;
//   tolva_testing::TinyTranslatorPackage package =
//       tolva_testing::WriteTinyTranslatorPackage(dir.Path("de_en"), {});
//   auto translator = Translator::Create(package.model_spec, package.processor_spec,
//                                        dir.Path("de_en"), "", 1);
//   // "Guten Morgen" translates to "good morning".
//
// The model "translates" German to English word by word, without regard to
// order: each distinct known word of a unit (TinyTranslatorLexicon) gives its
// English word once, words seen more often first, then in the lexicon's
// English order (TinyTranslation works it out); unknown words give nothing,
// and "." stays last. Pre-processing appends " ." to a unit that does not end
// in punctuation. Files: "spm.model",
// "encode.tflite", "step.tflite".
#ifndef TESTING_TINY_TRANSLATOR_PACKAGE_H_
#define TESTING_TINY_TRANSLATOR_PACKAGE_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "absl/strings/string_view.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "vantor/device/mt/embedded/translation_model_spec.pb.h"

namespace tolva_testing {

struct TinyTranslatorOptions {
  // The graphs' accepted sizes; with `dynamic_size` any size and the lists
  // stay empty.
  std::vector<int32_t> batch_sizes = {1, 2, 4};
  std::vector<int32_t> sequence_lengths = {8, 16};
  bool dynamic_size = false;
  // Lower-case words the model gives as themselves, pieces its step graph
  // has no embedding row for: every file of the package agrees with the
  // others, so it loads, but a unit holding one fails as it runs.
  std::vector<std::string> words_beyond_model;
};

struct TinyTranslatorPackage {
  vantor::device::mt::embedded::TranslationModelSpec model_spec;
  translating::offline::prepostprocessor::PrePostProcessorSpec processor_spec;
};

// (German, English) pairs; English words in their output order.
const std::vector<std::pair<std::string, std::string>>& TinyTranslatorLexicon();

// Writes the model files into `dir` (made if missing) and returns specs
// that name them: de to en, lower-casing and a period added to short
// sentences before translation.
TinyTranslatorPackage WriteTinyTranslatorPackage(const std::string& dir,
                                                 const TinyTranslatorOptions& options);

// What the model makes of a pre-processed unit (lower-case words separated
// by spaces, a final "." its own word or the end of the last one).
std::string TinyTranslation(absl::string_view unit);

}  // namespace tolva_testing

#endif  // TESTING_TINY_TRANSLATOR_PACKAGE_H_
