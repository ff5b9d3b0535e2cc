/*
 * Wraps POSIX semaphores, turning a relative wait in milliseconds into the absolute deadline that
 * sem_timedwait expects.
 */
#include "thread/os_semaphore.h"

#include <time.h>

#include <cerrno>

namespace thread {
namespace internal {

int OsSemaphoreInit(OsSemaphore* sem) { return sem_init(sem, 0, 0); }

int OsSemaphorePost(OsSemaphore* sem) { return sem_post(sem); }

int OsSemaphoreWait(OsSemaphore* sem) { return sem_wait(sem); }

int OsSemaphoreTimedWait(OsSemaphore* sem, int ms) {
  timespec deadline;
  clock_gettime(CLOCK_REALTIME, &deadline);
  if (ms > 0) {
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
    // Nanoseconds must stay below one second: 1500 ms added to 0.7 s gives 1 s and 1200000000 ns,
    // carried to 2 s and 200000000 ns.
    if (deadline.tv_nsec >= 1000000000) {
      deadline.tv_nsec -= 1000000000;
      ++deadline.tv_sec;
    }
  }
  return sem_timedwait(sem, &deadline);
}

int OsSemaphoreDestroy(OsSemaphore* sem) { return sem_destroy(sem); }

}  // namespace internal
}  // namespace thread
