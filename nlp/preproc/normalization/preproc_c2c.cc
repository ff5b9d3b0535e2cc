/*
 * Rewrites token texts between the two Chinese scripts, in place, for segments whose language is
 * selected. Initialize turns the option string into a direction, a language set and a converter;
 * Tokenize only reads these, which lets it be const. A non-null converter_ is the sign that
 * Initialize succeeded, and Tokenize tests it before anything else.
 */
#include "nlp/preproc/normalization/preproc_c2c.h"

#include <string>
#include <utility>

#include "nlp/components/component_utilities.h"
#include "nlp/preproc/segments/preproc_utilities.h"
#include "util/status/status_builder.h"

namespace nlp {

PreprocC2C::PreprocC2C() { SetMode(PREPROC_TOKENIZE); }

PreprocC2C::~PreprocC2C() = default;

absl::Status PreprocC2C::Initialize(absl::string_view options) {
  SetMode(PREPROC_TOKENIZE);
  activate_languages_.clear();
  // Zero means that no direction was given; the check after the option loop relies on SC2TC and
  // TC2SC having other values.
  direction_ = static_cast<C2CDirection>(0);
  // A failed Initialize leaves no converter, so Tokenize refuses to run.
  converter_.reset();

  ComponentOptionList parsed;
  const absl::Status parsed_status = ComponentUtilities::ParseOptionsString(options, &parsed);
  if (!parsed_status.ok()) return util::InvalidArgumentErrorBuilder() << parsed_status.message();
  for (const auto& [key, value] : parsed) {
    if (key == "activate_languages") {
      // A repeated key replaces the earlier list instead of adding to it.
      activate_languages_.clear();
      const absl::Status languages =
          PreprocUtilities::GetLanguagesFromString(value, &activate_languages_);
      if (!languages.ok()) return languages;
    } else if (key == "direction") {
      if (value == "SC2TC") {
        direction_ = SC2TC;
      } else if (value == "TC2SC") {
        direction_ = TC2SC;
      } else {
        // The match is exact, so "sc2tc" and an empty value both end here.
        return util::InvalidArgumentErrorBuilder()
               << "\"direction\" must be either \"SC2TC\" or \"TC2SC\"";
      }
    } else {
      return util::InvalidArgumentErrorBuilder() << "Unknown option \"" << key << "\"";
    }
  }
  if (direction_ == 0) {
    return util::InvalidArgumentErrorBuilder() << "Must specify \"direction\" in argument";
  }
  // Created after all the checks, so each error return above leaves converter_ null.
  converter_ = std::make_unique<C2CConverter>();
  return absl::OkStatus();
}

absl::Status PreprocC2C::Tokenize(const ExtendedPreprocOptions& options,
                                  const std::vector<TokenizableSegment*>& segments) const {
  if (converter_ == nullptr) {
    return util::FailedPreconditionErrorBuilder() << "PreprocC2C is not initialized";
  }
  if (!activate_languages_.empty() && !activate_languages_.contains(options.language)) {
    return absl::OkStatus();
  }
  for (size_t s = 0; s < segments.size(); ++s) {
    TokenizableSegment* segment = segments[s];
    if (segment == nullptr) {
      // Segments before index s have already been converted when this error is returned.
      return util::InvalidArgumentErrorBuilder() << "segments contain null at index " << s;
    }
    for (int i = 0; i < segment->tokens_size(); ++i) {
      // ConvertString changes the string it is given, so it works on a copy that is then written
      // back.
      std::string text = segment->surface(i);
      converter_->ConvertString(&text, direction_);
      segment->SetTokenText(i, text);
    }
  }
  return absl::OkStatus();
}

REGISTER_NLP_COMPONENT(PreprocComponent, PreprocC2C);

}  // namespace nlp
