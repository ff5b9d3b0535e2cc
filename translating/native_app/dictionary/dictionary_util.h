// Helpers of the merged dictionary: the SHA-256 of a buffer as hex text, a
// bounded whole-file reader, and the mapping from a dictionary
// specification's language code to the code used inside merged dictionaries.
//
//   DictionaryUtil::GetSHA256Checksum(data, size);        // 64 hex digits
//   DictionaryUtil::DictSpecLangToMergedDictLang("zh-Hans");  // "zh"
#ifndef TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_
#define TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_

#include <string>

#include "absl/strings/string_view.h"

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
};

}  // namespace translating::native_app::mergeddict

#endif  // TRANSLATING_NATIVE_APP_DICTIONARY_DICTIONARY_UTIL_H_
