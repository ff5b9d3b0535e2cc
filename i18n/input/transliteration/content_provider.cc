#include "i18n/input/transliteration/content_provider.h"

#include <string>
#include <utility>

#include "absl/log/log.h"
#include "file/path.h"
#include "i18n/input/engine/hmm/internal/decoder/scheme_file_format.h"
#include "i18n/input/engine/hmm/internal/decoder/scheme_utils.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/mmap.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::transliteration {
namespace {

namespace hmm = ::i18n_input::engine::hmm;

// The file `name` of `dir` handed to the provider under `name`.
bool CopyFileIntoProvider(const std::string& dir, const std::string& name,
                          ContentProviderInterface* provider, std::string* copy = nullptr) {
  std::string bytes;
  if (!ReadModelFile(file::JoinPath(dir, name), &bytes)) return false;
  if (copy != nullptr) *copy = bytes;
  return provider->SetContent(name, std::move(bytes));
}

}  // namespace

bool ReadModelFile(const std::string& path, std::string* bytes) {
  engine::FileMMapFactory::Status status;
  const engine::MemoryChunk chunk(
      engine::FileMMapFactory::Create(path, engine::MMap::kReadOnly, /*create=*/false, 0, &status));
  if (chunk.GetSize() == 0) {
    LOG(ERROR) << "Unable to load " << path;
    return false;
  }
  bytes->assign(reinterpret_cast<const char*>(chunk.GetConstBasePointer()), chunk.GetSize());
  return true;
}

bool ContentProviderInterface::SetContent(const std::string& name, std::string content) {
  LOG(ERROR) << "SetContent is not implemented yet";
  return false;
}

bool ContentProviderInterface::SetHmmDecoderData(const proto::HmmDecoderOptions& options) {
  const std::string& dir = options.model_dir();
  const std::string& scheme_name = options.data_scheme_file_name();
  std::string scheme_bytes;
  if (!CopyFileIntoProvider(dir, scheme_name, this, &scheme_bytes)) return false;
  hmm::proto::DataScheme scheme;
  if (!hmm::GetDataScheme(scheme_name, scheme_bytes,
                          hmm::SchemeFileFormatFromString(options.data_scheme_file_format()),
                          &scheme)) {
    return false;
  }
  for (const hmm::proto::DataInfo& entry : scheme.data_info()) {
    // The provider's names are the scheme's locations: a location that
    // could leave the directory is no file of it.
    if (!file::IsPackageRelative(entry.location())) {
      LOG(ERROR) << "Data location leaves " << dir << ": " << entry.location();
      return false;
    }
    if (!CopyFileIntoProvider(dir, entry.location(), this)) return false;
  }
  return CopyFileIntoProvider(dir, options.setting_scheme_file_name(), this);
}

ContentProviderByFileHandle::ContentProviderByFileHandle(ResourceToFileHandle resources)
    : resources_(std::move(resources)) {}

absl::string_view ContentProviderByFileHandle::GetContent(const std::string& name) const {
  const auto found = resources_.find(name);
  if (found == resources_.end() || found->second == nullptr) return {};
  return absl::string_view(static_cast<const char*>(found->second->data()),
                           static_cast<size_t>(found->second->length()));
}

}  // namespace i18n_input::transliteration
