#include "platform/http/fetcher.h"

#include <dirent.h>
#include <errno.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "absl/strings/match.h"
#include "absl/strings/str_cat.h"
#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "gtest/gtest.h"
#include "platform/dispatch/queue.h"
#include "platform/http/fetcher_service.h"
#include "platform/http/gzip.h"
#include "testing/http_server/http_test_server.h"
#include "testing/fixtures/read_file.h"

namespace platform::http {
namespace {

using tolva_testing::HttpTestResponse;
using tolva_testing::HttpTestServer;

constexpr char kUserAgent[] = "OHJBRYDXC_LBJ7_EMKD_0";
constexpr char kFileName[] = "download.bin";

std::string Pattern(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
  return bytes;
}

class FetcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.Start().ok());
    char dir[] = "/tmp/fetcher_test_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    dir_ = dir;
    service_.set_callback_queue(queue_);
  }
  void TearDown() override {
    service_.StopAllFetchers();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }

  // A download that carries no secrets, as a model package's does.
  std::shared_ptr<Fetcher> MakeFetcher(const std::string& url) {
    auto fetcher = service_.FetcherWithRequest({.url = url,
                                                .headers = {{"User-Agent", kUserAgent}},
                                                .secrets = Request::Secrets::kNone});
    fetcher->set_destination(dir_, kFileName);
    Configuration config;
    config.connect_timeout = absl::Seconds(5);
    config.request_timeout = absl::Seconds(5);
    fetcher->set_configuration(config);
    return fetcher;
  }

  // Starts `fetcher` and waits for its completion.
  FetchResult Fetch(const std::shared_ptr<Fetcher>& fetcher) {
    FetchResult out;
    absl::Notification done;
    fetcher->Start([&](FetchResult result) {
      out = std::move(result);
      done.Notify();
    });
    EXPECT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(20)));
    return out;
  }

  std::vector<std::string> FilesInDir() const {
    std::vector<std::string> names;
    DIR* d = opendir(dir_.c_str());
    while (dirent* e = d ? readdir(d) : nullptr) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    if (d) closedir(d);
    return names;
  }

  HttpTestServer server_;
  std::string dir_;
  std::shared_ptr<dispatch::Queue> queue_ = dispatch::NewSerialQueue("test.fetcher.callbacks");
  FetcherService service_;
};

TEST_F(FetcherTest, FetchesBodyToNewPrivateFileWithHeadersAndProgress) {
  const std::string body = Pattern(300 * 1024 + 5);
  server_.ServeBytes("/model.zip", body);
  auto fetcher = MakeFetcher(server_.Url("/model.zip"));

  struct Event {
    int64_t bytes, total, expected;
  };
  std::vector<Event> events;  // touched only on the serial callback queue
  std::string progress_queue, completion_queue;
  bool progress_after_completion = false;
  bool completed = false;
  fetcher->set_progress_callback([&](int64_t bytes, int64_t total, int64_t expected) {
    progress_queue = dispatch::CurrentQueueLabel();
    progress_after_completion |= completed;
    events.push_back({bytes, total, expected});
  });
  FetchResult out;
  absl::Notification done;
  fetcher->Start([&](FetchResult result) {
    completion_queue = dispatch::CurrentQueueLabel();
    completed = true;
    out = std::move(result);
    done.Notify();
  });
  ASSERT_TRUE(done.WaitForNotificationWithTimeout(absl::Seconds(20)));

  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_FALSE(fetcher->IsFetching());
  EXPECT_EQ(out.http_status, 200);
  EXPECT_EQ(out.file_path, dir_ + "/" + kFileName);
  EXPECT_EQ(out.bytes_received, static_cast<int64_t>(body.size()));
  EXPECT_EQ(out.attempts, 1);
  EXPECT_EQ(ReadFileBytes(out.file_path), body);
  struct stat st;
  ASSERT_EQ(stat(out.file_path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600);

  std::vector<tolva_testing::RecordedRequest> seen = server_.RequestsFor("/model.zip");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].HeaderCount("User-Agent"), 1);
  EXPECT_EQ(seen[0].Header("User-Agent"), kUserAgent);

  ASSERT_FALSE(events.empty());
  int64_t sum = 0;
  for (const Event& e : events) {
    EXPECT_GT(e.bytes, 0);
    sum += e.bytes;
    EXPECT_EQ(e.total, sum);
    EXPECT_EQ(e.expected, static_cast<int64_t>(body.size()));
  }
  EXPECT_EQ(sum, static_cast<int64_t>(body.size()));
  EXPECT_FALSE(progress_after_completion);
  EXPECT_EQ(progress_queue, "test.fetcher.callbacks");
  EXPECT_EQ(completion_queue, "test.fetcher.callbacks");
}

