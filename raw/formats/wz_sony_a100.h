// Compressed raw files of the Sony DSLR-A100.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_shared;
class dng_stream;
class wz_info;
class wz_negative;

// What the A100 keeps where its private-data tag points (the tag's four
// bytes are the offset, in the file's byte order), a Minolta-style
// container: "\0MRM" and the 32-bit big-endian length of the blocks that
// follow, each four bytes of name ("\0PRD", "\0WBG", ...) and a 32-bit
// big-endian length. The raw data starts where the strip of the directory
// of the frame's size (3880 x 2600) says; rawDataOffset is the end of the
// container, where a file without such a directory has it.
struct wz_sony_a100_private {
  uint64 rawDataOffset = 0;
  uint32 prdVersion = 0;        // the PRD block's first four characters, big-endian
  uint32 whiteBalance[4] = {};  // the WBG block's four levels, after its four leading bytes
};

// The container at the offset; false when there is none or it runs past
// the stream.
bool wz_parse_sony_a100_private(dng_stream& stream, uint64 offset, wz_sony_a100_private& out);

// Where the private-data tag says the container lies; 0 when the tag is
// missing or outside the stream.
uint64 wz_sony_a100_container_offset(dng_stream& stream, const dng_shared& shared, bool bigEndian);

// The engine's twenty-fourth reader: a TIFF file whose private-data tag
// points to the A100's container with PRD version "2187", its raw data the
// 3880 x 2600 column-coded differences. Nothing for another file (nor for
// a pointer, container or strip outside the file, which the engine's read
// then refuses); a stream that ends inside the data is end of file
// (100011), data without a code bad format.
std::unique_ptr<wz_negative> ReadSonyA100Negative(dng_host& host, dng_stream& stream, wz_info& info);
