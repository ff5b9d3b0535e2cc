#include "i18n/input/engine/hmm/internal/decoder/engine/scheme_utils.h"

#include <string>

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "file/package_dir.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/mmap.h"

namespace i18n_input::engine::hmm {
namespace {

// The whole file, read through a read-only mapping; false for a file that is
// missing, unreadable or empty.
bool MapSchemeFile(const std::string& path, std::string* contents) {
  FileMMapFactory::Status status;
  MemoryChunk chunk(FileMMapFactory::Create(path, MMap::kReadOnly, /*create=*/false, 0, &status));
  if (chunk.GetSize() == 0) {
    LOG(ERROR) << "Unable to load " << path;
    return false;
  }
  const auto* bytes = reinterpret_cast<const char*>(chunk.GetConstBasePointer());
  contents->assign(bytes, chunk.GetSize());
  return true;
}

// Binary after resolving; logs and answers false for text and unknown forms.
bool IsBinaryScheme(const std::string& name, SchemeFileFormat format) {
  switch (ResolveFileFormat(name, format)) {
    case BINARY_SCHEME_FILE:
      return true;
    case TEXTPB_SCHEME_FILE:
      LOG(ERROR) << "Text format is not supported.";
      return false;
    default:
      return false;
  }
}

// Whether every file the scheme names is a file of its package, so that one
// bad entry refuses the scheme before anything of it is enrolled.
bool NamesOnlyPackageFiles(const proto::DataScheme& scheme, const std::string& base_directory) {
  for (const proto::DataInfo& info : scheme.data_info()) {
    absl::Status named;
    switch (info.location_type()) {
      case proto::ABSOLUTE_PATH_LOCATION:
        named = absl::InvalidArgumentError("an absolute location names no file of the package");
        break;
      case proto::RELATIVE_PATH_LOCATION:
      case proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION:
        named = base_directory.empty()
                    ? absl::InvalidArgumentError("no package directory to read it from")
                    : file::CheckPackageName(info.location());
        break;
      default:
        continue;
    }
    if (!named.ok()) {
      LOG(ERROR) << "Data location refused: " << info.data_id() << " at " << info.location()
                 << ": " << named.message();
      return false;
    }
  }
  return true;
}

}  // namespace

bool GetDataScheme(const std::string& path, const std::string& contents, SchemeFileFormat format,
                   proto::DataScheme* scheme) {
  if (!IsBinaryScheme(path, format)) return false;
  if (!scheme->ParseFromString(contents)) {
    LOG(ERROR) << "Failed to parse binary data scheme file: " << path;
    return false;
  }
  return true;
}

bool EnrollDataSchemeFromFile(const std::string& path, SchemeFileFormat format,
                              const std::string& base_directory, HmmEngineFactory* factory) {
  DataManager* data_manager = factory->GetDataManager();
  std::string contents;
  // The data manager takes an empty scheme as a valid one: an unreadable
  // file must not pass for a package without data.
  if (!MapSchemeFile(path, &contents)) return false;
  proto::DataScheme scheme;
  if (!GetDataScheme(path, contents, format, &scheme)) return false;
  if (!NamesOnlyPackageFiles(scheme, base_directory)) return false;
  // The directory is the caller's: a scheme file does not choose where its
  // files are read from.
  scheme.set_base_directory(base_directory);
  return data_manager->EnrollDataScheme(scheme.SerializeAsString());
}

bool EnrollSettingSchemeFromFile(const std::string& path, SchemeFileFormat format,
                                 const std::string& engine_id, const std::string& user_id,
                                 HmmEngineFactory* factory) {
  std::string contents;
  if (!MapSchemeFile(path, &contents)) return false;
  return EnrollSettingSchemeFromBuffer(path, contents, format, engine_id, user_id, factory);
}

bool EnrollSettingSchemeFromBuffer(const std::string& name, const std::string& contents,
                                   SchemeFileFormat format, const std::string& engine_id,
                                   const std::string& user_id, HmmEngineFactory* factory) {
  SettingManager* setting_manager = factory->GetSettingManager();
  if (!IsBinaryScheme(name, format)) return false;
  proto::SettingScheme scheme;
  if (!scheme.ParseFromString(contents)) {
    LOG(ERROR) << "Failed to parse binary setting scheme file: " << name;
    return false;
  }
  const std::string& id = engine_id.empty() ? scheme.engine_id() : engine_id;
  if (id.empty()) {
    LOG(ERROR) << "Engine id not specified.";
    return false;
  }
  return setting_manager->EnrollSettingScheme(id, user_id, contents);
}

}  // namespace i18n_input::engine::hmm
