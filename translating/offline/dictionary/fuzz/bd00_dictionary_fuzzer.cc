// Offline dictionaries ("dictionary.bin", BD00 flat buffers holding marisa
// tries) from outside, loaded for both directions of "en"/"de" and asked
// for phrases. Input: a field of '\n'-separated phrases, then the file's
// bytes. Loading and every look-up give a result or an error status.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/statusor.h"
#include "absl/strings/str_split.h"
#include "absl/strings/string_view.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/dictionary/dictionary.h"
#include "vantor/device/mt/embedded/file_handle.h"

namespace {

using translating::offline::dictionary::Dictionary;
using vantor::device::mt::embedded::MemoryFileHandle;

}  // namespace

TOLVA_FUZZ_TARGET(bd00_dictionary_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  const std::string phrases = in.Field();
  auto file = std::make_shared<const MemoryFileHandle>(in.Rest());

  for (const auto& [source, target] :
       {std::pair<const char*, const char*>{"en", "de"}, {"de", "en"}}) {
    absl::StatusOr<std::unique_ptr<Dictionary>> dictionary =
        Dictionary::Create(source, target, file);
    if (!dictionary.ok()) continue;
    FUZZ_CHECK(*dictionary != nullptr);
    FUZZ_CHECK((*dictionary)->GetBuildDate().ok());
    int asked = 0;
    for (absl::string_view phrase : absl::StrSplit(phrases, '\n')) {
      if (++asked > 16) break;
      absl::StatusOr<Dictionary::LookupResult> result = (*dictionary)->Lookup(phrase);
      if (!result.ok()) continue;
      for (const auto& [part_of_speech, translations] : *result) {
        FUZZ_CHECK(!part_of_speech.empty());
        FUZZ_CHECK(!translations.empty()) << "an empty group for " << part_of_speech;
      }
    }
  }
  return 0;
}
