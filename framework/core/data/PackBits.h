// The PackBits run-length coder (TIFF compression 32773).
#pragma once

#include <cstddef>
#include <cstdint>

namespace Tarvo {

// The most bytes PackBitsEncode can write for `length` input bytes.
std::size_t PackBitsMaxEncodedSize(std::size_t length);

// Encodes `length` bytes; `destination` must hold PackBitsMaxEncodedSize
// bytes. Returns the number of bytes written.
std::size_t PackBitsEncode(const std::uint8_t* source, std::uint8_t* destination, std::size_t length);

// Decodes until `length` bytes are produced and returns the number of source
// bytes consumed. Never reads past `sourceLength` nor writes past `length`:
// a run that would overshoot is cut at `length`. Input that ends before
// `length` bytes are produced throws a CError.
std::size_t PackBitsDecode(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* destination,
                           std::size_t length);

}  // namespace Tarvo
