// The fetcher service: makes HTTP fetchers (fetcher.h) that share a callback
// queue, keeps track of the ones it made and can stop them all.
//
//   FetcherService service;
//   service.set_callback_queue(my_serial_queue);
//   auto fetcher = service.FetcherWithRequest({.url = url});
//   ...
//   service.StopAllFetchers();
//
// Each started fetcher runs on a thread of its own, so transfers run side by
// side. Destroying the service stops the fetchers it made.
#ifndef TOLVA_PLATFORM_HTTP_FETCHER_SERVICE_H_
#define TOLVA_PLATFORM_HTTP_FETCHER_SERVICE_H_

#include <memory>
#include <vector>

#include "absl/base/thread_annotations.h"
#include "absl/synchronization/mutex.h"
#include "platform/dispatch/queue.h"
#include "platform/http/fetcher.h"

namespace platform::http {

class FetcherService {
 public:
  // Callbacks go to a serial queue of the service's own until
  // set_callback_queue() names another.
  FetcherService();
  ~FetcherService();
  FetcherService(const FetcherService&) = delete;
  FetcherService& operator=(const FetcherService&) = delete;

  // The queue given to fetchers made from now on.
  void set_callback_queue(std::shared_ptr<dispatch::Queue> queue);
  std::shared_ptr<dispatch::Queue> callback_queue() const;

  // A new, unstarted fetcher for `request`.
  std::shared_ptr<Fetcher> FetcherWithRequest(Request request);

  // Stops every fetcher this service made that still exists (Fetcher::Stop).
  void StopAllFetchers();

 private:
  mutable absl::Mutex mu_;
  std::shared_ptr<dispatch::Queue> callback_queue_ ABSL_GUARDED_BY(mu_);
  std::vector<std::weak_ptr<Fetcher>> fetchers_ ABSL_GUARDED_BY(mu_);
};

}  // namespace platform::http

#endif  // TOLVA_PLATFORM_HTTP_FETCHER_SERVICE_H_
