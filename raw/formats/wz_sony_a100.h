// Compressed raw files of the Sony DSLR-A100.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// What the A100 keeps in its private-data block, a Minolta-style container:
// "\0MRM" and the 32-bit big-endian length of the blocks that follow, each
// four bytes of name ("\0PRD", "\0WBG", ...) and a 32-bit big-endian
// length; the raw data starts right after the container.
struct wz_sony_a100_private {
  uint64 rawDataOffset = 0;
  uint32 prdVersion = 0;        // the PRD block's first four characters, big-endian
  uint32 whiteBalance[4] = {};  // the WBG block's four levels, after its four leading bytes
};

// The container at the offset; false when there is none or it runs past
// the stream.
bool wz_parse_sony_a100_private(dng_stream& stream, uint64 offset, wz_sony_a100_private& out);

// The engine's twenty-fourth reader: a TIFF file whose private data is the
// A100's container with PRD version "2187", its raw data the 3880 x 2600
// column-coded differences. Nothing for another file; a stream that ends
// inside the data is end of file (100011), data without a code bad format.
std::unique_ptr<wz_negative> ReadSonyA100Negative(dng_host& host, dng_stream& stream, wz_info& info);
