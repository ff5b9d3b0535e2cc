/*
 * Tests the path of an event from client or transport through the batcher and its store to the
 * reader and the upload server, and also the settings and flag lookups. Tests that write files use
 * a temporary directory of their own, and uploads go to a local HTTP server run by the test. Work
 * that finishes on another thread is awaited by polling or notifications rather than by fixed
 * sleeps. The cache directory is process-wide, so the one test that sets it also resets it.
 */
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "absl/synchronization/mutex.h"
#include "absl/synchronization/notification.h"
#include "absl/time/clock.h"
#include "absl/time/time.h"
#include "gmock/gmock.h"
#include "gtest/gtest.h"
#include "httplib.h"
#include "platform/usage_log/batch_store.h"
#include "platform/usage_log/batcher.h"
#include "platform/usage_log/event_transport.h"
#include "platform/usage_log/experiment_flags.h"
#include "platform/usage_log/http_post.h"
#include "platform/usage_log/settings.h"
#include "platform/usage_log/usage_log_client.h"
#include "platform/usage_log/usage_log_reader.h"

namespace platform::usage_log {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;

// Owns a fresh directory and deletes it with its contents at the end of the scope. Declare it
// before the stores and batchers that write into it, so that they are destroyed first.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // not a literal.
    std::string pattern = (fs::temp_directory_path() / "usage_log_test_XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~TempDir() {
    // The error_code overload reports a failed removal without throwing, which would be fatal in a
    // destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The input length doubles as a marker: tests give each event a different one and check it after
// reading back.
SdkLogEvent TranslateEvent(int input_length) {
  SdkLogEvent event;
  event.set_event_name(ON_DEVICE_TRANSLATOR_TRANSLATE);
  event.mutable_on_device_translation_log_event()->set_input_length(input_length);
  return event;
}

// Serializes the SDK event into the extension, the field SdkEventsOf and DescribeEvent decode
// again.
LogEvent Wrap(const UsageLogClient& client, const SdkLogEvent& sdk_event) {
  LogEvent event = client.NewEvent();
  event.set_extension(sdk_event.SerializeAsString());
  return event;
}

// Polls `done` for up to ten seconds; for work that finishes on a queue.
template <typename F>
bool Eventually(F done) {
  // The condition is tried once more after the deadline, so work that finished during the last
  // sleep still counts.
  for (absl::Time deadline = absl::Now() + absl::Seconds(10); absl::Now() < deadline;) {
    if (done()) return true;
    absl::SleepFor(absl::Milliseconds(5));
  }
  return done();
}

TEST(BatchStoreTest, ListsOldestFirstAndKeepsWithinBound) {
  TempDir dir;
  LogBatch batch;
  batch.add_events()->set_extension(std::string(400, 'x'));
  // Each file is a little over 400 bytes; 1000 bytes hold two.
  BatchStore store(dir.path() + "/715", 1000);
  std::vector<std::string> written;
  for (int i = 0; i < 4; ++i) {
    // The loop index as write time identifies a batch when it is read back.
    batch.set_write_time_ms(i);
    absl::StatusOr<std::string> path = store.Write(batch);
    ASSERT_TRUE(path.ok()) << path.status();
    written.push_back(*path);
  }
  absl::StatusOr<std::vector<std::string>> files = store.List();
  ASSERT_TRUE(files.ok());
  // The third write brings the total above 1200 bytes and drops file 0; the fourth does the same
  // to file 1. Files 2 and 3 remain, oldest first.
  EXPECT_THAT(*files, ElementsAre(written[2], written[3]));
  absl::StatusOr<LogBatch> newest = ReadBatchFile(written[3]);
  ASSERT_TRUE(newest.ok());
  EXPECT_EQ(newest->write_time_ms(), 3);

  // A batch larger than the bound replaces the others but is itself kept.
  batch.mutable_events(0)->set_extension(std::string(5000, 'y'));
  absl::StatusOr<std::string> big = store.Write(batch);
  ASSERT_TRUE(big.ok());
  EXPECT_THAT(*store.List(), ElementsAre(*big));
}

TEST(BatchStoreTest, UndecodableFileIsDataLoss) {
  TempDir dir;
  std::string path = dir.path() + "/junk.batch";
  // The temporary stream closes at the end of the statement, so the bytes are on file before the
  // read. Each 0xff has the varint continuation bit set, so no field tag is ever complete.
  std::ofstream(path) << "\xff\xff\xff";
  EXPECT_EQ(ReadBatchFile(path).status().code(), absl::StatusCode::kDataLoss);
  EXPECT_EQ(ReadBatchFile(dir.path() + "/none.batch").status().code(),
            absl::StatusCode::kNotFound);
  // One bad file fails the whole directory; it is not skipped.
  EXPECT_FALSE(ReadBatchDirectory(dir.path()).ok());
}

TEST(UsageLogClientTest, EventsAreWrittenPerLogSourceAndReadBack) {
  TempDir dir;
  LogBatch header;
  header.set_log_source(715);
  Batcher::Options options;
  // The path must follow the usage_log/<log source> layout, because ReadStoredBatches is given
  // only the cache root and finds the directory by that name.
  options.directory = dir.path() + "/usage_log/715";
  options.header = header;
  auto client = std::make_shared<UsageLogClient>(715, true, std::make_shared<Batcher>(options));

  LogEvent first = Wrap(*client, TranslateEvent(7));
  EXPECT_TRUE(first.anonymous());
  EXPECT_GT(first.event_time_ms(), 0);
  client->Log(first);
  client->Log(Wrap(*client, TranslateEvent(9)));
  ASSERT_TRUE(client->Flush().ok());
  EXPECT_TRUE(client->Flush().ok());  // nothing pending: no empty batch

  absl::StatusOr<std::vector<StoredBatch>> batches = ReadStoredBatches(dir.path());
  ASSERT_TRUE(batches.ok()) << batches.status();
  // Both events were pending at the first Flush(), so they share one file, and the second Flush()
  // added none.
  ASSERT_THAT(*batches, SizeIs(1));
  EXPECT_EQ((*batches)[0].batch.log_source(), 715);
  std::vector<SdkLogEvent> events = SdkEventsOf(*batches);
  ASSERT_THAT(events, SizeIs(2));
  EXPECT_EQ(events[0].event_name(), ON_DEVICE_TRANSLATOR_TRANSLATE);
  EXPECT_EQ(events[0].on_device_translation_log_event().input_length(), 7);
  EXPECT_EQ(events[1].on_device_translation_log_event().input_length(), 9);
  EXPECT_THAT(DescribeEvent((*batches)[0].batch.events(0)),
              HasSubstr("anonymous event_name: ON_DEVICE_TRANSLATOR_TRANSLATE"));
}

TEST(UsageLogClientTest, FullBatchAndDelayedBatchAreWrittenWithoutFlush) {
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  // Two triggers are tested in turn: three events fill a batch, and a smaller number waits for the
  // 50 ms delay. Flush() is never called here.
  options.max_batch_events = 3;
  options.flush_delay = absl::Milliseconds(50);
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, false, batcher);
  for (int i = 0; i < 3; ++i) client.Log(Wrap(client, TranslateEvent(i)));
  ASSERT_TRUE(Eventually([&] { return batcher->store().List()->size() == 1; }));
  // A single event cannot fill a batch of three, so the second file can come only from the delay.
  client.Log(Wrap(client, TranslateEvent(3)));
  ASSERT_TRUE(Eventually([&] { return batcher->store().List()->size() == 2; }));
  EXPECT_EQ(batcher->pending_count(), 0);
  // Three events from the full batch and one from the delayed batch.
  EXPECT_THAT(SdkEventsOf(*ReadBatchDirectory(options.directory)), SizeIs(4));
}

TEST(UsageLogClientTest, ConcurrentLoggingLosesNothing) {
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  // 200 events are not a multiple of 7 (28 batches hold 196), so full batches alone cannot account
  // for all of them and a flush must write the rest.
  options.max_batch_events = 7;
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, true, batcher);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) client.Log(Wrap(client, TranslateEvent(i)));
    });
  }
  for (std::thread& thread : threads) thread.join();
  // Batches may still be on their way to disk when the threads have ended, so flushing and
  // counting are repeated until all 4 * 50 events are found.
  ASSERT_TRUE(Eventually([&] {
    return batcher->Flush().ok() &&
           SdkEventsOf(*ReadBatchDirectory(options.directory)).size() == 200;
  }));
}

