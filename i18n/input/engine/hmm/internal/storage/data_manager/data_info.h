// DataInfo: where one enrolled data set's bytes are (a file, a range of an
// open descriptor, or a memory chunk), which kind of data it is, and which
// creator turns it into a model with which load options.
//
//   DataInfo info(proto::STATIC_DICTIONARY_DATA, "/data/dict.bin");
//   if (info.IsValid()) manager.EnrollData("dict", info);
#ifndef I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_
#define I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_

#include <cstdint>
#include <string>

#include "i18n/input/engine/lib/memory_chunk.h"

namespace i18n_input::engine::hmm {

class DataInfo {
 public:
  enum FileType : int32_t {
    MMAP_FILE = 0,
    // Read into memory: not available here.
    NON_MMAP_FILE = 1,
    MEMORY_CHUNK = 2,
    UNSPECIFIED_FILE_TYPE = 3,
  };

  DataInfo() = default;
  DataInfo(int32_t data_type, std::string path, FileType file_type = MMAP_FILE);
  // SPECIFIED_TYPE_NAME data of the class registered as `type_name`.
  DataInfo(std::string type_name, std::string path, FileType file_type = MMAP_FILE);
  // `length` bytes at `offset` of `fd`, which stays the caller's.
  DataInfo(int32_t data_type, int32_t fd, int32_t offset, int32_t length);
  DataInfo(int32_t data_type, const MemoryChunk& chunk);

  // Logs the first rule it breaks.
  bool IsValid() const;
  std::string DebugString() const;

  int32_t data_type = 0;  // a proto::DataType
  std::string type_name;
  // Empty: "GenericDataModelCreator".
  std::string creator_type_name;
  FileType file_type = UNSPECIFIED_FILE_TYPE;
  std::string data_path;
  int32_t fd = -1;
  int32_t offset = 0;
  int32_t length = 0;
  MemoryChunk memory_chunk;
  // A serialized LoadOption.
  std::string load_options;
};

}  // namespace i18n_input::engine::hmm

#endif  // I18N_INPUT_ENGINE_HMM_INTERNAL_STORAGE_DATA_INFO_H_
