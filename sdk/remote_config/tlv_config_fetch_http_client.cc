/*
 * Builds the POST to the remote-configuration service, sends it, and checks and unpacks the
 * answer. fetchWithInstallationInfo drives the path: requestWithInstallationInfo forms the URL and
 * the compressed JSON body, fetcherWithRequest sets the transport options, and loadWithData turns
 * the response body into a TLVConfigContent or an error. A logging context runs alongside:
 * failures are recorded on it, then it is finished, and the completion runs last. Apart from the
 * atomic retry limit the data members are const, so concurrent fetches share no other member that
 * changes.
 */
#include "sdk/remote_config/tlv_config_fetch_http_client.h"

#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "nlohmann/json.hpp"
#include "platform/http/gzip.h"
#include "sdk/core/tlv_context.h"
#include "sdk/core/tlv_errors.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_device.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"

using platform::foundation::ErrorPtr;
using platform::http::FetchResult;
using platform::http::Request;
using platform::usage_log::RemoteConfigLogEvent;

namespace {

using json = nlohmann::json;
using ContextPtr = std::shared_ptr<TLVRemoteConfigLogEventContext>;

constexpr char kNamespace[] = "sorbel";
constexpr char kFetchSessionIdentifier[] = "com.ostrand.tolva.remoteconfig.fetch";

// Records the invalid result and returns the matching error in one step, so that both refusals in
// loadWithData report alike. Storing the error and returning null is left to the caller.
ErrorPtr InvalidResponse(const ContextPtr& context) {
  context->addErrorOfType(RemoteConfigLogEvent::RPC_RETURNED_INVALID_RESULT);
  return tlv_unknownMLErrorWithDescription("Invalid response.");
}

}  // namespace

// make_shared gives the client the shared owner that shared_from_this in fetchWithInstallationInfo
// needs; without one that call throws std::bad_weak_ptr. The base URL is read once here, so a
// later change of the setting does not reach an existing client.
std::shared_ptr<TLVConfigFetchHTTPClient> TLVConfigFetchHTTPClient::configFetchHTTPClient() {
  return std::make_shared<TLVConfigFetchHTTPClient>(
      std::make_shared<platform::http::FetcherService>(),
      TLVRemoteConfigDefaultLogger(),
      TLVRemoteConfigSettings::remoteConfigServiceBaseURL());
}

TLVConfigFetchHTTPClient::TLVConfigFetchHTTPClient(
    std::shared_ptr<platform::http::FetcherService> fetcher_service,
    std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
    std::optional<std::string> base_url, TLVClock clock)
    : fetcher_service_(std::move(fetcher_service)),
      remote_config_logger_(std::move(remote_config_logger)),
      base_url_(std::move(base_url)),
      clock_(std::move(clock)) {}

std::optional<std::string> TLVConfigFetchHTTPClient::remoteConfigServerURL() const {
  if (!base_url_) return std::nullopt;
  // The key is percent-encoded because it stands in the query, where a raw "&" or "#" would end it
  // early.
  return absl::StrFormat(
      "%s/projects/%s/namespaces/%s/:fetch?key=%s", *base_url_,
      TLVRemoteConfigProject::projectNumber(), kNamespace,
      TLVRemoteConfigSettings::percentEncode(TLVRemoteConfigProject::projectAPIKey()));
}

std::optional<Request> TLVConfigFetchHTTPClient::requestWithInstallationInfo(
    const TLVSorbelInstallationInfo& installation) const {
  std::optional<std::string> url = remoteConfigServerURL();
  if (!url) return std::nullopt;
  // A missing region, identifier or version travels as the text "(null)", not as an absent field,
  // since TLVDevice returns that text. The dump below replaces bytes that are not valid UTF-8 with
  // U+FFFD; the library's default handler would throw on them, and the device facts come from the
  // environment and system files, which can hold any bytes.
  json body = {{"app_instance_id", installation.FID()},
               {"app_instance_id_token", installation.authToken()},
               {"app_id", TLVRemoteConfigProject::ostrandAppId()},
               {"country_code", TLVDevice::deviceCountry()},
               {"language_code", TLVDevice::deviceLocale()},
               {"platform_version", TLVDevice::deviceSystemVersion()},
               {"time_zone", TLVDevice::deviceTimezone()},
               {"package_name", TLVDevice::currentAppBundleName()},
               {"app_version", TLVDevice::currentAppVersion()}};
  // The body is compressed, so that "Content-Encoding: gzip" is true.
  absl::StatusOr<std::string> packed =
      platform::http::GzipCompress(body.dump(-1, ' ', false, json::error_handler_t::replace));
  if (!packed.ok()) return std::nullopt;
  // The bundle identifier goes out twice, in a header and in the body, both times from the same
  // call. loadWithData later expects the response to name that identifier again.
  return Request{.url = *url,
                 .headers = {{"Content-Type", "application/json"},
                             {"X-Ios-Bundle-Identifier", TLVDevice::currentAppBundleName()},
                             {"Content-Encoding", "gzip"},
                             {"Accept-Encoding", "gzip"}},
                 .method = "POST",
                 .body = *std::move(packed),
                 .secrets = Request::Secrets::kCarried};
}

