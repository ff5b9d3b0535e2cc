// A counting semaphore of the operating system, for waits that must also
// work from a signal handler's peer (posting is async-signal-safe).
//
//   thread::internal::OsSemaphore sem;
//   CHECK(0 == thread::internal::OsSemaphoreInit(&sem));
//   thread::internal::OsSemaphorePost(&sem);            // in a signal handler
//   thread::internal::OsSemaphoreTimedWait(&sem, 10);   // 0, or -1 with errno
#ifndef TOLVA_THREAD_OS_SEMAPHORE_H_
#define TOLVA_THREAD_OS_SEMAPHORE_H_

#include <semaphore.h>

namespace thread {
namespace internal {

using OsSemaphore = sem_t;

// Each returns 0 on success, else -1 with errno set.
int OsSemaphoreInit(OsSemaphore* sem);  // count 0
int OsSemaphorePost(OsSemaphore* sem);
int OsSemaphoreWait(OsSemaphore* sem);
// Waits at most `ms` milliseconds (none when negative); ETIMEDOUT when the
// time ran out, EINTR when a signal interrupted the wait.
int OsSemaphoreTimedWait(OsSemaphore* sem, int ms);
int OsSemaphoreDestroy(OsSemaphore* sem);

}  // namespace internal
}  // namespace thread

#endif  // TOLVA_THREAD_OS_SEMAPHORE_H_
