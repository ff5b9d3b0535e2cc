/*
 * Supplies engine files as bytes looked up by name, and fills a provider from a model directory.
 * SetHmmDecoderData opens the directory as a package and passes each file through a helper to the
 * virtual SetContent, so a subclass decides where the bytes go. The data scheme goes first,
 * because parsing it yields the names of the data files that follow. The provider over file
 * handles is fixed at construction and does not override SetContent, so loading a directory into
 * it fails at the first file.
 */
#include "i18n/input/transliteration/content_provider.h"

#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "file/package_dir.h"
#include "i18n/input/engine/hmm/engine.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/mmap.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::transliteration {
namespace {

namespace hmm = ::i18n_input::engine::hmm;

// The file `name` of the package handed to the provider under `name`; an
// empty file counts as missing.
bool CopyFileIntoProvider(const file::PackageDir& package, const std::string& name,
                          ContentProviderInterface* provider, std::string* copy = nullptr) {
  absl::StatusOr<std::string> bytes = package.ReadFile(name);
  // The ok() test must come first: the string may be looked at only when the read succeeded.
  if (!bytes.ok() || bytes->empty()) {
    LOG(ERROR) << "Unable to load " << name << " of " << package.path() << ": "
               << (bytes.ok() ? "empty file" : bytes.status().message());
    return false;
  }
  // The copy has to be taken before the next line moves the bytes away.
  if (copy != nullptr) *copy = *bytes;
  return provider->SetContent(name, *std::move(bytes));
}

}  // namespace

bool ReadModelFile(const std::string& path, std::string* bytes) {
  engine::FileMMapFactory::Status status;
  const engine::MemoryChunk chunk(
      engine::FileMMapFactory::Create(path, engine::MMap::kReadOnly, /*create=*/false, 0, &status));
  // The size alone decides; the status filled in by Create is not consulted.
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
  absl::StatusOr<file::PackageDir> package = file::PackageDir::Open(options.model_dir());
  if (!package.ok()) {
    LOG(ERROR) << package.status().message();
    return false;
  }
  const std::string& scheme_name = options.data_scheme_file_name();
  std::string scheme_bytes;
  // The scheme's bytes are needed twice, by the provider and by the parser below, hence the extra
  // copy. A failure here or later returns at once, and files already handed over are not
  // withdrawn.
  if (!CopyFileIntoProvider(*package, scheme_name, this, &scheme_bytes)) return false;
  hmm::proto::DataScheme scheme;
  if (!hmm::GetDataScheme(scheme_name, scheme_bytes,
                          hmm::SchemeFileFormatFromString(options.data_scheme_file_format()),
                          &scheme)) {
    return false;
  }
  // The provider's names are the scheme's locations, files of the package.
  for (const hmm::proto::DataInfo& entry : scheme.data_info()) {
    if (!CopyFileIntoProvider(*package, entry.location(), this)) return false;
  }
  // The setting scheme is passed on unparsed; only the data scheme is interpreted here.
  return CopyFileIntoProvider(*package, options.setting_scheme_file_name(), this);
}

ContentProviderByFileHandle::ContentProviderByFileHandle(ResourceToFileHandle resources)
    : resources_(std::move(resources)) {}

absl::string_view ContentProviderByFileHandle::GetContent(const std::string& name) const {
  const auto found = resources_.find(name);
  // A name mapped to a null handle counts as absent, just like an unknown name.
  if (found == resources_.end() || found->second == nullptr) return {};
  return absl::string_view(static_cast<const char*>(found->second->data()),
                           static_cast<size_t>(found->second->length()));
}

}  // namespace i18n_input::transliteration
