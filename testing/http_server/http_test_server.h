// HttpTestServer: a real HTTP/1.1 server inside the test process, listening
// on 127.0.0.1 at a port the system picks, serving what the test registered
// and recording every request it saw.
//
//   tolva_testing::HttpTestServer server;
//   ASSERT_TRUE(server.Start().ok());
//   server.ServeBytes("/a.zip", bytes);
//   server.ServeStatus("/gone", 404);
//   server.Redirect("/old", server.Url("/a.zip"));
//   server.ServeSlowly("/slow", bytes, /*chunk=*/16, absl::Milliseconds(50));
//   server.ServeTruncated("/cut", bytes, /*declared_length=*/bytes.size() * 2);
//   ... fetch server.Url("/a.zip") ...
//   EXPECT_EQ(server.RequestsFor("/a.zip")[0].HeaderCount("User-Agent"), 1);
//
// Requests of every method are served alike. Request bodies are recorded as
// the server decoded them: a body sent with "Content-Encoding: gzip" is
// recorded unpacked, and one that is not gzip data is answered 400 (before
// anything is recorded). Response bodies of compressible types (text,
// JSON) go out gzip-compressed to clients that accept it.
//
// Paths not registered answer 404. Every delay is bounded and ends early
// when the server stops, so Stop() (also run by the destructor) is quick.
#ifndef TESTING_HTTP_TEST_SERVER_H_
#define TESTING_HTTP_TEST_SERVER_H_

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "absl/status/status.h"
#include "absl/strings/string_view.h"
#include "absl/time/time.h"

namespace tolva_testing {

// What the server answers at one path.
struct HttpTestResponse {
  int status = 200;
  std::string body;
  std::string content_type = "application/octet-stream";
  // Extra response headers.
  std::vector<std::pair<std::string, std::string>> headers;
  // Wait before anything is sent (at most 10 seconds).
  absl::Duration header_delay = absl::ZeroDuration();
  // With a positive chunk size the body goes out in pieces of that many
  // bytes, with `chunk_delay` (at most 10 seconds) before each piece.
  size_t chunk_size = 0;
  absl::Duration chunk_delay = absl::ZeroDuration();
  // When larger than the body: the Content-Length announced; the server
  // sends the body and then closes the connection.
  int64_t declared_length = -1;
  // The body goes out this many times in a row (a large answer without a
  // large string).
  uint64_t repeat = 1;
  // Sent with chunked transfer encoding, announcing no length.
  bool chunked = false;
  // Nothing is sent until ReleaseHeld() or Stop() (at most 10 seconds), so
  // a test can act while a client waits for the answer.
  bool hold = false;
};

struct RecordedRequest {
  std::string method;
  std::string path;    // without the query
  std::string target;  // as sent, query included
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // Headers named `name` (compared without regard to case).
  int HeaderCount(absl::string_view name) const;
  // The first value of header `name`, or "".
  std::string Header(absl::string_view name) const;
};

class HttpTestServer {
 public:
  HttpTestServer();
  ~HttpTestServer();
  HttpTestServer(const HttpTestServer&) = delete;
  HttpTestServer& operator=(const HttpTestServer&) = delete;

  // Binds 127.0.0.1 on a free port and starts serving.
  absl::Status Start();
  // The same on another loopback address ("127.0.0.2", "::1"); anything
  // else is refused, so tests never listen beyond this machine.
  absl::Status Start(absl::string_view loopback_address);
  // Stops serving; waits for the requests in progress to end.
  void Stop();

  int port() const;
  // "http://127.0.0.1:<port>" (the address bound; an IPv6 one in brackets).
  std::string BaseUrl() const;
  // BaseUrl() followed by `path` (which starts with "/").
  std::string Url(absl::string_view path) const;

  // Registration replaces what `path` served before; it may happen while
  // the server runs.
  void Serve(std::string path, HttpTestResponse response);
  // The n-th request of `path` from now on gets the n-th response; the last
  // one answers every later request.
  void ServeSequence(std::string path, std::vector<HttpTestResponse> responses);
  void ServeBytes(std::string path, std::string bytes);
  // The file's content as it is when this is called.
  absl::Status ServeFile(std::string path, const std::string& file_path);
  void ServeStatus(std::string path, int status, std::string body = "");
  void Redirect(std::string path, std::string location, int status = 302);
  void ServeSlowly(std::string path, std::string bytes, size_t chunk_size,
                   absl::Duration chunk_delay);
  void ServeTruncated(std::string path, std::string bytes, int64_t declared_length);

  // Lets held answers (HttpTestResponse::hold) go out, now and from now on.
  void ReleaseHeld();
  // Holds such answers again, as before the first ReleaseHeld().
  void HoldAgain();

  // Every request so far, in arrival order.
  std::vector<RecordedRequest> Requests() const;
  std::vector<RecordedRequest> RequestsFor(absl::string_view path) const;
  void ClearRequests();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tolva_testing

#endif  // TESTING_HTTP_TEST_SERVER_H_
