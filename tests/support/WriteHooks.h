// Test support: stand-ins for write(2) that the atomic writer's test hook
// takes, to make a write fail or the process die part-way.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace kestrin_test {

// Bytes the hooks still let through.
inline std::size_t gWriteBudget = 0;

// Fails with ENOSPC once the budget is spent.
inline ssize_t FailingWrite(int fd, const void* data, std::size_t size) {
  if (gWriteBudget == 0) {
    errno = ENOSPC;
    return -1;
  }
  const std::size_t n = size < gWriteBudget ? size : gWriteBudget;
  gWriteBudget -= n;
  return ::write(fd, data, n);
}

// Ends the process with status 3 in the middle of the write that would pass
// the budget.
inline ssize_t CrashingWrite(int fd, const void* data, std::size_t size) {
  if (gWriteBudget < size) {
    if (::write(fd, data, gWriteBudget) < 0) _exit(2);
    _exit(3);
  }
  gWriteBudget -= size;
  return ::write(fd, data, size);
}

}  // namespace kestrin_test
