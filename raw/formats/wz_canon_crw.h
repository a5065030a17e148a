// The raw files of the older Canon bodies (EOS D30, D60, 10D, 300D and the
// PowerShot models from the 600 to the Pro1) in Canon's CIFF container.
#pragma once

#include <memory>

#include "dng/foundation/dng_types.h"

class dng_host;
class dng_stream;
class wz_info;
class wz_negative;

// The engine's third reader: the negative of a CIFF file (magic 0x40000)
// of the 21 models it knows with the geometry of its class, or none. The
// geometry, decoder, areas, black and white rules and mosaic come from the
// model's class; the white balance, when the file gives neither neutral
// nor white, from its white-balance mode and flash.
std::unique_ptr<wz_negative> ReadCanonCRWNegative(dng_host& host, dng_stream& stream, wz_info& info);

// The linearisation an EOS 10D or 300D gets at ISO 100 or less: 4001
// entries, linear to 0.6 and then bent up by a cubic to 25600 x 1.28.
uint16 wz_canon_crw_linearization_entry(uint32 index);
