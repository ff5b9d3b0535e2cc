/*
 * Creates the mapper for its one supported mapping name and lower-cases words with it.
 */
#include "nlp/morphology/compound_splitting/word_mapper.h"

#include "util/status/status_builder.h"
#include "util/utf8/unicode/unilib.h"

namespace nlp {

absl::StatusOr<std::unique_ptr<WordMapper>> WordMapper::Create(absl::string_view mapping) {
  if (mapping != kLowercaseAllLanguages) {
    return util::InvalidArgumentErrorBuilder() << "Unsupported word mapping '" << mapping << "'";
  }
  // The constructor is private, so std::make_unique could not call it.
  return std::unique_ptr<WordMapper>(new WordMapper());
}

std::string WordMapper::MapWord(i18n::languages::Language language, absl::string_view word) const {
  return UniLib::ToLower(word);
}

}  // namespace nlp
