/*
 * Runs one HTTP GET or POST on a worker thread of its own and puts the body into a new file or
 * into memory. Start checks the request and creates the file, RunTransfer repeats PerformOnce
 * while retries are allowed, and PerformOnce follows redirects by calling PerformHop for each
 * request. Progress and the completion go to the callback queue. The flags under mu_ decide
 * between Stop and the completion: whichever sets finished_ first wins. A file that nobody
 * receives is removed, provided it is still the one created here.
 */
#include "platform/http/fetcher.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "absl/log/log.h"
#include "absl/strings/ascii.h"
#include "absl/strings/escaping.h"
#include "absl/strings/match.h"
#include "absl/strings/numbers.h"
#include "absl/strings/str_cat.h"
#include "absl/strings/str_format.h"
#include "platform/http/curl_library.h"
#include "platform/http/url_policy.h"

namespace platform::http {
namespace {

// Key of the status payload that holds the HTTP code as decimal text; HttpStatusFromError reads it
// back.
constexpr char kHttpStatusPayload[] = "type.tolva/platform.http.HttpStatus";
constexpr char kAllowedProtocols[] = "http,https";
// Longest sleep of the transfer loop, so idle time-outs are checked often.
constexpr int kMaxPollMillis = 100;

bool IsTokenChar(char c) {
  return absl::ascii_isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Several HTTP codes share one status code, as 408 and 504 do, so the exact number travels in the
// payload. Codes without a case fall into ranges: 502 gives kInternal, 302 and 418 give
// kFailedPrecondition, and anything below 300 gives kUnknown.
absl::StatusCode CodeForHttpStatus(int status) {
  switch (status) {
    case 400:
      return absl::StatusCode::kInvalidArgument;
    case 401:
      return absl::StatusCode::kUnauthenticated;
    case 403:
      return absl::StatusCode::kPermissionDenied;
    case 404:
      return absl::StatusCode::kNotFound;
    case 408:
      return absl::StatusCode::kDeadlineExceeded;
    case 409:
      return absl::StatusCode::kAborted;
    case 416:
      return absl::StatusCode::kOutOfRange;
    case 429:
      return absl::StatusCode::kResourceExhausted;
    case 501:
      return absl::StatusCode::kUnimplemented;
    case 503:
      return absl::StatusCode::kUnavailable;
    case 504:
      return absl::StatusCode::kDeadlineExceeded;
  }
  if (status >= 500 && status < 600) return absl::StatusCode::kInternal;
  if (status >= 300 && status < 500) return absl::StatusCode::kFailedPrecondition;
  return absl::StatusCode::kUnknown;
}

absl::Status HttpStatusError(int status, const std::string& url, absl::string_view note = "") {
  absl::Status s(CodeForHttpStatus(status),
                 absl::StrFormat("HTTP status %d from %s%s", status, UrlForMessages(url), note));
  s.SetPayload(kHttpStatusPayload, absl::Cord(absl::StrCat(status)));
  return s;
}

// Answers that may change on a later try. 500 is left out, so it ends the fetch at once.
bool IsRetryableHttpStatus(int status) {
  return status == 408 || status == 429 || status == 502 || status == 503 || status == 504;
}

// Covers network failures that may pass. A failed certificate check is not among them, although
// CodeForCurlCode reports it as kUnavailable too.
bool IsRetryableCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_PARTIAL_FILE:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
      return true;
    default:
      return false;
  }
}

absl::StatusCode CodeForCurlCode(CURLcode code) {
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return absl::StatusCode::kInvalidArgument;
    case CURLE_OPERATION_TIMEDOUT:
      return absl::StatusCode::kDeadlineExceeded;
    case CURLE_PARTIAL_FILE:
      return absl::StatusCode::kDataLoss;
    case CURLE_TOO_MANY_REDIRECTS:
      return absl::StatusCode::kFailedPrecondition;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
      return absl::StatusCode::kUnavailable;
    default:
      return absl::StatusCode::kUnknown;
  }
}

