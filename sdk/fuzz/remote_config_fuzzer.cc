// Remote-configuration JSON from outside the process, each input read by
// every reader of it: the service's answer, the stored "remote_config.json"
// and "installation.json", and the raw values. A stored copy read back from
// what it writes must give the same entries.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "platform/foundation/error.h"
#include "platform/http/fetcher_service.h"
#include "platform/usage_log/sdk_log_event.pb.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/fuzz/null_analytics_logger.h"
#include "sdk/remote_config/tlv_config_content.h"
#include "sdk/remote_config/tlv_config_fetch_http_client.h"
#include "sdk/remote_config/tlv_remote_config.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"
#include "sdk/remote_config/tlv_sorbel_installation_info.h"
#include "sdk/remote_config/tlv_sorbel_installation_operation.h"
#include "testing/fuzz/fuzz_support.h"

namespace {

using platform::foundation::ErrorPtr;

// One logger for the process, held through a pointer that is never freed, so no destructor runs at
// exit. Callers get a shared_ptr to the same object.
std::shared_ptr<TLVRemoteConfigLogger> Logger() {
  static auto* logger = new std::shared_ptr<TLVRemoteConfigLogger>(
      std::make_shared<TLVRemoteConfigLogger>(std::make_shared<NullAnalyticsLogger>()));
  return *logger;
}

// Puts the entries through both value readers. Conversion may refuse them, but then it has to set
// an error.
void ReadValues(const std::map<std::string, std::string>& content) {
  ErrorPtr error;
  std::optional<std::map<std::string, std::string>> values =
      TLVRemoteConfig::convertConfig(content, &error);
  FUZZ_CHECK(values.has_value() || error != nullptr) << "a refused value without an error";
  for (const auto& [key, value] : content) {
    // The result is dropped: the text may be no number at all, and the call only has to return.
    TLVSorbelInstallationOperation::timeIntervalFromString(value);
  }
}

// A stored date read back: the same, and then written the same, or, far
// from now, moved by no more than rounding. Dates are stored as seconds since
// 2001 with six decimals, through a double; centuries away a microsecond is
// below the double's resolution.
void CheckStoredDate(absl::Time stored, absl::Time read, const std::string& written,
                     const std::string& rewritten) {
  // An equal date must also be written the same, or the stored file would change with each load
  // and save.
  if (stored == read) {
    FUZZ_CHECK(rewritten == written) << "the stored date does not settle";
    return;
  }
  // 978307200 is the start of 2001 in Unix seconds, the zero point of the stored dates.
  const double seconds = absl::ToDoubleSeconds(stored - absl::FromUnixSeconds(978307200));
  // Neighbouring doubles near x are at most |x| times 2^-52 apart, so 2^-51 allows two such steps.
  // For a date 1e12 seconds away that is about 444 microseconds; for one in 2023 it is below one,
  // and the fixed microsecond dominates.
  const absl::Duration resolution = absl::Seconds(std::abs(seconds) * 0x1p-51);
  FUZZ_CHECK(absl::AbsDuration(read - stored) <= absl::Microseconds(1) + resolution)
      << "the stored date moved: " << written << " read back as " << rewritten;
}

// Reads the input as stored content, writes it out and reads that again. The first read may refuse
// the input; the second may not, since its text comes from the class itself.
void ReadStoredContent(absl::string_view text) {
  ErrorPtr error;
  auto context = Logger()->eventContextForRemoteConfigFetch();
  std::shared_ptr<TLVConfigContent> content =
      TLVConfigContent::initWithJSONData(text, context, &error);
  // Content and error must exclude each other, which the fresh error pointer above makes
  // meaningful.
  FUZZ_CHECK((content == nullptr) == (error != nullptr));
  if (content == nullptr) return;
  ReadValues(content->content());
  const std::string written = content->JSONData();
  std::shared_ptr<TLVConfigContent> back =
      TLVConfigContent::initWithJSONData(written, context, &error);
  FUZZ_CHECK(back != nullptr) << "its own stored form is refused: " << written;
  // Entries are compared as a whole map, so a lost, added or altered key shows up.
  FUZZ_CHECK(back->content() == content->content()) << written;
  CheckStoredDate(content->fetchTimestamp(), back->fetchTimestamp(), written, back->JSONData());
}

// The same round trip for the stored installation, with its identifier and two tokens in place of
// the entries.
void ReadStoredInstallation(absl::string_view text) {
  ErrorPtr error;
  auto context = Logger()->eventContextForRemoteConfigFetch();
  std::shared_ptr<TLVSorbelInstallationInfo> info =
      TLVSorbelInstallationInfo::initWithJSONData(text, context, &error);
  FUZZ_CHECK((info == nullptr) == (error != nullptr));
  if (info == nullptr) return;
  // Called only to see that it copes with any accepted field values.
  info->Description();
  const std::string written = info->JSONData();
  std::shared_ptr<TLVSorbelInstallationInfo> back =
      TLVSorbelInstallationInfo::initWithJSONData(written, context, &error);
  FUZZ_CHECK(back != nullptr) << "its own stored form is refused: " << written;
  // Strings must survive exactly; the expiration date alone has a tolerance, applied below.
  FUZZ_CHECK(back->FID() == info->FID() && back->authToken() == info->authToken() &&
             back->refreshToken() == info->refreshToken());
  CheckStoredDate(info->expirationTimestamp(), back->expirationTimestamp(), written,
                  back->JSONData());
}

}  // namespace

// Gives the same bytes to each reader in turn. A refusal by one does not stop the others, so one
// input can exercise several formats.
TOLVA_FUZZ_TARGET(remote_config_fuzzer) {
  tolva_fuzz::QuietLogs();
  const absl::string_view text(reinterpret_cast<const char*>(data), size);
  // Built once and reused, so the cost is not paid for each input; the text is handed to it
  // directly.
  static auto* client =
      new std::shared_ptr<TLVConfigFetchHTTPClient>(std::make_shared<TLVConfigFetchHTTPClient>(
          std::make_shared<platform::http::FetcherService>(), Logger(), std::nullopt));

  ErrorPtr error;
  std::shared_ptr<TLVConfigContent> answer =
      (*client)->loadWithData(text, Logger()->eventContextForRemoteConfigFetch(), &error);
  FUZZ_CHECK((answer == nullptr) == (error != nullptr));
  if (answer != nullptr) ReadValues(answer->content());
  ReadStoredContent(text);
  ReadStoredInstallation(text);
  // The whole input serves as a date here; the result is not checked.
  TLVRemoteConfigStorage::parseDate(std::string(text));
  return 0;
}
