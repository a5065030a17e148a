// Any bytes, both directions: the rotation is undone by its inverse, bytes
// outside 32..127 never change, the text function agrees with the byte
// string one up to the first NUL, and in place equals out of place.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "raw/formats/wz_scramble.h"

namespace scramble_text_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 16) return 0;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const bool backward : {false, true}) {
    const std::string once = wz_scrambled(in, backward);
    if (once.size() != in.size() || wz_scrambled(once, !backward) != in) std::abort();
    for (size_t i = 0; i < size; ++i) {
      const unsigned char c = data[i];
      if ((c < 32 || c > 127) && once[i] != in[i]) std::abort();
    }
    const std::string text(in.substr(0, in.find('\0')));
    std::string out(text.size() + 1, 'x');
    wz_scramble_text(text.c_str(), out.data(), backward ? 1 : 0);
    std::string inPlace = text;
    wz_scramble_text(inPlace.c_str(), inPlace.data(), backward ? 7 : 0);
    if (out.c_str() != once.substr(0, text.size()) || inPlace != out.c_str()) std::abort();
  }
  return 0;
}

}  // namespace scramble_text_fuzz
