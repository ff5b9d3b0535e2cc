/*
 * Fills in and checks the description of where a data set's bytes lie and which model class reads
 * them. The constructors set the fields for one kind of source each and leave the rest at their
 * defaults. IsValid then looks at the type, the creator and the source in that order, and stops at
 * the first problem. It compares fields and registered names only, without opening a path or
 * touching a descriptor.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"

#include <cstdint>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/registerer_model_factory.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {

DataInfo::DataInfo(int32_t data_type, std::string path, FileType file_type)
    : data_type(data_type), file_type(file_type), data_path(std::move(path)) {}

DataInfo::DataInfo(std::string type_name, std::string path, FileType file_type)
    : data_type(proto::SPECIFIED_TYPE_NAME),
      type_name(std::move(type_name)),
      file_type(file_type),
      data_path(std::move(path)) {}

// Shares MMAP_FILE with the path constructors; the empty data_path is what tells a descriptor
// range from a file.
DataInfo::DataInfo(int32_t data_type, int32_t fd, int32_t offset, int32_t length)
    : data_type(data_type), file_type(MMAP_FILE), fd(fd), offset(offset), length(length) {}

DataInfo::DataInfo(int32_t data_type, const MemoryChunk& chunk)
    : data_type(data_type), file_type(MEMORY_CHUNK), memory_chunk(chunk) {}

bool DataInfo::IsValid() const {
  if (data_type == proto::SPECIFIED_TYPE_NAME && !DataModelFactory::IsValidTypeName(type_name)) {
    LOG(ERROR) << "Invalid data type: " << type_name;
    return false;
  }
  if (data_type == proto::UNKNOWN_DATA_TYPE) {
    LOG(ERROR) << "Invalid data type.";
    return false;
  }
  // An empty name passes, as it selects the default creator.
  if (!creator_type_name.empty() &&
      !DataModelCreatorInterfaceRegisterer::Contains(creator_type_name)) {
    LOG(ERROR) << "Invalid data model creator type: " << creator_type_name;
    return false;
  }
  if (!data_path.empty()) {
    if (file_type != MMAP_FILE && file_type != NON_MMAP_FILE) {
      LOG(ERROR) << "File type must be either MMAP_FILE or NON_MMAP_FILE.";
      return false;
    }
    // -1 means that no descriptor was given, so any other value beside a path, even a negative
    // one, leaves two competing sources.
    if (fd != -1) {
      LOG(ERROR) << "Should not specify both file_path and fd.";
      return false;
    }
    if (file_type == NON_MMAP_FILE) {
      LOG(ERROR) << "NON_MMAP_FILE is only supported for server use.";
      return false;
    }
    return true;
  }
  // Neither path nor descriptor: memory chunks end here, and an empty chunk is accepted too.
  if (fd == -1) return true;
  // Negative values other than -1 are refused without a log line.
  if (fd < 0) return false;
  // Offset 0 is fine but length 0 is not: (0, 1) passes, (0, 0) fails.
  if (offset < 0 || length <= 0) {
    LOG(ERROR) << "Invalid offset " << offset << " or length " << length;
    return false;
  }
  return true;
}

std::string DataInfo::DebugString() const {
  return absl::StrCat(absl::StrFormat("Data info %p", static_cast<const void*>(this)),
                      "\n  data_type: ", data_type, "\n  type_name: ", type_name,
                      "\n  creator_type_name: ", creator_type_name,
                      "\n  file_type: ", static_cast<int32_t>(file_type),
                      "\n  data_path: ", data_path, "\n  fd: ", fd, " offset: ", offset,
                      " length: ", length, "\n  memory chunk size: ", memory_chunk.GetSize());
}

}  // namespace i18n_input::engine::hmm
