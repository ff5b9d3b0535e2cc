// The hosts that model packages are downloaded from: the edge host, tried
// first, and the origin host, the fallback after an HTTP-status failure.
// Both are settings holding a base URL under the URL policy
// (platform/http/url_policy.h): https, or plain http to a loopback host; a
// value without a scheme means https. The edge host is required; without an
// origin host a failing status of the edge host is the final answer.
//
//   TOLVA_MODEL_EDGE_URL=http://127.0.0.1:8080
//   TOLVA_MODEL_ORIGIN_URL=models.example.org      (https://models.example.org)
//
//   absl::StatusOr<TLVModelHosts> hosts = TLVModelHosts::FromEnvironment();
//   if (!hosts.ok()) ...  // names the setting that is missing or bad
//   hosts->edge;          // "http://127.0.0.1:8080"
#ifndef TOLVA_SDK_DOWNLOADS_TLV_MODEL_HOSTS_H_
#define TOLVA_SDK_DOWNLOADS_TLV_MODEL_HOSTS_H_

#include <optional>
#include <string>

#include "absl/status/statusor.h"
#include "absl/strings/string_view.h"

inline constexpr char TLVModelEdgeURLSetting[] = "TOLVA_MODEL_EDGE_URL";
inline constexpr char TLVModelOriginURLSetting[] = "TOLVA_MODEL_ORIGIN_URL";

struct TLVModelHosts {
  // Base URLs without a trailing "/", such as "https://host:8443" or
  // "https://host/mirror".
  std::string edge;
  std::optional<std::string> origin;

  // The hosts from the environment, read anew on every call. An unset or
  // empty origin setting means no origin host; a bad one is an error.
  static absl::StatusOr<TLVModelHosts> FromEnvironment();

  // The base URL a setting's value names. FAILED_PRECONDITION, with a
  // message naming `setting`, when the value is absent or empty, or the URL
  // policy refuses it (plain http to a host that is not loopback, user
  // information, a query or a fragment among its reasons).
  static absl::StatusOr<std::string> BaseURLFromSetting(absl::string_view setting,
                                                       const char* value);
};

#endif  // TOLVA_SDK_DOWNLOADS_TLV_MODEL_HOSTS_H_
