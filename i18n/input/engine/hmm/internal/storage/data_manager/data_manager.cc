/*
 * Turns enrolled descriptions of data into cached, reference-counted models. A scheme is parsed
 * and its items are resolved one by one into a DataInfo, from a file below the package directory
 * or from symbols of the running program, and each result passes through EnrollData into
 * data_infos_. The first request for an id hands its entry to a creator and keeps the holder in
 * created_data_. Both maps share the data id as key, and whatever replaces or removes an entry
 * also releases the model made from it.
 */
#include "i18n/input/engine/hmm/internal/storage/data_manager/data_manager.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "absl/log/log.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/string_view.h"
#include "file/package_dir.h"
#include "file/unique_fd.h"
#include "i18n/input/engine/lib/memory_chunk.h"
#include "i18n/input/engine/lib/mmap.h"
#include "i18n/input/schemas/engine_hmm.pb.h"

namespace i18n_input::engine::hmm {
namespace {

// The file `location` of the package directory, opened below it: its
// descriptor in `*fd` (the manager enrols a duplicate) and the entry that
// names all of it.
absl::StatusOr<DataInfo> OpenPackageFile(const file::PackageDir& package,
                                         const proto::DataInfo& item, file::UniqueFd* fd) {
  // The package directory's refusal is passed on unchanged, so its wording ends up in the line
  // that EnrollDataScheme logs.
  absl::StatusOr<file::UniqueFd> opened = package.OpenFile(item.location());
  if (!opened.ok()) return opened.status();
  *fd = *std::move(opened);
  // The size is taken from the open descriptor, not from the name, so it belongs to the file that
  // was opened even if the name is replaced meanwhile.
  struct stat st;
  if (fstat(fd->get(), &st) != 0) {
    return absl::ErrnoToStatus(errno, absl::StrCat("Could not inspect ", item.location()));
  }
  // A range of a descriptor is counted in 32 bits.
  if (st.st_size <= 0 || st.st_size > INT32_MAX) {
    return absl::InvalidArgumentError(absl::StrCat(
        "Data file ", item.location(), " is empty or larger than ", INT32_MAX, " bytes"));
  }
  // The entry borrows the bare descriptor number, so *fd must stay open until EnrollData has
  // duplicated it. The check above makes the cast lossless: a file of 8 bytes gives offset 0 and
  // length 8.
  return DataInfo(item.data_type(), fd->get(), 0, static_cast<int32_t>(st.st_size));
}

// The bytes between the linked-in symbols "_binary_<name>_start" and
// "_binary_<name>_end" of the program, as a chunk that does not own them;
// false when either is missing or they are out of order.
bool FindLinkedData(const std::string& name, MemoryChunk* chunk) {
  const std::string start_symbol = absl::StrCat("_binary_", name, "_start");
  const std::string end_symbol = absl::StrCat("_binary_", name, "_end");
  // dlsym with RTLD_DEFAULT searches what is already loaded and loads nothing. It sees dynamic
  // symbols, so linked-in data must be exported to be found.
  const auto* start = static_cast<const uint8_t*>(dlsym(RTLD_DEFAULT, start_symbol.c_str()));
  const auto* end = static_cast<const uint8_t*>(dlsym(RTLD_DEFAULT, end_symbol.c_str()));
  // Equal addresses pass and give a chunk of size 0. Refusing end < start keeps the difference
  // below from wrapping to a huge unsigned size.
  if (start == nullptr || end == nullptr || end < start) return false;
  *chunk = MemoryChunk(new PointerWrapperMMap(start, static_cast<uint64_t>(end - start)));
  return true;
}

bool ParseDataScheme(const std::string& bytes, proto::DataScheme* scheme) {
  if (scheme->ParseFromString(bytes)) return true;
  LOG(ERROR) << "Unable to parse data scheme.";
  return false;
}

}  // namespace

// Gives up the map's reference to each cached holder. Unlike UnrefCreatedData it does not set the
// outdated tag, so a model held beyond this point keeps the tag it had.
DataManager::~DataManager() {
  absl::MutexLock lock(&mutex_);
  for (auto& [id, holder] : created_data_) {
    if (holder != nullptr) holder->DecRef();
  }
  created_data_.clear();
  CloseFileDescriptors();
}

// Validation reads just the caller's entry, so it needs no lock. An invalid entry returns before
// the id is touched, leaving an earlier entry and its cached model in service.
bool DataManager::EnrollData(const std::string& data_id, const DataInfo& info) {
  VLOG(1) << "Enroll data with data id: " << data_id << "\n" << info.DebugString();
  if (!info.IsValid()) return false;
  absl::MutexLock lock(&mutex_);
  return EnrollDataUnlocked(data_id, info);
}

bool DataManager::EnrollDataUnlocked(const std::string& data_id, const DataInfo& info) {
  // Any negative descriptor is stored as -1, the one value the closing code tests for.
  int fd = -1;
  if (info.fd >= 0) {
    // Our own descriptor, closed on exec so that no program this process
    // starts inherits it. Taken first: a failure leaves the entry as it was.
    fd = fcntl(info.fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      LOG(ERROR) << "Dup fd failed.";
      return false;
    }
  }
  DataInfo& entry = data_infos_[data_id];
  // Read before the assignment below overwrites it.
  const int old_fd = entry.fd;
  // Every field of the caller's entry, with the manager's own descriptor.
  entry = info;
  entry.fd = fd;
  if (old_fd != -1) close(old_fd);
  // The cached model came from the replaced entry. It is released even if the new entry equals the
  // old one, so the next request builds a new model.
  UnrefCreatedData(data_id);
  return true;
}

// Items are taken in order under separate locks, so other threads can see a scheme half enrolled,
// and an id that occurs twice ends up with its later entry.
bool DataManager::EnrollDataScheme(const std::string& serialized_scheme) {
  proto::DataScheme scheme;
  if (!ParseDataScheme(serialized_scheme, &scheme)) return false;
  // A scheme without a version passes; one that says 1 or 3 is refused before any item is looked
  // at.
  if (scheme.has_format_version() && scheme.format_version() != kFormatVersion) {
    LOG(ERROR) << "The format version of the model(" << scheme.format_version()
               << ") is incompatible with the hmm engine(" << kFormatVersion << ").";
    return false;
  }
  bool all_enrolled = true;
  // Opened at the first entry that names a file.
  std::optional<absl::StatusOr<file::PackageDir>> package;
  for (const proto::DataInfo& item : scheme.data_info()) {
    DataInfo info;
    // Ours until the entry is enrolled with a duplicate of it.
    file::UniqueFd fd;
    // In this switch `break` leads on to the enrolment below, while `continue` moves to the next
    // item and skips it.
    switch (item.location_type()) {
      case proto::ABSOLUTE_PATH_LOCATION:
        LOG(ERROR) << "Absolute data location refused: " << item.location();
        all_enrolled = false;
        continue;
      case proto::RELATIVE_PATH_LOCATION:
      case proto::SHARED_DATA_HMM_ENGINE_RELATIVE_PATH_LOCATION: {
        // The result is kept even when opening failed, so the directory is tried once and each
        // later file item fails with the same status.
        if (!package.has_value()) package = file::PackageDir::Open(scheme.base_directory());
        absl::StatusOr<DataInfo> opened =
            package->ok() ? OpenPackageFile(**package, item, &fd) : package->status();
        if (!opened.ok()) {
          LOG(ERROR) << "Unable to enrol data " << item.data_id() << ": "
                     << opened.status().message();
          all_enrolled = false;
          continue;
        }
        info = *std::move(opened);
        break;
      }
      case proto::SYMBOL_NAME_LOCATION: {
        // Only the program's own symbols are searched: opening the scheme's
        // library would run code named by data.
        MemoryChunk chunk;
        // A scheme that names a bundle library fails its symbol items even when the program itself
        // has the symbols.
        if (!scheme.bundle_library_file().empty() || !FindLinkedData(item.location(), &chunk)) {
          LOG(ERROR) << "Unable to load build-in data at: " << item.location()
                     << " with bundle library file: '" << scheme.bundle_library_file() << "'.";
          all_enrolled = false;
          continue;
        }
        info = DataInfo(item.data_type(), chunk);
        break;
      }
      default:
        LOG(ERROR) << "Unsupported data location type: "
                   << static_cast<int>(item.location_type());
        all_enrolled = false;
        continue;
    }
    // Set after the switch because the cases assign `info` as a whole. Absent options leave their
    // strings as they were; an empty creator name later selects the generic creator.
    info.type_name = item.type_name();
    if (item.has_load_option()) info.load_options = item.load_option().SerializeAsString();
    if (item.has_creator_type_name()) info.creator_type_name = item.creator_type_name();
    if (!EnrollData(item.data_id(), info)) all_enrolled = false;
  }
  return all_enrolled;
}

// The lock is held through Install, and absl::Mutex is not reentrant, so an installer must not
// call back into this manager's locking methods.
bool DataManager::InstallDataInStorage(const std::string& serialized_params) {
  absl::MutexLock lock(&mutex_);
  proto::InstallDataParams params;
  if (!params.ParseFromString(serialized_params)) {
    LOG(ERROR) << "Unable to parse data params to install.";
    return false;
  }
  if (!params.has_installer_type_name()) {
    LOG(ERROR) << "Data installer type is required.";
    return false;
  }
  const std::string& name = params.installer_type_name();
  if (!DataInstallerInterfaceRegisterer::Contains(name)) {
    LOG(ERROR) << "The installer type name " << name << " is incorrect.";
    return false;
  }
  auto installer = DataInstallerInterfaceRegisterer::CreateByName(name);
  if (!installer.ok() || *installer == nullptr || !(*installer)->Install(params)) {
    LOG(ERROR) << "Unable to install the data.";
    return false;
  }
  return true;
}

bool DataManager::IsDataEnrolled(const std::string& data_id) {
  absl::MutexLock lock(&mutex_);
  return data_infos_.contains(data_id);
}

bool DataManager::WithdrawData(const std::string& data_id) {
  {
    // The inner block releases the lock before the failure is logged.
    absl::MutexLock lock(&mutex_);
    auto it = data_infos_.find(data_id);
    if (it != data_infos_.end()) {
      // This changes created_data_ alone, so `it` stays valid for the close and the erase.
      UnrefCreatedData(data_id);
      if (it->second.fd != -1) close(it->second.fd);
      data_infos_.erase(it);
      return true;
    }
  }
  LOG(ERROR) << "Failed to find the data id: " << data_id;
  return false;
}

// Uses nothing but the ids: neither the format version nor the base directory is checked, and an
// unknown id does not stop the loop.
bool DataManager::WithdrawDataScheme(const std::string& serialized_scheme) {
  proto::DataScheme scheme;
  if (!ParseDataScheme(serialized_scheme, &scheme)) return false;
  bool all_withdrawn = true;
  for (const proto::DataInfo& item : scheme.data_info()) {
    if (!WithdrawData(item.data_id())) all_withdrawn = false;
  }
  return all_withdrawn;
}

// The lock covers the lookup, not the caller's later reads through the pointer.
const DataInfo* DataManager::GetDataInfo(const std::string& data_id) const {
  absl::ReaderMutexLock lock(&mutex_);
  return GetValidDataInfo(data_id);
}

TaggedRefcountedPtr<DataModelInterface>* DataManager::RefAndGetDataModel(
    const std::string& data_id) {
  absl::MutexLock lock(&mutex_);
  return RefAndGetDataModelUnlocked(data_id);
}

// Returns the cached holder or makes one. A failure on the way stores nothing, so the next request
// tries again.
TaggedRefcountedPtr<DataModelInterface>* DataManager::RefAndGetDataModelUnlocked(
    const std::string& data_id) {
  auto cached = created_data_.find(data_id);
  if (cached != created_data_.end() && cached->second != nullptr) {
    cached->second->IncRef();
    return cached->second;
  }
  const DataInfo* info = GetValidDataInfo(data_id);
  if (info == nullptr || info->data_type == proto::UNKNOWN_DATA_TYPE) return nullptr;
  const std::string& creator_name =
      info->creator_type_name.empty() ? GenericDataModelCreator::kName : info->creator_type_name;
  auto creator = DataModelCreatorInterfaceRegisterer::CreateByName(creator_name, this);
  if (!creator.ok() || *creator == nullptr) return nullptr;
  // The creator may fetch or enrol other ids through the delegate. Node storage keeps `info` in
  // place when that inserts entries, but iterators may not survive, so the map is searched afresh
  // below.
  DataModelInterface* model = (*creator)->Create(data_id, info);
  if (model == nullptr) return nullptr;
  auto* holder = new Holder(model);
  created_data_[data_id] = holder;
  // The holder's initial reference belongs to the map and this one to the caller: the count is 2
  // after the first request and 3 after a second.
  holder->IncRef();
  return holder;
}

// Validity is checked again here because EnrollDataUnlocked stores entries unchecked.
const DataInfo* DataManager::GetValidDataInfo(const std::string& data_id) const {
  auto it = data_infos_.find(data_id);
  if (it == data_infos_.end() || !it->second.IsValid()) return nullptr;
  return &it->second;
}

void DataManager::UnrefCreatedData(const std::string& data_id) {
  auto it = created_data_.find(data_id);
  if (it == created_data_.end() || it->second == nullptr) return;
  // Tagged first, since DecRef destroys the holder when the map had the last reference.
  it->second->set_tag(Holder::kOutdatedTag);
  it->second->DecRef();
  it->second = nullptr;
}

// The entries keep their closed numbers, so this suits the destructor, where the map is not used
// again.
void DataManager::CloseFileDescriptors() {
  for (auto& [id, info] : data_infos_) {
    if (info.fd != -1) close(info.fd);
  }
}

}  // namespace i18n_input::engine::hmm
