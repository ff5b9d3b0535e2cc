// HTTP fetchers: one GET or POST of an http or https URL whose response body
// is streamed into a new file or kept in memory, with request headers,
// redirects, bounded retries, time-outs, progress and cancellation. Fetchers
// are made by a FetcherService (fetcher_service.h), which runs each transfer
// on a thread of its own and delivers the progress and the completion on a
// dispatch queue.
//
//   FetcherService service;
//   std::shared_ptr<Fetcher> fetcher = service.FetcherWithRequest(
//       {.url = "https://host/model.zip", .headers = {{"User-Agent", "x"}},
//        .secrets = Request::Secrets::kNone});  // follows redirects
//   fetcher->set_destination(private_tmp_dir, "model.zip");
//   fetcher->set_callback_queue(queue);
//   fetcher->set_progress_callback([](int64_t n, int64_t total, int64_t expected) {});
//   fetcher->Start([](FetchResult result) {
//     if (std::optional<int> http = HttpStatusFromError(result.status)) {...}
//   });
//   ...
//   fetcher->Stop();  // from any thread; no completion follows
//
//   // A POST whose answer stays in memory; it carries a key, so it follows
//   // no redirect (the default):
//   auto post = service.FetcherWithRequest({.url = url,
//       .headers = {{"Content-Type", "application/json"}},
//       .method = "POST", .body = json});
//   post->set_body_in_memory();
//   post->Start([](FetchResult result) { use(result.body); });
//
// The destination file is created exclusively (mode 0600) in the directory
// the caller names; an existing file is never overwritten, and whenever the
// fetch does not succeed the file it created is removed again. The request
// URL and every redirect pass the URL policy (url_policy.h): https, or plain
// http to a loopback host, and never from https down to http; a URL without
// a scheme is refused (callers choose defaults). Each hop takes the route
// the policy names (RequestRoute): plain http and loopback hosts never go
// through a proxy, whatever the environment says.
#ifndef TOLVA_PLATFORM_HTTP_FETCHER_H_
#define TOLVA_PLATFORM_HTTP_FETCHER_H_

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/functional/any_invocable.h"
#include "absl/status/status.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"

namespace platform::http {

// A GET or POST request. Headers are sent in this order, one line per entry,
// and the fetcher adds no User-Agent of its own; names must be HTTP tokens
// and values must not hold CR, LF or NUL. An "Accept-Encoding" header is
// sent as given and also makes the fetcher decode a response body in those
// encodings (gzip, deflate), so callers always get the plain body.
struct Request {
  // What the request carries besides its address.
  enum class Secrets {
    // A key, a token or other private data in the URL, a header or the body:
    // the request goes to its own URL only, and a redirect answer is its
    // result (a failure with the redirect's HTTP status), so nothing is sent
    // on to the address a server names.
    kCarried,
    // Nothing private (a package download): redirects are followed, each
    // hop under the URL policy, with the same headers.
    kNone,
  };

  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  // "GET" or "POST".
  std::string method = "GET";
  // Sent as it is with a POST (with a Content-Length); must be empty for a
  // GET.
  std::string body;
  // A request follows redirects only when it says it carries no secrets.
  Secrets secrets = Secrets::kCarried;
};

// How transfers run (the "session configuration").
struct Configuration {
  // Names a background configuration. Background transfers are ordinary
  // transfers on this platform; the identifier is kept for the caller.
  std::string identifier;
  bool background = false;
  // There is no cellular link here; kept so callers can state their wish.
  bool allows_cellular_access = true;
  // Longest wait for the connection (TCP and TLS) to be made.
  absl::Duration connect_timeout = absl::Seconds(30);
  // Longest silence: the transfer fails when no byte arrives for this long.
  absl::Duration request_timeout = absl::Seconds(60);
  // Longest whole attempt, redirects included; infinite by default, since a
  // model package may take long on a slow link.
  absl::Duration resource_timeout = absl::InfiniteDuration();
  // Redirects followed by a request that carries no secrets.
  int max_redirects = 10;