// Removes `dir`/`name` only while it is still the file the fetcher made.
void RemoveOwnFile(const std::string& dir, const std::string& name, uint64_t dev, uint64_t ino) {
  // One open directory serves both calls below, so they look at the same directory even if its
  // path is renamed in between.
  int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return;
  struct stat st;
  // Device and inode together identify a file. Another file or a symbolic link put under the name
  // since then does not match and stays.
  if (fstatat(dir_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == dev &&
      st.st_ino == ino) {
    if (unlinkat(dir_fd, name.c_str(), 0) != 0) {
      LOG(WARNING) << "Could not remove partial download " << dir << "/" << name << ": "
                   << std::strerror(errno);
    }
  }
  close(dir_fd);
}

}  // namespace

// Gives nothing for errors that came without an HTTP answer, such as a failed connection.
std::optional<int> HttpStatusFromError(const absl::Status& status) {
  auto payload = status.GetPayload(kHttpStatusPayload);
  int code = 0;
  if (!payload || !absl::SimpleAtoi(std::string(*payload), &code)) return std::nullopt;
  return code;
}

// One transfer's resources, owned by the worker thread.
struct Fetcher::Transfer {
  // Not owned; the worker thread holds a shared pointer to the fetcher for as long as the transfer
  // runs.
  Fetcher* fetcher = nullptr;
  const CurlLibrary* curl = nullptr;
  std::string directory;
  std::string name;
  int fd = -1;
  // Identity of the created file, taken by fstat right after creation and compared in
  // RemoveOwnFile.
  dev_t dev = 0;
  ino_t ino = 0;
  curl_slist* headers = nullptr;
  // The body stays in `body` instead of a file.
  bool in_memory = false;
  // Negative: no bound.
  int64_t max_body = -1;
  std::string body;
  bool body_too_large = false;
  // Value of the caller's Accept-Encoding header; curl sends it and decodes.
  std::optional<std::string> accept_encoding;

  // State of the running attempt.
  CURL* easy = nullptr;
  // Moved on by both callbacks and read by PerformHop for the idle time-out. curl runs the
  // callbacks inside multi_perform, so all of this happens on the worker thread.
  absl::Time last_activity;
  int64_t written = 0;
  // errno of a failed write to the file, or 0. curl itself reports just CURLE_WRITE_ERROR, so the
  // cause has to be kept here.
  int write_errno = 0;
  char error_buffer[CURL_ERROR_SIZE] = {0};

  ~Transfer() {
    if (fd >= 0) close(fd);
    if (headers != nullptr) curl->slist_free_all(headers);
  }

  std::string path() const { return absl::StrCat(directory, "/", name); }

  // Headers count as activity. Returning anything but the full size would make curl abort the
  // transfer.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->last_activity = absl::Now();
    return size * count;
  }

  // Takes a piece of the body as curl receives it. Returning the full length goes on, and any
  // smaller number ends the transfer; body_too_large or write_errno then tells PerformOnce why.
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t length = size * count;
    t->last_activity = absl::Now();
    long code = 0;
    t->curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    // Error pages and bodies of redirects are not the payload.
    if (code < 200 || code >= 300) return length;
    // Nothing of the payload is stored yet, so the announced length is looked up now. It is -1
    // when the server gave none.
    if (t->written == 0) {
      curl_off_t expected = -1;
      t->curl->easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
      t->fetcher->expected_ = expected;
      // An announced length past the bound fails before anything is written.
      if (t->max_body >= 0 && expected > t->max_body) {
        t->body_too_large = true;
        return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
      }
    }
    // Catches bodies with no announced length, or with more bytes than announced, as compressed
    // ones have after decoding. With a bound of 10 and 8 bytes stored, a piece of 2 passes and one
    // of 3 fails.
    if (t->max_body >= 0 && t->written + static_cast<int64_t>(length) > t->max_body) {
      t->body_too_large = true;
      return 0;
    }
    if (t->in_memory) {
      t->body.append(data, length);
      t->written += static_cast<int64_t>(length);
      t->fetcher->total_written_ = t->written;
      t->fetcher->PostProgress();
      return length;
    }
    size_t done = 0;
    while (done < length) {
      // write may take less than asked: of 16384 bytes it could take 4096, and the loop then
      // offers the remaining 12288. EINTR means that nothing was written, so the same piece is
      // offered again.
      ssize_t n = write(t->fd, data + done, length - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // A write that returns 0 sets no errno, so a full disk is reported in its place.
        t->write_errno = n < 0 ? errno : ENOSPC;
        return 0;  // curl ends the transfer with CURLE_WRITE_ERROR
      }
      done += static_cast<size_t>(n);
    }
    t->written += static_cast<int64_t>(length);
    t->fetcher->total_written_ = t->written;
    t->fetcher->PostProgress();
    return length;
  }
};

