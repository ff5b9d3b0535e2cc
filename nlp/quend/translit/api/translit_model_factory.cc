#include "nlp/quend/translit/api/translit_model_factory.h"

#include "absl/log/log.h"
#include "absl/status/status.h"
#include "absl/strings/str_cat.h"

namespace translit {
namespace api {
namespace {
constexpr char kNotBuilt[] = "transliteration engine not built";
}  // namespace

bool TranslitModelFactory::IsRomanizerSupported(absl::string_view language,
                                                absl::string_view service) {
  LOG(ERROR) << kNotBuilt;
  return false;
}

bool TranslitModelFactory::RomanizerNeedsModelFiles(
    absl::string_view language, absl::string_view service) {
  return false;
}

absl::StatusOr<std::unique_ptr<const TranslitModel>>
TranslitModelFactory::CompactRomanizer(absl::string_view language,
                                       absl::string_view service,
                                       absl::string_view rapid_response_rules,
                                       absl::string_view model_dir,
                                       const FileHandleMap& files) {
  LOG(ERROR) << kNotBuilt;
  return absl::UnimplementedError(
      absl::StrCat(kNotBuilt, ": no romanizer for ", language));
}

}  // namespace api
}  // namespace translit
