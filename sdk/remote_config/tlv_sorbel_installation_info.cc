/*
 * Converts an installation record to the JSON text kept on disk and back. Reading checks first
 * that the text is a JSON object and then that its members are strings; each check records its own
 * error type in the context before null is returned. Both directions share one set of member
 * names, so a change to the written form needs the same change on the reading side.
 */
#include "sdk/remote_config/tlv_sorbel_installation_info.h"

#include "absl/strings/str_cat.h"
#include "nlohmann/json.hpp"
#include "sdk/core/tlv_errors.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"

using platform::foundation::ErrorPtr;
using platform::usage_log::RemoteConfigLogEvent;

namespace {

using json = nlohmann::json;

// These names are the on-disk format. Renaming one makes files already stored fail the check in
// initWithJSONData, and the operation then registers a new identifier in their place.
constexpr char kFID[] = "FID";
constexpr char kAuthToken[] = "auth_token";
constexpr char kRefreshToken[] = "refresh_token";
constexpr char kExpirationTimestamp[] = "expiration_timestamp";

bool IsStringMember(const json& object, const char* name) {
  auto it = object.find(name);
  return it != object.end() && it->is_string();
}

}  // namespace

std::shared_ptr<TLVSorbelInstallationInfo> TLVSorbelInstallationInfo::initWithJSONData(
    absl::string_view data, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
    ErrorPtr* error) {
  json parsed;
  ErrorPtr parse_error;
  if (!TLVRemoteConfigStorage::parseJSONObject(data, &parsed, &parse_error)) {
    context->addErrorOfType(RemoteConfigLogEvent::FILE_READ_RETURNED_MALFORMED_DATA);
    tlv_saveInternalMLErrorWithDescription("Installation info is malformed.", parse_error, error);
    return nullptr;
  }
  // The first bad member ends the loop, so one error is recorded even when several are missing. An
  // expiry stored as a bare JSON number fails too, since the text form is required.
  for (const char* name : {kFID, kAuthToken, kRefreshToken, kExpirationTimestamp}) {
    if (IsStringMember(parsed, name)) continue;
    context->addErrorOfType(RemoteConfigLogEvent::FILE_READ_RETURNED_INVALID_DATA);
    tlv_saveUnknownMLErrorWithDescription("Installation info is invalid.", error);
    return nullptr;
  }
  return std::make_shared<TLVSorbelInstallationInfo>(
      parsed[kFID].get<std::string>(), parsed[kAuthToken].get<std::string>(),
      parsed[kRefreshToken].get<std::string>(),
      TLVRemoteConfigStorage::parseDate(parsed[kExpirationTimestamp].get<std::string>()));
}

std::string TLVSorbelInstallationInfo::JSONData() const {
  json object = {{kFID, FID_},
                 {kAuthToken, authToken_},
                 {kRefreshToken, refreshToken_},
                 {kExpirationTimestamp, TLVRemoteConfigStorage::formatDate(expirationTimestamp_)}};
  // The replace handler writes U+FFFD for bytes that are not valid UTF-8, where the default
  // handler would throw.
  return object.dump(2, ' ', false, json::error_handler_t::replace);
}

std::string TLVSorbelInstallationInfo::Description() const {
  return absl::StrCat("TLVSorbelInstallationInfo FID: ", FID_,
                      " expires: ", TLVRemoteConfigStorage::formatDate(expirationTimestamp_));
}
