#include "dng/files/dng_image_writer.h"

#include "dng/foundation/dng_exception.h"

// Whole-file writing comes with the file layout; until then these refuse.
void dng_image_writer::WriteTIFF(dng_host&, dng_stream&, const dng_image&, uint32, uint32, const dng_metadata*,
                                 const void*, uint32, const dng_resolution_info*, const dng_jpeg_preview*,
                                 const dng_memory_block*, dng_metadata_selection) {
  dng_throw_not_implemented();
}

void dng_image_writer::WriteDNG(dng_host&, dng_stream&, dng_negative&, const dng_metadata&, const dng_preview_list*,
                                uint32, bool) {
  dng_throw_not_implemented();
}
