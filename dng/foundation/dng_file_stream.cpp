#include "dng/foundation/dng_file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "dng/foundation/dng_exception.h"

static_assert(sizeof(off_t) == 8, "file streams need 64-bit offsets");

dng_file_stream::dng_file_stream(const char* path, bool output, uint32 bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize, 0),
      fFile(nullptr),
      fOutput(output),
      fPath(path ? path : "") {
  if (!path) dng_throw_open_failure();
  if (output) {
    fFile = std::fopen(path, "w+b");
  } else {
    // Only a regular file is read, checked on the opened descriptor; without
    // O_NONBLOCK a FIFO at the name would hang the open waiting for a writer.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0 &&
        (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
         ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0 || (fFile = ::fdopen(fd, "rb")) == nullptr))
      ::close(fd);
  }
  if (!fFile) dng_throw_open_failure();
}

dng_file_stream::dng_file_stream(std::FILE* file, const char* path, uint32 bufferSize)
    : dng_stream(static_cast<dng_abort_sniffer*>(nullptr), bufferSize, 0),
      fFile(file),
      fOutput(false),
      fPath(path ? path : "") {
  if (!fFile) dng_throw_open_failure();
}

dng_file_stream::~dng_file_stream() {
  if (!fFile) return;
  try {
    Close();
  } catch (const dng_exception&) {
    std::fprintf(stderr, "dng_file_stream: writing \"%s\" failed while closing\n", fPath.c_str());
  }
}

void dng_file_stream::Close() {
  if (!fFile) return;
  bool failed = false;
  try {
    Flush();
  } catch (...) {
    failed = true;
  }
  std::FILE* file = fFile;
  fFile = nullptr;
  if (fOutput && std::fflush(file) != 0) failed = true;
  if (std::fclose(file) != 0 && fOutput) failed = true;
  if (failed) dng_throw_write_failure();
}

uint64 dng_file_stream::PhysicalLength() {
  if (!fFile || fseeko(fFile, 0, SEEK_END) != 0) dng_throw_read_failure();
  const off_t length = ftello(fFile);
  if (length < 0) dng_throw_read_failure();
  return static_cast<uint64>(length);
}

void dng_file_stream::PhysicalRead(void* data, uint32 count, uint64 offset) {
  if (!fFile || offset > uint64(INT64_MAX)) dng_throw_read_failure();
  // A file only read is read at the offset by one system call, straight
  // into the caller's memory: a seek and the standard library's buffer
  // cost two or three calls and a copy a read.
  const int fd = fOutput ? -1 : ::fileno(fFile);
  if (fd >= 0) {
    auto* out = static_cast<uint8*>(data);
    while (count > 0) {
      const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) dng_throw_read_failure();
      out += n;
      offset += uint64(n);
      count -= uint32(n);
    }
    return;
  }
  if (fseeko(fFile, static_cast<off_t>(offset), SEEK_SET) != 0) dng_throw_read_failure();
  if (std::fread(data, 1, count, fFile) != count) dng_throw_read_failure();
}

void dng_file_stream::PhysicalWrite(const void* data, uint32 count, uint64 offset) {
  if (!fFile || offset > uint64(INT64_MAX) || fseeko(fFile, static_cast<off_t>(offset), SEEK_SET) != 0) {
    dng_throw_write_failure();
  }
  if (std::fwrite(data, 1, count, fFile) != count) dng_throw_write_failure();
}
