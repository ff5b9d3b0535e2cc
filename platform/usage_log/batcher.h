// Collects log events in memory and writes them as one batch file when
// enough have come, when the first of them has waited long enough, or when
// asked; sends stored batches with an HTTP POST when it has an upload URL.
// The usage-log client and the event transport both stand on it.
//
//   Batcher::Options options;
//   options.directory = "/caches/usage_log/715";
//   options.header.set_log_source(715);
//   std::shared_ptr<Batcher> batcher = Batcher::Shared(options);
//   batcher->Add(event);
//   batcher->Flush();   // now, instead of after `flush_delay`
#ifndef TOLVA_PLATFORM_USAGE_LOG_BATCHER_H_
#define TOLVA_PLATFORM_USAGE_LOG_BATCHER_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/status/status.h"
#include "absl/status/statusor.h"
#include "absl/synchronization/mutex.h"
#include "absl/time/time.h"
#include "platform/dispatch/queue.h"
#include "platform/usage_log/batch_store.h"
#include "platform/usage_log/log_batch.pb.h"

namespace platform::usage_log {

class Batcher : public std::enable_shared_from_this<Batcher> {
 public:
  struct Options {
    std::string directory;
    // Fields every batch carries (source, mapping identifier, target).
    LogBatch header;
    int64_t max_stored_bytes = 1 << 20;
    int max_batch_events = 32;
    absl::Duration flush_delay = absl::Seconds(5);
    // Empty: batches are only stored.
    std::string upload_url;
    // With an upload URL: send after each write, on a background queue.
    bool automatic_upload = false;
    absl::Duration upload_timeout = absl::Seconds(30);
  };

  // The process-wide batcher of `options.directory`, made with `options` on
  // the first request. Shared batchers are flushed when the process exits.
  static std::shared_ptr<Batcher> Shared(const Options& options);

  // Flushes every shared batcher.
  static void FlushAllShared();

  explicit Batcher(Options options);
  // Writes what is still pending.
  ~Batcher();
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  const Options& options() const { return options_; }
  BatchStore& store() { return store_; }

  // Queues `event`; thread-safe. The write happens later, off the caller's
  // thread.
  void Add(LogEvent event);

  // Writes the pending events as one batch now (nothing when none are
  // pending); with automatic uploads, queues an upload.
  absl::Status Flush();

  // Sends the stored batches, oldest first, removing each that the server
  // accepted (2xx); stops at the first failure and returns it. OK without an
  // upload URL (nothing is sent).
  absl::Status UploadPending();

  int pending_count() const;

  // Runs `hook` before each batch file is written, from the writing thread.
  void SetBeforeWriteForTesting(std::function<void()> hook);

 private:
  // Takes the pending events and writes them as one batch; false when there
  // were none.
  absl::StatusOr<bool> WritePending() ABSL_LOCKS_EXCLUDED(write_mu_, mu_);
  void QueueUpload();

  const Options options_;
  BatchStore store_;
  std::shared_ptr<dispatch::Queue> upload_queue_;
  // Held across a batch write, so that batches reach the disk in the order
  // their events came; Add never takes it, so logging never waits for the
  // disk.
  absl::Mutex write_mu_ ABSL_ACQUIRED_BEFORE(mu_);
  std::function<void()> before_write_ ABSL_GUARDED_BY(write_mu_);
  mutable absl::Mutex mu_;
  std::vector<LogEvent> pending_ ABSL_GUARDED_BY(mu_);
  absl::Mutex upload_mu_;
};

}  // namespace platform::usage_log

#endif  // TOLVA_PLATFORM_USAGE_LOG_BATCHER_H_