std::shared_ptr<platform::http::Fetcher> TLVConfigFetchHTTPClient::fetcherWithRequest(
    Request request) {
  std::shared_ptr<platform::http::Fetcher> fetcher =
      fetcher_service_->FetcherWithRequest(std::move(request));
  fetcher->set_body_in_memory();
  // The limit is read when the fetcher is made, so setMaxRetryInterval affects later fetches but
  // not one already started. The cast loads the plain number out of the atomic, which
  // absl::Seconds does not accept itself. The default of 15360 seconds caps the wait at 4 hours
  // and 16 minutes.
  fetcher->set_retry_options(
      {.enabled = true, .max_interval = absl::Seconds(static_cast<double>(max_retry_interval_))});
  fetcher->set_configuration(platform::http::Configuration::Background(kFetchSessionIdentifier));
  return fetcher;
}

void TLVConfigFetchHTTPClient::fetchWithInstallationInfo(
    const TLVSorbelInstallationInfo& installation, ContextPtr log_event_context,
    Completion completion) {
  // The caller's context serves as the base for one that belongs to this request. Only the derived
  // context is finished here; finishing the base stays with the caller. It is made before the
  // request, so that a failure to build the request can be recorded too.
  ContextPtr context =
      remote_config_logger_->eventContextForRemoteConfigServiceFetchWithBaseEventContext(
          std::move(log_event_context));
  std::optional<Request> request = requestWithInstallationInfo(installation);
  if (!request) {
    context->addErrorOfType(RemoteConfigLogEvent::NO_CONNECTION);
    context->finish();
    // On this path the completion runs on the calling thread, before the function returns, and not
    // on the fetcher's thread. A caller must therefore not hold a lock that its completion takes.
    completion(nullptr,
               tlv_unknownMLErrorWithDescription(absl::StrCat(
                   "No remote-configuration service is set (", TLVRemoteConfigURLSetting, ").")));
    return;
  }
  // The closure holds the client and the context until the answer arrives, so the caller may drop
  // its own reference meanwhile. It is mutable because the completion, an AnyInvocable, is called
  // through a non-const reference.
  fetcherWithRequest(*std::move(request))
      ->Start([self = shared_from_this(), context,
               completion = std::move(completion)](FetchResult result) mutable {
        std::shared_ptr<TLVConfigContent> content;
        ErrorPtr error;
        if (!result.status.ok()) {
          // A failure without an HTTP status, such as a lost connection, is reported as code 0,
          // both in the log and in the error.
          const int http_status = platform::http::HttpStatusFromError(result.status).value_or(0);
          context->addErrorOfType(RemoteConfigLogEvent::RPC_ERROR);
          context->setHTTPResponseCode(http_status);
          error = tlv_mlErrorWithHttpStatusCode(http_status, "Failed to fetch configs.");
        } else {
          content = self->loadWithData(result.body, context, &error);
        }
        context->finish();
        completion(std::move(content), std::move(error));
      });
}

std::shared_ptr<TLVConfigContent> TLVConfigFetchHTTPClient::loadWithData(absl::string_view data,
                                                                         const ContextPtr& context,
                                                                         ErrorPtr* error) {
  // The time is taken before parsing and from the local clock. It becomes the content's fetch
  // timestamp, from which TLVRemoteConfig later computes the age of the stored copy.
  const absl::Time fetched_at = clock_();
  json parsed;
  ErrorPtr parse_error;
  if (!TLVRemoteConfigStorage::parseJSONObject(data, &parsed, &parse_error)) {
    context->addErrorOfType(RemoteConfigLogEvent::RPC_RETURNED_MALFORMED_RESULT);
    tlv_saveInternalMLErrorWithDescription("Malformed response.", parse_error, error);
    return nullptr;
  }
  auto entries = parsed.find("entries");
  auto app_name = parsed.find("appName");
  auto state = parsed.find("state");
  // The order of the tests matters: each iterator is compared with end() before it is
  // dereferenced, and each type is checked before get, which would throw on a value that is not a
  // string. A well-formed answer is still refused when it names another application or has a state
  // other than "UPDATE".
  if (entries == parsed.end() || !entries->is_object() || app_name == parsed.end() ||
      !app_name->is_string() || state == parsed.end() || !state->is_string() ||
      app_name->get<std::string>() != TLVDevice::currentAppBundleName() ||
      state->get<std::string>() != "UPDATE") {
    ErrorPtr invalid = InvalidResponse(context);
    if (error != nullptr) *error = invalid;
    return nullptr;
  }
  // An empty "entries" object passes and gives content without values, which is not an error. The
  // values are kept as the service sent them; TLVRemoteConfig::unquote decodes them later.
  std::map<std::string, std::string> content;
  for (const auto& [key, value] : entries->items()) {
    // Values that are not texts have no conversion; the set is refused.
    if (!value.is_string()) {
      ErrorPtr invalid = InvalidResponse(context);
      if (error != nullptr) *error = invalid;
      return nullptr;
    }
    content[key] = value.get<std::string>();
  }
  return std::make_shared<TLVConfigContent>(std::move(content), fetched_at);
}