// One request and its answer, without following a redirect.
struct Fetcher::Hop {
  // The transfer ended (with `result`); otherwise `failure` or
  // `idle_timeout` says why it did not.
  bool done = false;
  CURLcode result = CURLE_OK;
  absl::Status failure;
  bool idle_timeout = false;
  long code = 0;
  // Where a redirect answer points, resolved against the request's URL.
  std::optional<std::string> location;
};

// What one PerformOnce call came to. RunTransfer copies it into the FetchResult and uses
// `retryable` to decide about another round.
struct Fetcher::Attempt {
  absl::Status status;
  int http_status = 0;
  std::string final_url;
  bool retryable = false;
  bool body_too_large = false;
  int destination_errno = 0;
};

Fetcher::Fetcher(Request request, std::shared_ptr<dispatch::Queue> callback_queue)
    : request_(std::move(request)), callback_queue_(std::move(callback_queue)) {}

Fetcher::~Fetcher() = default;

bool Fetcher::stopped() const {
  absl::MutexLock lock(&mu_);
  return stopped_;
}

bool Fetcher::IsFetching() const {
  absl::MutexLock lock(&mu_);
  // finished_ is set just before the completion runs, so inside the completion this already gives
  // false.
  return started_ && !stopped_ && !finished_;
}

// Checks everything on the caller's thread, then hands the transfer to a detached worker. Errors
// are not returned but reach the completion through the queue, like any other result. `status`
// keeps the first failure, and the steps after it are skipped.
void Fetcher::Start(Completion completion) {
  if (callback_queue_ == nullptr)
    callback_queue_ = dispatch::NewSerialQueue("platform.http.callbacks");
  std::shared_ptr<dispatch::Queue> queue = callback_queue_;
  {
    absl::MutexLock lock(&mu_);
    // The completion of a refused call is queued directly. Deliver would drop it after a Stop, or
    // mark the running fetch as finished.
    if (started_ || stopped_) {
      absl::Status why = started_ ? absl::FailedPreconditionError("The fetcher was already started")
                                  : absl::CancelledError("The fetcher was stopped");
      queue->Async([c = std::move(completion), why]() mutable { c(FetchResult{.status = why}); });
      return;
    }
    started_ = true;
  }

  auto transfer = std::make_unique<Transfer>();
  transfer->fetcher = this;
  transfer->in_memory = in_memory_;
  transfer->max_body = max_body_bytes_;
  absl::Status status = CheckRequestUrl(request_.url);
  if (status.ok()) {
    absl::StatusOr<const CurlLibrary*> curl = CurlLibrary::Load();
    if (curl.ok()) {
      transfer->curl = *curl;
    } else {
      status = curl.status();
    }
  }
  const bool post = request_.method == "POST";
  if (status.ok() && !post && request_.method != "GET") {
    status = absl::InvalidArgumentError(absl::StrFormat(
        "Method \"%s\" is not supported; only GET and POST are", absl::CHexEscape(request_.method)));
  }
  if (status.ok() && !post && !request_.body.empty()) {
    status = absl::InvalidArgumentError("A GET request has no body");
  }
  bool has_content_type = false;
  bool has_expect = false;
  for (const auto& [name, value] : request_.headers) {
    if (!status.ok()) break;
    bool good_name = !name.empty() && std::all_of(name.begin(), name.end(), IsTokenChar);
    // The length 3 is given because the list contains a zero byte, which would otherwise end it. A
    // line break in a value could start another header.
    bool good_value = value.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    if (!good_name || !good_value) {
      status = absl::InvalidArgumentError(
          absl::StrFormat("Request header \"%s\" has a bad name or value", absl::CHexEscape(name)));
      break;
    }
    // Left out of the header list, since curl decodes the body only when the encoding is set
    // through its own option.
    if (absl::EqualsIgnoreCase(name, "Accept-Encoding")) {
      transfer->accept_encoding = value;
      continue;
    }
    has_content_type |= absl::EqualsIgnoreCase(name, "Content-Type");
    has_expect |= absl::EqualsIgnoreCase(name, "Expect");
    // "Name;" is how curl is told to send a header with an empty value.
    std::string line = value.empty() ? absl::StrCat(name, ";") : absl::StrCat(name, ": ", value);
    transfer->headers = transfer->curl->slist_append(transfer->headers, line.c_str());
  }
  // curl would add these to a POST; "Name:" tells it not to.
  if (status.ok() && post && !has_content_type) {
    transfer->headers = transfer->curl->slist_append(transfer->headers, "Content-Type:");
  }
  if (status.ok() && post && !has_expect) transfer->headers = transfer->curl->slist_append(transfer->headers, "Expect:");
  const std::string& dir = destination_directory_;
  const std::string& name = destination_file_name_;
  int destination_errno = 0;
  // Refusing a slash, "." and ".." keeps the new file directly inside the given directory.
  if (status.ok() && !transfer->in_memory &&
      (dir.empty() || name.empty() || name == "." || name == ".." ||
       name.find_first_of(std::string("/\0", 2)) != std::string::npos)) {
    status = absl::InvalidArgumentError(absl::StrFormat(
        "The destination must be a directory and a plain file name, not \"%s\" and \"%s\"",
        absl::CHexEscape(dir), absl::CHexEscape(name)));
  }
  if (status.ok() && !transfer->in_memory) {
    transfer->directory = dir;
    transfer->name = name;
    int dir_fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd >= 0) {
      // O_EXCL makes the call fail when the name exists, so a file that was there before is not
      // overwritten, and the one made here may later be removed. The mode gives access to the
      // owner alone.
      transfer->fd =
          openat(dir_fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    // Saved at once, because the calls below may change errno.
    int error = errno;
    struct stat st;
    if (transfer->fd >= 0 && fstat(transfer->fd, &st) == 0) {
      transfer->dev = st.st_dev;
      transfer->ino = st.st_ino;
    } else if (dir_fd < 0) {
      status = absl::ErrnoToStatus(error, absl::StrCat("Cannot open the directory ", dir));
    } else if (error == EEXIST) {
      status = absl::AlreadyExistsError(
          absl::StrCat("The destination ", transfer->path(), " already exists"));
    } else {
      status = absl::ErrnoToStatus(error, absl::StrCat("Cannot create ", transfer->path()));
    }
    if (dir_fd >= 0) close(dir_fd);
    if (!status.ok()) destination_errno = error != 0 ? error : EIO;
  }
  if (!status.ok()) {
    Deliver(std::move(completion),
            FetchResult{.status = std::move(status), .destination_errno = destination_errno});
    // No worker will run, so the notification comes from here; without it a Stop would wait for
    // ever.
    worker_done_.Notify();
    return;
  }
  // `self` keeps the fetcher alive until the worker is done, even if the caller drops it. Nobody
  // joins the thread; Stop waits for worker_done_ instead.
  std::thread([self = shared_from_this(), t = std::move(transfer),
               c = std::move(completion)]() mutable {
    self->RunTransfer(std::move(t), std::move(c));
  }).detach();
}

// Drives one request until curl is done, Stop is called or the server has been silent for too
// long. The easy handle is detached from `multi` on every way out, so the next hop can add it
// again. The caller sets the URL and the method beforehand.
Fetcher::Hop Fetcher::PerformHop(Transfer& t, void* multi_handle) {
  const CurlLibrary& curl = *t.curl;
  CURLM* multi = static_cast<CURLM*>(multi_handle);
  Hop hop;
  curl.multi_add_handle(multi, t.easy);
  while (true) {
    int running = 0;
    CURLMcode mc = curl.multi_perform(multi, &running);
    if (mc != CURLM_OK) {
      hop.failure = absl::InternalError(absl::StrCat("curl: ", curl.multi_strerror(mc)));
      break;
    }
    if (running == 0) {
      int queued = 0;
      // The result has to be read before the handle is removed below, because removing it discards
      // its message.
      while (CURLMsg* msg = curl.multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) hop.result = msg->data.result;
      }
      hop.done = true;
      break;
    }
    // Looked at after every round of work. Stop also wakes the poll below, so a stop need not wait
    // for the full sleep.
    if (stopped()) {
      hop.failure = absl::CancelledError("The transfer was stopped");
      break;
    }
    int wait_ms = kMaxPollMillis;
    if (configuration_.request_timeout != absl::InfiniteDuration()) {
      absl::Duration left = t.last_activity + configuration_.request_timeout - absl::Now();
      if (left <= absl::ZeroDuration()) {
        hop.idle_timeout = true;
        break;
      }
      // The conversion cuts off fractions, so 1 is added to avoid waking just before the time is
      // up. With 30.4 ms left the sleep is 31 ms; with 5 s left it is 100 ms.
      wait_ms = static_cast<int>(
          std::clamp<int64_t>(absl::ToInt64Milliseconds(left) + 1, 1, kMaxPollMillis));
    }
    curl.multi_poll(multi, nullptr, 0, wait_ms, nullptr);
  }
  curl.easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &hop.code);
  const bool redirect =
      hop.code == 301 || hop.code == 302 || hop.code == 303 || hop.code == 307 || hop.code == 308;
  char* location = nullptr;
  if (hop.done && hop.result == CURLE_OK && redirect) {
    // Filled in because curl does not follow redirects itself here. The text belongs to the easy
    // handle, so it is copied into `hop` before the handle is used again.
    curl.easy_getinfo(t.easy, CURLINFO_REDIRECT_URL, &location);
  }
  if (location != nullptr) hop.location = location;
  curl.multi_remove_handle(multi, t.easy);
  return hop;
}