// Holds the first batch write open through the test hook, then shows that Add() still returns and
// that a later batch does not overtake the held one.
TEST(BatcherTest, EventsAreTakenWhileABatchIsBeingWrittenAndKeepTheirOrder) {
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  Batcher batcher(options);
  absl::Notification held;
  absl::Notification release;
  bool first = true;  // the hook runs with the writes serialised
  batcher.SetBeforeWriteForTesting([&] {
    // Only the first write blocks. The exchange clears the flag, so later writes pass straight
    // through and cannot wait on the hook again.
    if (!std::exchange(first, false)) return;
    held.Notify();
    release.WaitForNotification();
  });
  LogEvent event;
  event.set_extension("first");
  batcher.Add(event);
  std::thread flusher([&] { EXPECT_TRUE(batcher.Flush().ok()); });
  // Only guards against a hang; a passing run never waits this long.
  const absl::Duration guard = absl::Seconds(30);
  // Once this fires, the first batch has left the pending list and its write is under way; the
  // next Add() must come after that point.
  EXPECT_TRUE(held.WaitForNotificationWithTimeout(guard));
  absl::Notification taken;
  std::thread logger([&] {
    event.set_extension("second");
    batcher.Add(event);
    // Only "second" is counted, since "first" was already taken for the held write.
    EXPECT_EQ(batcher.pending_count(), 1);
    taken.Notify();
  });
  EXPECT_TRUE(taken.WaitForNotificationWithTimeout(guard)) << "Add waited for a batch write";
  // A second flush while the first is held: its batch must still come after.
  std::thread second_flusher([&] { EXPECT_TRUE(batcher.Flush().ok()); });
  // Must come before the joins: the first flusher cannot finish while its write is held.
  release.Notify();
  flusher.join();
  logger.join();
  second_flusher.join();
  // Writes "second" if neither flusher has picked it up by now.
  ASSERT_TRUE(batcher.Flush().ok());
  absl::StatusOr<std::vector<StoredBatch>> batches = ReadBatchDirectory(options.directory);
  ASSERT_TRUE(batches.ok()) << batches.status();
  std::vector<std::string> written;
  // Flattens the batches in file order, so the check covers the order of events and not how they
  // were split into files.
  for (const StoredBatch& stored : *batches) {
    for (const LogEvent& one : stored.batch.events()) written.push_back(one.extension());
  }
  EXPECT_THAT(written, ElementsAre("first", "second"));
}

