/*
 * Opens a dictionary image from memory or from a mapped file and looks its sections up by name.
 * Both ways of opening empty the section table and let the codec refill it, and GetSection then
 * searches that table. The sections point into the image, so the bytes must stay in place while
 * they are used.
 */
#include "i18n/cjk/ja/i18n_kenro/dictionary/dictionary_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "absl/strings/string_view.h"
#include "i18n/cjk/ja/i18n_kenro/storage/louds/image_words.h"

namespace i18n_kenro {
namespace dictionary {
namespace filecodec_util {

// Copies the int as it lies in memory, so the bytes follow the machine's own order.
void WriteInt(int value, std::ostream* out) {
  char bytes[4];
  std::memcpy(bytes, &value, 4);
  out->write(bytes, 4);
}

int ReadInt(const char* p) { return storage::louds::ReadInt32(p); }

}  // namespace filecodec_util

DictionaryFile::DictionaryFile(const DictionaryFileCodecInterface* codec) : codec_(codec) {}

DictionaryFile::~DictionaryFile() = default;

bool DictionaryFile::OpenFromImage(const char* image, int length) {
  sections_.clear();
  return codec_->ReadSections(image, length, &sections_);
}

bool DictionaryFile::OpenFromFile(absl::string_view path) {
  mapping_ = std::make_unique<Mmap>();
  sections_.clear();
  if (!mapping_->Open(path, "r")) {
    LOG(ERROR) << "cannot map the dictionary file " << path;
    mapping_.reset();
    return false;
  }
  // ReadSections takes an int length, so the size is checked before the cast narrows it.
  if (mapping_->size() > static_cast<size_t>(INT32_MAX)) {
    LOG(ERROR) << "dictionary file " << path << " is larger than an image can be";
    return false;
  }
  return codec_->ReadSections(mapping_->begin(), static_cast<int>(mapping_->size()), &sections_);
}

const char* DictionaryFile::GetSection(const std::string& name, int* length) const {
  // Callers pass the logical name; the codec turns it into the name stored in the image.
  const std::string wanted = codec_->GetSectionName(name);
  for (const DictionaryFileSection& section : sections_) {
    if (section.name == wanted) {
      *length = section.length;
      return section.data;
    }
  }
  return nullptr;
}

}  // namespace dictionary
}  // namespace i18n_kenro
