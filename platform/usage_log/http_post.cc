/*
 * Turns the fetcher's asynchronous request into one blocking call. The URL is checked before any
 * request is built, then the fetcher is started and the calling thread waits for its completion
 * callback. A positive HTTP status is returned as a value, even 500, and only an answer without
 * one becomes an error.
 */
#include "platform/usage_log/http_post.h"

#include <memory>
#include <utility>

#include "absl/strings/str_cat.h"
#include "absl/synchronization/notification.h"
#include "platform/http/fetcher.h"
#include "platform/http/fetcher_service.h"
#include "platform/http/url_policy.h"

namespace platform::usage_log {

absl::StatusOr<int> HttpPost(const std::string& url, absl::string_view content_type,
                             const std::string& body, absl::Duration timeout) {
  if (absl::Status allowed = http::CheckRequestUrl(url); !allowed.ok()) return allowed;
  http::FetcherService service;
  // Usage batches go to the configured address only, never on to another.
  std::shared_ptr<http::Fetcher> fetcher = service.FetcherWithRequest(
      {.url = url,
       .headers = {{"Content-Type", std::string(content_type)}},
       .method = "POST",
       .body = body,
       .secrets = http::Request::Secrets::kCarried});
  http::Configuration configuration;
  configuration.connect_timeout = timeout;
  configuration.request_timeout = timeout;
  configuration.resource_timeout = timeout;
  fetcher->set_configuration(std::move(configuration));
  fetcher->set_body_in_memory();

  http::FetchResult result;
  absl::Notification done;
  // Captures locals by reference, so the function must not return before this callback has run.
  // The result is stored before Notify(), which lets the waiting thread read it without a lock.
  fetcher->Start([&](http::FetchResult r) {
    result = std::move(r);
    done.Notify();
  });
  done.WaitForNotification();
  // Any answer, accepted or not, is the caller's to judge by its status.
  if (result.http_status > 0) return result.http_status;
  if (result.status.ok()) return absl::InternalError("upload answered without a status");
  return absl::UnavailableError(absl::StrCat("upload failed: ", result.status.message()));
}

}  // namespace platform::usage_log
