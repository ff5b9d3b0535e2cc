/*
 * Moves events from a memory queue into batch files, and from there to an HTTP server. Add appends
 * an event and schedules a background Flush; Flush stores the queue as one batch and, when an
 * upload queue exists, queues UploadPending. Uploading works from the stored files, not from
 * memory, so it also picks up batches that an earlier failure left behind. Separate locks guard
 * queueing, writing and sending, so a slow upload holds up neither Add nor a write. Background
 * tasks hold weak pointers and do nothing once the batcher is gone.
 */
#include "platform/usage_log/batcher.h"

#include <cstdlib>
#include <map>

#include "absl/log/log.h"
#include "absl/strings/str_cat.h"
#include "absl/time/clock.h"
#include "platform/usage_log/http_post.h"

namespace platform::usage_log {
namespace {

absl::Mutex registry_mu(absl::kConstInit);

// Never destroyed, so that the exit handler can still flush.
std::map<std::string, std::shared_ptr<Batcher>>& Registry()
    ABSL_EXCLUSIVE_LOCKS_REQUIRED(registry_mu) {
  static auto* registry = new std::map<std::string, std::shared_ptr<Batcher>>;
  return *registry;
}

void FlushAtExit() { Batcher::FlushAllShared(); }

}  // namespace

std::shared_ptr<Batcher> Batcher::Shared(const Options& options) {
  absl::MutexLock lock(&registry_mu);
  auto& registry = Registry();
  // Entries are never erased, so the registry is empty only at the first request and the handler
  // is registered once.
  if (registry.empty()) std::atexit(&FlushAtExit);
  std::shared_ptr<Batcher>& batcher = registry[options.directory];
  if (batcher == nullptr) batcher = std::make_shared<Batcher>(options);
  return batcher;
}

void Batcher::FlushAllShared() {
  std::vector<std::shared_ptr<Batcher>> batchers;
  {
    // The pointers are copied so that the disk writes below run without registry_mu, and Shared()
    // need not wait for them.
    absl::MutexLock lock(&registry_mu);
    for (const auto& [directory, batcher] : Registry()) batchers.push_back(batcher);
  }
  for (const auto& batcher : batchers) {
    if (absl::Status status = batcher->Flush(); !status.ok()) LOG(WARNING) << status;
  }
}

Batcher::Batcher(Options options)
    : options_(std::move(options)), store_(options_.directory, options_.max_stored_bytes) {
  if (!options_.upload_url.empty() && options_.automatic_upload) {
    upload_queue_ = dispatch::NewSerialQueue("com.ostrand.tolva.usagelog.upload");
  }
}

Batcher::~Batcher() {
  // Writes without queueing an upload: weak_from_this() is already expired during destruction, so
  // a queued task could not reach this object.
  if (absl::StatusOr<bool> wrote = WritePending(); !wrote.ok()) LOG(WARNING) << wrote.status();
}

void Batcher::Add(LogEvent event) {
  bool first = false;
  bool full = false;
  {
    absl::MutexLock lock(&mu_);
    first = pending_.empty();
    pending_.push_back(std::move(event));
    full = static_cast<int>(pending_.size()) >= options_.max_batch_events;
  }
  std::weak_ptr<Batcher> weak = weak_from_this();
  if (weak.expired()) return;  // not owned by a shared_ptr: flushed by Flush() or on destruction
  auto flush = [weak] {
    if (std::shared_ptr<Batcher> self = weak.lock()) {
      if (absl::Status status = self->Flush(); !status.ok()) LOG(WARNING) << status;
    }
  };
  // With the default limit of 32, the first event starts the delay, events 2 to 31 schedule
  // nothing and event 32 asks for a flush at once. Events added before that flush runs ask again;
  // a surplus flush finds nothing pending and writes no file.
  if (full) {
    dispatch::GlobalQueue(dispatch::Qos::kUtility)->Async(flush);
  } else if (first) {
    // A flush for another reason does not cancel this timer, so it may write later events before
    // they have waited the full delay.
    dispatch::GlobalQueue(dispatch::Qos::kUtility)->AsyncAfter(options_.flush_delay, flush);
  }
}

absl::Status Batcher::Flush() {
  absl::StatusOr<bool> wrote = WritePending();
  if (!wrote.ok()) return wrote.status();
  if (*wrote && upload_queue_ != nullptr) QueueUpload();
  return absl::OkStatus();
}

absl::StatusOr<bool> Batcher::WritePending() {
  // Taken before the swap: otherwise a second flush could take newer events and write them ahead
  // of this batch.
  absl::MutexLock write_lock(&write_mu_);
  std::vector<LogEvent> events;
  {
    absl::MutexLock lock(&mu_);
    // The swap keeps mu_ held only briefly, and Add can fill the emptied queue while this batch is
    // being written.
    events.swap(pending_);
  }
  if (events.empty()) return false;
  LogBatch batch = options_.header;
  batch.set_write_time_ms(absl::ToUnixMillis(absl::Now()));
  for (LogEvent& event : events) *batch.add_events() = std::move(event);
  if (before_write_) before_write_();
  absl::StatusOr<std::string> path = store_.Write(batch);
  if (!path.ok()) {
    return absl::Status(path.status().code(),
                        absl::StrCat("usage-log batch of ", batch.events_size(),
                                     " events lost: ", path.status().message()));
  }
  return true;
}

void Batcher::QueueUpload() {
  std::weak_ptr<Batcher> weak = weak_from_this();
  upload_queue_->Async([weak] {
    if (std::shared_ptr<Batcher> self = weak.lock()) {
      if (absl::Status status = self->UploadPending(); !status.ok()) LOG(WARNING) << status;
    }
  });
}

absl::Status Batcher::UploadPending() {
  if (options_.upload_url.empty()) return absl::OkStatus();
  // Keeps two concurrent calls from listing and sending the same files twice.
  absl::MutexLock lock(&upload_mu_);
  absl::StatusOr<std::vector<std::string>> files = store_.List();
  if (!files.ok()) return files.status();
  for (const std::string& file : *files) {
    absl::StatusOr<LogBatch> batch = ReadBatchFile(file);
    if (!batch.ok()) {
      // A file that cannot be read can never be sent: drop it.
      LOG(WARNING) << batch.status();
      store_.Remove(file).IgnoreError();
      continue;
    }
    absl::StatusOr<int> http_status = HttpPost(options_.upload_url, "application/x-protobuf",
                                               batch->SerializeAsString(), options_.upload_timeout);
    if (!http_status.ok()) return http_status.status();
    // Integer division keeps the hundreds digit: 204 gives 2 and passes, while 302 gives 3 and
    // ends the loop with this file and the newer ones still stored.
    if (*http_status / 100 != 2) {
      return absl::UnavailableError(
          absl::StrCat("usage-log upload answered HTTP ", *http_status, "; batches kept"));
    }
    if (absl::Status status = store_.Remove(file); !status.ok()) return status;
  }
  return absl::OkStatus();
}

int Batcher::pending_count() const {
  absl::MutexLock lock(&mu_);
  return static_cast<int>(pending_.size());
}

void Batcher::SetBeforeWriteForTesting(std::function<void()> hook) {
  absl::MutexLock lock(&write_mu_);
  before_write_ = std::move(hook);
}

}  // namespace platform::usage_log