// A server on 127.0.0.1 that records the bodies it is sent and answers with
// a chosen status.
class UploadServer {
 public:
  UploadServer() {
    // Runs on a server thread while the test reads or changes the same fields, hence the lock.
    server_.Post("/upload", [this](const httplib::Request& request, httplib::Response& response) {
      absl::MutexLock lock(&mu_);
      bodies_.push_back(request.body);
      content_types_.push_back(request.get_header_value("Content-Type"));
      response.status = status_;
    });
    // Binding before the thread starts makes port_ known at once, so url() is valid when the
    // constructor returns. The wait below ensures that the server is running before a test can use
    // or stop it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~UploadServer() {
    // Stopping makes listen_after_bind() return; without it the join would wait forever.
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/upload"; }
  void set_status(int status) {
    absl::MutexLock lock(&mu_);
    status_ = status;
  }
  // Returns a copy made under the lock, so the caller can inspect it while requests still arrive.
  std::vector<std::string> bodies() {
    absl::MutexLock lock(&mu_);
    return bodies_;
  }
  std::vector<std::string> content_types() {
    absl::MutexLock lock(&mu_);
    return content_types_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  absl::Mutex mu_;
  int status_ = 200;
  std::vector<std::string> bodies_;
  std::vector<std::string> content_types_;
};

TEST(UsageLogUploadTest, UploadsBatchesAndDropsOnlyAcceptedOnes) {
  UploadServer server;
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  options.header.set_log_source(715);
  options.upload_url = server.url();
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, true, batcher);

  // HttpPost returns 500 as an ordinary value; it is the batcher that turns it into an Unavailable
  // error and keeps the file for another try.
  server.set_status(500);
  client.Log(Wrap(client, TranslateEvent(1)));
  ASSERT_TRUE(client.Flush().ok());
  absl::Status failed = batcher->UploadPending();
  EXPECT_EQ(failed.code(), absl::StatusCode::kUnavailable);
  EXPECT_THAT(*batcher->store().List(), SizeIs(1));

  server.set_status(200);
  client.Log(Wrap(client, TranslateEvent(2)));
  ASSERT_TRUE(client.Flush().ok());
  // Sends the batch left from the failed attempt as well as the new one, and removes each from the
  // store.
  ASSERT_TRUE(batcher->UploadPending().ok());
  EXPECT_THAT(*batcher->store().List(), IsEmpty());

  std::vector<std::string> bodies = server.bodies();
  ASSERT_THAT(bodies, SizeIs(3));  // the refused batch, then both batches
  std::vector<int> lengths;
  // Starts at 1 to pass over the refused attempt. The server saw lengths 1, 1 and 2, so 1 and 2
  // are left, in the order they were logged.
  for (size_t i = 1; i < bodies.size(); ++i) {
    LogBatch batch;
    ASSERT_TRUE(batch.ParseFromString(bodies[i]));
    EXPECT_EQ(batch.log_source(), 715);
    SdkLogEvent event;
    ASSERT_TRUE(event.ParseFromString(batch.events(0).extension()));
    lengths.push_back(event.on_device_translation_log_event().input_length());
  }
  EXPECT_THAT(lengths, ElementsAre(1, 2));
  EXPECT_EQ(server.content_types()[0], "application/x-protobuf");
}

TEST(UsageLogUploadTest, AutomaticUploadSendsAfterEachWrite) {
  UploadServer server;
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  options.upload_url = server.url();
  options.automatic_upload = true;
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, true, batcher);
  client.Log(Wrap(client, TranslateEvent(1)));
  ASSERT_TRUE(client.Flush().ok());
  // Nothing calls UploadPending() here, so an empty store shows that the write itself led to an
  // upload. The file goes only after the server's answer, so its body is already recorded when the
  // next line counts it.
  EXPECT_TRUE(Eventually([&] { return batcher->store().List()->empty(); }));
  EXPECT_THAT(server.bodies(), SizeIs(1));
}

