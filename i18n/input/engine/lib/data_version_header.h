// The 16-byte version header at the start of versioned dictionary images:
// the checksum of bytes 8-15 (a degree-32 Checksummer, zero-extended), then
// the major and minor version. A checksum word of 0 means no version is set.
#ifndef I18N_INPUT_ENGINE_LIB_DATA_VERSION_HEADER_H_
#define I18N_INPUT_ENGINE_LIB_DATA_VERSION_HEADER_H_

#include <cstdint>

namespace i18n_input::engine {

struct DataVersionHeader {
  uint64_t checksum = 0;
  uint32_t major_version = 0;
  uint32_t minor_version = 0;
};
static_assert(sizeof(DataVersionHeader) == 16, "the header is 16 bytes on disk");

}  // namespace i18n_input::engine

#endif  // I18N_INPUT_ENGINE_LIB_DATA_VERSION_HEADER_H_
