// In-memory models: a model that arrives as one memory image whose data
// store holds its TaskSpec (key "TASK-SPEC-#@") and its input files (keyed
// by the file paths the TaskSpec gives its inputs).
//
//   ScopedInMemoryModel model("sort-reordering", image);   // a TaskContext
//   absl::string_view network = GetBytesForInput(&model, "network");
//
// A ScopedInMemoryModel registers its model in a process-wide registry for
// its lifetime, under the first free key of name, name_1, ..., name_99, and
// keeps the key as the parameter "MODEL-KEY-1@%". The image bytes are not
// copied: they must stay valid and unchanged while the object lives, and
// views from GetBytesForInput point into them. Failures are logged and give
// empty views, false results or a context without a model key.
#ifndef NLP_POMAR_COMPONENTS_COMMON_MOBILE_IN_MEMORY_MODEL_H_
#define NLP_POMAR_COMPONENTS_COMMON_MOBILE_IN_MEMORY_MODEL_H_

#include <cstddef>
#include <string>

#include "absl/strings/string_view.h"
#include "nlp/pomar/components/common/mobile/data_store.pb.h"
#include "nlp/pomar/components/common/mobile/memory_image_reader.h"
#include "nlp/pomar/components/common/mobile/task_context.h"
#include "nlp/pomar/components/common/mobile/task_spec.pb.h"

namespace nlp_pomar {
namespace mobile {
namespace memory_image {

// The entries of a memory image's data store, served as views into it.
class DataStore : public MemoryImageReader<DataStoreProto> {
 public:
  explicit DataStore(absl::string_view image);

  // The bytes of the blob that the entry `key` names; the empty view, after
  // an error log, for an invalid store, an unknown key and an entry that
  // names no blob.
  absl::string_view GetData(const std::string& key) const;
};

}  // namespace memory_image

class InMemoryModelData : public memory_image::DataStore {
 public:
  static constexpr char kTaskSpecDataStoreEntryName[] = "TASK-SPEC-#@";

  using DataStore::DataStore;

  absl::string_view GetBytesForInputFile(const std::string& file) const { return GetData(file); }
  bool GetTaskSpec(TaskSpec* spec) const;
};

// Every parameter of `spec` becomes a context parameter; an input with one
// part becomes an input path, one without parts is skipped, one with more
// fails (and then no parameter is copied). False for a null context.
bool FillTaskContextFromSpec(TaskContext* context, const TaskSpec& spec);

class ScopedInMemoryModel : public TaskContext {
 public:
  static constexpr char kModelKeyParameter[] = "MODEL-KEY-1@%";

  ScopedInMemoryModel(const std::string& name, absl::string_view image);
  ScopedInMemoryModel(const std::string& name, const void* image, size_t size);
  ~ScopedInMemoryModel();
  ScopedInMemoryModel(const ScopedInMemoryModel&) = delete;
  ScopedInMemoryModel& operator=(const ScopedInMemoryModel&) = delete;
};

// The bytes of the input `input_name` of the model behind `context`; a
// null view, after an error log, when they cannot be found.
absl::string_view GetBytesForInput(TaskContext* context, const std::string& input_name);

// The same as a pointer and a size: null and 0 when not found.
void GetBytesForInput(TaskContext* context, const std::string& input_name, const char** data,
                      size_t* size);

}  // namespace mobile
}  // namespace nlp_pomar

#endif  // NLP_POMAR_COMPONENTS_COMMON_MOBILE_IN_MEMORY_MODEL_H_
