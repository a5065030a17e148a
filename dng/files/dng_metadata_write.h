// The image-resource block that TIFF files carry for image editors: the
// copyright flag and URL, a JPEG thumbnail and the IPTC digest.
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"

class dng_host;
class dng_jpeg_preview;
class dng_metadata;
class dng_stream;

// Writes the resources big-endian whatever the stream's order; any argument
// may be null.
void dng_spool_image_resources(const dng_memory_block* extraResources, dng_stream& stream, const dng_metadata* metadata,
                               const dng_jpeg_preview* thumbnail);

// The same as a block; empty when there is nothing to say.
std::unique_ptr<dng_memory_block> dng_build_image_resources(dng_host& host, const dng_metadata* metadata,
                                                            const dng_jpeg_preview* thumbnail,
                                                            const dng_memory_block* extraResources);
