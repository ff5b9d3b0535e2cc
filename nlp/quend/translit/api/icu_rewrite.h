// Text into another script with one ICU transliterator, chosen by language,
// by ICU id list or built from rule text.
//
//   IcuRewrite rewrite;
//   RETURN_IF_ERROR(rewrite.LoadLanguage("ru"));
//   ASSIGN_OR_RETURN(std::string latin, rewrite.Rewrite("щука"));   // "shchuka"
//
// A successful load replaces the held transliterator; a failed one leaves
// it. Rewrite is const and may run on several threads once loaded.
#ifndef TOLVA_NLP_QUEND_TRANSLIT_API_ICU_REWRITE_H_
#define TOLVA_NLP_QUEND_TRANSLIT_API_ICU_REWRITE_H_

#include <memory>
#include <string>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/translit/icu_transliteration.h"

namespace translit {
namespace api {

class IcuRewrite {
 public:
  // The language's id list (exact code, such as "ru"), else "Any-Latin";
  // registers the program's custom transliterators first.
  absl::Status LoadLanguage(absl::string_view language);
  // An ICU compound id list as it is; the custom ids resolve only once a
  // LoadLanguage or LoadRules has registered them.
  absl::Status LoadIds(absl::string_view ids);
  // ICU transform rules; on a parse error the message holds "Error: ".
  absl::Status LoadRules(absl::string_view rules);
  // The rule text of a file of the file library.
  absl::Status LoadFile(absl::string_view path);

  // FAILED_PRECONDITION before the first successful load.
  absl::StatusOr<std::string> Rewrite(absl::string_view text) const;

 private:
  std::unique_ptr<const i18n_translit::Transliteration> transliteration_;
};

// The id list of a language, or null when the table lacks it.
const std::string* IcuIdsForLanguage(absl::string_view language);

}  // namespace api
}  // namespace translit

#endif  // TOLVA_NLP_QUEND_TRANSLIT_API_ICU_REWRITE_H_
