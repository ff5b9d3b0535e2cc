/*
 * Converts a set of entries to and from its stored JSON text. Reading parses, checks the shape and
 * copies the entries, and builds an object once all of that has passed; a failure is both added to
 * the log context and saved for the caller.
 */
#include "sdk/remote_config/tlv_config_content.h"

#include "nlohmann/json.hpp"
#include "sdk/core/tlv_errors.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_storage.h"

using platform::foundation::ErrorPtr;
using platform::usage_log::RemoteConfigLogEvent;

namespace {

using json = nlohmann::json;

// Reading and writing share these keys; renaming one makes files already stored invalid.
constexpr char kContent[] = "content";
constexpr char kFetchTimestamp[] = "fetch_timestamp";

}  // namespace

std::shared_ptr<TLVConfigContent> TLVConfigContent::initWithJSONData(
    absl::string_view data, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
    ErrorPtr* error) {
  json parsed;
  ErrorPtr parse_error;
  if (!TLVRemoteConfigStorage::parseJSONObject(data, &parsed, &parse_error)) {
    context->addErrorOfType(RemoteConfigLogEvent::FILE_READ_RETURNED_MALFORMED_DATA);
    tlv_saveInternalMLErrorWithDescription("Config info is malformed.", parse_error, error);
    return nullptr;
  }
  auto content = parsed.find(kContent);
  auto timestamp = parsed.find(kFetchTimestamp);
  // The end tests come first because an iterator to a missing key must not be dereferenced.
  bool valid = content != parsed.end() && content->is_object() && timestamp != parsed.end() &&
               timestamp->is_string();
  std::map<std::string, std::string> entries;
  // Values that are not texts have no conversion; the copy is refused.
  if (valid) {
    // An empty object is valid, but a single value such as 1 or null rejects the whole set.
    for (const auto& [key, value] : content->items()) {
      if (!value.is_string()) {
        valid = false;
        break;
      }
      entries[key] = value.get<std::string>();
    }
  }
  if (!valid) {
    context->addErrorOfType(RemoteConfigLogEvent::FILE_READ_RETURNED_INVALID_DATA);
    tlv_saveInternalMLErrorWithDescription("Config info is invalid.", error);
    return nullptr;
  }
  return std::make_shared<TLVConfigContent>(
      std::move(entries), TLVRemoteConfigStorage::parseDate(timestamp->get<std::string>()));
}

std::string TLVConfigContent::JSONData() const {
  json object = {{kContent, content_},
                 {kFetchTimestamp, TLVRemoteConfigStorage::formatDate(fetchTimestamp_)}};
  // Invalid UTF-8 is written as the replacement character; the library's default handler would
  // throw.
  return object.dump(2, ' ', false, json::error_handler_t::replace);
}
