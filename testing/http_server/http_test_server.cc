/*
 * Runs an httplib server on a background thread and answers each request from a table of prepared
 * responses. Start() installs the handlers, binds a port and returns once the accept loop runs;
 * Stop() wakes waiting handlers and joins the thread. Every routed request ends in Impl::Handle,
 * which records it, picks a response under the mutex, and then waits and sends without holding it.
 * The Serve functions for particular kinds of answer just fill in an HttpTestResponse, and all of
 * them end in ServeSequence, which replaces the entry of the path.
 */
#include "testing/http_server/http_test_server.h"

#include <arpa/inet.h>
#include <httplib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <chrono>
#include <thread>

#include "absl/base/thread_annotations.h"
#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"

namespace tolva_testing {
namespace {

constexpr char kHost[] = "127.0.0.1";
// Caps each single wait, not a whole answer: a body sent in many delayed pieces can take longer in
// total.
constexpr absl::Duration kLongestDelay = absl::Seconds(10);

}  // namespace

int RecordedRequest::HeaderCount(absl::string_view name) const {
  return static_cast<int>(std::count_if(headers.begin(), headers.end(), [&](const auto& h) {
    return absl::EqualsIgnoreCase(h.first, name);
  }));
}

// An absent header and one with an empty value both give ""; HeaderCount tells them apart.
std::string RecordedRequest::Header(absl::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (absl::EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

struct HttpTestServer::Impl {
  httplib::Server server;
  std::thread thread;
  std::string host = kHost;
  int port = 0;

  // Guards what the handler threads share with the test's thread. Handlers wait on it through
  // conditions, so a change to stopping or released made under the lock wakes them without an
  // explicit signal.
  mutable absl::Mutex mu;
  bool stopping ABSL_GUARDED_BY(mu) = false;
  bool released ABSL_GUARDED_BY(mu) = false;
  // Responses of a path, taken from the front; the last one stays.
  std::map<std::string, std::vector<HttpTestResponse>> routes ABSL_GUARDED_BY(mu);
  std::vector<RecordedRequest> requests ABSL_GUARDED_BY(mu);

  // Sleeps for `delay` (bounded); false when the server began to stop.
  bool Sleep(absl::Duration delay) {
    absl::MutexLock lock(&mu);
    if (delay > absl::ZeroDuration()) {
      // The mutex is released while waiting, so other requests and registrations go on during a
      // delay.
      mu.AwaitWithTimeout(absl::Condition(&stopping), std::min(delay, kLongestDelay));
    }
    // A zero delay still gets here, so a stopping server is noticed even when there is nothing to
    // wait for.
    return !stopping;
  }

  // Waits (bounded) until held answers are released; false when the server
  // began to stop.
  bool WaitForRelease() {
    absl::MutexLock lock(&mu);
    auto free = [this]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu) { return released || stopping; };
    mu.AwaitWithTimeout(absl::Condition(&free), kLongestDelay);
    // Running into the time limit also returns true, so a held answer that nobody releases goes
    // out after 10 seconds.
    return !stopping;
  }

  void Handle(const httplib::Request& req, httplib::Response& res) {
    HttpTestResponse r;
    bool found = false;
    {
      // The lock covers just this block. It has to be given up before WaitForRelease and Sleep,
      // which take the same mutex, and absl::Mutex cannot be locked twice by one thread. The
      // response is copied into r, so replacing the route later does not affect this answer.
      absl::MutexLock lock(&mu);
      RecordedRequest& rec = requests.emplace_back();
      rec.method = req.method;
      rec.path = req.path;
      rec.target = req.target;
      rec.body = req.body;
      for (const auto& [key, value] : req.headers) {
        // httplib adds these itself; they were not sent by the client.
        if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
            key == "LOCAL_PORT") {
          continue;
        }
        rec.headers.emplace_back(key, value);
      }
      auto it = routes.find(req.path);
      if (it != routes.end() && !it->second.empty()) {
        r = it->second.front();
        // With responses 500 and 200 registered, the first request gets 500 and removes it; the
        // second and all later ones get 200. An empty list is treated like an unknown path.
        if (it->second.size() > 1) it->second.erase(it->second.begin());
        found = true;
      }
    }
    if (!found) {
      res.status = 404;
      res.set_content("not found", "text/plain");
      return;
    }
    // The request is already recorded at this point, so a test can see it in Requests() while its
    // answer is held. The hold comes first and the header delay is added after it.
    if ((r.hold && !WaitForRelease()) || !Sleep(r.header_delay)) {
      res.status = 503;
      return;
    }
    res.status = r.status;
    for (const auto& [key, value] : r.headers) res.set_header(key, value);

    // A repeat of 0 counts as 1.
    const uint64_t repeat = r.body.empty() ? 1 : std::max<uint64_t>(1, r.repeat);
    const size_t real_length = r.body.size() * repeat;
    // The length is cast to signed for the comparison; as unsigned, the default of -1 would become
    // a huge number and make every answer truncated. For a 100-byte body, 200 announces 200 bytes
    // and sends 100, while 50 is ignored.
    const bool truncated = r.declared_length > static_cast<int64_t>(real_length);
    if (!truncated && r.chunk_size == 0 && repeat == 1 && !r.chunked) {
      res.set_content(r.body, r.content_type);
      return;
    }
    const size_t length = truncated ? static_cast<size_t>(r.declared_length) : real_length;
    // The provider is called after Handle has returned and r is gone, so the lambdas share
    // ownership of the body.
    auto body = std::make_shared<std::string>(std::move(r.body));
    const size_t chunk = r.chunk_size > 0 ? r.chunk_size : std::max<size_t>(1, std::min<size_t>(body->size(), 1 << 16));
    const absl::Duration delay = r.chunk_size > 0 ? r.chunk_delay : absl::ZeroDuration();
    // The piece of the (repeated) body at `offset`; false ends the answer.
    auto send = [this, body, real_length, chunk, delay](size_t offset, httplib::DataSink& sink) {
      // Past the real body of a truncated response: returning false
      // makes the server close the connection short of the length.
      if (offset >= real_length) return false;
      if (!Sleep(delay)) return false;
      const size_t at = offset % body->size();
      // A piece never crosses the end of one copy of the body. For 10 bytes repeated 3 times in
      // chunks of 4, offset 8 gives 2 bytes and offset 10 starts again at byte 0 with 4.
      const size_t n = std::min({chunk, body->size() - at, real_length - offset});
      return sink.write(body->data() + at, n);
    };
    if (r.chunked) {
      res.set_chunked_content_provider(
          r.content_type, [send, real_length](size_t offset, httplib::DataSink& sink) {
            // The regular end has to be reported with done() and true, because false from send
            // means a broken-off answer. A declared length plays no part in this mode.
            if (offset >= real_length) {
              sink.done();
              return true;
            }
            return send(offset, sink);
          });
      return;
    }
    res.set_content_provider(length, r.content_type,
                             [send](size_t offset, size_t, httplib::DataSink& sink) {
                               return send(offset, sink);
                             });
  }
};

HttpTestServer::HttpTestServer() : impl_(std::make_unique<Impl>()) {}

HttpTestServer::~HttpTestServer() { Stop(); }

absl::Status HttpTestServer::Start() { return Start(kHost); }

absl::Status HttpTestServer::Start(absl::string_view loopback_address) {
  if (impl_->thread.joinable()) return absl::FailedPreconditionError("already started");
  in_addr v4;
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string address(loopback_address);
  const bool loopback = address == "::1" || (inet_pton(AF_INET, address.c_str(), &v4) == 1 &&
                                             ntohl(v4.s_addr) >> 24 == 127);
  if (!loopback) {
    return absl::InvalidArgumentError(
        absl::StrCat("not a loopback address: ", loopback_address));
  }
  impl_->host = address;
  // These timeouts limit how long an idle or stalled connection can keep Stop() waiting in join().
  impl_->server.set_keep_alive_timeout(1);
  impl_->server.set_read_timeout(5, 0);
  impl_->server.set_write_timeout(5, 0);
  // Requests that may carry a body go through the method handlers, which
  // read (and decode) the body first; all others are answered at once.
  impl_->server.set_pre_routing_handler(
      [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
        if (req.method == "POST" || req.method == "PUT" || req.method == "PATCH") {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        impl->Handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
      });
  auto handle = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) {
    impl->Handle(req, res);
  };
  impl_->server.Post(".*", handle);
  impl_->server.Put(".*", handle);
  impl_->server.Patch(".*", handle);
  int port = impl_->server.bind_to_any_port(impl_->host);
  if (port <= 0) return absl::UnavailableError(absl::StrCat("cannot bind ", impl_->host));
  impl_->port = port;
  // The socket listens already; connections wait in its backlog until the
  // accept loop runs.
  impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
  // A stop() that comes before the accept loop has started would be lost and
  // leave Stop() joining a loop that never ends, so wait for it to run.
  for (int waited_ms = 0; !impl_->server.is_running(); ++waited_ms) {
    // At least 1 ms passes per round, so the wait gives up after 5 seconds or a little more.
    if (waited_ms == 5000) {
      impl_->server.stop();
      impl_->thread.detach();
      return absl::UnavailableError("the test server's accept loop did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return absl::OkStatus();
}

void HttpTestServer::Stop() {
  {
    absl::MutexLock lock(&impl_->mu);
    // Set before the join, so that handlers in a delay or hold wake up at once instead of keeping
    // it waiting. The lock is released first, as those handlers need it to go on.
    impl_->stopping = true;
  }
  // Makes a second call harmless, such as the destructor's after an explicit Stop(), and covers a
  // server that was never started.
  if (!impl_->thread.joinable()) return;
  impl_->server.stop();
  impl_->thread.join();
}

int HttpTestServer::port() const { return impl_->port; }

std::string HttpTestServer::BaseUrl() const {
  const bool v6 = absl::StrContains(impl_->host, ':');
  return absl::StrCat("http://", v6 ? "[" : "", impl_->host, v6 ? "]" : "", ":", impl_->port);
}

std::string HttpTestServer::Url(absl::string_view path) const {
  return absl::StrCat(BaseUrl(), path);
}

void HttpTestServer::Serve(std::string path, HttpTestResponse response) {
  ServeSequence(std::move(path), {std::move(response)});
}

void HttpTestServer::ServeSequence(std::string path, std::vector<HttpTestResponse> responses) {
  absl::MutexLock lock(&impl_->mu);
  impl_->routes[std::move(path)] = std::move(responses);
}

void HttpTestServer::ServeBytes(std::string path, std::string bytes) {
  HttpTestResponse r;
  r.body = std::move(bytes);
  Serve(std::move(path), std::move(r));
}

absl::Status HttpTestServer::ServeFile(std::string path, const std::string& file_path) {
  std::ifstream in(file_path, std::ios::binary);
  // On failure the path keeps whatever it served before.
  if (!in) return absl::NotFoundError(absl::StrCat("cannot read ", file_path));
  std::ostringstream bytes;
  bytes << in.rdbuf();
  ServeBytes(std::move(path), bytes.str());
  return absl::OkStatus();
}

void HttpTestServer::ServeStatus(std::string path, int status, std::string body) {
  HttpTestResponse r;
  r.status = status;
  r.body = std::move(body);
  r.content_type = "text/plain";
  Serve(std::move(path), std::move(r));
}

void HttpTestServer::Redirect(std::string path, std::string location, int status) {
  HttpTestResponse r;
  r.status = status;
  r.headers.emplace_back("Location", std::move(location));
  Serve(std::move(path), std::move(r));
}

void HttpTestServer::ServeSlowly(std::string path, std::string bytes, size_t chunk_size,
                                 absl::Duration chunk_delay) {
  HttpTestResponse r;
  r.body = std::move(bytes);
  // A chunk size of 0 would select the undelayed way of sending and drop chunk_delay, so it is
  // raised to 1.
  r.chunk_size = std::max<size_t>(1, chunk_size);
  r.chunk_delay = chunk_delay;
  Serve(std::move(path), std::move(r));
}

void HttpTestServer::ServeTruncated(std::string path, std::string bytes, int64_t declared_length) {
  HttpTestResponse r;
  r.body = std::move(bytes);
  r.declared_length = declared_length;
  Serve(std::move(path), std::move(r));
}

void HttpTestServer::ReleaseHeld() {
  absl::MutexLock lock(&impl_->mu);
  impl_->released = true;
}

void HttpTestServer::HoldAgain() {
  absl::MutexLock lock(&impl_->mu);
  impl_->released = false;
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
  absl::MutexLock lock(&impl_->mu);
  // Returns a copy made under the lock, so the caller can read it while new requests arrive.
  return impl_->requests;
}

std::vector<RecordedRequest> HttpTestServer::RequestsFor(absl::string_view path) const {
  absl::MutexLock lock(&impl_->mu);
  std::vector<RecordedRequest> out;
  for (const auto& r : impl_->requests) {
    // Compares the path without its query, so a request for "/a?x=1" is found under "/a".
    if (r.path == path) out.push_back(r);
  }
  return out;
}

void HttpTestServer::ClearRequests() {
  absl::MutexLock lock(&impl_->mu);
  impl_->requests.clear();
}

}  // namespace tolva_testing
