/*
 * Parses the component's options and, at tokenize time, inserts one target-language meta token at
 * the front of the text. Initialize sets three flags that Tokenize then reads: one may skip the
 * call during training, one picks the mapped or the verbatim code, and one makes a missing code an
 * error. Tokenize checks the training gate first, then works out the code, and touches the
 * segments last, so its error return leaves them unchanged.
 */
#include "nlp/preproc/normalization/preproc_add_trg_lang_token.h"

#include <optional>
#include <string>

#include "absl/log/log.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "nlp/components/component_utilities.h"
#include "nlp/preproc/language_names/language_names.h"
#include "util/status/status_builder.h"

namespace nlp {
namespace {

// SimpleAtob takes words such as "true" and "no" as well as "1" and "0", but other numbers fail:
// "2" gives an InvalidArgument that quotes it.
absl::Status ParseTrgLangBool(absl::string_view value, bool* out) {
  if (absl::SimpleAtob(value, out)) return absl::OkStatus();
  return util::InvalidArgumentErrorBuilder() << "Could not parse boolean '" << value << "'";
}

}  // namespace

PreprocAddTrgLangToken::PreprocAddTrgLangToken() { SetMode(PREPROC_TOKENIZE); }

PreprocAddTrgLangToken::~PreprocAddTrgLangToken() = default;

// Flags go back to their defaults first, so a second call doesn't inherit earlier options. Parsing
// stops at the first error, and options read before it stay applied.
absl::Status PreprocAddTrgLangToken::Initialize(absl::string_view options) {
  SetMode(PREPROC_TOKENIZE);
  skip_in_training_ = false;
  enforce_backward_compatible_language_code_ = true;
  strict_ = false;

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  for (const auto& [key, value] : parsed) {
    absl::Status status;
    if (key == "skip_in_training") {
      status = ParseTrgLangBool(value, &skip_in_training_);
    } else if (key == "skip_operation") {
      // The old name still takes effect. If a spec gives both names, the later one wins.
      LOG(WARNING) << "Option 'skip_operation' has been renamed 'skip_in_training'";
      status = ParseTrgLangBool(value, &skip_in_training_);
    } else if (key == "enforce_backward_compatible_language_code") {
      status = ParseTrgLangBool(value, &enforce_backward_compatible_language_code_);
    } else if (key == "strict") {
      status = ParseTrgLangBool(value, &strict_);
    } else if (key == "trg_lang") {
      // This key and use_yy2xx are logged and otherwise ignored. `status` stays OK, so older specs
      // still load.
      LOG(ERROR) << "Option 'trg_lang' is deprecated and is not being parsed.Please use "
                    "ExtendedPreprocOptions.";
    } else if (key == "use_yy2xx") {
      LOG(WARNING) << "Options 'use_yy2xx' has been retired.";
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
    if (!status.ok()) return status;
  }
  return absl::OkStatus();
}

absl::Status PreprocAddTrgLangToken::Tokenize(
    const ExtendedPreprocOptions& options, const std::vector<TokenizableSegment*>& segments) const {
  if (options.apply_operation) {
    LOG(WARNING) << "Option 'apply_operation' has been renamed 'inference_mode'";
  }
  // This comes before the code lookup, so a skipped training call succeeds even when strict is set
  // and no code was given. Either inference flag lets the call go on.
  if (skip_in_training_ && !options.inference_mode && !options.apply_operation) {
    return absl::OkStatus();
  }

  // value_or folds an absent key into the empty string, so absent and empty codes are handled
  // alike below.
  const std::string value = options.GetOption(ExtendedPreprocOptions::k2xx).value_or("");
  std::string code;
  if (!value.empty()) {
    code = enforce_backward_compatible_language_code_ ? GetBackwardsCompatibleLanguageCode(value)
                                                      : value;
  }
  if (code.empty()) {
    if (strict_) {
      return util::InvalidArgumentErrorBuilder()
             << "This component expects the 2xx key in ExtendedPreprocOptions.";
    }
    return absl::OkStatus();
  }
  const std::string token = absl::StrCat("<2", code, ">");
  for (TokenizableSegment* segment : segments) {
    // Empty segments are passed over, and the break after the insertion limits the call to one
    // token. With "de" and segments of 0, 2 and 1 tokens, the second becomes "<2de>" plus its 2
    // tokens and the third is not touched. If none has tokens, the call returns OK without adding
    // anything.
    if (segment->tokens_size() == 0) continue;
    segment->InsertMetaToken(0, token);
    break;
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocAddTrgLangToken);

}  // namespace nlp
