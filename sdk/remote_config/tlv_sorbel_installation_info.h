// The stored record of this installation: its identifier, the
// authorisation token with its expiry, and the refresh token that renews
// it. Kept as "installation.json":
//
//   {"FID": "...", "auth_token": "...", "refresh_token": "...",
//    "expiration_timestamp": "<seconds since 2001-01-01 UTC, %f>"}
//
// The tokens are secrets: nothing here logs them, and Description() leaves
// them out.
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_INFO_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_INFO_H_

#include <memory>
#include <string>

#include "absl/strings/string_view.h"
#include "absl/time/time.h"
#include "platform/foundation/error.h"
#include "platform/foundation/object.h"

class TLVRemoteConfigLogEventContext;

class TLVSorbelInstallationInfo : public platform::foundation::Object {
 public:
  TLVSorbelInstallationInfo(std::string FID, std::string authToken, std::string refreshToken,
                            absl::Time expirationTimestamp)
      : FID_(std::move(FID)),
        authToken_(std::move(authToken)),
        refreshToken_(std::move(refreshToken)),
        expirationTimestamp_(expirationTimestamp) {}

  // The record of the stored form, or null with the error: an internal
  // error "Installation info is malformed." (error type 15 in the context)
  // when the data is not a JSON object, a general error "Installation info
  // is invalid." (14) when one of the four members is not a string.
  static std::shared_ptr<TLVSorbelInstallationInfo> initWithJSONData(
      absl::string_view data, const std::shared_ptr<TLVRemoteConfigLogEventContext>& context,
      platform::foundation::ErrorPtr* error);

  // The stored form, pretty-printed.
  std::string JSONData() const;

  const std::string& FID() const { return FID_; }
  const std::string& authToken() const { return authToken_; }
  const std::string& refreshToken() const { return refreshToken_; }
  absl::Time expirationTimestamp() const { return expirationTimestamp_; }

  // The identifier and the expiry; never the tokens.
  std::string Description() const override;

 private:
  const std::string FID_;
  const std::string authToken_;
  const std::string refreshToken_;
  const absl::Time expirationTimestamp_;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_INFO_H_
