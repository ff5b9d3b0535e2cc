/*
 * Obtains an installation record from disk or from the installations service and hands it to a
 * completion handler. start() picks the path: an unexpired stored record is delivered at once, an
 * expired one goes to refreshInstallation, and a missing or unreadable one goes to
 * registerNewInstallation. Both network paths build a request, parse the answer in the fetch
 * callback, save the new record and end through a local finish closure. Usage contexts are nested
 * per step and closed from the inside out. The state flags and the handler are shared between
 * threads under mu_, and the handler is taken out of its member before it runs, so later
 * completions do nothing.
 */
#include "sdk/remote_config/tlv_sorbel_installation_operation.h"

#include <cmath>

#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "nlohmann/json.hpp"
#include "sdk/core/tlv_errors.h"
#include "sdk/files/tlv_file_manager.h"
#include "sdk/events/tlv_remote_config_logger.h"
#include "sdk/events/tlv_remote_config_project.h"
#include "sdk/remote_config/tlv_remote_config_settings.h"
#include "sdk/remote_config/tlv_sorbel_installation_id.h"
#include "sdk/remote_config/tlv_sorbel_installations_rest_client.h"

using platform::foundation::ErrorPtr;
using platform::http::FetchResult;
using platform::http::Request;
using platform::usage_log::RemoteConfigLogEvent;