// Makes one attempt: sets up the handles, follows redirects until an answer is final or refused,
// and turns the outcome into a status. The fields of `t` that belong to an attempt are reset
// first, while the file itself is rewound by RunTransfer. Both handles are released before a
// return.
Fetcher::Attempt Fetcher::PerformOnce(Transfer& t) {
  Attempt attempt;
  const CurlLibrary& curl = *t.curl;
  CURL* easy = curl.easy_init();
  CURLM* multi = curl.multi_init();
  if (easy == nullptr || multi == nullptr) {
    curl.easy_cleanup(easy);
    curl.multi_cleanup(multi);
    attempt.status = absl::ResourceExhaustedError("Cannot set up an HTTP transfer");
    return attempt;
  }
  t.easy = easy;
  t.written = 0;
  t.write_errno = 0;
  t.body_too_large = false;
  t.error_buffer[0] = '\0';
  t.last_activity = absl::Now();
  const Configuration& config = configuration_;

  if (t.accept_encoding) {
    curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, t.accept_encoding->c_str());
  }
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  // Redirects are followed below, one hop at a time, so that each one
  // passes the URL policy and a request with secrets follows none.
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps curl from using signals for its time-outs, which does not suit a process with several
  // threads.
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_HTTPHEADER, t.headers);
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, t.error_buffer);
  if (config.connect_timeout != absl::InfiniteDuration()) {
    // Zero would select curl's own default time-out, so anything under a millisecond becomes 1.
    curl.easy_setopt(
        easy, CURLOPT_CONNECTTIMEOUT_MS,
        static_cast<long>(std::max<int64_t>(1, absl::ToInt64Milliseconds(config.connect_timeout))));
  }
  // One deadline covers all hops of this attempt; a retry starts with a new one.
  const absl::Time deadline = absl::Now() + config.resource_timeout;
  {
    absl::MutexLock lock(&mu_);
    // From here on Stop can wake the poll. The pointer is cleared under the same lock before the
    // handle is destroyed, so Stop does not reach a dead one.
    multi_ = multi;
  }

  std::string url = request_.url;
  bool post = request_.method == "POST";
  Hop hop;
  for (int redirects = 0;; ++redirects) {
    // Every hop passed the URL policy, which also names its route.
    absl::StatusOr<Route> route = RequestRoute(url);
    if (!route.ok()) {
      attempt.status = route.status();
      break;
    }
    curl.easy_setopt(easy, CURLOPT_URL, url.c_str());
    // An empty proxy and "*" keep every proxy setting of the environment
    // away; null hands the choice back to the environment.
    const bool direct = *route == Route::kDirect;
    curl.easy_setopt(easy, CURLOPT_PROXY, direct ? "" : nullptr);
    curl.easy_setopt(easy, CURLOPT_NOPROXY, direct ? "*" : nullptr);
    if (post) {
      curl.easy_setopt(easy, CURLOPT_POST, 1L);
      // The explicit size lets the body contain zero bytes. curl does not copy the data, so
      // request_.body must stay unchanged until the hop ends.
      curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                       static_cast<curl_off_t>(request_.body.size()));
      curl.easy_setopt(easy, CURLOPT_POSTFIELDS, request_.body.data());
    } else {
      // Also switches the handle back when the hop before was a POST.
      curl.easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    if (deadline != absl::InfiniteFuture()) {
      // Each hop gets what is left: if the limit is 60 s and the first hop took 20 s, the next may
      // take 40 s. The minimum of 1 matters because 0 means no limit to curl.
      curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                       static_cast<long>(std::max<int64_t>(
                           1, absl::ToInt64Milliseconds(deadline - absl::Now()))));
    }
    hop = PerformHop(t, multi);
    // Without a redirect target this hop is the last one, whether it succeeded or failed.
    if (!hop.location.has_value()) break;
    const std::string where = UrlForMessages(url);
    if (request_.secrets == Request::Secrets::kCarried) {
      attempt.status = HttpStatusError(static_cast<int>(hop.code), url,
                                       " (a redirect: a request that carries secrets follows none)");
      break;
    }
    // With a limit of 2, the redirects counted 0 and 1 are followed and the third one fails.
    if (redirects >= config.max_redirects) {
      attempt.status = absl::FailedPreconditionError(
          absl::StrFormat("More than %d redirects from %s", config.max_redirects, where));
      break;
    }
    attempt.status = CheckRedirect(url, *hop.location);
    if (!attempt.status.ok()) break;
    // As browsers do: a POST answered 301, 302 or 303 goes on as a GET.
    if (hop.code == 301 || hop.code == 302 || hop.code == 303) post = false;
    url = *std::move(hop.location);
  }
  attempt.http_status = static_cast<int>(hop.code);
  // If the redirect was refused above, this is the URL that answered with it, not its target.
  attempt.final_url = url;
  {
    absl::MutexLock lock(&mu_);
    multi_ = nullptr;
  }
  curl.multi_cleanup(multi);
  t.easy = nullptr;

  const std::string where = UrlForMessages(url);
  const long code = hop.code;
  const CURLcode result = hop.result;
  // The order of these cases matters. Refusals and failures found by our own code come first,
  // since `result` still holds CURLE_OK after them. An HTTP error then goes before curl's error,
  // and a write error is explained by what OnBody recorded.
  if (!attempt.status.ok()) {
    // A redirect not followed; the status says why.
  } else if (!hop.failure.ok()) {
    attempt.status = hop.failure;
  } else if (hop.idle_timeout) {
    attempt.status = absl::DeadlineExceededError(absl::StrFormat(
        "No data from %s for %s", where, absl::FormatDuration(config.request_timeout)));
    attempt.retryable = true;
  } else if (result == CURLE_OK) {
    if (code >= 200 && code < 300) {
      attempt.status = absl::OkStatus();
    } else {
      attempt.status = HttpStatusError(attempt.http_status, url);
      attempt.retryable = IsRetryableHttpStatus(attempt.http_status);
    }
  } else if (code >= 400) {
    // The server refused; that the error page was cut short does not matter.
    attempt.status = HttpStatusError(attempt.http_status, url);
    attempt.retryable = IsRetryableHttpStatus(attempt.http_status);
  } else if (result == CURLE_WRITE_ERROR && t.body_too_large) {
    attempt.status = absl::ResourceExhaustedError(absl::StrFormat(
        "The body from %s is longer than %d bytes", where, t.max_body));
    attempt.body_too_large = true;
  } else if (result == CURLE_WRITE_ERROR && t.write_errno != 0) {
    attempt.status = absl::ErrnoToStatus(t.write_errno, absl::StrCat("Cannot write ", t.path()));
    attempt.destination_errno = t.write_errno;
  } else {
    // The buffer holds curl's detailed text when there is one; the general text for the code is
    // the fallback.
    std::string detail = t.error_buffer[0] != '\0' ? t.error_buffer : curl.easy_strerror(result);
    if (result == CURLE_PARTIAL_FILE) detail = absl::StrCat("the body ended early: ", detail);
    attempt.status = absl::Status(CodeForCurlCode(result), absl::StrFormat("%s %s failed: %s",
                                                                           request_.method, where,
                                                                           detail));
    attempt.retryable = IsRetryableCurlCode(result);
  }
  curl.easy_cleanup(easy);
  return attempt;
}

