// One entry of an embedded file table laid into the image: 40 bytes, the
// table ended by an all-zero entry. Mounting does not check the digest.
#ifndef TOLVA_BASE_INIT_FILE_TOC_H_
#define TOLVA_BASE_INIT_FILE_TOC_H_

#include <cstddef>

struct FileToc {
  const char* name;  // relative path, NUL-terminated; null ends the table
  const char* data;  // followed by one zero byte not counted in size
  size_t size;
  unsigned char digest[16];  // MD5 of the contents
};
static_assert(sizeof(FileToc) == 40, "FileToc entries are 40 bytes");

#endif  // TOLVA_BASE_INIT_FILE_TOC_H_