TEST(UsageLogUploadTest, WithoutUploadUrlNothingIsSentAndFilesStay) {
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, true, batcher);
  client.Log(Wrap(client, TranslateEvent(1)));
  ASSERT_TRUE(client.Flush().ok());
  // Having no upload URL is a normal state: the call succeeds without sending, and the stored file
  // is left alone.
  EXPECT_TRUE(batcher->UploadPending().ok());
  EXPECT_THAT(*batcher->store().List(), SizeIs(1));
}

TEST(UsageLogUploadTest, UnreachableServerKeepsBatches) {
  TempDir dir;
  Batcher::Options options;
  options.directory = dir.path() + "/usage_log/715";
  {
    UploadServer server;  // gone again: its port refuses connections
    // The URL is copied while the server lives. Leaving the scope stops the server, but the
    // address stays well formed, so the failure comes from connecting and not from the URL check.
    options.upload_url = server.url();
  }
  auto batcher = std::make_shared<Batcher>(options);
  UsageLogClient client(715, true, batcher);
  client.Log(Wrap(client, TranslateEvent(1)));
  // Flush() reports only the write to disk, so it succeeds although the server is gone.
  ASSERT_TRUE(client.Flush().ok());
  EXPECT_EQ(batcher->UploadPending().code(), absl::StatusCode::kUnavailable);
  EXPECT_THAT(*batcher->store().List(), SizeIs(1));
}

