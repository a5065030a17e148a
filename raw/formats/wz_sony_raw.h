// The older Sony raw files: the DSC-R1 and uncompressed DSLR-A100 (SR2
// private data, the mosaic as 16-bit samples in IFD 1) and the DSC-F828 and
// DSC-V3 (rows enciphered one after another at the maker note's offset).
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The engine's twenty-third reader: model codes 329 (DSC-R1, and the bare
// "DSC-") and 330 (DSLR-A100) with SR2 private data and IFD 1 of the
// model's width, 2608 rows, CFA data and one sample. Nothing for another
// file; a stream that ends inside the data is end of file (100011).
std::unique_ptr<wz_negative> ReadSonySR2Negative(dng_host& host, dng_stream& stream, wz_info& info);

// The engine's twenty-second reader: model codes 327 (DSC-F828, 3360 x
// 2460) and 328 (DSC-V3, 3168 x 2324) whose IFD 0 has that size and no
// strips, and a maker note. The rows lie at the maker note's raw-data
// offset (none: nothing is read), enciphered with its key as one stream.
std::unique_ptr<wz_negative> ReadSonyF828Negative(dng_host& host, dng_stream& stream, wz_info& info);