// Runs on the worker thread: attempts with growing pauses, then the fate of the file, then the
// delivery. worker_done_ comes last, so once Stop has seen it, the file is either recorded in
// delivered_file_ or already dealt with.
void Fetcher::RunTransfer(std::unique_ptr<Transfer> t, Completion completion) {
  FetchResult result;
  for (int retry = 0;; ++retry) {
    if (retry > 0) {
      t->body.clear();
      // Both calls are needed. Truncating leaves the file position where it was, and the next
      // write would put a gap of zeros before the new body.
      if (!t->in_memory && (ftruncate(t->fd, 0) != 0 || lseek(t->fd, 0, SEEK_SET) != 0)) {
        result.destination_errno = errno;
        result.status = absl::ErrnoToStatus(result.destination_errno,
                                            absl::StrCat("Cannot rewind ", t->path()));
        break;
      }
      total_written_ = 0;
      expected_ = -1;
    }
    Attempt attempt = PerformOnce(*t);
    result.attempts = retry + 1;
    result.status = attempt.status;
    result.http_status = attempt.http_status;
    result.final_url = attempt.final_url;
    result.bytes_received = t->written;
    result.body_too_large = attempt.body_too_large;
    result.destination_errno = attempt.destination_errno;
    if (result.status.ok() || !attempt.retryable || !retry_.enabled ||
        retry >= retry_.max_retries || stopped()) {
      break;
    }
    // The pause doubles: from an initial interval of 1 s it goes 1, 2, 4, 8 s. The cap of 40 keeps
    // the shift within 64 bits. A pause longer than max_interval ends the retries instead of being
    // shortened.
    absl::Duration wait = retry_.initial_interval * (int64_t{1} << std::min(retry, 40));
    if (wait > retry_.max_interval) break;
    LOG(INFO) << "Retrying " << UrlForMessages(request_.url) << " in " << absl::FormatDuration(wait)
              << " after: " << result.status;
    absl::MutexLock lock(&mu_);
    // Gives up mu_ while waiting and returns early when Stop sets stopped_.
    mu_.AwaitWithTimeout(absl::Condition(&stopped_), wait);
    if (stopped_) break;
  }

  if (t->fd >= 0) close(t->fd);
  // Keeps the destructor of Transfer from closing the descriptor a second time.
  t->fd = -1;
  if (result.status.ok() && !stopped()) {
    if (t->in_memory) {
      result.body = std::move(t->body);
    } else {
      result.file_path = t->path();
      absl::MutexLock lock(&mu_);
      // Recorded before the completion is queued. If Stop comes in between, it finds the file here
      // and removes it.
      delivered_file_ = OwnFile{t->directory, t->name, t->dev, t->ino};
    }
  } else {
    if (!t->in_memory) RemoveOwnFile(t->directory, t->name, t->dev, t->ino);
    if (result.status.ok()) result.status = absl::CancelledError("The transfer was stopped");
    result.file_path.clear();
  }
  // Queued ahead of the completion, so that the last bytes are reported too.
  if (result.status.ok()) PostProgress();
  Deliver(std::move(completion), std::move(result));
  worker_done_.Notify();
}

