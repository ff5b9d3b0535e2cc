// Rapid-response values as remote configuration delivers them: Base64 text
// of one rule message. Input: one byte choosing the kind, then the value. A
// value is written exactly when it decodes and parses as its kind's message,
// and then the file holds the decoded bytes; otherwise the previous file
// stays as it was.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "absl/strings/escaping.h"
#include "absl/strings/string_view.h"
#include "platform/http/fetcher_service.h"
#include "sdk/core/tlv_context.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/fuzz/null_analytics_logger.h"
#include "sdk/remote_config/tlv_config_fetch_http_client.h"
#include "sdk/remote_config/tlv_remote_config.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"
#include "sdk/translators/tlv_translate_rapid_response.h"
#include "testing/fixtures/tolva_home.h"
#include "testing/fuzz/fuzz_support.h"
#include "translating/offline/rapid_response/fallback_to_pb_rules.pb.h"
#include "translating/offline/rapid_response/nmt_rapid_response_rules.pb.h"
#include "translating/offline/rapid_response/stt_rapid_response_rules.pb.h"

namespace {

using Kind = TLVTranslateRapidResponseKind;

// Gives nullopt when the file cannot be opened and an empty string when it is there but empty; the
// checks below rely on telling the two apart.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The fuzzer's own verdict on decoded bytes, compared below with what the updater decided. The
// parsed message is dropped, since only success counts.
bool ParsesAs(Kind kind, const std::string& bytes) {
  switch (kind) {
    case Kind::kNmt:
      return translating::offline::NMTRapidResponseRules().ParseFromString(bytes);
    case Kind::kPbmt:
      return translating::offline::FallbackToPBRules().ParseFromString(bytes);
    case Kind::kStt:
      return translating::offline::STTRapidResponseRules().ParseFromString(bytes);
  }
  // Reached only by a value outside the three kinds; the switch has no default.
  return false;
}

// The value every kind starts from: rules of one entry.
std::string PreviousValue(Kind kind) {
  std::string bytes;
  switch (kind) {
    case Kind::kNmt: {
      translating::offline::NMTRapidResponseRules rules;
      auto* rule = rules.add_rules();
      rule->set_source("Bank");
      rule->set_bad_target("bench");
      rule->set_good_target("bank");
      bytes = rules.SerializeAsString();
      break;
    }
    case Kind::kPbmt: {
      translating::offline::FallbackToPBRules rules;
      rules.add_rules()->set_max_src_words(2);
      bytes = rules.SerializeAsString();
      break;
    }
    case Kind::kStt: {
      translating::offline::STTRapidResponseRules rules;
      auto* rule = rules.add_rules();
      rule->set_source("Guten Tag");
      rule->set_target("Good day");
      bytes = rules.SerializeAsString();
      break;
    }
  }
  // Encoded because the config defaults take Base64 text, the same form as the fuzzed value.
  return absl::Base64Escape(bytes);
}

// The one object under test, built on first use and kept for the life of the process. Its files
// persist between inputs, so each run must first put them into a known state.
TLVTranslateRapidResponse& Rules() {
  static TLVTranslateRapidResponse* rules = [] {
    // The temporary home comes first, so that nothing built after it picks up the real one.
    tolva_testing::UseTemporaryHome();
    TLVTranslateRapidResponse::setRapidResponseFetchingEnabled(false);
    // No services: values come from the defaults set below.
    auto logger = std::make_shared<TLVRemoteConfigLogger>(std::make_shared<NullAnalyticsLogger>());
    auto config = std::make_shared<TLVRemoteConfig>(
        std::make_shared<TLVSorbelInstallationsRestClient>(
            std::make_shared<platform::http::FetcherService>(), logger, std::nullopt),
        std::make_shared<TLVConfigFetchHTTPClient>(
            std::make_shared<platform::http::FetcherService>(), logger, std::nullopt),
        logger);
    return new TLVTranslateRapidResponse("de", /*toEnglish=*/true, TLVContext::defaultContext(),
                                         config);
  }();
  return *rules;
}

}  // namespace

// Each run has two rounds. The first installs a valid value for the chosen kind and remembers the
// file; the second offers the fuzzed value and compares the file with what the fuzzer's own
// decoding and parsing predict.
TOLVA_FUZZ_TARGET(rapid_response_value_fuzzer) {
  tolva_fuzz::QuietLogs();
  tolva_fuzz::FuzzInput in(data, size);
  // The remainder is 0, 1 or 2, so any first byte gives a kind: 7 gives 1, as 7 % 3 is 1. This
  // relies on the enumerators having those values.
  const Kind kind = static_cast<Kind>(in.Byte() % 3);
  const std::string value(in.Rest());

  // Any bytes survive Base64 and the strict decoder.
  std::optional<std::string> again = tlv_internal::DecodeStrictBase64(absl::Base64Escape(value));
  FUZZ_CHECK(again.has_value() && *again == value) << "Base64 round trip";

  TLVTranslateRapidResponse& rules = Rules();
  // All three kinds are reset, so the result does not depend on which input ran before.
  rules.setConfigDefaultBase64ValuesWithNmt(PreviousValue(Kind::kNmt), PreviousValue(Kind::kPbmt),
                                            PreviousValue(Kind::kStt));
  // The starting value is well formed, so a refusal here is a failure of the updater and not of
  // the input.
  FUZZ_CHECK(rules.updateRapidResponseFileForKind(kind));
  const std::string path = rules.pathURLForKind(kind).path();
  // Read before the fuzzed value is offered; this copy is what a refusal must leave in place.
  const std::optional<std::string> previous = ReadFile(path);
  FUZZ_CHECK(previous.has_value());

  // Only the chosen kind gets the fuzzed value, the other two keep valid rules.
  rules.setConfigDefaultBase64ValuesWithNmt(
      kind == Kind::kNmt ? value : PreviousValue(Kind::kNmt),
      kind == Kind::kPbmt ? value : PreviousValue(Kind::kPbmt),
      kind == Kind::kStt ? value : PreviousValue(Kind::kStt));
  const bool updated = rules.updateRapidResponseFileForKind(kind);

  const std::optional<std::string> now = ReadFile(path);
  // Handled ahead of the decoding check, because an empty value counts as a successful update yet
  // leaves no file to compare.
  if (value.empty()) {
    FUZZ_CHECK(updated && !now.has_value()) << "an empty value removes the file";
    return 0;
  }
  // The fuzzed text is decoded as it came, so most random inputs should fail here or in the parser
  // and take the refusal path.
  const std::optional<std::string> decoded = tlv_internal::DecodeStrictBase64(value);
  const bool acceptable = decoded.has_value() && ParsesAs(kind, *decoded);
  // Checked in both directions: a bad value must not be accepted, and a good one must not be
  // refused.
  FUZZ_CHECK(updated == acceptable);
  if (updated) {
    // Both sides are optionals and decoded holds a value here, so a missing file fails too.
    FUZZ_CHECK(now == decoded) << "the file is not the decoded value";
  } else {
    // Compares whole contents, so a file that was cut short or removed is caught as well.
    FUZZ_CHECK(now == previous) << "a refused value changed the previous file";
  }
  return 0;
}
