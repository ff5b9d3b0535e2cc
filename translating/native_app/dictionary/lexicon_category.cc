/*
 * Works on a string_view that shrinks in place, so the label's bytes are copied just once, into
 * the string that is returned.
 */
#include "translating/native_app/dictionary/lexicon_category.h"

#include <string>

#include "absl/strings/strip.h"
#include "absl/strings/string_view.h"

namespace translating::native_app::mergeddict {

std::string StripPos(absl::string_view category) {
  if (category == "_pos_unknown_pos_") return "";
  while (absl::ConsumeSuffix(&category, "_")) {
  }
  absl::ConsumePrefix(&category, "_pos_");
  return std::string(category);
}

}  // namespace translating::native_app::mergeddict
