/*
 * Turns rule text into ICU transliterators that the whole process can look up by id. A load takes
 * the process-wide lock, asks ICU whether the id exists, reads the file into one filtered string,
 * compiles it and hands the result to ICU's registry. The registry is the only record of what has
 * been loaded; nothing is cached here. The default directory can be read only after the start-up
 * module at the end has mounted the embedded data.
 */
#include "i18n/translit/icu_translit_rule_loader.h"

#include <algorithm>
#include <memory>
#include <string>

#include "absl/flags/flag.h"
#include "absl/log/check.h"
#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "base/init/ostrand_initializer.h"
#include "base/sync/singleton.h"
#include "file/base/interface/file.h"
#include "file/base/interface/input_buffer.h"
#include "file/base/options/options.h"
#include "file/memfile/memfile.h"
#include "i18n/translit/i18n_translit_rules_embed.h"
#include "unicode/translit.h"
#include "unicode/uenum.h"
#include "util/icu/icu_error_space.h"
#include "util/icu/unicode_string_conversions.h"
#include "util/path.h"

ABSL_FLAG(std::string, translit_rules_dir, "/memfile/ostranddata/i18n/translit",
          "Directory of the rule files of the custom ICU transliterators.");

namespace i18n_translit {
namespace {

// The mutex is allocated on first use and never deleted, so it stays valid for callers that run
// during static destruction.
absl::Mutex& LoaderMutex() {
  static absl::Mutex* mutex = new absl::Mutex();
  return *mutex;
}

// Whether ICU already has a transliterator of exactly this id.
bool IsRegistered(const icu::UnicodeString& id) {
  UErrorCode err = U_ZERO_ERROR;
  std::unique_ptr<icu::StringEnumeration> ids(icu::Transliterator::getAvailableIDs(err));
  CHECK(U_SUCCESS(err) && ids != nullptr) << "Could not enumerate ICU transliterators";
  VLOG(2) << "Available IDs:";
  // Ids are compared in full, one by one. An enumeration error midway ends the loop and counts as
  // not found.
  for (const icu::UnicodeString* known = ids->snext(err); known != nullptr && U_SUCCESS(err);
       known = ids->snext(err)) {
    VLOG(2) << "  " << i18n_utils::StringFromUnicodeString(*known);
    if (*known == id) return true;
  }
  return false;
}

}  // namespace

// The flag is read at each call, so a new directory affects only ids not yet registered. With the
// default, "Lao-Latin" reads /memfile/ostranddata/i18n/translit/Lao-Latin.txt.
absl::Status ICUTranslitRuleLoader::load(const std::string& id) {
  return LoadRules(id, file::JoinPath(absl::GetFlag(FLAGS_translit_rules_dir), id + ".txt"),
                   FORWARD);
}

absl::Status ICUTranslitRuleLoader::LoadRules(const std::string& id, const std::string& path,
                                              TransDirection dir) {
  // Held from the lookup through registration; otherwise two threads could both find the id absent
  // and both register it.
  absl::MutexLock lock(&LoaderMutex());
  VLOG(2) << "Trying to load " << id << " from file " << path;
  const icu::UnicodeString icu_id = i18n_utils::UnicodeStringFromStringPiece(id);
  // This check precedes the others, so a known id returns OK even with a bad direction or an
  // unreadable path.
  if (IsRegistered(icu_id)) {
    LOG(INFO) << "ID " << id << " has already been registered!";
    return absl::OkStatus();
  }
  UTransDirection direction;
  switch (dir) {
    case FORWARD:
      direction = UTRANS_FORWARD;
      break;
    case REVERSE:
      direction = UTRANS_REVERSE;
      break;
    default:
      return absl::InvalidArgumentError(
          absl::StrCat("Transliteration direction ", static_cast<int>(dir), " of ", id,
                       " is neither FORWARD nor REVERSE"));
  }

  File* file = nullptr;
  if (absl::Status s = file::Open(path, "r", &file, file::Defaults()); !s.ok()) return s;
  icu::UnicodeString rules;
  {
    InputBuffer in(file);
    for (std::string line; in.ReadLine(&line);) {
      if (line.empty() || line[0] == '#') continue;
      // The newline keeps a trailing comment in one rule line from swallowing the next line. Parse
      // offsets count in this filtered text, not in the file.
      rules.append(i18n_utils::UnicodeStringFromStringPiece(line)).append(u'\n');
    }
  }
  VLOG(2) << "Done reading rules:\n" << i18n_utils::StringFromUnicodeString(rules);

  UErrorCode err = U_ZERO_ERROR;
  UParseError parse_error = {};
  std::unique_ptr<icu::Transliterator> made(
      icu::Transliterator::createFromRules(icu_id, rules, direction, parse_error, err));
  if (U_FAILURE(err) || made == nullptr) {
    // Clamping keeps the start from going negative: offset 37 starts at 27, while offset 4 or -1
    // starts at 0.
    const int32_t start = std::max<int32_t>(parse_error.offset, 10) - 10;
    return i18n_utils::StatusFromUErrorCode(
        U_FAILURE(err) ? err : U_INTERNAL_TRANSLITERATOR_ERROR,
        absl::StrCat(u_errorName(err), " ", parse_error.offset, " [", id, "]\n",
                     i18n_utils::StringFromUnicodeString(rules.tempSubString(start, 20))));
  }
  // ICU makes rules without a conversion (only comments, say) into its own
  // "Any-Null", which would leave `id` unregistered.
  if (made->getID() != icu_id) {
    return absl::InvalidArgumentError(absl::StrCat("The rules of ", id, " in ", path,
                                                   " convert nothing; nothing is registered"));
  }
  VLOG(1) << "Registered " << i18n_utils::StringFromUnicodeString(made->getID());
  // ICU takes ownership here, so the id is logged beforehand, while `made` still holds the object.
  icu::Transliterator::registerInstance(made.release());
  return absl::OkStatus();
}

}  // namespace i18n_translit

// A failed mount ends the program at start-up.
REGISTER_MODULE_INITIALIZER(icutranslitruleloader, {
  LOG(INFO) << "Mounting default icu rules";
  CHECK(Singleton<EmbeddedMemfiles>::get()->Import(embedded_transliteration_data_create(),
                                                   "/memfile"))
      << "Singleton<EmbeddedMemfiles>::get() ->Import(embedded_transliteration_data_create(), "
         "\"/memfile\")";
});
REGISTER_MODULE_INITIALIZER_SEQUENCE(mem, icutranslitruleloader);
