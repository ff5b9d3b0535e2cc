/*
 * Turns one language pair's entry in the bundled JSON table into a download record. The
 * asynchronous entry point runs modelInfo on a global queue and passes its result to the caller's
 * queue; modelInfo looks up the profile, checks revision and hash, takes the hosts and builds the
 * edge and origin URLs. Table problems are logged where they are detected, while host problems are
 * only returned as errors. The members are const and the table is parsed into locals, so
 * retrievals share no changing state of their own.
 */
#include "sdk/downloads/tlv_translate_model_info_retriever.h"

#include <cmath>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <utility>

#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "absl/strings/str_replace.h"
#include "nlohmann/json.hpp"
#include "platform/foundation/bundle.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/core/tlv_remote_model_info.h"

using platform::foundation::Bundle;
using platform::foundation::ErrorPtr;
using platform::foundation::Url;
using json = nlohmann::json;
using TranslationEvent = platform::usage_log::OnDeviceTranslationLogEvent;

namespace {

constexpr char kResourceBundleName[] = "TolvaTranslate_resource";

// The decimal text of a JSON number, as the revision appears in URLs.
std::string NumberText(const json& number) {
  // Unsigned comes first because the library's is_number_integer is also true for unsigned values,
  // and those above the int64_t range would be misread by the signed branch.
  if (number.is_number_unsigned()) return absl::StrCat(number.get<uint64_t>());
  if (number.is_number_integer()) return absl::StrCat(number.get<int64_t>());
  double value = number.get<double>();
  // Lets 7.0 appear as "7" in the URL, while 2.5 keeps its fraction. Below 1e15 a whole double is
  // exact and fits int64_t, so the cast loses nothing.
  if (std::trunc(value) == value && std::fabs(value) < 1e15) {
    return absl::StrCat(static_cast<int64_t>(value));
  }
  return absl::StrCat(value);
}

// Gives none when the number does not fit int64_t. Fractions are cut off (12.9 gives 12) and
// negative values pass through, so callers that need a positive size must check for it.
std::optional<int64_t> SizeOf(const json& number) {
  if (number.is_number_unsigned()) {
    uint64_t value = number.get<uint64_t>();
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(value);
  }
  if (number.is_number_integer()) return number.get<int64_t>();
  double value = number.get<double>();
  // Casting a double outside the int64_t range is undefined behaviour; 9.2e18 lies just below the
  // limit of about 9.223e18. NaN and infinities are refused as well.
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(value);
}

// The member `key` of `object` when it is a number (JSON booleans are not).
const json* NumberMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return nullptr;
  // The pointer refers into `object` and is valid only while that JSON value lives unchanged.
  return &*it;
}

ErrorPtr HostError(const absl::Status& status) {
  // The status code's number becomes the error code, so a failed precondition arrives as 9.
  return tlv_mlErrorWithCode(static_cast<int64_t>(status.code()), std::string(status.message()));
}

}  // namespace

TLVTranslateModelInfoRetriever::TLVTranslateModelInfoRetriever(
    std::string translateModelName, std::string remoteModelName,
    std::shared_ptr<TLVAnalyticsLogging> logger,
    std::optional<std::string> resourceBundlePath, std::optional<TLVModelHosts> hosts)
    : translate_model_name_(std::move(translateModelName)),
      remote_model_name_(std::move(remoteModelName)),
      logger_(std::make_shared<TLVTranslatorLogger>(std::move(logger))),
      resource_bundle_path_(std::move(resourceBundlePath)),
      hosts_(std::move(hosts)) {}

