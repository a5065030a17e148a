// Writes TIFF and DNG files. The writer has no state; its virtual
// operations are where a derived writer changes how tiles are encoded or how
// metadata is prepared.
#pragma once

#include <functional>
#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rational.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_basic_tag_set;
class dng_host;
class dng_ifd;
class dng_image;
class dng_jpeg_preview;
class dng_metadata;
class dng_negative;
class dng_pixel_buffer;
class dng_preview_list;
class dng_stream;

// What of the metadata a written file keeps.
enum dng_metadata_selection : uint32 {
  kMetadataSubset_CopyrightOnly = 0,
  kMetadataSubset_CopyrightAndContact = 1,
  kMetadataSubset_AllExceptCameraInfo = 2,
  kMetadataSubset_All = 3,
  kMetadataSubset_AllExceptLocationInfo = 4,
  kMetadataSubset_AllExceptCameraAndLocation = 5,
};

class dng_resolution_info {
 public:
  dng_unsigned_rational fXResolution;
  dng_unsigned_rational fYResolution;
  uint16 fResolutionUnit = 0;
};

class dng_image_writer {
 public:
  dng_image_writer() = default;
  virtual ~dng_image_writer();
  dng_image_writer(const dng_image_writer&) = delete;
  dng_image_writer& operator=(const dng_image_writer&) = delete;

  // A hook for derived writers; the base has no lossy encoder.
  virtual void EncodeJPEGTile(dng_host& host, dng_stream& stream, const dng_pixel_buffer& buffer, int32 quality);

  // Writes the image of one IFD at the stream's position, in tile index
  // order whatever the thread count, and fills the tag set's offsets and
  // byte counts.
  virtual void WriteImage(dng_host& host, const dng_ifd& ifd, dng_basic_tag_set& basic, dng_stream& stream,
                          const dng_image& image, uint32 fakeChannels = 1);

  virtual void WriteTIFF(dng_host& host, dng_stream& stream, const dng_image& image, uint32 photometric,
                         uint32 compression, const dng_metadata* metadata = nullptr, const void* profileData = nullptr,
                         uint32 profileSize = 0, const dng_resolution_info* resolution = nullptr,
                         const dng_jpeg_preview* thumbnail = nullptr, const dng_memory_block* imageResources = nullptr,
                         dng_metadata_selection metadataSubset = kMetadataSubset_All);

  virtual void WriteDNG(dng_host& host, dng_stream& stream, dng_negative& negative, const dng_metadata& metadata,
                        const dng_preview_list* previewList = nullptr, uint32 maxBackwardVersion = 0x01040000,
                        bool uncompressed = false);

  // Brings a metadata clone into the shape the destination expects: the
  // writing software, EXIF and XMP in agreement, the selection applied, the
  // IPTC block rebuilt or dropped, and properties of the old file removed.
  virtual void SyncMetadataForWrite(dng_host& host, dng_metadata& metadata, dng_metadata_selection selection,
                                    const char* destinationMIME, const char* software = nullptr);

  virtual uint32 CompressedBufferSize(const dng_ifd& ifd, uint32 uncompressedSize);

  virtual void EncodePredictor(dng_host& host, const dng_ifd& ifd, dng_pixel_buffer& buffer,
                               std::unique_ptr<dng_memory_block>& tempBuffer);

  virtual void byte_swap_tile_buffer(dng_host& host, dng_pixel_buffer& buffer);

  virtual void WriteTile(dng_host& host, const dng_ifd& ifd, dng_stream& stream, dng_pixel_buffer& buffer,
                         dng_memory_block* compressedBuffer);

  // Fetches, converts, predicts and writes one area: a whole tile, or a
  // chunk of rows of an uncompressed one.
  virtual void WriteData(dng_host& host, const dng_ifd& ifd, dng_stream& stream, const dng_image& image,
                         const dng_int_rect& area, uint32 fakeChannels, dng_memory_block* compressedBuffer,
                         dng_memory_block& uncompressedBuffer, dng_memory_block* subTileBuffer,
                         std::unique_ptr<dng_memory_block>& tempBuffer);
};

// Writes a whole file through `write` into a temporary beside `path` and
// puts it in place only when everything succeeded: a failed or refused
// write leaves an existing file as it was and no partial file behind.
void dng_write_file_atomically(const char* path, const std::function<void(dng_stream&)>& write);
