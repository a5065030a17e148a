/*
 * Starts and joins pthreads, passing pthread_t around as a 64-bit id.
 */
#include "platform/NativeThread.h"

#include <limits.h>
#include <pthread.h>

#include <algorithm>

static_assert(sizeof(pthread_t) <= sizeof(std::uint64_t), "a thread id must fit 64 bits");

int KestrinStartThread(std::uint64_t& id, std::uint64_t stackBytes, KestrinThreadEntry entry, void* arg) {
  pthread_attr_t attr;
  if (const int error = pthread_attr_init(&attr); error != 0) return error;
  int error = 0;
  if (stackBytes != 0) {
    const std::uint64_t least = PTHREAD_STACK_MIN;
    // A failure here skips pthread_create but still reaches the destroy below; id is written only
    // once a thread has started.
    error = pthread_attr_setstacksize(&attr, static_cast<size_t>(std::max(stackBytes, least)));
  }
  pthread_t thread{};
  if (error == 0) error = pthread_create(&thread, &attr, entry, arg);
  pthread_attr_destroy(&attr);
  if (error == 0) id = static_cast<std::uint64_t>(thread);
  return error;
}

int KestrinJoinThread(std::uint64_t id, void** result) {
  // Received locally, so result may be null and stays untouched when the join fails.
  void* value = nullptr;
  if (const int error = pthread_join(static_cast<pthread_t>(id), &value); error != 0) return error;
  if (result) *result = value;
  return 0;
}