TEST_F(FetcherTest, FollowsRedirectsWithTheSameHeaders) {
  server_.ServeBytes("/real.zip", "payload");
  server_.Redirect("/moved.zip", server_.Url("/real.zip"), 301);
  server_.Redirect("/start.zip", "/moved.zip", 302);  // relative location
  FetchResult out = Fetch(MakeFetcher(server_.Url("/start.zip")));
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(ReadFileBytes(out.file_path), "payload");
  EXPECT_EQ(out.final_url, server_.Url("/real.zip"));
  ASSERT_EQ(server_.RequestsFor("/real.zip").size(), 1u);
  EXPECT_EQ(server_.RequestsFor("/real.zip")[0].Header("User-Agent"), kUserAgent);
}

TEST_F(FetcherTest, FailingStatusesAreSurfacedAndLeaveNoFile) {
  struct Case {
    int status;
    absl::StatusCode code;
  };
  for (Case c : {Case{404, absl::StatusCode::kNotFound}, Case{500, absl::StatusCode::kInternal},
                 Case{403, absl::StatusCode::kPermissionDenied},
                 Case{503, absl::StatusCode::kUnavailable}}) {
    SCOPED_TRACE(c.status);
    server_.ServeStatus("/x.zip", c.status, "error page");
    FetchResult out = Fetch(MakeFetcher(server_.Url("/x.zip")));
    EXPECT_EQ(out.status.code(), c.code);
    EXPECT_EQ(HttpStatusFromError(out.status), c.status);
    EXPECT_EQ(out.http_status, c.status);
    EXPECT_EQ(out.bytes_received, 0);
    EXPECT_TRUE(out.file_path.empty());
    EXPECT_TRUE(FilesInDir().empty());
  }
}

