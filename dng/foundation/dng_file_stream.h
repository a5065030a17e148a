// A stream over a file of the C run time, with 64-bit offsets.
#pragma once

#include <cstdio>
#include <string>

#include "dng/foundation/dng_stream.h"

class dng_file_stream : public dng_stream {
 public:
  // Output streams create or truncate the file and can read back what they
  // wrote. Open failure (100008) when the file cannot be opened.
  dng_file_stream(const char* path, bool output = false, uint32 bufferSize = kDNGStreamBufferSize);
  // Reads a file its caller opened and checked, which the stream then owns:
  // what was checked is what is read, whatever the name names meanwhile.
  // Open failure (100008) when `file` is null.
  dng_file_stream(std::FILE* file, const char* path, uint32 bufferSize = kDNGStreamBufferSize);

  // Flushes and closes when Close was not called; a failure there can only
  // be reported on stderr, so writers call Close.
  ~dng_file_stream() override;

  // Writes out the buffer and closes the file: write failure (100010) when
  // either fails, so a full disk is never silent. Closing twice does nothing.
  void Close();

 protected:
  uint64 PhysicalLength() override;
  void PhysicalRead(void* data, uint32 count, uint64 offset) override;
  void PhysicalWrite(const void* data, uint32 count, uint64 offset) override;

 private:
  std::FILE* fFile;
  bool fOutput;
  std::string fPath;
};
