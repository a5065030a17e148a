// The local-correction cache's parameter file from outside bytes: the token
// reader ends at the end of the stream with the stream's own error, and
// every token it gives is a run of non-blank bytes of the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/pipe/wz_local_rules.h"

namespace local_token_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  dng_stream stream(data, static_cast<uint32>(size));
  std::string token;
  size_t total = 0;
  try {
    while (wz_read_token(stream, token)) {
      total += token.size();
      if (total > size) std::abort();
      for (char c : token)
        if (c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' ') std::abort();
    }
    std::abort();  // a read token is never empty
  } catch (const dng_exception& e) {
    if (e.ErrorCode() != dng_error_end_of_file) std::abort();
  }
  return 0;
}

}  // namespace local_token_fuzz
