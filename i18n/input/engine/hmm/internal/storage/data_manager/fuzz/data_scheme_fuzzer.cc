// Data schemes and model data read by the data manager. The first byte
// picks what the rest is:
//   0  a serialized DataScheme, enrolled beside an entry already there;
//   1  a model behind a type-name header;
//   2  a data type byte, a type-name field and model bytes, made into a
//      model by the generic creator.
// Checks: a scheme that does not parse or has another format version
// enrols nothing and keeps what was there; no entry is enrolled by a path,
// and every file enrolled lies below the scheme's base directory; a scheme
// that reports success enrolled every id; withdrawing it leaves none; a
// model never reads past its bytes.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "absl/container/flat_hash_set.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_info.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_model_creator.h"
#include "i18n/input/engine/hmm/internal/storage/base/reffed_ptr.h"
#include "i18n/input/engine/hmm/internal/storage/data_manager/storage_utils.h"
#include "i18n/input/engine/hmm/public/data_model_interface.h"
#include "i18n/input/schemas/engine_hmm.pb.h"
#include "testing/fuzz/fuzz_support.h"
#include "testing/input_method_dictionaries/memory_chunk_bytes.h"

namespace {

namespace scheme_fuzz_hmm = ::i18n_input::engine::hmm;
using ::i18n_input::engine::MemoryChunk;

// Reads one length byte n, then n bytes.
class DataSchemeFuzzModel : public scheme_fuzz_hmm::DataModelInterface {
 public:
  absl::StatusOr<uint64_t> LoadFromMemoryChunk(const MemoryChunk& chunk,
                                               const std::string&) override {
    if (chunk.GetSize() == 0) return absl::InternalError("[DataSchemeFuzzModel] Empty.");
    const size_t n = chunk.GetConstBasePointer()[0];
    if (chunk.GetSize() < 1 + n) return absl::InternalError("[DataSchemeFuzzModel] Short.");
    read = 1 + n;
    return read;
  }
  size_t read = 0;
};

TOLVA_REGISTER_CLASS(scheme_fuzz_hmm::DataModelInterfaceRegisterer, DataSchemeFuzzModel,
                     "DataSchemeFuzzModel");

using SchemeFuzzModel =
    refcount::reffed_ptr<scheme_fuzz_hmm::TaggedRefcountedPtr<scheme_fuzz_hmm::DataModelInterface>>;

// Whether the file open as `fd` lies below the directory `base`.
bool SchemeFuzzBelow(int fd, const std::string& base) {
  char opened[PATH_MAX + 1];
  const ssize_t n =
      readlink(absl::StrCat("/proc/self/fd/", fd).c_str(), opened, sizeof(opened) - 1);
  char* real_base = realpath(base.c_str(), nullptr);
  if (n < 0 || real_base == nullptr) {
    free(real_base);
    return false;
  }
  std::string prefix(real_base);
  free(real_base);
  if (prefix != "/") prefix += "/";
  return absl::StartsWith(absl::string_view(opened, static_cast<size_t>(n)), prefix);
}

void SchemeFuzzEnroll(const std::string& bytes) {
  scheme_fuzz_hmm::DataManager manager;
  scheme_fuzz_hmm::DataInfo before(scheme_fuzz_hmm::proto::SPECIFIED_TYPE_NAME,
                                   tolva_testing::ChunkOf("\x02" "ab"));
  before.type_name = "DataSchemeFuzzModel";
  FUZZ_CHECK(manager.EnrollData("before", before));
  SchemeFuzzModel held(manager.RefAndGetDataModel("before"));
  FUZZ_CHECK(held);

  scheme_fuzz_hmm::proto::DataScheme scheme;
  const bool parses = scheme.ParseFromString(bytes);
  const bool enrolled = manager.EnrollDataScheme(bytes);
  const bool readable = parses && (!scheme.has_format_version() || scheme.format_version() == 2);
  if (!readable) {
    FUZZ_CHECK(!enrolled);
    for (const auto& item : scheme.data_info()) {
      FUZZ_CHECK(item.data_id() == "before" || !manager.IsDataEnrolled(item.data_id()));
    }
  }
  absl::flat_hash_set<std::string> ids;
  for (const auto& item : scheme.data_info()) ids.insert(item.data_id());
  const bool before_named = ids.contains("before");
  // Only a readable scheme that names the entry may replace it; the held
  // model works either way.
  if (!readable || !before_named) FUZZ_CHECK(held->tag() == 0);
  FUZZ_CHECK(dynamic_cast<DataSchemeFuzzModel*>(held->get())->read == 3);
  for (const std::string& id : ids) {
    if (enrolled) FUZZ_CHECK(manager.IsDataEnrolled(id)) << id;
    const scheme_fuzz_hmm::DataInfo* info = manager.GetDataInfo(id);
    if (info == nullptr) continue;
    FUZZ_CHECK(info->data_path.empty()) << "enrolled by path: " << info->data_path;
    if (info->fd >= 0) {
      FUZZ_CHECK(SchemeFuzzBelow(info->fd, scheme.base_directory())) << id;
    } else {
      // Data in memory (linked-in symbols): safe to make a model of.
      SchemeFuzzModel model(manager.RefAndGetDataModel(id));
    }
  }
  if (readable) {
    manager.WithdrawDataScheme(bytes);
    for (const std::string& id : ids) FUZZ_CHECK(!manager.IsDataEnrolled(id)) << id;
  }
}

void SchemeFuzzNameHeader(const std::string& bytes) {
  size_t consumed = 0;
  std::unique_ptr<scheme_fuzz_hmm::DataModelInterface> model(
      scheme_fuzz_hmm::storage_utils::CreateModelWithNameHeader(tolva_testing::ChunkOf(bytes), "",
                                                                &consumed));
  if (model == nullptr) return;
  FUZZ_CHECK(consumed <= bytes.size()) << consumed;
  if (auto* fuzz_model = dynamic_cast<DataSchemeFuzzModel*>(model.get())) {
    const size_t header = 24;  // length, "DataSchemeFuzzModel", 1 byte to 8
    FUZZ_CHECK(consumed == header + fuzz_model->read) << consumed;
  }
}

void SchemeFuzzCreate(tolva_fuzz::FuzzInput& in) {
  const int32_t data_type = in.Byte();
  const std::string type_name = in.Field();
  scheme_fuzz_hmm::DataInfo info(data_type, tolva_testing::ChunkOf(in.Rest()));
  info.type_name = type_name;
  if (!info.IsValid()) return;
  scheme_fuzz_hmm::GenericDataModelCreator creator(nullptr);
  std::unique_ptr<scheme_fuzz_hmm::DataModelInterface> model(creator.Create("id", &info));
  if (auto* fuzz_model = dynamic_cast<DataSchemeFuzzModel*>(model.get())) {
    FUZZ_CHECK(fuzz_model->read <= in.Rest().size());
  }
}

}  // namespace

TOLVA_FUZZ_TARGET(data_scheme_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  switch (in.Byte() % 3) {
    case 0:
      SchemeFuzzEnroll(std::string(in.Rest()));
      break;
    case 1:
      SchemeFuzzNameHeader(std::string(in.Rest()));
      break;
    default:
      SchemeFuzzCreate(in);
      break;
  }
  return 0;
}