// Queues the completion and decides only when its turn comes whether it still runs. After a Stop
// it is dropped. Otherwise finished_ is set and delivered_file_ is forgotten under the lock, which
// passes the file to the receiver, and the completion runs with the lock released.
void Fetcher::Deliver(Completion completion, FetchResult result) {
  callback_queue_->Async(
      [self = shared_from_this(), c = std::move(completion), r = std::move(result)]() mutable {
        {
          absl::MutexLock lock(&self->mu_);
          if (self->stopped_ || self->finished_) return;
          self->finished_ = true;
          self->delivered_file_.reset();
        }
        c(std::move(r));
      });
}

// Called for each stored piece of the body, but keeps at most one call waiting in the queue, so a
// slow queue gets fewer and larger steps instead of a backlog.
void Fetcher::PostProgress() {
  if (!progress_callback_) return;
  if (progress_posted_.exchange(true)) return;  // a pending call will read the latest counts
  callback_queue_->Async([self = shared_from_this()] {
    // Cleared before the counts are read: bytes stored after the reading then post a new call and
    // are not lost.
    self->progress_posted_ = false;
    {
      absl::MutexLock lock(&self->mu_);
      if (self->stopped_ || self->finished_) return;
    }
    const int64_t total = self->total_written_;
    const int64_t expected = self->expected_;
    absl::MutexLock lock(&self->progress_mu_);
    if (total < self->reported_) self->reported_ = 0;  // a retry started over
    // The new bytes since the last report: 300 reported and 500 stored gives 200. After a retry
    // with 100 stored, the reported count went back to 0 and the step is 100.
    const int64_t delta = total - self->reported_;
    if (delta <= 0) return;
    self->reported_ = total;
    self->progress_callback_(delta, total, expected);
  });
}

// Ends the fetch and returns when the worker is done with its file. Before Start it just sets the
// flag, and a later Start then reports a cancelled error. A completion that has already begun is
// not waited for, and its file is left alone.
void Fetcher::Stop() {
  {
    absl::MutexLock lock(&mu_);
    stopped_ = true;
    // A running attempt means the library is loaded.
    if (multi_ != nullptr) (*CurlLibrary::Load())->multi_wakeup(static_cast<CURLM*>(multi_));
    if (!started_) return;
  }
  // Waits without mu_, which the worker needs in order to finish.
  worker_done_.WaitForNotification();
  std::optional<OwnFile> orphan;
  {
    absl::MutexLock lock(&mu_);
    if (!finished_) {
      // The transfer succeeded but its completion will not run now: nobody
      // would ever take the file.
      finished_ = true;
      orphan = std::move(delivered_file_);
      delivered_file_.reset();
    }
  }
  if (orphan) RemoveOwnFile(orphan->directory, orphan->name, orphan->dev, orphan->ino);
}

}  // namespace platform::http
