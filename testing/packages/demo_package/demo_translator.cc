/*
 * Unpacks a package's entries into a scratch directory, noting the model directory of the language
 * pair on the way, then parses the two specs found there and builds the translator from them.
 */
#include "testing/packages/demo_package/demo_translator.h"

#include "absl/status/status.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "testing/fixtures/read_file.h"
#include "translating/offline/prepostprocessor/prepostprocessor_spec.pb.h"
#include "translating/offline/translator/vnmtv2/tflite_driver_register.h"

namespace tolva_testing {

absl::StatusOr<DemoDirection> MakeDemoTranslator(ScratchDir& dir, const ZipEntries& entries,
                                                 const std::string& source,
                                                 const std::string& target) {
  translating::offline::translator::vnmtv2::RegisterTfliteDriver(1);
  // For "de" and "en" the subdirectory is "deen", so directions unpacked into one scratch
  // directory stay apart; the writes below must use the same prefix.
  const std::string root = dir.Path(source + target);
  DemoDirection direction;
  for (const ZipEntry& entry : entries) {
    if (absl::EndsWith(entry.name, "/")) {
      // The slash before "translate_" demands a parent directory: "x/translate_deen/" matches, a
      // top-level "translate_deen/" does not. If several match, the last one wins.
      if (absl::EndsWith(entry.name, absl::StrCat("/translate_", source, target, "/"))) {
        direction.model_dir = root + "/" + entry.name;
      }
      continue;
    }
    dir.Write(source + target + "/" + entry.name, entry.data);
  }
  // Only an explicit directory entry counts, not the paths of files; the package's files are
  // already written when this fails.
  if (direction.model_dir.empty()) {
    return absl::NotFoundError("no model directory of the direction");
  }
  translating::offline::prepostprocessor::PrePostProcessorSpec processing;
  if (!direction.spec.ParseFromString(
          ReadFileBytes(direction.model_dir + "translation_model.pb")) ||
      !processing.ParseFromString(ReadFileBytes(direction.model_dir + "processor_spec.pb"))) {
    return absl::DataLossError("unreadable specs");
  }
  absl::StatusOr<std::unique_ptr<translating::offline::translator::Translator>> translator =
      translating::offline::translator::Translator::Create(direction.spec, processing,
                                                           direction.model_dir, "", 1);
  if (!translator.ok()) return translator.status();
  direction.translator = std::move(*translator);
  return direction;
}

}  // namespace tolva_testing
