#include "framework/core/data/PackBits.h"

#include <cstring>

#include "framework/core/messaging/CException.h"

namespace Tarvo {

namespace {

[[noreturn]] void ThrowTruncated() {
  throw CError("$$$/Tarvo/PackBits/Error/Truncated=The compressed data ended before the image was complete.", false,
               true);
}

}  // namespace

std::size_t PackBitsMaxEncodedSize(std::size_t length) { return length + (length + 127) / 128; }

std::size_t PackBitsEncode(const std::uint8_t* source, std::uint8_t* destination, std::size_t length) {
  std::size_t out = 0;
  std::size_t literalStart = 0;
  std::size_t literalLength = 0;

  auto flushLiteral = [&] {
    if (literalLength == 0) return;
    const std::uint8_t* lit = source + literalStart;
    if (literalLength == 2 && lit[0] == lit[1]) {
      destination[out++] = 0xFF;  // a repeat of two
      destination[out++] = lit[0];
    } else {
      destination[out++] = static_cast<std::uint8_t>(literalLength - 1);
      std::memcpy(destination + out, lit, literalLength);
      out += literalLength;
    }
    literalLength = 0;
  };

  std::size_t i = 0;
  while (i < length) {
    std::size_t run = 1;
    while (i + run < length && run < 128 && source[i + run] == source[i]) ++run;
    if (run >= 3) {
      flushLiteral();
      destination[out++] = static_cast<std::uint8_t>(1 - static_cast<int>(run));
      destination[out++] = source[i];
      i += run;
      continue;
    }
    if (literalLength == 0) literalStart = i;
    ++literalLength;
    ++i;
    if (literalLength == 128) flushLiteral();
  }
  flushLiteral();
  return out;
}

std::size_t PackBitsDecode(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                           std::size_t length) {
  std::size_t in = 0;
  std::size_t produced = 0;
  while (produced < length) {
    if (in >= sourceLength) ThrowTruncated();
    const std::uint8_t header = source[in++];
    if (header < 128) {
      const std::size_t count = std::size_t{header} + 1;
      if (count > sourceLength - in) ThrowTruncated();
      const std::size_t take = count < length - produced ? count : length - produced;
      std::memcpy(destination + produced, source + in, take);
      produced += take;
      in += count;
    } else if (header > 128) {
      if (in >= sourceLength) ThrowTruncated();
      const std::size_t count = 257 - std::size_t{header};
      const std::size_t take = count < length - produced ? count : length - produced;
      std::memset(destination + produced, source[in++], take);
      produced += take;
    }
    // 128 is a no-op header.
  }
  return in;
}

}  // namespace Tarvo
