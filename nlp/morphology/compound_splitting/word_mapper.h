// WordMapper: the form under which the compound splitter hashes and looks
// up words. The only mapping is "ALL/lc=yes": every language, lower case
// (UniLib::ToLower).
//
//   ASSIGN_OR_RETURN(std::unique_ptr<nlp::WordMapper> mapper,
//                    nlp::WordMapper::Create("ALL/lc=yes"));
//   mapper->MapWord(i18n::languages::GERMAN, "Haus");   // "haus"
#ifndef TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_WORD_MAPPER_H_
#define TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_WORD_MAPPER_H_

#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

namespace nlp {

class WordMapper {
 public:
  static constexpr char kLowercaseAllLanguages[] = "ALL/lc=yes";

  // InvalidArgument for any mapping but kLowercaseAllLanguages.
  static absl::StatusOr<std::unique_ptr<WordMapper>> Create(absl::string_view mapping);

  // The word lower-cased; the language is not used.
  std::string MapWord(i18n::languages::Language language, absl::string_view word) const;

 private:
  WordMapper() = default;
};

}  // namespace nlp

#endif  // TOLVA_NLP_MORPHOLOGY_COMPOUND_SPLITTING_WORD_MAPPER_H_