namespace {

using json = nlohmann::json;
using ContextPtr = std::shared_ptr<TLVRemoteConfigLogEventContext>;

constexpr char kApiKeyHeader[] = "x-qvrn-api-key";
// Used twice: as "authVersion" in the registration body and as the scheme word before the refresh
// token in the authorization header.
constexpr char kAuthVersion[] = "QKV_v2";
constexpr char kSdkVersion[] = "o:i:tolva:1.0.0";
constexpr char kCancelled[] = "Installation operation cancelled.";
constexpr char kInstallationsSessionIdentifier[] = "com.ostrand.tolva.installations";

// The body as a JSON object, or null with the error (type 4 recorded).
std::optional<json> ParseResponse(absl::string_view body, const ContextPtr& context,
                                  ErrorPtr* error) {
  // Stays a JSON null when parse throws, so the is_object test below catches both broken text and
  // valid JSON of another kind. For a body of [1] nothing is thrown, and the error is saved with a
  // null parse_error as its cause.
  json parsed;
  ErrorPtr parse_error;
  try {
    parsed = json::parse(body);
  } catch (const json::exception& e) {
    parse_error = TLVRemoteConfigStorage::jsonError(e.what());
  }
  if (parsed.is_object()) return parsed;
  context->addErrorOfType(RemoteConfigLogEvent::RPC_RETURNED_MALFORMED_RESULT);
  tlv_saveInternalMLErrorWithDescription("Malformed response.", parse_error, error);
  return std::nullopt;
}

// The string member `name` of `object`, or none.
std::optional<std::string> StringMember(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Shared by both response readers for a body that is a JSON object but lacks a needed member or
// has an unusable one. It only records and saves the error; the caller still has to return null.
void IncompleteResponse(const ContextPtr& context, ErrorPtr* error) {
  context->addErrorOfType(RemoteConfigLogEvent::RPC_RETURNED_INVALID_RESULT);
  tlv_saveUnknownMLErrorWithDescription("Incomplete response.", error);
}

// A failed exchange: type 2 with the HTTP status (0 when no answer came).
ErrorPtr RequestFailed(const FetchResult& result, const ContextPtr& context,
                       const char* description) {
  const int http_status = platform::http::HttpStatusFromError(result.status).value_or(0);
  context->addErrorOfType(RemoteConfigLogEvent::RPC_ERROR);
  context->setHTTPResponseCode(http_status);
  return tlv_mlErrorWithHttpStatusCode(http_status, description);
}

// Takes the place of a request when there is no base URL, so the failure shows up in the usage log
// as well as in the returned error.
ErrorPtr NotConfigured(const ContextPtr& context) {
  context->addErrorOfType(RemoteConfigLogEvent::NO_CONNECTION);
  return tlv_unknownMLErrorWithDescription(
      absl::StrCat("No installations service is set (", TLVInstallationsURLSetting, ")."));
}

}  // namespace

// With base "B" and project number 42 the result is "B/projects/42/installations". Registration
// posts to this URL itself, while a refresh appends the identifier and "/authTokens:generate".
std::optional<std::string> SorbelInstallationAPIURL(const std::optional<std::string>& base_url) {
  if (!base_url) return std::nullopt;
  return absl::StrFormat("%s/projects/%s/installations", *base_url,
                         TLVRemoteConfigProject::projectNumber());
}

// log_event_context_ is built by calling through remote_config_logger_, not the parameter, which
// has been moved from by then. This relies on remote_config_logger_ being declared before
// log_event_context_ in the class, because members are initialised in declaration order.
TLVSorbelInstallationOperation::TLVSorbelInstallationOperation(
    std::shared_ptr<platform::http::FetcherService> fetcher_service, double max_retry_interval,
    std::shared_ptr<TLVRemoteConfigLogger> remote_config_logger,
    std::shared_ptr<TLVRemoteConfigLogEventContext> log_event_context,
    CompletionHandler completion_handler, std::optional<std::string> base_url, TLVClock clock)
    : fetcher_service_(std::move(fetcher_service)),
      max_retry_interval_(max_retry_interval),
      remote_config_logger_(std::move(remote_config_logger)),
      log_event_context_(
          remote_config_logger_->eventContextForInstallationIDInitWithBaseEventContext(
              std::move(log_event_context))),
      base_url_(std::move(base_url)),
      clock_(std::move(clock)),
      completion_handler_(std::move(completion_handler)) {}

// This and the two getters below return a snapshot taken under mu_; another thread may change the
// state as soon as the lock is released.
bool TLVSorbelInstallationOperation::isExecuting() {
  absl::MutexLock lock(&mu_);
  return executing_;
}

bool TLVSorbelInstallationOperation::isFinished() {
  absl::MutexLock lock(&mu_);
  return finished_;
}

bool TLVSorbelInstallationOperation::isCancelled() {
  absl::MutexLock lock(&mu_);
  return cancelled_;
}

// Changes both flags in one critical section, which also lets waitUntilFinished wake. The
// finishing paths call it before complete(), so a handler that asks isFinished() gets true, and a
// waiting thread may resume before the handler has returned.
void TLVSorbelInstallationOperation::markFinished() {
  absl::MutexLock lock(&mu_);
  executing_ = false;
  finished_ = true;
}

// Await releases mu_ while it blocks and tests the condition again after other threads release the
// mutex, so the flags must only be changed with mu_ held. The unary plus turns the captureless
// lambda into the plain function pointer that absl::Condition takes along with its argument.
void TLVSorbelInstallationOperation::waitUntilFinished() {
  absl::MutexLock lock(&mu_);
  mu_.Await(absl::Condition(
      +[](TLVSorbelInstallationOperation* op)
           ABSL_EXCLUSIVE_LOCKS_REQUIRED(op->mu_) { return op->finished_ || op->cancelled_; },
      this));
}

void TLVSorbelInstallationOperation::complete(std::shared_ptr<TLVSorbelInstallationInfo> info,
                                              ErrorPtr error) {
  // The handler is moved out under the lock and run after it is released. Running it under mu_
  // would deadlock as soon as it called isFinished() or cancel(), since absl::Mutex is not
  // reentrant.
  CompletionHandler handler;
  {
    absl::MutexLock lock(&mu_);
    handler = std::move(completion_handler_);
    // A moved-from AnyInvocable has an unspecified state, so the explicit null is what makes a
    // second call find no handler and return quietly.
    completion_handler_ = nullptr;
  }
  if (handler) handler(std::move(info), std::move(error));
}

void TLVSorbelInstallationOperation::cancel() {
  {
    // The lock covers only the flag. A fetch callback that ends the operation takes mu_ in
    // markFinished() and complete(), so mu_ must be free while the fetchers are being stopped.
    absl::MutexLock lock(&mu_);
    cancelled_ = true;
  }
  fetcher_service_->StopAllFetchers();
  complete(nullptr, tlv_unknownMLErrorWithDescription(kCancelled));
}

void TLVSorbelInstallationOperation::start() {
  {
    absl::MutexLock lock(&mu_);
    // An operation cancelled before it was started never counts as executing. Its handler was
    // already used by cancel(), so the complete() call below then has nothing left to run.
    if (!cancelled_) executing_ = true;
  }
  if (isCancelled()) {
    complete(nullptr, tlv_unknownMLErrorWithDescription(kCancelled));
    return;
  }
  // Testing for the file first keeps an ordinary first run, with no record yet, from being logged
  // as a failed read.
  if (!TLVFileManager::isFileReachableAtURL(
          TLVSorbelInstallationsRestClient::pathForInstallationTokens())) {
    registerNewInstallation();
    return;
  }
  // Filled on failure but not passed on: the registration that follows delivers its own outcome,
  // and the read failure remains only in the usage context.
  ErrorPtr error;
  std::shared_ptr<TLVSorbelInstallationInfo> info = loadInformationFromDiskWithError(&error);
  if (info == nullptr) {
    // A new registration overcomes an unreadable record.
    log_event_context_->markUnhandledErrorsAsPartiallyHandled();
    registerNewInstallation();
    return;
  }
  // The token is used until its expiry instant, not at it.
  if (info->expirationTimestamp() > clock_()) {
    // No request is needed here, so the handler runs inside start(), on the caller's thread.
    markFinished();
    log_event_context_->finish();
    complete(std::move(info), nullptr);
    return;
  }
  refreshInstallation(std::move(info));
}

// Common setup for the registration and refresh requests. The body is kept in memory because both
// callbacks parse result.body, and max_retry_interval_ is taken as seconds.
std::shared_ptr<platform::http::Fetcher> TLVSorbelInstallationOperation::fetcherWithRequest(
    Request request) {
  std::shared_ptr<platform::http::Fetcher> fetcher =
      fetcher_service_->FetcherWithRequest(std::move(request));
  fetcher->set_body_in_memory();
  fetcher->set_retry_options({.enabled = true, .max_interval = absl::Seconds(max_retry_interval_)});
  fetcher->set_configuration(platform::http::Configuration::Background(kInstallationsSessionIdentifier));
  return fetcher;
}

// Needs the operation to be owned by a shared_ptr, also when called directly, because
// shared_from_this() throws otherwise. The closures hold that pointer, which keeps the operation
// alive until the answer arrives even if the caller has dropped it.
void TLVSorbelInstallationOperation::registerNewInstallation() {
  ContextPtr register_context =
      remote_config_logger_->eventContextForInstallationIDRegisterNewIDWithBaseEventContext(
          log_event_context_);
  ContextPtr create_context =
      remote_config_logger_->eventContextForInstallationIDQKVCreateInstallationWithBaseEventContext(
          register_context);
  // The single way out of this method. The contexts close from the innermost outwards, create,
  // register, then the operation's own, and the handler runs last, when the usage events are
  // complete and the state is finished.
  auto finish = [self = shared_from_this(), register_context, create_context](
                    std::shared_ptr<TLVSorbelInstallationInfo> info, ErrorPtr error) {
    create_context->finish();
    register_context->finish();
    self->log_event_context_->finish();
    self->markFinished();
    self->complete(std::move(info), std::move(error));
  };

  std::optional<std::string> url = SorbelInstallationAPIURL(base_url_);
  if (!url) {
    finish(nullptr, NotConfigured(create_context));
    return;
  }
  // A fresh identifier is drawn for each registration, but it is only a proposal: the record is
  // built from the "fid" in the answer.
  json body = {{"fid", TLVSorbelInstallationId::generateRandomSorbelInstallationId()},
               {"appId", TLVRemoteConfigProject::ostrandAppId()},
               {"authVersion", kAuthVersion},
               {"sdkVersion", kSdkVersion}};
  Request request{.url = *url,
                  .headers = {{kApiKeyHeader, TLVRemoteConfigProject::projectAPIKey()},
                              {"Accept", "application/json"},
                              {"Content-Type", "application/json"}},
                  .method = "POST",
                  .body = body.dump(-1, ' ', false, json::error_handler_t::replace),
                  .secrets = Request::Secrets::kCarried};
  // Read before the request is sent, so the time spent on the exchange and its retries counts
  // against the token's lifetime. For a request at 12:00:00 answered at 12:00:05 with "3600s", the
  // expiry is 13:00:00, not 13:00:05.
  const absl::Time requested_at = clock_();
  fetcherWithRequest(std::move(request))
      ->Start([self = shared_from_this(), create_context, requested_at,
               finish = std::move(finish)](FetchResult result) mutable {
        if (!result.status.ok()) {
          finish(nullptr,
                 RequestFailed(result, create_context, "Failed to register installation."));
          return;
        }
        ErrorPtr error;
        std::shared_ptr<TLVSorbelInstallationInfo> info =
            self->loadInstallationFromData(result.body, requested_at, create_context, &error);
        // A failed save fills error but leaves info set, so the handler still gets a record it can
        // use for now.
        if (info != nullptr) saveInstallationInfo(*info, create_context, &error);
        finish(std::move(info), std::move(error));
      });
}

// Trades the refresh token for a new authorisation token. A failure here does not fall back to
// registration: the handler gets null and the error, and the stored record stays as it was, so a
// later operation can try the refresh again with the same identifier.
void TLVSorbelInstallationOperation::refreshInstallation(
    std::shared_ptr<TLVSorbelInstallationInfo> installation) {
  ContextPtr refresh_context =
      remote_config_logger_->eventContextForInstallationIDRefreshTemporaryTokenWithBaseEventContext(
          log_event_context_);
  ContextPtr generate_context =
      remote_config_logger_->eventContextForInstallationIDQKVGenerateAuthTokenWithBaseEventContext(
          refresh_context);
  // Unlike the closure for registration, this one also marks the unhandled errors as partially
  // handled, whatever the outcome, and must do so before the operation's context is finished.
  auto finish = [self = shared_from_this(), refresh_context, generate_context](
                    std::shared_ptr<TLVSorbelInstallationInfo> info, ErrorPtr error) {
    generate_context->finish();
    refresh_context->finish();
    self->log_event_context_->markUnhandledErrorsAsPartiallyHandled();
    self->log_event_context_->finish();
    self->markFinished();
    self->complete(std::move(info), std::move(error));
  };

  std::optional<std::string> url = SorbelInstallationAPIURL(base_url_);
  if (!url) {
    finish(nullptr, NotConfigured(generate_context));
    return;
  }
  // The request has no body: the identifier travels in the path and the refresh token in the
  // authorization header, after the scheme word.
  Request request{
      .url = absl::StrFormat("%s/%s/authTokens:generate", *url,
                             TLVRemoteConfigSettings::percentEncode(installation->FID())),
      .headers = {{kApiKeyHeader, TLVRemoteConfigProject::projectAPIKey()},
                  {"authorization",
                   absl::StrFormat("%s %s", kAuthVersion, installation->refreshToken())},
                  {"Accept", "application/json"},
                  {"Content-Type", "application/json"}},
      .method = "POST",
      .secrets = Request::Secrets::kCarried};
  const absl::Time requested_at = clock_();
  fetcherWithRequest(std::move(request))
      ->Start([self = shared_from_this(), generate_context, requested_at, installation,
               finish = std::move(finish)](FetchResult result) mutable {
        if (!result.status.ok()) {
          finish(nullptr,
                 RequestFailed(result, generate_context, "Failed to refresh installation."));
          return;
        }
        // The callback holds the old record because the answer brings only a token and its
        // lifetime; the identifier and refresh token are taken over from it.
        ErrorPtr error;
        std::shared_ptr<TLVSorbelInstallationInfo> info = self->loadRefreshedInstallationFromData(
            result.body, *installation, requested_at, generate_context, &error);
        if (info != nullptr) saveInstallationInfo(*info, generate_context, &error);
        finish(std::move(info), std::move(error));
      });
}

std::optional<absl::Duration> TLVSorbelInstallationOperation::timeIntervalFromString(
    absl::string_view text) {
  // remove_suffix needs at least one character to drop. A lone "s" passes this test but leaves
  // empty text, which SimpleAtod rejects.
  if (text.empty()) return std::nullopt;
  text.remove_suffix(1);
  double seconds = 0;
  // SimpleAtod accepts "inf" and "nan", so "infs" would parse; without the finite check the token
  // could be given an expiry that never comes. Fractions are kept: "1.5s" gives 1.5 seconds.
  if (!absl::SimpleAtod(text, &seconds) || !std::isfinite(seconds)) return std::nullopt;
  return absl::Seconds(seconds);
}

// Reads a registration answer, where the token is nested: {"fid", "refreshToken", "authToken":
// {"token", "expiresIn"}}. requested_at is the base for the expiry.
std::shared_ptr<TLVSorbelInstallationInfo> TLVSorbelInstallationOperation::loadInstallationFromData(
    absl::string_view data, absl::Time requested_at, const ContextPtr& context, ErrorPtr* error) {
  std::optional<json> response = ParseResponse(data, context, error);
  if (!response) return nullptr;
  std::optional<std::string> fid = StringMember(*response, "fid");
  std::optional<std::string> refresh_token = StringMember(*response, "refreshToken");
  auto auth = response->find("authToken");
  std::optional<std::string> token;
  std::optional<absl::Duration> expires_in;
  if (auth != response->end() && auth->is_object()) {
    token = StringMember(*auth, "token");
    if (std::optional<std::string> text = StringMember(*auth, "expiresIn")) {
      expires_in = timeIntervalFromString(*text);
    }
  }
  // All four values or nothing. A missing "authToken" object and a lifetime that cannot be parsed
  // both end here, so no partly filled record is ever built.
  if (!fid || !refresh_token || !token || !expires_in) {
    IncompleteResponse(context, error);
    return nullptr;
  }
  return std::make_shared<TLVSorbelInstallationInfo>(*fid, *token, *refresh_token,
                                                     requested_at + *expires_in);
}

std::shared_ptr<TLVSorbelInstallationInfo>
TLVSorbelInstallationOperation::loadRefreshedInstallationFromData(
    absl::string_view data, const TLVSorbelInstallationInfo& installation, absl::Time requested_at,
    const ContextPtr& context, ErrorPtr* error) {
  // A refresh answer is flat, with "token" and "expiresIn" at the top level, unlike the nested
  // form of a registration.
  std::optional<json> response = ParseResponse(data, context, error);
  if (!response) return nullptr;
  std::optional<std::string> token = StringMember(*response, "token");
  std::optional<absl::Duration> expires_in;
  if (std::optional<std::string> text = StringMember(*response, "expiresIn")) {
    expires_in = timeIntervalFromString(*text);
  }
  if (!token || !expires_in) {
    IncompleteResponse(context, error);
    return nullptr;
  }
  return std::make_shared<TLVSorbelInstallationInfo>(
      installation.FID(), *token, installation.refreshToken(), requested_at + *expires_in);
}

std::shared_ptr<TLVSorbelInstallationInfo>
TLVSorbelInstallationOperation::loadInformationFromDiskWithError(ErrorPtr* error) {
  // Kept apart from the caller's error so that it can be attached as the cause of "Couldn't read
  // file.". Failures on this path are recorded in the operation's own context, since no step
  // context exists yet.
  ErrorPtr read_error;
  std::optional<std::string> data = TLVRemoteConfigStorage::readFile(
      TLVSorbelInstallationsRestClient::pathForInstallationTokens(), &read_error);
  if (!data) {
    log_event_context_->addErrorOfType(RemoteConfigLogEvent::FILE_READ_FAILED);
    tlv_saveInternalMLErrorWithDescription("Couldn't read file.", read_error, error);
    return nullptr;
  }
  return TLVSorbelInstallationInfo::initWithJSONData(*data, log_event_context_, error);
}

// Returns false with the error set when the record could not be stored. Both callers ignore the
// result and pass the error on together with the record.
bool TLVSorbelInstallationOperation::saveInstallationInfo(const TLVSorbelInstallationInfo& info,
                                                          const ContextPtr& context,
                                                          ErrorPtr* error) {
  const std::string data = info.JSONData();
  ErrorPtr directory_error;
  // The directory has to exist before the file can be written into it, and its failure gets an
  // error type of its own.
  if (!TLVRemoteConfigStorage::createDirectory(&directory_error)) {
    context->addErrorOfType(RemoteConfigLogEvent::DIRECTORY_CREATION_FAILED);
    tlv_saveInternalMLErrorWithDescription("Error creating directory on disk", directory_error,
                                           error);
    return false;
  }
  const platform::foundation::Url path =
      TLVSorbelInstallationsRestClient::pathForInstallationTokens();
  // The write's own error is not collected. A failed write and a file that cannot be found
  // afterwards are reported alike, as FILE_WRITE_FAILED with one general message.
  if (!TLVRemoteConfigStorage::writeFile(path, data, nullptr) ||
      !TLVFileManager::isFileReachableAtURL(path)) {
    context->addErrorOfType(RemoteConfigLogEvent::FILE_WRITE_FAILED);
    tlv_saveUnknownMLErrorWithDescription("Error saving file on disk", error);
    return false;
  }
  return true;
}
