// Helpers of the merged dictionary: the SHA-256 of a buffer as hex text, a
// bounded whole-file reader, the mappings from a `DictSpec`'s
// language code to the code used inside merged dictionaries and from that to
// the engine's language, and the build date of a file's header.
//
//   DictionaryUtil::GetSHA256Checksum(data, size);        // 64 hex digits
//   DictionaryUtil::DictSpecLangToMergedDictLang("zh-Hans");  // "zh"
//   DictionaryUtil::MergedDictLangToI18nLang("zh-Hant");  // CHINESE
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"
#include "i18n/languages/language.pb.h"

namespace translating::native_app::mergeddict {

class DictionaryUtil {
 public:
  // SHA-256 over `length` bytes at `data`, as 64 lower-case hex digits.
  static std::string GetSHA256Checksum(const void* data, int length);

  // Reads the whole file at `path` into a new array that the caller releases
  // with delete[]. False (with null and 0 in the outputs) when the file does
  // not open, is empty, is larger than 1,000,000,000 bytes or reads short.
  static bool ReadDictFile(const std::string& path, const char** buffer,
                           unsigned int* length);

  // "zh-Hans" becomes "zh" and "sr-Cyrl" becomes "sr"; every other code,
  // "zh-Hant" included, is returned unchanged.
  static std::string DictSpecLangToMergedDictLang(absl::string_view code);

  // The engine language of a merged-dictionary code, taken as a language
  // code or name after the download name ("zh-Hant" resolves "zh");
  // INVALID_ARGUMENT "Invalid language: " + code when neither matches.
  static absl::StatusOr<i18n::languages::Language> MergedDictLangToI18nLang(
      absl::string_view code);

  // The build date of a merged-dictionary file whose first segment is its
  // Encoding segment: the word at byte 76. 0 for a null or shorter buffer
  // (under 2,416 bytes), another signature or another first segment. Reads
  // nothing else, so it serves files that failed their checks.
  static uint32_t ReadBuildDateFromFileHeader(const uint8_t* data,
                                              size_t size);
};

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_
