/*
 * Checks each request against the normalised language pair and hands the outcome to the completion
 * on the main thread. Neither method records anything, so the result of a translation does not
 * depend on an earlier download call.
 */
#include "sdk/placeholder/tlv_translator.h"

#include <utility>

#include "absl/log/check.h"
#include "sdk/tlv_errors.h"
#include "sdk/tlv_log.h"
#include "sdk/tlv_safe_dispatch.h"

using platform::foundation::ErrorPtr;

namespace {

void LogWarning(long code, const std::string& message) {
  TLVLogMessage(TLVLogLevelWarning, code, message);
}

}  // namespace

std::shared_ptr<TLVTranslator> TLVTranslator::translatorWithOptions(
    std::shared_ptr<TLVTranslatorOptions> options) {
  // A null pointer ends the process here; the constructor does not repeat the check, and the other
  // methods dereference the options.
  CHECK(options != nullptr) << "TLVInvalidOptions: Options must not be nil.";
  return std::make_shared<TLVTranslator>(std::move(options));
}

TLVTranslator::TLVTranslator(std::shared_ptr<TLVTranslatorOptions> options)
    : options_(std::move(options)) {}

void TLVTranslator::downloadModelIfNeededWithConditions(
    std::shared_ptr<TLVModelDownloadConditions> conditions, DownloadCompletion completion) {
  if (!completion) {
    LogWarning(21000, "Completion handler was nil: downloadModelIfNeededWithConditions.");
    return;
  }
  // Stays null on success. Codes are compared after normalisation, so "iw" to "he" is one language
  // and needs no download.
  ErrorPtr error;
  // Tested first, so null conditions are reported even when a language is unsupported too.
  if (conditions == nullptr) {
    LogWarning(21003, "Downloading conditions was nil: downloadModelIfNeededWithConditions.");
    error = tlv_invalidArgumentMLErrorWithDescription("Downloading conditions was nil");
  } else if (!options_->sourceLanguage() || !options_->targetLanguage()) {
    LogWarning(21001, "Asked to download an unsupported language.");
    error = tlv_invalidArgumentMLErrorWithDescription("Asked to download an unsupported language.");
  } else if (options_->sourceLanguage() != options_->targetLanguage()) {
    // Nothing can be fetched until the model downloader exists.
    error = tlv_mlErrorWithCode(12, "Model downloads are not available in this build.");
  }
  // Everything is captured by value because the callback may run after this method has returned;
  // it does not use the translator itself.
  TLVSafeDispatchOnMain([completion = std::move(completion), error] { completion(error); });
}

void TLVTranslator::translateText(const std::string& text, TranslateCompletion completion) {
  if (!completion) {
    LogWarning(21000, "Completion handler was nil: translateText.");
    return;
  }
  // Each branch below sets one of these two, so the completion gets either a text or an error.
  std::optional<std::string> result;
  ErrorPtr error;
  // This must come before the comparison: two absent languages compare equal and would pass the
  // text through as a success.
  if (!options_->sourceLanguage() || !options_->targetLanguage()) {
    LogWarning(21001, "Asked to translate an unsupported language.");
    error = tlv_invalidArgumentMLErrorWithDescription("Asked to translate an unsupported language.");
  } else if (options_->sourceLanguage() == options_->targetLanguage()) {
    result = text;
  } else {
    error = tlv_internalMLErrorWithDescription(
        "Translation model files not found. Make sure to call downloadModelIfNeeded and if that "
        "fails, delete the models and retry.");
  }
  TLVSafeDispatchOnMain([completion = std::move(completion), result, error] {
    completion(result, error);
  });
}
