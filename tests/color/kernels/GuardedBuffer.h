// A buffer whose last byte sits right before an inaccessible page, so that
// a kernel reading or writing one byte too far faults at once.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class GuardedBuffer {
 public:
  explicit GuardedBuffer(size_t bytes) : bytes_(bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t dataPages = (bytes + page - 1) / page;
    length_ = (dataPages + 1) * page;
    void* m = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED) std::abort();
    map_ = static_cast<uint8_t*>(m);
    if (mprotect(map_ + dataPages * page, page, PROT_NONE) != 0) std::abort();
    data_ = map_ + dataPages * page - bytes;
  }
  ~GuardedBuffer() { munmap(map_, length_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  uint8_t* data() { return data_; }
  size_t size() const { return bytes_; }
  template <typename T>
  T* as() {
    return reinterpret_cast<T*>(data_);
  }

 private:
  uint8_t* map_ = nullptr;
  uint8_t* data_ = nullptr;
  size_t bytes_ = 0;
  size_t length_ = 0;
};
