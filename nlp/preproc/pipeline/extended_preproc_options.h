// The options that travel with every call of a preprocessing run: the
// source language, how text is cut into segments and tokens, behaviour
// flags and a map of named options.
//
//   nlp::ExtendedPreprocOptions options("pt-BR", /*normalize=*/true);
//   // language_code "pt", language PORTUGUESE
//   options.options[nlp::ExtendedPreprocOptions::k2xx] = "fr";
//   RETURN_IF_ERROR(options.AddOptions("budget=64:hopwell_offset=2"));
//
// A value type: each run works on its own copy.
#ifndef TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROC_OPTIONS_H_
#define TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROC_OPTIONS_H_

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

namespace nlp {

class PreprocComponentFactory;

class ExtendedPreprocOptions {
 public:
  // Keys of `options`.
  // The todo of the current run.
  static constexpr char kPreprocTodo[] = "preproc_todo";
  // The target language code.
  static constexpr char k2xx[] = "2xx";
  static constexpr char kBudget[] = "budget";
  static constexpr char kHopwellOffset[] = "hopwell_offset";
  static constexpr char kApplyUpp2OnTokenizedText[] = "apply_upp2_on_tokenized_text";
  static constexpr char k2formality[] = "2formality";
  static constexpr char k2gender[] = "2gender";
  static constexpr char k4yy[] = "4yy";
  static constexpr char kConcatContext[] = "concat_context";
  static constexpr char kDataSources[] = "data_sources";
  static constexpr char kIsolateIntersegmentWhitespace[] = "isolate_intersegment_whitespace";
  static constexpr char kPrefixTag[] = "prefix_tag";
  static constexpr char kRandomSeed[] = "random_seed";
  static constexpr char kStoreModes[] = "store_modes";
  static constexpr char kTags[] = "tags";
  static constexpr char kTrainingType[] = "training_type";

  ExtendedPreprocOptions() = default;
  ExtendedPreprocOptions(i18n::languages::Language language, absl::string_view language_code);
  // The language's code from the enumeration's converter ("" when it has
  // none).
  explicit ExtendedPreprocOptions(i18n::languages::Language language);
  // The code as given, or normalised when `normalize`; the language is the
  // best match for the code as given (PORTUGUESE when the normalised code
  // is "pt").
  ExtendedPreprocOptions(absl::string_view language_code, bool normalize);

  ExtendedPreprocOptions(const ExtendedPreprocOptions&) = default;
  ExtendedPreprocOptions& operator=(const ExtendedPreprocOptions&) = default;
  ExtendedPreprocOptions(ExtendedPreprocOptions&&) = default;
  ExtendedPreprocOptions& operator=(ExtendedPreprocOptions&&) = default;

  // The value under `key`; nothing when absent.
  std::optional<std::string> GetOption(absl::string_view key) const;
  bool HasOption(absl::string_view key) const;
  // Adds the key=value items of the ':'-separated `text` whose keys are not
  // present yet (the first of a repeated key wins). Malformed text is an
  // InvalidArgument error and adds nothing.
  absl::Status AddOptions(absl::string_view text);
  // Newlines no longer cut tokens, and a text is never cut into segments.
  void SetHopwellOptions();

  i18n::languages::Language language = i18n::languages::UNKNOWN_LANGUAGE;
  std::string language_code = "und";
  // Text turned into segments is sanitised first.
  bool sanitize_input = true;
  // The text is already tokenized: segments made from it get no byte
  // ranges and no user input.
  bool input_is_tokenized = false;
  bool inference_mode = false;
  // The former name of inference_mode.
  bool apply_operation = false;
  // Text is cut into segments at segment_delimiters.
  bool split_into_segments = true;
  std::string token_delimiters = " \t\n";
  std::string segment_delimiters = "\t";
  // A component that lacks its model fails instead of running without it.
  bool strict_mode = false;
  // The factory of the running preprocessor, set for the run; never keeps
  // it alive.
  std::weak_ptr<PreprocComponentFactory> component_factory;
  std::map<std::string, std::string> options;
};

}  // namespace nlp

#endif  // TOLVA_NLP_PREPROC_PIPELINE_EXTENDED_PREPROC_OPTIONS_H_
