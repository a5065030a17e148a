// The stored bytes of a raw image kept as lossy JPEG tiles, so that it can
// be written again unchanged and its raw-image digest recomputed.
#pragma once

#include <memory>
#include <vector>

#include "dng/foundation/dng_md5.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_image_writer;
class dng_negative;

using dng_jpeg_image_tile_list = std::vector<std::unique_ptr<dng_memory_block>>;

class dng_jpeg_image {
 public:
  dng_int_point fImageSize;  // (rows, columns)
  dng_int_point fTileSize;
  bool fUsesStrips = false;
  std::unique_ptr<dng_memory_block> fJPEGTables;
  std::unique_ptr<dng_jpeg_image_tile_list> fJPEGData;

  dng_jpeg_image() = default;
  dng_jpeg_image(const dng_jpeg_image&) = delete;
  dng_jpeg_image& operator=(const dng_jpeg_image&) = delete;

  uint32 TilesAcross() const;
  uint32 TilesDown() const;
  uint32 TileCount() const { return TilesAcross() * TilesDown(); }

  // Replaces the tile array; the old one goes with its blocks.
  void SetTiles(std::unique_ptr<dng_jpeg_image_tile_list> tiles) { fJPEGData = std::move(tiles); }

  // The MD5 of the per-tile MD5s in tile order, then the tables' MD5 when
  // there are tables: the digest the reader computes while reading the same
  // tiles. Missing tiles count as empty.
  dng_digest16 FindDigest(dng_host& host) const;

  // Replaces the tiles by a fresh lossy encoding of the image, tile by tile
  // through the writer's WriteData (a writer with a lossy encoder; the base
  // writer refuses). The quality follows the image's size and the negative's
  // colorimetric reference.
  void Encode(dng_host& host, const dng_negative& negative, dng_image_writer& writer, const dng_image& image);
};
