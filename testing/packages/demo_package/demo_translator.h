// The offline translator of one neural direction of a demo package, its
// files written below a scratch directory, for tests and benchmarks of the
// translator.
//
//   tolva_testing::ScratchDir dir;
//   absl::StatusOr<tolva_testing::DemoDirection> de_en =
//       tolva_testing::MakeDemoTranslator(dir, *tolva_testing::DemoPackageEntries(), "de", "en");
//   // de_en->translator->Translate("de", "en", {"Das Haus ist klein."})
#ifndef TESTING_PACKAGES_DEMO_PACKAGE_DEMO_TRANSLATOR_H_
#define TESTING_PACKAGES_DEMO_PACKAGE_DEMO_TRANSLATOR_H_

#include <memory>
#include <string>

#include "absl/status/statusor.h"
#include "testing/fixtures/scratch_dir.h"
#include "testing/packages/zip_writer.h"
#include "translating/offline/translator/api/translator.h"

namespace tolva_testing {

// Makes a demo package's entries (DemoPackageEntries and its kin).
using DemoEntries = absl::StatusOr<ZipEntries> (*)();

struct DemoDirection {
  std::unique_ptr<translating::offline::translator::Translator> translator;
  // The direction's model directory ("/" at its end) and its model settings.
  std::string model_dir;
  translating::offline::translator::Translator::TranslationModelSpec spec;
};

// The translator from `source` to `target` of the package of `entries`,
// written below `dir`; the error of its creation, or NOT_FOUND when the
// package has no such direction.
absl::StatusOr<DemoDirection> MakeDemoTranslator(ScratchDir& dir, const ZipEntries& entries,
                                                 const std::string& source,
                                                 const std::string& target);

}  // namespace tolva_testing

#endif  // TESTING_PACKAGES_DEMO_PACKAGE_DEMO_TRANSLATOR_H_