TEST(UsageLogSettingsTest, UploadUrlMustBeHttp) {
  // An accepted value comes back unchanged, including the capitals in HTTPS; a null, empty or
  // refused one gives "". Plain http passes for the loopback address but not for another host.
  struct Case {
    const char* value;
    std::string expected;
  } cases[] = {
      {nullptr, ""},
      {"", ""},
      {"http://127.0.0.1:8080/log", "http://127.0.0.1:8080/log"},
      {"HTTPS://logs.example/upload", "HTTPS://logs.example/upload"},
      {"file:///etc/passwd", ""},
      {"ftp://example/upload", ""},
      {"http://", ""},
      {"http://logs.example/upload", ""},
      {"https://logs.example/upload?key=secret", ""},
  };
  for (const Case& c : cases) {
    // Answers only to the exact variable name, so reading any other variable would look unset and
    // fail the accepted cases.
    std::string url = UploadUrlFromEnvironment([&](const char* name) -> const char* {
      return std::string(name) == "TOLVA_USAGE_LOG_UPLOAD_URL" ? c.value : nullptr;
    });
    EXPECT_EQ(url, c.expected) << (c.value ? c.value : "(unset)");
  }
  // HttpPost checks the address itself, so a caller that did not go through the settings gets
  // InvalidArgument before any connection is tried.
  for (const char* refused : {"file:///etc/passwd", "http://logs.example/upload"}) {
    EXPECT_EQ(HttpPost(refused, "text/plain", "", absl::Seconds(1)).status().code(),
              absl::StatusCode::kInvalidArgument)
        << refused;
  }
}

TEST(EventTransportTest, DataEventsGoToTheirOwnDirectory) {
  TempDir dir;
  // Must precede the transport, which takes its directory from the process-wide setting when it is
  // made.
  SetCacheDirectory(dir.path());
  EventTransport transport("715", 1000);
  LogEvent event = transport.NewEvent();
  event.set_extension(TranslateEvent(5).SerializeAsString());
  transport.SendDataEvent(event);
  ASSERT_TRUE(transport.Flush().ok());

  absl::StatusOr<std::vector<StoredBatch>> batches =
      ReadBatchDirectory(dir.path() + "/event_transport/715");
  ASSERT_TRUE(batches.ok());
  ASSERT_THAT(*batches, SizeIs(1));
  // The mapping identifier names the directory and is also stored in the batch, together with the
  // target.
  EXPECT_EQ((*batches)[0].batch.mapping_id(), "715");
  EXPECT_EQ((*batches)[0].batch.target(), 1000);
  EXPECT_FALSE((*batches)[0].batch.events(0).anonymous());
  EXPECT_THAT(SdkEventsOf(*batches), SizeIs(1));

  // A mapping identifier cannot lead outside the transport's directory.
  EventTransport escaping("../../escape", 1);
  // Each slash has become an underscore, so "../../escape" turns into the single path component
  // ".._.._escape".
  EXPECT_THAT(escaping.batcher()->options().directory,
              HasSubstr("/event_transport/.._.._escape"));
  // Returns to the default directory, so later tests in this process do not use one that TempDir
  // is about to delete.
  SetCacheDirectory("");
}

TEST(ExperimentFlagClientTest, ReadsValuesAndFallsBackToDefaults) {
  TempDir dir;
  // The file name is the first argument of the lookups plus ".json".
  std::ofstream(dir.path() + "/tolva.translate.json")
      << R"({"batching": false, "threads": 4, "mode": "fast", "bad": "yes"})";
  std::ofstream(dir.path() + "/broken.json") << "{not json";
  ExperimentFlagClient flags(dir.path());
  // For these three lookups the default differs from the stored value, so a client that ignored
  // the file would fail.
  EXPECT_FALSE(flags.BoolValue("tolva.translate", "batching", true));
  EXPECT_EQ(flags.IntegerValue("tolva.translate", "threads", 1), 4);
  EXPECT_EQ(flags.StringValue("tolva.translate", "mode", "slow"), "fast");
  EXPECT_TRUE(flags.BoolValue("tolva.translate", "bad", true));      // wrong kind
  EXPECT_TRUE(flags.BoolValue("tolva.translate", "missing", true));  // absent
  // A file that is not JSON, a name that contains a path and a name without a file are all treated
  // like an absent flag: the caller's default comes back and no error is raised.
  EXPECT_TRUE(flags.BoolValue("broken", "batching", true));
  EXPECT_TRUE(flags.BoolValue("../tolva.translate", "batching", true));
  EXPECT_TRUE(flags.BoolValue("none", "batching", true));
}

}  // namespace
}  // namespace platform::usage_log
