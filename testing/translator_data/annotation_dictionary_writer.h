// Annotation dictionary images for tests and fuzz seeds, written byte by
// byte apart from the dictionary's own code: key, value, ... each string a
// 32-bit little-endian length, its bytes and zeros up to a multiple of 8.
//
//   std::string image = tolva_testing::AnnotationDictionaryImage({{"abc", "x"}});
//   // 16 bytes: "\3\0\0\0abc\0" "\1\0\0\0x\0\0\0"
#ifndef TESTING_ANNOTATION_DICTIONARY_WRITER_H_
#define TESTING_ANNOTATION_DICTIONARY_WRITER_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tolva_testing {

// One string in the stored form.
inline std::string AnnotationDictionaryString(const std::string& text) {
  const uint32_t n = static_cast<uint32_t>(text.size());
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  out += text;
  out.resize((out.size() + 7) / 8 * 8, '\0');
  return out;
}

inline std::string AnnotationDictionaryImage(
    const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string out;
  for (const auto& [key, value] : entries) {
    out += AnnotationDictionaryString(key) + AnnotationDictionaryString(value);
  }
  return out;
}

}  // namespace tolva_testing

#endif  // TESTING_ANNOTATION_DICTIONARY_WRITER_H_
