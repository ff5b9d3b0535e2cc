// The manifest of a custom model directory ("manifest.json"). A read gives a
// manifest or an error; a manifest's paths are its names in the directory,
// and a manifest saved again reads back with the same names.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "platform/foundation/error.h"
#include "sdk/downloads/tlv_model_manifest.h"
#include "testing/fuzz/fuzz_support.h"

// Each input is written as manifest.json and read. If it is accepted, the manifest is saved under
// a second name and read again, and the two must agree. A refused input ends the run early, as
// there is nothing to save.
TOLVA_FUZZ_TARGET(model_manifest_fuzzer) {
  tolva_fuzz::QuietLogs();
  // Made once per process and never freed; later inputs overwrite the files inside.
  static const std::string* directory = [] {
    auto* dir = new std::string(tolva_fuzz::ScratchDir() + "/custom_model");
    std::filesystem::create_directories(*dir);
    return dir;
  }();
  tolva_fuzz::WriteFileOrDie(*directory + "/manifest.json",
                             absl::string_view(reinterpret_cast<const char*>(data), size));
  platform::foundation::ErrorPtr error;
  std::shared_ptr<TLVModelManifest> manifest = TLVModelManifest::initWithModelType(
      TLVModelTypeImageLabeling, *directory, "manifest.json", &error);
  // Comparing the two null tests with != demands exactly one of manifest and error.
  FUZZ_CHECK((manifest == nullptr) != (error == nullptr)) << "a manifest and an error, or neither";
  if (manifest == nullptr) return 0;
  // With an empty name, the path checks below would accept the directory itself followed by a
  // slash.
  FUZZ_CHECK(!manifest->modelFilename().empty() && !manifest->labelsFilename().empty());
  FUZZ_CHECK(manifest->modelPath() == *directory + "/" + manifest->modelFilename());
  FUZZ_CHECK(manifest->labelsPath() == *directory + "/" + manifest->labelsFilename());

  platform::foundation::ErrorPtr save_error;
  // Whatever the reader accepted must also be writable, so a failed save is a finding and not a
  // refusal.
  FUZZ_CHECK(manifest->saveManifestToFileWithName("saved.json", &save_error))
      << (save_error != nullptr ? save_error->Description() : "");
  platform::foundation::ErrorPtr read_error;
  std::shared_ptr<TLVModelManifest> again = TLVModelManifest::initWithModelType(
      TLVModelTypeImageLabeling, *directory, "saved.json", &read_error);
  // The saved form has to pass the same reader and model type as the input did.
  FUZZ_CHECK(again != nullptr) << (read_error != nullptr ? read_error->Description() : "");
  FUZZ_CHECK(again->modelFilename() == manifest->modelFilename());
  FUZZ_CHECK(again->labelsFilename() == manifest->labelsFilename());
  return 0;
}
