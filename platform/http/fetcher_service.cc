#include "platform/http/fetcher_service.h"

#include <algorithm>

namespace platform::http {

FetcherService::FetcherService()
    : callback_queue_(dispatch::NewSerialQueue("platform.http.callbacks")) {}

FetcherService::~FetcherService() { StopAllFetchers(); }

void FetcherService::set_callback_queue(std::shared_ptr<dispatch::Queue> queue) {
  absl::MutexLock lock(&mu_);
  callback_queue_ = std::move(queue);
}

std::shared_ptr<dispatch::Queue> FetcherService::callback_queue() const {
  absl::MutexLock lock(&mu_);
  return callback_queue_;
}

std::shared_ptr<Fetcher> FetcherService::FetcherWithRequest(Request request) {
  absl::MutexLock lock(&mu_);
  auto fetcher = std::make_shared<Fetcher>(std::move(request), callback_queue_);
  fetchers_.erase(std::remove_if(fetchers_.begin(), fetchers_.end(),
                                 [](const std::weak_ptr<Fetcher>& f) { return f.expired(); }),
                  fetchers_.end());
  fetchers_.push_back(fetcher);
  return fetcher;
}

void FetcherService::StopAllFetchers() {
  std::vector<std::shared_ptr<Fetcher>> live;
  {
    absl::MutexLock lock(&mu_);
    for (const auto& weak : fetchers_) {
      if (auto fetcher = weak.lock()) live.push_back(std::move(fetcher));
    }
  }
  // Stop() waits for the transfer to end, so it runs outside the lock.
  for (const auto& fetcher : live) fetcher->Stop();
}

}  // namespace platform::http
