// Registers ICU transliterators from rule files: the files of the flag
// --translit_rules_dir (the embedded rule files, which the start-up module
// "icutranslitruleloader" mounts under "/memfile/ostranddata/i18n/translit")
// or any other path.
//
//   RETURN_IF_ERROR(ICUTranslitRuleLoader::load("Lao-Latin"));
//   // "Lao-Latin" and id lists naming it now resolve in ICU.
//
// A rule file is ICU transform rules in UTF-8; empty lines and lines whose
// first byte is "#" are left out. An id ICU already knows is not loaded
// again. Registrations are serialised by one process-wide mutex.
#ifndef TOLVA_I18N_TRANSLIT_ICU_TRANSLIT_RULE_LOADER_H_
#define TOLVA_I18N_TRANSLIT_ICU_TRANSLIT_RULE_LOADER_H_

#include <string>

#include "absl/flags/declare.h"
#include "absl/status/status.h"
#include "i18n/translit/transliterator_spec.pb.h"

ABSL_DECLARE_FLAG(std::string, translit_rules_dir);

namespace i18n_translit {

class ICUTranslitRuleLoader {
 public:
  // The rules of <--translit_rules_dir>/<id>.txt, forward.
  static absl::Status load(const std::string& id);
  // The rules of `path` registered under `id` in direction `dir`: the file
  // library's error for an unreadable file, INVALID_ARGUMENT for a direction
  // outside the enumeration, the ICU error with the place for rules that do
  // not parse, INVALID_ARGUMENT for rules that convert nothing (ICU would
  // make them its "Any-Null"); nothing is registered then.
  static absl::Status LoadRules(const std::string& id, const std::string& path,
                                TransDirection dir);
};

}  // namespace i18n_translit

#endif  // TOLVA_I18N_TRANSLIT_ICU_TRANSLIT_RULE_LOADER_H_