TEST_F(FetcherTest, TruncatedBodyFailsAndLeavesNoFile) {
  server_.ServeTruncated("/cut.zip", Pattern(5000), 20000);
  FetchResult out = Fetch(MakeFetcher(server_.Url("/cut.zip")));
  EXPECT_FALSE(out.status.ok());
  EXPECT_EQ(out.status.code(), absl::StatusCode::kDataLoss) << out.status;
  EXPECT_EQ(HttpStatusFromError(out.status), std::nullopt);
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(FetcherTest, StopEndsATransferWithoutCompletion) {
  // 2000 bytes at 10 bytes per 20 ms would take 4 seconds.
  server_.ServeSlowly("/slow.zip", Pattern(2000), 10, absl::Milliseconds(20));
  auto fetcher = MakeFetcher(server_.Url("/slow.zip"));
  absl::Notification some_bytes;
  fetcher->set_progress_callback([&](int64_t, int64_t total, int64_t) {
    if (total >= 30 && !some_bytes.HasBeenNotified()) some_bytes.Notify();
  });
  std::atomic<bool> completed{false};
  fetcher->Start([&](FetchResult) { completed = true; });
  ASSERT_TRUE(some_bytes.WaitForNotificationWithTimeout(absl::Seconds(10)));
  EXPECT_TRUE(fetcher->IsFetching());

  fetcher->Stop();  // from a thread other than the callback queue's
  EXPECT_FALSE(fetcher->IsFetching());
  EXPECT_TRUE(FilesInDir().empty());
  queue_->Sync([] {});  // anything already queued has run
  EXPECT_FALSE(completed);
}

// A serial queue that tells when work is queued on it, so a test can wait
// for the moment a fetcher hands over its completion.
class WatchedQueue : public dispatch::Queue {
 public:
  WatchedQueue() : Queue("test.watched"), inner_(dispatch::NewSerialQueue("test.watched.inner")) {}
  void Async(dispatch::Work work) override {
    inner_->Async(std::move(work));
    absl::MutexLock lock(&mu_);
    ++queued_;
  }
  // Waits until `count` items were queued.
  bool WaitForQueued(int count) {
    absl::MutexLock lock(&mu_);
    auto enough = [this, count]() ABSL_EXCLUSIVE_LOCKS_REQUIRED(mu_) { return queued_ >= count; };
    return mu_.AwaitWithTimeout(absl::Condition(&enough), absl::Seconds(20));
  }
  const std::shared_ptr<dispatch::Queue>& inner() const { return inner_; }

 private:
  const std::shared_ptr<dispatch::Queue> inner_;
  absl::Mutex mu_;
  int queued_ ABSL_GUARDED_BY(mu_) = 0;
};

TEST_F(FetcherTest, StopAfterSuccessBeforeTheCompletionRanRemovesTheFile) {
  server_.ServeBytes("/model.zip", "whole body");
  auto watched = std::make_shared<WatchedQueue>();
  absl::Notification release_queue;
  watched->inner()->Async([&] { release_queue.WaitForNotification(); });  // holds callbacks back
  auto fetcher = MakeFetcher(server_.Url("/model.zip"));
  fetcher->set_callback_queue(watched);
  std::atomic<bool> completed{false};
  fetcher->Start([&](FetchResult) { completed = true; });
  // Without a progress callback the only work a transfer queues is its
  // completion: once it is queued, the transfer has ended with its file.
  ASSERT_TRUE(watched->WaitForQueued(1));
  EXPECT_EQ(ReadFileBytes(dir_ + "/" + kFileName), "whole body");
  fetcher->Stop();
  release_queue.Notify();
  watched->inner()->Sync([] {});
  EXPECT_FALSE(completed);
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(FetcherTest, DestroyingTheServiceStopsItsTransfers) {
  server_.ServeSlowly("/slow.zip", Pattern(2000), 10, absl::Milliseconds(20));
  auto service = std::make_unique<FetcherService>();
  auto fetcher = service->FetcherWithRequest({.url = server_.Url("/slow.zip")});
  fetcher->set_destination(dir_, kFileName);
  absl::Notification first_bytes;
  fetcher->set_progress_callback([&](int64_t, int64_t, int64_t) {
    if (!first_bytes.HasBeenNotified()) first_bytes.Notify();
  });
  fetcher->Start([](FetchResult) {});
  ASSERT_TRUE(first_bytes.WaitForNotificationWithTimeout(absl::Seconds(10)));
  service.reset();
  EXPECT_FALSE(fetcher->IsFetching());
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(FetcherTest, TransfersRunSideBySide) {
  server_.ServeSlowly("/slow.zip", Pattern(2000), 10, absl::Milliseconds(20));
  server_.ServeBytes("/fast.zip", "fast");
  auto slow = MakeFetcher(server_.Url("/slow.zip"));
  std::atomic<bool> slow_done{false};
  slow->Start([&](FetchResult) { slow_done = true; });
  auto fast = MakeFetcher(server_.Url("/fast.zip"));
  fast->set_destination(dir_, "fast.bin");
  FetchResult out = Fetch(fast);
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(ReadFileBytes(out.file_path), "fast");
  EXPECT_TRUE(slow->IsFetching());
  EXPECT_FALSE(slow_done);
  slow->Stop();
}

TEST_F(FetcherTest, ExistingDestinationIsNeverOverwritten) {
  server_.ServeBytes("/model.zip", "new bytes");
  const std::string path = dir_ + "/" + kFileName;
  std::ofstream(path) << "keep me";
  FetchResult out = Fetch(MakeFetcher(server_.Url("/model.zip")));
  EXPECT_EQ(out.status.code(), absl::StatusCode::kAlreadyExists) << out.status;
  EXPECT_EQ(ReadFileBytes(path), "keep me");
  EXPECT_TRUE(server_.Requests().empty());

  // Nor is a symbolic link followed to write elsewhere.
  const std::string target = dir_ + "/target";
  std::ofstream(target) << "target";
  ASSERT_EQ(symlink(target.c_str(), (dir_ + "/link").c_str()), 0);
  auto fetcher = MakeFetcher(server_.Url("/model.zip"));
  fetcher->set_destination(dir_, "link");
  EXPECT_EQ(Fetch(fetcher).status.code(), absl::StatusCode::kAlreadyExists);
  EXPECT_EQ(ReadFileBytes(target), "target");
}

TEST_F(FetcherTest, BadRequestsAreRefusedBeforeAnyTransfer) {
  server_.ServeBytes("/x", "x");
  const std::string hostport = "127.0.0.1:" + std::to_string(server_.port());
  const std::string bad_urls[] = {
      "ftp://" + hostport + "/x",
      "file:///etc/hostname",
      hostport + "/x",
      "/x",
      "//" + hostport + "/x",
      "http://",
      "http://" + hostport + "/a b",
  };
  for (const std::string& url : bad_urls) {
    SCOPED_TRACE(url);
    FetchResult out = Fetch(MakeFetcher(url));
    EXPECT_EQ(out.status.code(), absl::StatusCode::kInvalidArgument) << out.status;
  }
  EXPECT_TRUE(absl::StrContains(Fetch(MakeFetcher(hostport + "/x")).status.message(), "no scheme"));

  auto injected = service_.FetcherWithRequest(
      {.url = server_.Url("/x"), .headers = {{"User-Agent", "a\r\nX-Evil: 1"}}});
  injected->set_destination(dir_, kFileName);
  EXPECT_EQ(Fetch(injected).status.code(), absl::StatusCode::kInvalidArgument);

  for (const char* name : {"", ".", "..", "../escape", "a/b"}) {
    auto fetcher = MakeFetcher(server_.Url("/x"));
    fetcher->set_destination(dir_, name);
    EXPECT_EQ(Fetch(fetcher).status.code(), absl::StatusCode::kInvalidArgument) << name;
  }
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(FetcherTest, MessagesNameTheUrlWithoutUserInfoOrQuery) {
  server_.ServeStatus("/x.zip", 404, "error page");
  const std::string url = "http://reader:s3cret@127.0.0.1:" + std::to_string(server_.port()) +
                          "/x.zip?token=abc#frag";
  FetchResult out = Fetch(MakeFetcher(url));
  EXPECT_EQ(out.http_status, 404);
  EXPECT_EQ(std::string(out.status.message()),
            "HTTP status 404 from http://127.0.0.1:" + std::to_string(server_.port()) + "/x.zip");
}

TEST_F(FetcherTest, RedirectToAnotherSchemeIsRefused) {
  server_.Redirect("/to-file", "file:///etc/hostname");
  server_.Redirect("/to-ftp", "ftp://127.0.0.1:1/x");
  for (const char* path : {"/to-file", "/to-ftp"}) {
    SCOPED_TRACE(path);
    FetchResult out = Fetch(MakeFetcher(server_.Url(path)));
    EXPECT_EQ(out.status.code(), absl::StatusCode::kInvalidArgument) << out.status;
    EXPECT_EQ(HttpStatusFromError(out.status), std::nullopt);
    EXPECT_TRUE(FilesInDir().empty());
  }
}

// Every hop passes the URL policy before anything is sent to it: plain http
// goes only to a loopback host (the .invalid name would never resolve, so a
// connection attempt would fail differently).
TEST_F(FetcherTest, RedirectHopsAndRequestUrlsPassTheUrlPolicy) {
  server_.Redirect("/to-plain-http", "http://models.example.invalid/a.zip", 307);
  FetchResult out = Fetch(MakeFetcher(server_.Url("/to-plain-http")));
  EXPECT_EQ(out.status.code(), absl::StatusCode::kInvalidArgument) << out.status;
  EXPECT_TRUE(absl::StrContains(out.status.message(), "plain http to models.example.invalid"))
      << out.status;
  EXPECT_EQ(out.http_status, 307);
  EXPECT_TRUE(FilesInDir().empty());

  out = Fetch(MakeFetcher("http://models.example.invalid/a.zip"));
  EXPECT_EQ(out.status.code(), absl::StatusCode::kInvalidArgument) << out.status;
  EXPECT_EQ(out.attempts, 0);

  server_.Redirect("/loop", "/loop");
  auto looping = MakeFetcher(server_.Url("/loop"));
  Configuration config = looping->configuration();
  config.max_redirects = 3;
  looping->set_configuration(config);
  out = Fetch(looping);
  EXPECT_EQ(out.status.code(), absl::StatusCode::kFailedPrecondition) << out.status;
  EXPECT_EQ(server_.RequestsFor("/loop").size(), 4u);
}

// A request that carries a key or a token goes to its own URL only: a 307 to
// another host (here another server on 127.0.0.1) is its answer, and the
// other host sees nothing. The same redirect is followed by a download.
TEST_F(FetcherTest, RequestsWithSecretsFollowNoRedirect) {
  HttpTestServer other;
  ASSERT_TRUE(other.Start().ok());
  other.ServeBytes("/api", "elsewhere");
  server_.Redirect("/api", other.Url("/api"), 307);
  server_.Redirect("/same-host", "/api", 307);
  for (const char* path : {"/api", "/same-host"}) {
    SCOPED_TRACE(path);
    auto fetcher = service_.FetcherWithRequest({.url = server_.Url(path),
                                                .headers = {{"x-qvrn-api-key", "project-key"}},
                                                .method = "POST",
                                                .body = R"({"app_instance_id_token":"t"})"});
    fetcher->set_body_in_memory();
    FetchResult out = Fetch(fetcher);
    EXPECT_EQ(out.status.code(), absl::StatusCode::kFailedPrecondition) << out.status;
    EXPECT_EQ(HttpStatusFromError(out.status), 307);
    EXPECT_TRUE(out.body.empty());
    EXPECT_EQ(out.final_url, server_.Url(path));
  }
  EXPECT_TRUE(other.Requests().empty());
  EXPECT_EQ(server_.RequestsFor("/api").size(), 1u);

  FetchResult out = Fetch(MakeFetcher(server_.Url("/api")));
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(ReadFileBytes(out.file_path), "elsewhere");
  ASSERT_EQ(other.Requests().size(), 1u);
  EXPECT_EQ(other.Requests()[0].Header("User-Agent"), kUserAgent);
}

// A POST without secrets keeps its method and body through a 307 and goes
// on as a GET after a 303.
TEST_F(FetcherTest, RedirectedPostsKeepOrDropTheirBodyByStatus) {
  server_.ServeBytes("/done", "ok");
  server_.Redirect("/keep", "/done", 307);
  server_.Redirect("/switch", "/done", 303);
  for (const auto& [path, method, body] :
       {std::tuple<const char*, const char*, const char*>{"/keep", "POST", "payload"},
        {"/switch", "GET", ""}}) {
    SCOPED_TRACE(path);
    auto fetcher = service_.FetcherWithRequest({.url = server_.Url(path),
                                                .method = "POST",
                                                .body = "payload",
                                                .secrets = Request::Secrets::kNone});
    fetcher->set_body_in_memory();
    FetchResult out = Fetch(fetcher);
    ASSERT_TRUE(out.status.ok()) << out.status;
    EXPECT_EQ(out.body, "ok");
    EXPECT_EQ(server_.RequestsFor("/done").back().method, method);
    EXPECT_EQ(server_.RequestsFor("/done").back().body, body);
  }
}

TEST_F(FetcherTest, TimeOutsEndSlowServers) {
  HttpTestResponse silent;
  silent.body = "late";
  silent.header_delay = absl::Seconds(3);
  server_.Serve("/silent", silent);
  server_.ServeSlowly("/slow", Pattern(2000), 10, absl::Milliseconds(20));

  struct Case {
    const char* path;
    absl::Duration request_timeout;
    absl::Duration resource_timeout;
  };
  for (Case c : {Case{"/silent", absl::Milliseconds(200), absl::InfiniteDuration()},
                 Case{"/slow", absl::Seconds(5), absl::Milliseconds(300)}}) {
    SCOPED_TRACE(c.path);
    auto fetcher = MakeFetcher(server_.Url(c.path));
    Configuration config = fetcher->configuration();
    config.request_timeout = c.request_timeout;
    config.resource_timeout = c.resource_timeout;
    fetcher->set_configuration(config);
    // Both servers would answer in full after three seconds or more; the
    // status says which bound ended the transfer.
    FetchResult out = Fetch(fetcher);
    EXPECT_EQ(out.status.code(), absl::StatusCode::kDeadlineExceeded) << out.status;
    EXPECT_TRUE(FilesInDir().empty());
  }
}

TEST_F(FetcherTest, RetriesPassingFailuresAndStartsTheFileAfresh) {
  const std::string body = Pattern(4000);
  HttpTestResponse busy;
  busy.status = 503;
  HttpTestResponse cut;
  cut.body = Pattern(1000);
  cut.declared_length = 4000;
  HttpTestResponse good;
  good.body = body;
  server_.ServeSequence("/flaky", {busy, cut, good});

  auto fetcher = MakeFetcher(server_.Url("/flaky"));
  fetcher->set_retry_options({.enabled = true,
                              .initial_interval = absl::Milliseconds(10),
                              .max_interval = absl::Seconds(1),
                              .max_retries = 5});
  FetchResult out = Fetch(fetcher);
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(out.attempts, 3);
  EXPECT_EQ(ReadFileBytes(out.file_path), body);
}

TEST_F(FetcherTest, RetriesStopAtTheirBounds) {
  struct Case {
    const char* name;
    int status;
    RetryOptions retry;
    int attempts;
  };
  const absl::Duration ms = absl::Milliseconds(1);
  for (Case c : {
           Case{"disabled", 503, {.enabled = false, .initial_interval = ms}, 1},
           Case{"not a passing failure", 404, {.enabled = true, .initial_interval = ms}, 1},
           Case{"count", 503, {.enabled = true, .initial_interval = ms, .max_retries = 2}, 3},
           // Waits 10 ms, then 20 ms would pass the 15 ms bound.
           Case{"interval",
                502,
                {.enabled = true, .initial_interval = 10 * ms, .max_interval = 15 * ms},
                2},
       }) {
    SCOPED_TRACE(c.name);
    server_.ServeStatus("/down", c.status);
    server_.ClearRequests();
    auto fetcher = MakeFetcher(server_.Url("/down"));
    fetcher->set_retry_options(c.retry);
    FetchResult out = Fetch(fetcher);
    EXPECT_EQ(HttpStatusFromError(out.status), c.status);
    EXPECT_EQ(out.attempts, c.attempts);
    EXPECT_EQ(server_.Requests().size(), static_cast<size_t>(c.attempts));
    EXPECT_TRUE(FilesInDir().empty());
  }
}

TEST_F(FetcherTest, PostsBodyAndKeepsTheAnswerInMemory) {
  const std::string answer = Pattern(70000);
  HttpTestResponse flaky;
  flaky.status = 503;
  HttpTestResponse good;
  good.body = answer;
  server_.ServeSequence("/api", {flaky, good});
  const std::string json = R"({"fid":"abc"})";
  auto fetcher = service_.FetcherWithRequest({.url = server_.Url("/api?key=k"),
                                              .headers = {{"Content-Type", "application/json"}},
                                              .method = "POST",
                                              .body = json});
  fetcher->set_body_in_memory();
  fetcher->set_retry_options({.enabled = true, .initial_interval = absl::Milliseconds(1)});
  FetchResult out = Fetch(fetcher);
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(out.body, answer);
  EXPECT_TRUE(out.file_path.empty());
  EXPECT_EQ(out.attempts, 2);
  std::vector<tolva_testing::RecordedRequest> requests = server_.RequestsFor("/api");
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& request : requests) {
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api?key=k");
    EXPECT_EQ(request.body, json);  // the retry sends the body again
    EXPECT_EQ(request.Header("Content-Type"), "application/json");
    EXPECT_EQ(request.HeaderCount("Expect"), 0);
  }

  // Without a Content-Type of the caller's, none is sent.
  auto bare = service_.FetcherWithRequest({.url = server_.Url("/api"), .method = "POST"});
  bare->set_body_in_memory();
  ASSERT_TRUE(Fetch(bare).status.ok());
  EXPECT_EQ(server_.RequestsFor("/api").back().HeaderCount("Content-Type"), 0);
  EXPECT_TRUE(server_.RequestsFor("/api").back().body.empty());
  EXPECT_TRUE(FilesInDir().empty());
}

TEST_F(FetcherTest, MemoryBodiesAreBoundedAndDecodedWhenTheCallerAcceptsGzip) {
  server_.ServeBytes("/big", Pattern(5000));
  auto big = MakeFetcher(server_.Url("/big"));
  big->set_body_in_memory(4999);
  EXPECT_EQ(Fetch(big).status.code(), absl::StatusCode::kResourceExhausted);

  const std::string plain = Pattern(3000);
  HttpTestResponse packed;
  packed.body = *GzipCompress(plain);
  packed.headers = {{"Content-Encoding", "gzip"}};
  server_.Serve("/packed", packed);
  auto fetcher = service_.FetcherWithRequest(
      {.url = server_.Url("/packed"), .headers = {{"Accept-Encoding", "gzip"}}});
  fetcher->set_body_in_memory();
  FetchResult out = Fetch(fetcher);
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(out.body, plain);
  const auto request = server_.RequestsFor("/packed").back();
  EXPECT_EQ(request.HeaderCount("Accept-Encoding"), 1);
  EXPECT_EQ(request.Header("Accept-Encoding"), "gzip");
}

TEST_F(FetcherTest, FileBodiesPastTheirBoundFailBeforeThatMuchIsWritten) {
  HttpTestResponse announced;  // 200 MB with a Content-Length
  announced.body = Pattern(1 << 20);
  announced.repeat = 200;
  HttpTestResponse unannounced = announced;  // the same, chunked
  unannounced.chunked = true;
  server_.Serve("/announced", announced);
  server_.Serve("/unannounced", unannounced);
  for (const char* path : {"/announced", "/unannounced"}) {
    SCOPED_TRACE(path);
    auto fetcher = MakeFetcher(server_.Url(path));
    fetcher->set_max_body_bytes(100);
    int64_t most_written = 0;
    fetcher->set_progress_callback(
        [&](int64_t, int64_t total, int64_t) { most_written = std::max(most_written, total); });
    FetchResult out = Fetch(fetcher);
    queue_->Sync([] {});
    EXPECT_EQ(out.status.code(), absl::StatusCode::kResourceExhausted) << out.status;
    EXPECT_TRUE(out.body_too_large);
    EXPECT_EQ(out.destination_errno, 0);
    EXPECT_LE(out.bytes_received, 100);
    EXPECT_LE(most_written, 100);
    EXPECT_TRUE(FilesInDir().empty());
  }

  // A body of exactly the bound passes.
  server_.ServeBytes("/exact", Pattern(100));
  auto fetcher = MakeFetcher(server_.Url("/exact"));
  fetcher->set_max_body_bytes(100);
  FetchResult out = Fetch(fetcher);
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(ReadFileBytes(out.file_path), Pattern(100));
}

TEST_F(FetcherTest, LocalFileFailuresAreMarkedAsSuch) {
  server_.ServeBytes("/x", "x");
  auto fetcher = MakeFetcher(server_.Url("/x"));
  fetcher->set_destination(dir_ + "/missing-directory", kFileName);
  FetchResult out = Fetch(fetcher);
  EXPECT_FALSE(out.status.ok());
  EXPECT_EQ(out.destination_errno, ENOENT);
  EXPECT_TRUE(server_.Requests().empty());

  server_.ServeStatus("/gone", 404);
  out = Fetch(MakeFetcher(server_.Url("/gone")));
  EXPECT_EQ(out.destination_errno, 0);
  EXPECT_FALSE(out.body_too_large);
}

TEST_F(FetcherTest, OtherMethodsAndGetBodiesAreRefused) {
  for (Request request : {Request{.url = server_.Url("/x"), .method = "PUT"},
                          Request{.url = server_.Url("/x"), .method = "get"},
                          Request{.url = server_.Url("/x"), .body = "x"}}) {
    auto fetcher = service_.FetcherWithRequest(request);
    fetcher->set_body_in_memory();
    EXPECT_EQ(Fetch(fetcher).status.code(), absl::StatusCode::kInvalidArgument);
  }
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(FetcherTest, StartingTwiceCompletesTheSecondWithAnError) {
  server_.ServeBytes("/x", "x");
  auto fetcher = MakeFetcher(server_.Url("/x"));
  ASSERT_TRUE(Fetch(fetcher).status.ok());
  EXPECT_EQ(Fetch(fetcher).status.code(), absl::StatusCode::kFailedPrecondition);
}

// Sets proxy variables for one scope and puts the old values back after.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(std::vector<std::pair<std::string, const char*>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      saved_.push_back({name, old == nullptr ? std::nullopt : std::optional<std::string>(old)});
      if (value == nullptr) {
        unsetenv(name.c_str());
      } else {
        setenv(name.c_str(), value, 1);
      }
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, old] : saved_) {
      if (old.has_value()) {
        setenv(name.c_str(), old->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Plain http carries keys and tokens in the clear, so it never goes through a
// proxy the environment names: not for any spelling of a loopback host, not
// for a redirect hop. The proxy here is one more server that records what
// reaches it.
TEST_F(FetcherTest, PlainHttpNeverGoesThroughTheEnvironmentsProxy) {
  HttpTestServer proxy;
  ASSERT_TRUE(proxy.Start().ok());
  const std::string proxy_url = proxy.BaseUrl();
  ScopedEnvironment environment({{"http_proxy", proxy_url.c_str()},
                                 {"https_proxy", proxy_url.c_str()},
                                 {"HTTPS_PROXY", proxy_url.c_str()},
                                 {"ALL_PROXY", proxy_url.c_str()},
                                 {"all_proxy", proxy_url.c_str()},
                                 {"no_proxy", nullptr},
                                 {"NO_PROXY", nullptr}});
  struct Case {
    const char* bind;  // the address the server listens on
    const char* host;  // the host as the URL spells it
  } cases[] = {
      {"127.0.0.2", "127.0.0.2"}, {"127.1.2.3", "127.1.2.3"}, {"::1", "[::1]"},
      {"127.0.0.1", "localhost"}, {"127.0.0.1", "127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    HttpTestServer server;
    ASSERT_TRUE(server.Start(c.bind).ok());
    server.ServeBytes("/v1/register", "registered");
    const std::string url =
        absl::StrCat("http://", c.host, ":", server.port(), "/v1/register?key=k3y");
    auto fetcher = service_.FetcherWithRequest({.url = url,
                                                .headers = {{"x-qvrn-api-key", "project-key"}},
                                                .method = "POST",
                                                .body = R"({"auth_token":"t0ken"})"});
    fetcher->set_body_in_memory();
    FetchResult out = Fetch(fetcher);
    EXPECT_TRUE(out.status.ok()) << out.status;
    EXPECT_EQ(out.body, "registered");
    std::vector<tolva_testing::RecordedRequest> seen = server.RequestsFor("/v1/register");
    if (seen.size() != 1u) {
      ADD_FAILURE() << seen.size() << " requests reached the server";
      continue;
    }
    EXPECT_EQ(seen[0].Header("x-qvrn-api-key"), "project-key");
    EXPECT_EQ(seen[0].body, R"({"auth_token":"t0ken"})");
  }

  // A download redirected from one loopback address to another.
  HttpTestServer other;
  ASSERT_TRUE(other.Start("127.0.0.2").ok());
  other.ServeBytes("/a.zip", "package");
  server_.Redirect("/a.zip", other.Url("/a.zip"), 302);
  FetchResult out = Fetch(MakeFetcher(server_.Url("/a.zip")));
  ASSERT_TRUE(out.status.ok()) << out.status;
  EXPECT_EQ(ReadFileBytes(out.file_path), "package");
  EXPECT_TRUE(proxy.Requests().empty()) << proxy.Requests()[0].target;

  // https to another host still takes the environment's proxy (which cannot
  // open the tunnel, so the request fails without leaving this machine).
  auto remote = service_.FetcherWithRequest({.url = "https://models.example.invalid/a.zip"});
  remote->set_body_in_memory();
  out = Fetch(remote);
  EXPECT_FALSE(out.status.ok());
  std::vector<tolva_testing::RecordedRequest> tunnels = proxy.Requests();
  ASSERT_EQ(tunnels.size(), 1u);
  EXPECT_EQ(tunnels[0].method, "CONNECT");
}

}  // namespace
}  // namespace platform::http
