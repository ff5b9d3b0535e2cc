/*
 * Builds manifest objects in two ways and writes them back as JSON. One factory parses a manifest
 * file and takes the file names from it; the other takes the names from the caller and requires
 * the files to exist. In both, names become paths through the package directory's Resolve, and a
 * failure goes through Fail, which logs it, fills the caller's error and yields null. Saving uses
 * the stored type, names and directory, not the resolved paths.
 */
#include "sdk/downloads/tlv_model_manifest.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <tuple>
#include <utility>

#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "file/package_dir.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/url.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/core/tlv_log.h"
#include "sdk/core/tlv_utilities.h"
#include "util/path.h"

using platform::foundation::ErrorPtr;
using platform::foundation::Url;
using json = nlohmann::json;

namespace {

// Logs `message` as an error with `code` and returns null with an
// invalid-argument error carrying it.
std::shared_ptr<TLVModelManifest> Fail(long code, std::string message, ErrorPtr* error) {
  // The message is logged before it is moved into the error. The null result lets a factory end
  // with "return Fail(...)", while saving ignores it and returns false.
  TLVLogMessage(TLVLogLevelError, code, message);
  tlv_saveInvalidArgumentMLErrorWithDescription(std::move(message), error);
  return nullptr;
}

// The file `name` of the model directory, named by the package-name rule
// (file/package_dir.h): a manifest names only files of its own directory.
absl::StatusOr<std::string> FileOfDirectory(const std::string& directory,
                                            const std::string& name) {
  // A directory that cannot be opened and a name that is refused both come back as a failed
  // status, so callers need a single check.
  absl::StatusOr<file::PackageDir> package = file::PackageDir::Open(directory);
  if (!package.ok()) return package.status();
  return package->Resolve(name);
}

// A failed status counts as "does not exist", so a refused name is never looked up on disk. A
// plain string converts to an ok status, which lets the directory path be passed too.
bool Exists(const absl::StatusOr<std::string>& path) {
  return path.ok() && TLVFileManager::isFileReachableAtURL(Url::FileUrl(*path));
}

// A non-empty string member, or "".
std::string StringMember(const json& object, const char* key) {
  // An absent member, an empty string and a value of another type all give "", so {"modelFile": 5}
  // is reported as a missing 'modelFile'.
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

// Writes `data` to a new file beside `path`, flushes it and renames it over
// `path`, so a reader sees the old manifest or the new one, never a torn one.
bool AtomicallyWriteData(const std::string& data, const std::string& path) {
  // The temporary file shares the target's directory because rename cannot cross file systems.
  // mkstemp overwrites the six X's in place, so temp then holds the real name.
  std::string temp = absl::StrCat(path, ".tmp-XXXXXX");
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  const char* next = data.data();
  size_t left = data.size();
  bool ok = true;
  while (ok && left > 0) {
    ssize_t n = write(fd, next, left);
    // An interrupted call wrote nothing, so the same bytes are tried again. A result of zero
    // counts as failure below, as repeating it could loop forever.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    // write may take only part of the data: with 100 bytes left and 60 written, next moves on by
    // 60 and the loop goes round again for the other 40.
    next += n;
    left -= static_cast<size_t>(n);
  }
  // The flush comes before the rename, so the final name is not given to data that has yet to
  // reach storage.
  ok = ok && fsync(fd) == 0;
  // close stands on the left of && so that it runs even after a failed write or flush; its own
  // failure also fails the save.
  ok = (close(fd) == 0) && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  // Covers a failure at any step after creation, the rename included, so no temporary file is left
  // behind on purpose.
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

std::string TLVModelManifest::stringNameForModelType(TLVModelType /*modelType*/) {
  // The argument is ignored. Reading compares against this string and saving writes it, so a
  // changed value would make manifests saved earlier fail the type check.
  return "IMAGE_LABELING";
}

std::shared_ptr<TLVModelManifest> TLVModelManifest::initWithModelType(
    TLVModelType modelType, std::string modelDirectoryPath, const std::string& manifestFilename,
    ErrorPtr* error) {
  auto manifest = std::make_shared<TLVModelManifest>();
  manifest->model_directory_path_ = std::move(modelDirectoryPath);
  const std::string path = file::JoinPath(manifest->model_directory_path_, manifestFilename);

  // The opened directory is kept for the whole function: it reads the manifest here and resolves
  // the file names at the end.
  absl::StatusOr<file::PackageDir> directory =
      file::PackageDir::Open(manifest->model_directory_path_);
  absl::StatusOr<std::string> data =
      directory.ok() ? directory->ReadFile(manifestFilename) : directory.status();
  // An empty file is treated as a read failure. It has no status message, so the null description
  // stands in as the cause.
  if (!data.ok() || data->empty()) {
    std::string cause = data.ok() ? kTLVNullDescription : std::string(data.status().message());
    return Fail(17000, absl::StrFormat("Error in reading model manifest file (%s): %s", path, cause),
                error);
  }
  json object;
  std::string parse_error = kTLVNullDescription;
  try {
    // If parsing throws, object stays null and the check below reports it with the exception's
    // text.
    object = json::parse(*data);
  } catch (const json::exception& e) {
    parse_error = e.what();
  }
  // Valid JSON of the wrong shape, such as [] or {}, also stops here; nothing was thrown, so the
  // message carries the null description.
  if (!object.is_object() || object.empty()) {
    return Fail(17001,
                absl::StrFormat("Error in parsing model manifest file (%s): %s", path, parse_error),
                error);
  }
  std::string type = StringMember(object, "modelType");
  if (type.empty()) {
    return Fail(17002, absl::StrFormat("Missing 'modelType' in model manifest file (%s)", path),
                error);
  }
  std::string expected = stringNameForModelType(modelType);
  if (type != expected) {
    return Fail(17003,
                absl::StrFormat("Invalid 'modelType' in model manifest file (%s): %s (expected '%s')",
                                path, type, expected),
                error);
  }
  manifest->model_type_ = TLVModelTypeImageLabeling;
  manifest->model_filename_ = StringMember(object, "modelFile");
  if (manifest->model_filename_.empty()) {
    return Fail(17004, absl::StrFormat("Missing 'modelFile' in model manifest file (%s)", path),
                error);
  }
  manifest->labels_filename_ = StringMember(object, "labelsFile");
  if (manifest->labels_filename_.empty()) {
    return Fail(17005, absl::StrFormat("Missing 'labelsFile' in model manifest file (%s)", path),
                error);
  }
  // The tuples hold pointers into the manifest, so writing through resolved sets model_path_ and
  // then labels_path_. Both names are known to be non-empty by now; what can still fail is Resolve
  // refusing one, and key tells the message which.
  for (auto [key, name, resolved] :
       {std::tuple("modelFile", &manifest->model_filename_, &manifest->model_path_),
        std::tuple("labelsFile", &manifest->labels_filename_, &manifest->labels_path_)}) {
    absl::StatusOr<std::string> file = directory->Resolve(*name);
    if (!file.ok()) {
      return Fail(17013,
                  absl::StrFormat("Invalid '%s' in model manifest file (%s): %s", key, path,
                                  file.status().message()),
                  error);
    }
    *resolved = *std::move(file);
  }
  return manifest;
}

std::shared_ptr<TLVModelManifest> TLVModelManifest::initWithModelType(
    TLVModelType modelType, std::string modelDirectoryPath, std::string modelFilename,
    std::string labelsFilename, ErrorPtr* error) {
  auto manifest = std::make_shared<TLVModelManifest>();
  manifest->model_type_ = modelType;
  manifest->model_directory_path_ = std::move(modelDirectoryPath);
  manifest->model_filename_ = std::move(modelFilename);
  manifest->labels_filename_ = std::move(labelsFilename);
  // The directory is tested first, so a missing one is reported as 17010 and not as a missing
  // model file.
  if (!Exists(manifest->model_directory_path_)) {
    return Fail(17010,
                absl::StrFormat("Model directory does not exist: %s", manifest->model_directory_path_),
                error);
  }
  // A name that leaves the directory names no file of it.
  absl::StatusOr<std::string> model =
      FileOfDirectory(manifest->model_directory_path_, manifest->model_filename_);
  // The joined path is a fallback for the error message alone. The check below looks at the
  // status, so a manifest with a refused name is not returned.
  manifest->model_path_ = model.value_or(
      file::JoinPath(manifest->model_directory_path_, manifest->model_filename_));
  if (!Exists(model)) {
    return Fail(17011, absl::StrFormat("Model file does not exist: %s", manifest->model_path_),
                error);
  }
  absl::StatusOr<std::string> labels =
      FileOfDirectory(manifest->model_directory_path_, manifest->labels_filename_);
  // Same pattern as for the model: the fallback path only serves the message.
  manifest->labels_path_ = labels.value_or(
      file::JoinPath(manifest->model_directory_path_, manifest->labels_filename_));
  if (!Exists(labels)) {
    return Fail(17006, absl::StrFormat("Labels file does not exist: %s", manifest->labels_path_),
                error);
  }
  return manifest;
}

bool TLVModelManifest::saveManifestToFileWithName(const std::string& name, ErrorPtr* error) {
  std::string data;
  try {
    // Each inner pair starts with a string, so the library builds an object, not an array. Its
    // default object type sorts keys, so labelsFile is written first. dump throws when a file name
    // is not valid UTF-8.
    data = json{{"modelType", stringNameForModelType(model_type_)},
                {"modelFile", model_filename_},
                {"labelsFile", labels_filename_}}
               .dump(2);
  } catch (const json::exception& e) {
    Fail(17008,
         absl::StrFormat(
             "Failed to convert model manifest JSON from `NSDictionary` to `NSData` due to error: %s",
             e.what()),
         error);
    return false;
  }
  // The text is built and the name resolved before the existing manifest is removed, so a failure
  // in either leaves that file in place.
  absl::StatusOr<std::string> resolved = FileOfDirectory(model_directory_path_, name);
  if (!resolved.ok()) {
    Fail(17009, absl::StrFormat("Failed to save to model manifest at (%s): %s",
                                file::JoinPath(model_directory_path_, name),
                                resolved.status().message()),
         error);
    return false;
  }
  const std::string& path = *resolved;
  const Url url = Url::FileUrl(path);
  ErrorPtr removal_error;
  if (!TLVFileManager::removeItemIfExistsAtURL(url, &removal_error)) {
    Fail(17007,
         absl::StrFormat("Failed to remove existing model manifest at (%s) due to error: %s",
                         url.absolute_string(),
                         removal_error ? removal_error->Description() : kTLVNullDescription),
         error);
    return false;
  }
  if (!AtomicallyWriteData(data, path)) {
    std::string message = absl::StrFormat("Failed to save to model manifest at (%s)", path);
    TLVLogMessage(TLVLogLevelError, 17009, message);
    // A failed write is an unknown error, not an invalid argument, so this branch logs and fills
    // the error itself and does not call Fail.
    tlv_saveUnknownMLErrorWithDescription(std::move(message), error);
    return false;
  }
  TLVLog(TLVLogLevelDebug, 17012, "Model manifest was saved at (%s)", path);
  return true;
}
