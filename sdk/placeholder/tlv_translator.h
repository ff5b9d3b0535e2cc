// The translator of one language pair.
// (Placeholder until the SDK lands: it translates nothing; see README.md.)
//
//   auto translator = TLVTranslator::translatorWithOptions(
//       std::make_shared<TLVTranslatorOptions>("de", "en"));
//   translator->downloadModelIfNeededWithConditions(conditions, [=](ErrorPtr error) {
//     if (error) return;
//     translator->translateText("Hallo", [](std::optional<std::string> text, ErrorPtr error) {});
//   });
//
// Checks run on the caller's thread; every completion is called once, on the
// main thread (at once when the caller is on it).
#ifndef TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_H_
#define TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_H_

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/error.h"
#include "platform/foundation/object.h"
#include "sdk/tlv_model_download_conditions.h"
#include "sdk/tlv_translator_options.h"

class TLVTranslator : public platform::foundation::Object {
 public:
  using DownloadCompletion = std::function<void(platform::foundation::ErrorPtr error)>;
  using TranslateCompletion =
      std::function<void(std::optional<std::string> text, platform::foundation::ErrorPtr error)>;

  // A translator for `options`, which must not be null.
  static std::shared_ptr<TLVTranslator> translatorWithOptions(
      std::shared_ptr<TLVTranslatorOptions> options);

  explicit TLVTranslator(std::shared_ptr<TLVTranslatorOptions> options);

  const std::shared_ptr<TLVTranslatorOptions>& options() const { return options_; }

  // Unsupported language: invalid argument "Asked to download an unsupported
  // language."; one language on both sides: no error; otherwise the
  // placeholder's "not available" error.
  void downloadModelIfNeededWithConditions(std::shared_ptr<TLVModelDownloadConditions> conditions,
                                           DownloadCompletion completion);

  // Unsupported language: invalid argument "Asked to translate an unsupported
  // language."; one language on both sides: the text unchanged; otherwise
  // the internal error for missing model files.
  void translateText(const std::string& text, TranslateCompletion completion);

 private:
  std::shared_ptr<TLVTranslatorOptions> options_;
};

#endif  // TOLVA_SDK_PLACEHOLDER_TLV_TRANSLATOR_H_
