/*
 * Provides the ASCII check and letter-case conversion that the case-normalizing converter template
 * calls.
 */
#include "i18n/identifiers/code_converter.h"

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/str_format.h"
#include "strings/pieces/cstring_search.h"

namespace i18n_identifiers {
namespace internal {

bool IsAsciiText(absl::string_view text) {
  return IsAscii(text.data(), static_cast<int>(text.size()));
}

std::string NormalizeCase(absl::string_view text, int mode) {
  std::string result(text);
  // Scans the whole text before changing a letter, so a non-ASCII text is returned unchanged, not
  // half converted.
  for (char c : result) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      LOG(ERROR) << "Non-ASCII identifier code: "
                 << absl::StrFormat("\\x%02x", static_cast<unsigned char>(c));
      return result;
    }
  }
  for (size_t i = 0; i < result.size(); ++i) {
    // The numbers are those of CaseMode; mode 1 turns "lATN" into "Latn".
    const bool upper = mode == 0 || (mode == 1 && i == 0);
    result[i] = upper ? absl::ascii_toupper(result[i]) : absl::ascii_tolower(result[i]);
  }
  return result;
}

}  // namespace internal
}  // namespace i18n_identifiers
