/*
 * Stateless helpers around merged dictionary files: loading one into memory, hashing a buffer,
 * translating language codes and peeking at a header. They share no state and need no call order;
 * failure shows in each return value, as false, a status or 0.
 */
#include "translating/native_app/dictionary/dictionary_util.h"

#include <sys/stat.h>

#include <cstdio>
#include <memory>

#include "absl/status/status.h"
#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "i18n/languages/language_utils.h"
#include "nlp/parlux/language_helpers.h"
#include "security/util/sha256.h"
#include "translating/native_app/dictionary/mergeddictformat.h"

namespace translating::native_app::mergeddict {
namespace {

// Also keeps every accepted size within a 32-bit unsigned int, so the narrowing cast of the length
// in ReadDictFile loses nothing.
constexpr long long kMaxDictFileSize = 1000000000;

// Works byte by byte, so p needs no alignment: bytes 0x34 0x12 give 0x1234.
uint16_t ReadLE16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string DictionaryUtil::GetSHA256Checksum(const void* data, int length) {
  security::SHA256 hash;
  hash.Update(data, length);
  return absl::BytesToHexString(hash.Digest());
}

bool DictionaryUtil::ReadDictFile(const std::string& path, const char** buffer,
                                  unsigned int* length) {
  *buffer = nullptr;
  *length = 0;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (file == nullptr) {
    std::fprintf(stderr, "  %s did not open\n", path.c_str());
    return false;
  }
  struct stat st;
  if (fstat(fileno(file.get()), &st) != 0) return false;
  const long long size = st.st_size;
  if (size <= 0 || size > kMaxDictFileSize) return false;
  // Exactly the file's bytes, with no terminating NUL, so callers must rely on the length.
  std::unique_ptr<char[]> data(new char[size]);
  const size_t read = std::fread(data.get(), 1, size, file.get());
  // A file that shrank after fstat ends here; the array is freed and the outputs keep their null
  // and 0.
  if (read < static_cast<size_t>(size)) return false;
  *buffer = data.release();
  *length = static_cast<unsigned int>(read);
  return true;
}

std::string DictionaryUtil::DictSpecLangToMergedDictLang(
    absl::string_view code) {
  if (code == "zh-Hans") return "zh";
  if (code == "sr-Cyrl") return "sr";
  return std::string(code);
}

absl::StatusOr<i18n::languages::Language>
DictionaryUtil::MergedDictLangToI18nLang(absl::string_view code) {
  i18n::languages::Language language;
  // language has no value until this lookup succeeds, so it must not be read on the failure path.
  if (!LanguageFromCodeOrName(parlux::GetDLCNameForParluxLang(code),
                              &language)) {
    return absl::InvalidArgumentError(absl::StrCat("Invalid language: ", code));
  }
  return language;
}

uint32_t DictionaryUtil::ReadBuildDateFromFileHeader(const uint8_t* data,
                                                     size_t size) {
  // The file header followed by a whole Encoding segment.
  if (data == nullptr || size < kFileHeaderSize + sizeof(EncodingSegment)) return 0;
  if (LoadU32(data) != kFileSignatureWord || ReadLE16(data + 4) != kFileSignatureHalf) {
    return 0;
  }
  // The build date offset is only meaningful inside an Encoding segment, so the type is checked
  // before the load.
  if (ReadLE16(data + kFileHeaderSize) != kSegEncoding) return 0;
  return LoadU32(data + kBuildDateFileOffset);
}

}  // namespace translating::native_app::mergeddict