  static Configuration Default() { return {}; }
  static Configuration Background(std::string identifier) {
    Configuration c;
    c.identifier = std::move(identifier);
    c.background = true;
    return c;
  }
};

// Retries of failures that may pass (no connection, time-outs, a connection
// lost mid-body, HTTP 408, 429, 502, 503 and 504). Before retry n (from 1)
// the fetcher waits initial_interval * 2^(n-1); it gives up once that wait
// would exceed max_interval or max_retries retries were made. Each retry
// starts the file and the progress counts again from zero.
struct RetryOptions {
  bool enabled = false;
  absl::Duration initial_interval = absl::Seconds(1);
  absl::Duration max_interval = absl::Seconds(60);
  int max_retries = 6;
};

struct FetchResult {
  // OK, or why the fetch failed:
  //   a response status outside 200-299: a code after the status (NOT_FOUND
  //     for 404, INTERNAL for most 5xx, ...) with the HTTP status carried as
  //     a payload (see HttpStatusFromError);
  //   INVALID_ARGUMENT: a bad URL, header or destination name, or a URL or
  //     redirect the URL policy refuses;
  //   ALREADY_EXISTS: the destination file exists;
  //   DEADLINE_EXCEEDED: a time-out; DATA_LOSS: the body ended before its
  //     announced length; UNAVAILABLE: no connection or a broken one;
  //   CANCELLED: Start() after Stop();
  //   RESOURCE_EXHAUSTED: the body is longer than its bound (see
  //     body_too_large) or the disk is full;
  //   the file system's errors when the destination cannot be made or
  //     written (see destination_errno).
  absl::Status status;
  // The body passed the bound the caller set; nothing past the bound was
  // written.
  bool body_too_large = false;
  // When the failure is the local file system's (the destination directory
  // could not be opened, the file not be created or not be written), its
  // errno value; 0 otherwise.
  int destination_errno = 0;
  // Status of the last response received; 0 when none arrived.
  int http_status = 0;
  // Path of the downloaded file when the status is OK; empty otherwise (the
  // file has been removed) and for bodies kept in memory.
  std::string file_path;
  // The response body when it is kept in memory and the status is OK.
  std::string body;
  // Body bytes written to the file.
  int64_t bytes_received = 0;
  // The URL the body came from, after redirects.
  std::string final_url;
  // Attempts made, retries included.
  int attempts = 0;
};

// The HTTP status of a failure that was caused by a response status outside
// 200-299, or none for every other status.
std::optional<int> HttpStatusFromError(const absl::Status& status);

class Fetcher : public std::enable_shared_from_this<Fetcher> {
 public:
  // Bytes written by this piece, total bytes written, total bytes expected
  // (-1 when the response does not say).
  using ProgressCallback = absl::AnyInvocable<void(
      int64_t bytes_written, int64_t total_bytes_written, int64_t total_bytes_expected)>;
  using Completion = absl::AnyInvocable<void(FetchResult)>;

  // Use FetcherService::FetcherWithRequest().
  Fetcher(Request request, std::shared_ptr<dispatch::Queue> callback_queue);
  ~Fetcher();
  Fetcher(const Fetcher&) = delete;
  Fetcher& operator=(const Fetcher&) = delete;

  const Request& request() const { return request_; }