void TLVTranslateModelInfoRetriever::retrieveModelInfoForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& /*remoteModel*/,
    std::shared_ptr<platform::dispatch::Queue> callbackQueue, Completion completion) {
  // With nobody to receive the result, no work is queued and the table is not read.
  if (!completion) return;
  if (callbackQueue == nullptr) callbackQueue = platform::dispatch::MainQueue();
  // The captured pointer keeps the retriever alive until the queued work ends, so the object must
  // be owned by a shared_ptr.
  auto self = std::static_pointer_cast<const TLVTranslateModelInfoRetriever>(shared_from_this());
  platform::dispatch::GlobalQueue(platform::dispatch::Qos::kUserInitiated)
      ->Async([self, callbackQueue = std::move(callbackQueue),
               completion = std::move(completion)]() mutable {
        ErrorPtr error;
        std::shared_ptr<TLVRemoteModelInfo> info = self->modelInfo(&error);
        // One of the two is set: modelInfo fills in the error on every path that returns null and
        // leaves it alone on success.
        callbackQueue->Async([completion = std::move(completion), info = std::move(info),
                              error = std::move(error)]() mutable {
          completion(std::move(info), std::move(error));
        });
      });
}

std::optional<std::string> TLVTranslateModelInfoRetriever::localModelHashForRemoteModel(
    const std::shared_ptr<TLVRemoteModel>& /*remoteModel*/) const {
  std::optional<json> profile = modelProfileFromJSON(translate_model_name_);
  if (!profile.has_value()) return std::nullopt;
  auto hash = profile->find("HASH");
  // Unlike in modelInfo, a profile without a text hash gives none here without an event.
  if (hash == profile->end() || !hash->is_string()) return std::nullopt;
  return hash->get<std::string>();
}

std::shared_ptr<TLVRemoteModelInfo> TLVTranslateModelInfoRetriever::modelInfo(
    ErrorPtr* error) const {
  std::optional<int64_t> largest_size;
  // The largest size is gathered in the same call, so the table is read and parsed once per
  // retrieval.
  std::optional<json> profile = modelProfileFromJSON(translate_model_name_, &largest_size);
  if (!profile.has_value()) {
    *error = tlv_internalMLErrorWithDescription(absl::StrFormat(
        "Model profile was not found from JSON or JSON could not be parsed for model %s.",
        translate_model_name_));
    return nullptr;
  }
  // These look-ups point into `profile`, which must stay alive and unmodified until the record is
  // filled.
  const json* revision = NumberMember(*profile, "RV");
  auto hash = profile->find("HASH");
  const json* size = NumberMember(*profile, "SZ");
  // Revision and hash are required and checked before the hosts, so a table error is reported
  // ahead of a host error. The size is optional.
  if (revision == nullptr) {
    logger_->logThrottledDownloadEventWithStatus(TranslationEvent::METADATA_ENTRY_NOT_FOUND);
    *error = tlv_internalMLErrorWithDescription(absl::StrFormat(
        "Model revision was not found from JSON for model %s.", translate_model_name_));
    return nullptr;
  }
  // Only the type is checked: an empty text is accepted and passed on.
  if (hash == profile->end() || !hash->is_string()) {
    logger_->logThrottledDownloadEventWithStatus(TranslationEvent::METADATA_HASH_NOT_FOUND);
    *error = tlv_internalMLErrorWithDescription(absl::StrFormat(
        "Model hash was not found from JSON for model %s.", translate_model_name_));
    return nullptr;
  }

  // Without hosts from the constructor the environment is read on each retrieval, so a changed
  // setting takes effect on the next one.
  absl::StatusOr<TLVModelHosts> hosts =
      hosts_.has_value() ? *hosts_ : TLVModelHosts::FromEnvironment();
  if (!hosts.ok()) {
    *error = HostError(hosts.status());
    return nullptr;
  }
  const std::string revision_text = NumberText(*revision);
  std::optional<Url> edge = downloadURLWithFormat(hosts->edge, edgeDownloadURLFormat(), revision_text);
  std::optional<Url> origin;
  if (hosts->origin.has_value()) {
    origin = downloadURLWithFormat(*hosts->origin, originDownloadURLFormat(), revision_text);
  }
  // An origin that is not set is no error and just leaves the record without a fallback; one that
  // is set must give a URL. When both URLs fail, the edge setting is the one named.
  if (!edge.has_value() || (hosts->origin.has_value() && !origin.has_value())) {
    *error = HostError(absl::FailedPreconditionError(absl::StrFormat(
        "The package URL of model %s could not be made from %s.", translate_model_name_,
        !edge.has_value() ? TLVModelEdgeURLSetting : TLVModelOriginURLSetting)));
    return nullptr;
  }

  auto info = std::make_shared<TLVRemoteModelInfo>(remote_model_name_, *std::move(edge),
                                                   hash->get<std::string>());
  info->setFallbackDownloadURL(std::move(origin));
  if (size != nullptr) info->setSize(SizeOf(*size));
  if (largest_size.has_value()) {
    // Dividing the limit avoids signed overflow in the product. A largest package of 5000 bytes
    // gives a cap of 500000; one of 9e18 bytes gives the int64_t maximum.
    info->setMaxUnpackedSize(
        *largest_size > std::numeric_limits<int64_t>::max() / kMaxUnpackedSizeToLargestPackage
            ? std::numeric_limits<int64_t>::max()
            : *largest_size * kMaxUnpackedSizeToLargestPackage);
  }
  info->setRequestHeaders(TLVRemoteModelInfo::Headers{{kUserAgentHeader, kUserAgent}});
  return info;
}

