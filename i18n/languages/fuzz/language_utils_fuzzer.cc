// Language codes and names from outside looked up in the language table.
// A code that names a language names it again in its underscore form, and
// the underscore form fits a buffer exactly as large as it says, never more.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"
#include "i18n/languages/language_utils.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(language_utils_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  i18n::languages::Language language;
  const bool known = LanguageFromCode(text, &language);
  if (known) {
    FUZZ_CHECK(::LanguageFromCode(::LanguageCode(language), &language)) << "its own code";
  }
  i18n::languages::Language by_name;
  if (LanguageFromName(text, &by_name)) {
    FUZZ_CHECK(::LanguageFromName(::LanguageName(by_name), &by_name)) << "its own name";
  }
  (void)LanguageFromCodeOrName(text, &language);
  (void)LanguageNameFromCode(text);

  // Buffers of exactly the size given, so that a write past it is caught.
  const int sizes[] = {0, 1, static_cast<int>(size), static_cast<int>(size) + 1};
  for (int buffer_size : sizes) {
    std::unique_ptr<char[]> buffer(new char[buffer_size > 0 ? buffer_size : 1]);
    const bool fits = LanguageCodeToUnderscoreForm(text, buffer.get(), buffer_size);
    if (fits) {
      FUZZ_CHECK(std::strlen(buffer.get()) < static_cast<size_t>(buffer_size));
      i18n::languages::Language underscored;
      if (known && text.find('\0') == absl::string_view::npos) {
        FUZZ_CHECK(LanguageFromCode(buffer.get(), &underscored) && underscored == language)
            << text << " as " << buffer.get();
      }
    } else if (buffer_size >= 1) {
      FUZZ_CHECK(buffer[0] == '\0');
    }
  }
  return 0;
}
