// One set of remote-configuration entries as the service sent them (key to
// raw value text, not yet unquoted) with the time it was read, and its
// stored form "remote_config.json":
//
//   {"content": {"<key>": "<raw value>", ...},
//    "fetch_timestamp": "<seconds since 2001-01-01 UTC, %f>"}
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_CONTENT_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_CONTENT_H_

#include <map>
#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "platform/foundation/error.h"

class TLVRemoteConfigLogEventContext;

class TLVConfigContent {
 public:
  TLVConfigContent(std::map<std::string, std::string> content, absl::Time fetchTimestamp)
      : content_(std::move(content)), fetchTimestamp_(fetchTimestamp) {}

  // The content of the stored form, or null with the error: an internal
  // error "Config info is malformed." (error type 15 in the context) when
  // the data is not a JSON object, "Config info is invalid." (14) when
  // "content" is not an object of strings or "fetch_timestamp" not a string.
  static std::shared_ptr<TLVConfigContent> initWithJSONData(
      absl::string_view data, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
      platform::foundation::ErrorPtr* error);

  // The stored form, pretty-printed.
  std::string JSONData() const;

  const std::map<std::string, std::string>& content() const { return content_; }
  absl::Time fetchTimestamp() const { return fetchTimestamp_; }

 private:
  const std::map<std::string, std::string> content_;
  const absl::Time fetchTimestamp_;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_CONFIG_CONTENT_H_
