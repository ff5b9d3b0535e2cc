// The dictionary image: named sections, each 4-byte aligned, after a magic
// number and before a terminating 0. DictionaryFile holds the section table
// of an image in memory or of a memory-mapped file and hands sections out
// by name.
//
//   DictionaryFile file(&codec);
//   if (!file.OpenFromImage(image, length)) return false;
//   int size;
//   const char* keys = file.GetSection("key", &size);  // null when absent
//
// Image: magic (32-bit), then per section its length L (never 0), its name
// and a NUL padded to 4 bytes, its data padded to 4 bytes; then 0.
#ifndef I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_FILE_H_
#define I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_FILE_H_

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/base/file.h"

namespace i18n_kenro {
namespace dictionary {

struct DictionaryFileSection {
  const char* data;  // inside the image, not owned
  int32_t length;
  std::string name;
};

class DictionaryFileCodecInterface {
 public:
  virtual ~DictionaryFileCodecInterface() = default;
  virtual void WriteSections(const std::vector<DictionaryFileSection>& sections,
                             std::ostream* out) const = 0;
  // Appends the sections of the image; false (logged) for a wrong magic or
  // a section that runs past the image.
  virtual bool ReadSections(const char* image, int length,
                            std::vector<DictionaryFileSection>* sections) const = 0;
  virtual std::string GetSectionName(const std::string& name) const = 0;
};

namespace filecodec_util {

void WriteInt(int value, std::ostream* out);
int ReadInt(const char* p);
// (-n) mod 4: the padding that brings n to a multiple of 4.
inline int Rup4(int n) { return (4 - (n & 3)) & 3; }

}  // namespace filecodec_util

class DictionaryFile {
 public:
  // `codec` is not owned and must outlive the file.
  explicit DictionaryFile(const DictionaryFileCodecInterface* codec);
  DictionaryFile(const DictionaryFile&) = delete;
  DictionaryFile& operator=(const DictionaryFile&) = delete;
  ~DictionaryFile();

  // The image must outlive the file object.
  bool OpenFromImage(const char* image, int length);
  // False (logged) when the file cannot be mapped or is not an image.
  bool OpenFromFile(absl::string_view path);
  // The first section of that name and its length; null, with `*length`
  // unchanged, when there is none.
  const char* GetSection(const std::string& name, int* length) const;

 private:
  const DictionaryFileCodecInterface* codec_;
  std::unique_ptr<Mmap> mapping_;
  std::vector<DictionaryFileSection> sections_;
};

}  // namespace dictionary
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_DICTIONARY_DICTIONARY_FILE_H_