  // The setters take effect at Start() and must not be called after it.
  void set_configuration(Configuration configuration) { configuration_ = std::move(configuration); }
  const Configuration& configuration() const { return configuration_; }
  // Progress and completion run here; on a serial queue every progress call
  // runs before the completion. Progress calls are coalesced when the queue
  // falls behind.
  void set_callback_queue(std::shared_ptr<dispatch::Queue> queue) {
    callback_queue_ = std::move(queue);
  }
  // The body goes to `directory`/`file_name`; `file_name` must be a plain
  // name (no "/", not "." or "..").
  void set_destination(std::string directory, std::string file_name) {
    destination_directory_ = std::move(directory);
    destination_file_name_ = std::move(file_name);
    in_memory_ = false;
    max_body_bytes_ = -1;
  }
  // The body is kept in memory (FetchResult::body) instead of a file; a body
  // longer than `max_bytes` fails the fetch, so a server cannot make the
  // process hold an unbounded answer.
  static constexpr int64_t kDefaultMaxMemoryBodyBytes = 4 << 20;
  void set_body_in_memory(int64_t max_bytes = kDefaultMaxMemoryBodyBytes) {
    destination_directory_.clear();
    destination_file_name_.clear();
    in_memory_ = true;
    max_body_bytes_ = max_bytes;
  }
  // Bounds a body that goes to a file: a response announcing a longer body,
  // or a body growing past `max_bytes`, fails the fetch with
  // RESOURCE_EXHAUSTED before anything past the bound is written. Call after
  // set_destination(); negative means no bound.
  void set_max_body_bytes(int64_t max_bytes) { max_body_bytes_ = max_bytes; }
  void set_retry_options(RetryOptions options) { retry_ = options; }
  void set_progress_callback(ProgressCallback callback) {
    progress_callback_ = std::move(callback);
  }

  // Begins the transfer and returns at once. Unless Stop() comes first, the
  // completion runs exactly once on the callback queue, also when the
  // request is refused (bad URL, destination present). A fetcher starts
  // once; a second Start() completes with FAILED_PRECONDITION.
  void Start(Completion completion);

  // Ends the transfer from any thread and returns once it has ended and the
  // file has been removed. A completion that has not begun to run by then
  // never runs. Harmless when not started or already finished.
  void Stop();

  // True from Start() until the completion runs or Stop() returns.
  bool IsFetching() const;

 private:
  struct Transfer;
  struct Hop;
  struct Attempt;
  friend struct Transfer;
  // The file a finished transfer made, until its completion takes it.
  struct OwnFile {
    std::string directory;
    std::string name;
    uint64_t dev;
    uint64_t ino;
  };

  void RunTransfer(std::unique_ptr<Transfer> transfer, Completion completion);
  Attempt PerformOnce(Transfer& transfer);
  // Runs one request of the attempt on `multi` (a CURLM*).
  Hop PerformHop(Transfer& transfer, void* multi);
  void Deliver(Completion completion, FetchResult result);
  void PostProgress();
  bool stopped() const;

  const Request request_;
  Configuration configuration_;
  std::shared_ptr<dispatch::Queue> callback_queue_;
  std::string destination_directory_;
  std::string destination_file_name_;
  bool in_memory_ = false;
  // Negative: no bound.
  int64_t max_body_bytes_ = -1;
  RetryOptions retry_;
  ProgressCallback progress_callback_;

  mutable absl::Mutex mu_;
  bool started_ ABSL_GUARDED_BY(mu_) = false;
  bool stopped_ ABSL_GUARDED_BY(mu_) = false;
  bool finished_ ABSL_GUARDED_BY(mu_) = false;  // completion ran or was dropped
  void* multi_ ABSL_GUARDED_BY(mu_) = nullptr;  // CURLM* of the running attempt
  std::optional<OwnFile> delivered_file_ ABSL_GUARDED_BY(mu_);
  absl::Notification worker_done_;

  // Progress counters, written by the worker and read on the callback queue.
  std::atomic<int64_t> total_written_{0};
  std::atomic<int64_t> expected_{-1};
  std::atomic<bool> progress_posted_{false};
  absl::Mutex progress_mu_;
  int64_t reported_ ABSL_GUARDED_BY(progress_mu_) = 0;
};

}  // namespace platform::http

#endif  // TOLVA_PLATFORM_HTTP_FETCHER_H_
