// Installation identifiers: 22 characters of the URL-safe Base64 alphabet,
// the first one of c, d, e or f, drawn at random for each new installation.
//
//   std::string fid = TLVSorbelInstallationId::generateRandomSorbelInstallationId();
//   TLVSorbelInstallationId::isValidSorbelInstallationId(fid);  // true
#ifndef TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_ID_H_
#define TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_ID_H_

#include <string>

#include "absl/strings/string_view.h"

class TLVSorbelInstallationId {
 public:
  // initWithRandomSorbelInstallationId: holds a new identifier.
  TLVSorbelInstallationId() : FID_(generateRandomSorbelInstallationId()) {}

  const std::string& FID() const { return FID_; }

  // 17 random bytes whose first byte has the top bits 0111, in URL-safe
  // Base64 without padding, less the last character.
  static std::string generateRandomSorbelInstallationId();

  // Exactly 22 characters of the URL-safe alphabet, the first one of c, d, e
  // or f.
  static bool isValidSorbelInstallationId(absl::string_view text);

 private:
  const std::string FID_;
};

#endif  // TOLVA_SDK_REMOTE_CONFIG_TLV_SORBEL_INSTALLATION_ID_H_
