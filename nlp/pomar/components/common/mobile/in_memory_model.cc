/*
 * Serves the files of a model out of a memory image that the caller keeps. Building a scoped model
 * parses the task spec from the image, copies its paths and parameters into the context, then
 * registers the model and stores its key in that same context. A later request for bytes goes from
 * input name to path and from key to registered model, which looks the path up in its data store.
 * One mutex guards the registry for adding, finding and removing models.
 */
#include "nlp/pomar/components/common/mobile/in_memory_model.h"

#include <climits>
#include <map>
#include <memory>

#include "absl/log/log.h"
#include "absl/synchronization/mutex.h"
#include "base/sync/singleton.h"
#include "strings/encoding/log_excerpt.h"

namespace nlp_pomar {
namespace mobile {
namespace memory_image {

// The base class reads the image here. A failure is only logged and the object still exists, so
// GetData tests success() again on each call.
DataStore::DataStore(absl::string_view image)
    : MemoryImageReader<DataStoreProto>(image.data(), image.size()) {
  if (!success()) LOG(ERROR) << "Unable to successfully initialize DataStore.";
}

absl::string_view DataStore::GetData(const std::string& key) const {
  if (!success()) {
    LOG(ERROR) << "DataStore::GetData(" << TOLVAx_strings::LogExcerpt(key) << ")"
               << " called on invalid DataStore; will return empty data chunk";
    return absl::string_view();
  }
  const auto& entries = trimmed_proto().entry();
  auto it = entries.find(key);
  if (it == entries.end()) {
    LOG(ERROR) << "Unknown key: " << TOLVAx_strings::LogExcerpt(key)
               << "; will return empty data chunk";
    return absl::string_view();
  }
  if (it->second.data_case() == DataStoreEntryBytes::kBlobIndex) {
    return data_blob_view(it->second.blob_index()).ToStringView();
  }
  LOG(ERROR) << "DataStoreEntryBytes with no blob_index; " << "will return empty data chunk.";
  return absl::string_view();
}

}  // namespace memory_image

bool InMemoryModelData::GetTaskSpec(TaskSpec* spec) const {
  const absl::string_view bytes = GetBytesForInputFile(kTaskSpecDataStoreEntryName);
  // A null pointer, not a zero size, marks a missing entry.
  if (bytes.data() == nullptr) {
    LOG(ERROR) << "Can't find data blob for TaskSpec, i.e., entry " << kTaskSpecDataStoreEntryName;
    return false;
  }
  // The parser takes an int length, so the size is compared with INT_MAX before the cast, which
  // could otherwise change it.
  if (bytes.size() > static_cast<size_t>(INT_MAX) ||
      !spec->ParseFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
    LOG(ERROR) << "Error parsing TaskSpec";
    return false;
  }
  return true;
}

bool FillTaskContextFromSpec(TaskContext* context, const TaskSpec& spec) {
  if (context == nullptr) return false;
  for (const TaskInput& input : spec.input()) {
    if (input.part_size() == 0) continue;
    // Paths set for earlier inputs stay in the context when a later input fails here.
    if (input.part_size() > 1) {
      LOG(ERROR) << "Unsupported: TaskInput " << input.name() << " has " << input.part_size()
                 << " > 1 files";
      return false;
    }
    context->SetInputPath(input.name(), input.part(0).file_path());
  }
  for (const TaskSpec_Parameter& parameter : spec.parameter()) {
    context->SetParameter(parameter.name(), parameter.value());
  }
  return true;
}

namespace {

// The live in-memory models by key; owns them.
struct InMemoryModelRegistry {
  absl::Mutex mu;
  std::map<std::string, InMemoryModelData*> models ABSL_GUARDED_BY(mu);
};

InMemoryModelRegistry* ModelRegistry() { return Singleton<InMemoryModelRegistry>::get(); }

// Registers `model` (taken over) under the first free key of name, name_1,
// ..., name_99; the key, or "" when all are taken (the model is deleted).
std::string RegisterInMemoryModel(const std::string& name, InMemoryModelData* model) {
  InMemoryModelRegistry* registry = ModelRegistry();
  absl::MutexLock lock(&registry->mu);
  for (int i = 0; i < 100; ++i) {
    const std::string key = i == 0 ? name : name + "_" + std::to_string(i);
    // emplace leaves an existing entry alone and reports false, so a taken key moves the loop on:
    // with sort and sort_1 in use, the model lands under sort_2.
    if (registry->models.emplace(key, model).second) {
      LOG(INFO) << "Registered model under key " << key;
      return key;
    }
  }
  LOG(ERROR) << "Unable to register " << name;
  // The caller has already released its unique_ptr, so without this the model would leak.
  delete model;
  return "";
}

}  // namespace

// A null image becomes an empty view whatever size is passed.
ScopedInMemoryModel::ScopedInMemoryModel(const std::string& name, const void* image, size_t size)
    : ScopedInMemoryModel(
          name, image == nullptr ? absl::string_view()
                                 : absl::string_view(static_cast<const char*>(image), size)) {}

ScopedInMemoryModel::ScopedInMemoryModel(const std::string& name, absl::string_view image) {
  auto model = std::make_unique<InMemoryModelData>(image);
  TaskSpec spec;
  if (!model->GetTaskSpec(&spec)) {
    LOG(ERROR) << "Unable to get TaskSpec";
    return;
  }
  // Neither failure return leaves a model key behind, because parameters are copied only after all
  // inputs pass. The destructor then finds no key and removes nothing, while the unique_ptr frees
  // the model.
  if (!FillTaskContextFromSpec(this, spec)) {
    LOG(ERROR) << "Unable to fill TaskContext from spec";
    return;
  }
  // The key parameter is ours: a model's own spec must not name another
  // model's key, which the destructor would then delete.
  SetParameter(kModelKeyParameter, RegisterInMemoryModel(name, model.release()));
}

ScopedInMemoryModel::~ScopedInMemoryModel() {
  // The key is read back from the context, so the parameter must stay as the constructor set it
  // for the right model to be removed.
  const std::string key = Get(kModelKeyParameter, "");
  if (key.empty()) return;
  InMemoryModelRegistry* registry = ModelRegistry();
  absl::MutexLock lock(&registry->mu);
  auto it = registry->models.find(key);
  if (it == registry->models.end()) return;
  // The map holds raw pointers, so erasing the entry would not free the model. Both steps happen
  // under the lock, so no lookup can find a deleted model.
  delete it->second;
  registry->models.erase(it);
}

void GetBytesForInput(TaskContext* context, const std::string& input_name, const char** data,
                      size_t* size) {
  *data = nullptr;
  *size = 0;
  // The outputs are already null and 0 at this point, so each early return below reports not
  // found.
  const std::string path = context->GetInputPath(input_name);
  if (path.empty()) {
    LOG(ERROR) << "No file name for TaskInput " << input_name;
    return;
  }
  const std::string key = context->Get(ScopedInMemoryModel::kModelKeyParameter, "");
  if (key.empty()) {
    LOG(ERROR) << "No model key among TaskContext parameters";
    return;
  }
  InMemoryModelRegistry* registry = ModelRegistry();
  // The view is taken under the lock: a model that goes meanwhile is not
  // read. The bytes themselves are the caller's and stay valid.
  absl::MutexLock lock(&registry->mu);
  auto it = registry->models.find(key);
  if (it == registry->models.end()) {
    LOG(ERROR) << "No model registered under key " << TOLVAx_strings::LogExcerpt(key)
               << "; most likely, this is an internal error";
    return;
  }
  // An unknown path gives a view with null data, so it reaches the caller just like the early
  // returns.
  const absl::string_view bytes = it->second->GetBytesForInputFile(path);
  *data = bytes.data();
  *size = bytes.size();
}

absl::string_view GetBytesForInput(TaskContext* context, const std::string& input_name) {
  const char* data = nullptr;
  size_t size = 0;
  GetBytesForInput(context, input_name, &data, &size);
  return data == nullptr ? absl::string_view() : absl::string_view(data, size);
}

}  // namespace mobile
}  // namespace nlp_pomar
