// The profile table "profiles_r29.json" and the look-up of a pair's package
// in it. A retrieval answers either a record or an error, and a record's
// URLs are the two hosts' with the package path.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "absl/strings/match.h"
#include "absl/strings/string_view.h"
#include "platform/foundation/error.h"
#include "sdk/core/tlv_remote_model_info.h"
#include "sdk/downloads/tlv_model_hosts.h"
#include "sdk/downloads/tlv_translate_model_info_retriever.h"
#include "sdk/fuzz/null_analytics_logger.h"
#include "testing/fuzz/fuzz_support.h"

TOLVA_FUZZ_TARGET(model_info_fuzzer) {
  tolva_fuzz::QuietLogs();
  static const std::string* bundle = [] {
    auto* dir = new std::string(tolva_fuzz::ScratchDir() + "/bundle");
    std::filesystem::create_directories(*dir);
    return dir;
  }();
  tolva_fuzz::WriteFileOrDie(*bundle + "/profiles_r29.json",
                             absl::string_view(reinterpret_cast<const char*>(data), size));
  const TLVModelHosts hosts{"https://edge.test", "http://origin.test:81"};
  // "de_en" is the pair of the seeds; "en" reaches other profiles (any pair
  // name must be harmless).
  for (const char* pair : {"de_en", "en"}) {
    auto retriever = std::make_shared<TLVTranslateModelInfoRetriever>(
        pair, "translate:de_en:_zip", std::make_shared<NullAnalyticsLogger>(), *bundle, hosts);
    platform::foundation::ErrorPtr error;
    std::shared_ptr<TLVRemoteModelInfo> info = retriever->modelInfo(&error);
    FUZZ_CHECK((info == nullptr) != (error == nullptr)) << "a record and an error, or neither";
    if (info == nullptr) continue;
    const std::string url = info->downloadURL().absolute_string();
    FUZZ_CHECK(absl::StartsWith(url, "https://edge.test/edgedl/translate/offline/v5/high/r"))
        << url;
    FUZZ_CHECK(info->fallbackDownloadURL().has_value());
    FUZZ_CHECK(absl::StartsWith(info->fallbackDownloadURL()->absolute_string(),
                                "http://origin.test:81/translate/offline/v5/high/r"));
  }
  return 0;
}