std::optional<Url> TLVTranslateModelInfoRetriever::downloadURLWithFormat(
    const std::string& baseURL, const std::string& format, const std::string& revision) const {
  const std::string version = kPackageVersion;
  std::string path;
  size_t from = 0;
  // Placeholders are filled strictly in this order, and the search resumes behind each one, so
  // inserted text is never scanned again. "/%@/high/r%@/%@.zip" with revision 12 and pair de_en
  // becomes "/v5/high/r12/de_en.zip". A format with fewer placeholders ends the loop early.
  for (const std::string* value : {&version, &revision, &translate_model_name_}) {
    size_t at = format.find("%@", from);
    if (at == std::string::npos) break;
    absl::StrAppend(&path, format.substr(from, at - from), *value);
    from = at + 2;
  }
  absl::StrAppend(&path, format.substr(from));
  return Url::FromString(absl::StrCat(baseURL, path));
}

std::optional<json> TLVTranslateModelInfoRetriever::modelProfileFromJSON(
    const std::string& pairName, std::optional<int64_t>* largestSize) const {
  auto record = [this](TLVTranslatorLogger::Status status) { logger_->logThrottledDownloadEventWithStatus(status); };
  std::optional<std::string> bundle = resource_bundle_path_;
  if (!bundle.has_value()) bundle = Bundle::Main().PathForResource(kResourceBundleName, "bundle");
  std::optional<std::string> table;
  if (bundle.has_value()) table = Bundle::AtPath(*bundle).PathForResource(kProfileTableName, "json");
  if (!table.has_value()) {
    record(TranslationEvent::METADATA_FILE_UNAVAILABLE);
    return std::nullopt;
  }
  std::ifstream in(*table, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  json parsed = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  // The stream test covers a file that could not be opened; the discarded value covers text that
  // is not JSON, an empty file included.
  if (!in || parsed.is_discarded()) {
    record(TranslationEvent::METADATA_JSON_INVALID);
    return std::nullopt;
  }
  // A top level that is no object is mapped to end(), so it shares the branch for a missing
  // "PKG_HIGH".
  auto packages = parsed.is_object() ? parsed.find("PKG_HIGH") : parsed.end();
  if (packages == parsed.end() || !packages->is_object()) {
    record(TranslationEvent::METADATA_ENTRY_NOT_FOUND);
    return std::nullopt;
  }
  auto profile = packages->find(pairName);
  if (profile == packages->end() || !profile->is_object()) {
    record(TranslationEvent::METADATA_ENTRY_NOT_FOUND);
    return std::nullopt;
  }
  // Reached only once the pair is found, so a failed look-up leaves the caller's value unchanged.
  if (largestSize != nullptr) {
    largestSize->reset();
    for (const json& entry : *packages) {
      const json* size = entry.is_object() ? NumberMember(entry, "SZ") : nullptr;
      std::optional<int64_t> bytes = size != nullptr ? SizeOf(*size) : std::nullopt;
      // Entries that are no objects, sizes given as text, and zero, negative or oversized numbers
      // are passed over. The pair's own entry counts too.
      if (bytes.has_value() && *bytes > 0 && *bytes > largestSize->value_or(0)) *largestSize = bytes;
    }
  }
  return *profile;
}
