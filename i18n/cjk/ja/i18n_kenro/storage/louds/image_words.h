// The 32-bit words of the dictionary images, read in the machine's byte
// order from any alignment.
#ifndef I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_IMAGE_WORDS_H_
#define I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_IMAGE_WORDS_H_

#include <cstdint>
#include <cstring>

namespace i18n_kenro {
namespace storage {
namespace louds {

inline int32_t ReadInt32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

}  // namespace louds
}  // namespace storage
}  // namespace i18n_kenro

#endif  // I18N_CJK_JA_I18N_KENRO_STORAGE_LOUDS_IMAGE_WORDS_H_
