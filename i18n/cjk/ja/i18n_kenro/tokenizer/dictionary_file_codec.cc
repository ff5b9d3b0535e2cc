/*
 * Writes and reads the dictionary image format: a magic number, then sections made of a length, a
 * NUL-terminated name and data, then a zero length as terminator. Name and data are each padded to
 * a multiple of 4 bytes, and the reader repeats the writer's padding arithmetic to find the next
 * section.
 */
#include "i18n/cjk/ja/i18n_kenro/tokenizer/dictionary_file_codec.h"

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "absl/log/log.h"
#include "i18n/cjk/ja/i18n_kenro/base/util.h"

namespace i18n_kenro {
namespace tokenizer {

using dictionary::DictionaryFileSection;
using dictionary::filecodec_util::ReadInt;
using dictionary::filecodec_util::Rup4;
using dictionary::filecodec_util::WriteInt;

void DictionaryFileCodec::WriteSections(const std::vector<DictionaryFileSection>& sections,
                                        std::ostream* out) const {
  WriteHeader(out);
  for (const DictionaryFileSection& section : sections) WriteSection(section, out);
  WriteInt(0, out);
}

void DictionaryFileCodec::WriteHeader(std::ostream* out) const { WriteInt(filemagic_, out); }

void DictionaryFileCodec::WriteSection(const DictionaryFileSection& section,
                                       std::ostream* out) const {
  const std::string name = GetSectionName(section.name);
  VLOG(1) << "section=" << name << " length=" << section.length;
  WriteInt(section.length, out);
  out->write(name.c_str(), name.size() + 1);
  Pad4(static_cast<int>(name.size() + 1), out);
  out->write(section.data, section.length);
  Pad4(section.length, out);
}

void DictionaryFileCodec::Pad4(int length, std::ostream* out) {
  // Rup4 gives the number of bytes missing to the next multiple of 4: 3 for a length of 5, 0 for
  // 4.
  for (int i = Rup4(length); i > 0; --i) out->put(static_cast<char>(Util::Random(255)));
}

// Sections are appended, so whatever the caller's vector already holds stays in it.
bool DictionaryFileCodec::ReadSections(const char* image, int length,
                                       std::vector<DictionaryFileSection>* sections) const {
  if (image == nullptr || length < 4) {
    LOG(ERROR) << "dictionary image of " << length << " bytes has no magic";
    return false;
  }
  if (ReadInt(image) != filemagic_) {
    LOG(ERROR) << "invalid dictionary file magic (recompile dictionary?)";
    return false;
  }
  // 64 bits wide, so that adding a section length near the 32-bit maximum cannot overflow before
  // the bounds check.
  int64_t p = 4;
  for (;;) {
    if (p + 4 > length) {
      LOG(ERROR) << "dictionary image ends before its terminator";
      return false;
    }
    const int32_t section_length = ReadInt(image + p);
    if (section_length == 0) return true;
    p += 4;
    if (section_length < 0) {
      LOG(ERROR) << "dictionary section of negative length " << section_length;
      return false;
    }
    // The search is limited to the bytes left in the image, so a name without its NUL is not read
    // past the end.
    const void* nul = std::memchr(image + p, '\0', length - p);
    if (nul == nullptr) {
      LOG(ERROR) << "dictionary section name runs past the image";
      return false;
    }
    const std::string name(image + p, static_cast<const char*>(nul) - (image + p));
    VLOG(1) << "section=" << name << " length=" << section_length;
    const int name_bytes = static_cast<int>(name.size()) + 1;
    // This may move p past the image; nothing is read there, as the check after the data length
    // covers name padding too.
    p += name_bytes + Rup4(name_bytes);
    const int64_t data = p;
    p += static_cast<int64_t>(section_length) + Rup4(section_length);
    if (p > length) {
      LOG(ERROR) << "dictionary section \"" << name << "\" of " << section_length
                 << " bytes runs past the image";
      return false;
    }
    // The data pointer refers into the image, which must therefore outlive the sections.
    sections->push_back({image + data, section_length, name});
  }
}

}  // namespace tokenizer
}  // namespace i18n_kenro
