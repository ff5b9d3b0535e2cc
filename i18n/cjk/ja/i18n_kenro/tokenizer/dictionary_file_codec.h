// The writer and reader of dictionary images (see dictionary_file.h): magic
// 20110701, sections padded to 4 bytes with pseudo-random bytes.
//
//   DictionaryFileCodec codec;
//   std::ostringstream out;
//   codec.WriteSections({{data, length, "key"}}, &out);
#ifndef I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_FILE_CODEC_H_
#define I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_FILE_CODEC_H_

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"

namespace i18n_kenro {
namespace tokenizer {

class DictionaryFileCodec : public dictionary::DictionaryFileCodecInterface {
 public:
  static constexpr int32_t kFileMagic = 20110701;

  DictionaryFileCodec() = default;

  void WriteSections(const std::vector<dictionary::DictionaryFileSection>& sections,
                     std::ostream* out) const override;
  // The image is package data: a wrong magic, or a length, name or padding
  // that runs past `length`, stops the read with false and a logged reason;
  // the sections wholly inside the image stay in `sections`.
  bool ReadSections(const char* image, int length,
                    std::vector<dictionary::DictionaryFileSection>* sections) const override;
  std::string GetSectionName(const std::string& name) const override { return name; }

  void WriteHeader(std::ostream* out) const;
  void WriteSection(const dictionary::DictionaryFileSection& section, std::ostream* out) const;
  // (-length) mod 4 bytes of Util::Random(255).
  static void Pad4(int length, std::ostream* out);

 private:
  int32_t filemagic_ = kFileMagic;
};

}  // namespace tokenizer
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_TOKENIZER_DICTIONARY_FILE_CODEC_H_
