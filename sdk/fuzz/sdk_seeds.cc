// Seed inputs of model_info_fuzzer, model_manifest_fuzzer,
// rapid_response_value_fuzzer, remote_config_fuzzer.
#include <string>

#include "absl/strings/escaping.h"
#include "absl/strings/str_cat.h"
#include "absl/time/time.h"
#include "nlohmann/json.hpp"
#include "sdk/remote_config/tlv_config_content.h"
#include "sdk/remote_config/tlv_device.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"
#include "testing/fuzz/seed_support.h"
#include "translating/offline/rapid_response/fuzz/seed_rules.h"

namespace {

using tolva_fuzz::NmtRules;
using tolva_fuzz::PbmtRules;
using tolva_fuzz::Seed;
using tolva_fuzz::SttRules;

}  // namespace

// Profile tables in the shape the look-up reads, with entries for "de_en" and "en", the two pairs
// the fuzzer asks for.
TOLVA_FUZZ_SEEDS(ModelInfoSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "model_info_fuzzer", name, bytes);
  };
  const std::string hash(64, 'a');
  seed("profile", absl::StrCat(R"({"PKG_HIGH": {"fr_en": {"RV": 3}, "de_en": {"RV": 12, "HASH": ")",
                               hash, R"(", "SZ": 1234, "other": true}}, "PKG_LOW": 1})"));
  // A revision written as a float and a size written as a string, to reach the number handling.
  seed("float_revision", R"({"PKG_HIGH": {"de_en": {"RV": 7.0, "HASH": "", "SZ": "12"}}})");
  // 1e300 is far beyond any 64-bit integer, and the size is negative.
  seed("no_hash", R"({"PKG_HIGH": {"de_en": {"RV": 1e300, "SZ": -1}}})");
  seed("not_object", R"({"PKG_HIGH": [1, 2]})");
  // The size is the largest uint64_t, which does not fit int64_t.
  seed("en", R"({"PKG_HIGH": {"en": {"RV": -0.5, "HASH": "x", "SZ": 18446744073709551615}}})");
}

TOLVA_FUZZ_SEEDS(RemoteConfigSeeds) {
  auto seed = [](const std::string& name, const std::string& bytes) {
    Seed("sdk", "remote_config_fuzzer", name, bytes);
  };
  // Entry values are themselves JSON texts, which is why hallo carries its own quotes inside the
  // string.
  nlohmann::json answer = {{"entries", {{"greeting", "\"hallo\""}, {"n", "3"}}},
                           {"appName", TLVDevice::currentAppBundleName()},
                           {"state", "UPDATE"}};
  seed("answer", answer.dump());
  answer["state"] = "NO_CHANGE";
  seed("answer_no_change", answer.dump());
  // The 250 microseconds make the stored dates use their decimals.
  const absl::Time when = absl::FromUnixSeconds(1700000000) + absl::Microseconds(250);
  // An empty value and a bare x are not valid JSON, so they reach the refusal of single values.
  seed("stored",
       TLVConfigContent({{"greeting", "\"hallo\""}, {"empty", ""}, {"bad", "x"}}, when).JSONData());
  seed("installation", TLVSorbelInstallationInfo("fid-1", "auth", "refresh", when).JSONData());
  // A finite double close to the type's limit, far outside any real date.
  seed("dates", R"({"content": {}, "fetch_timestamp": "-1e308"})");
}

TOLVA_FUZZ_SEEDS(ModelManifestSeeds) {
  auto seed = [](const std::string& name, const std::string& text) {
    Seed("sdk", "model_manifest_fuzzer", name, text);
  };
  seed("valid",
       "{\n  \"labelsFile\": \"labels.txt\",\n  \"modelFile\": \"model.tflite\",\n"
       "  \"modelType\": \"IMAGE_LABELING\"\n}");
  seed("nested_names", R"({"modelType":"IMAGE_LABELING","modelFile":"m/a \u00e9.tflite",)"
                       R"("labelsFile":"l.txt","extra":[1,{"x":null}]})");
  // Well formed, but of another model type than the fuzzer asks for.
  seed("wrong_type", R"({"modelType":"OBJECT_DETECTION","modelFile":"m","labelsFile":"l"})");
  seed("missing_labels", R"({"modelType":"IMAGE_LABELING","modelFile":"m"})");
  seed("not_object", R"(["IMAGE_LABELING","m","l"])");
}

// The first byte is the kind as a raw number, matching the fuzzer's remainder by 3; the rest is
// the value.
TOLVA_FUZZ_SEEDS(RapidResponseValueSeeds) {
  auto value = [](const std::string& name, char kind, const std::string& text) {
    Seed("sdk", "rapid_response_value_fuzzer", name, std::string(1, kind) + text);
  };
  value("nmt", 0, absl::Base64Escape(NmtRules()));
  value("pbmt", 1, absl::Base64Escape(PbmtRules()));
  value("stt", 2, absl::Base64Escape(SttRules()));
  // Just the kind byte, which leads to the branch that removes the file.
  value("empty", 0, "");
  // The web-safe alphabet has - and _ in place of + and /, to try the strict decoder.
  value("web_safe", 2, absl::WebSafeBase64Escape(SttRules()));
  // Valid Base64 of another kind's message, so the outcome rests on the parser.
  value("wrong_kind", 1, absl::Base64Escape(NmtRules()));
}
