// Opcodes: self-describing processing steps that a DNG file carries for its
// image, with their version and flag rules; and the two shapes most of them
// share, filter opcodes (a new image from source neighbourhoods) and
// in-place opcodes (the image changed tile by tile).
#pragma once

#include <memory>

#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_filter_task.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_point.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_host;
class dng_image;
class dng_negative;
class dng_pixel_buffer;
class dng_stream;

enum dng_opcode_id : uint32 {
  dngOpcode_Private = 0,
  dngOpcode_WarpRectilinear = 1,
  dngOpcode_WarpFisheye = 2,
  dngOpcode_FixVignetteRadial = 3,
  dngOpcode_FixBadPixelsConstant = 4,
  dngOpcode_FixBadPixelsList = 5,
  dngOpcode_TrimBounds = 6,
  dngOpcode_MapTable = 7,
  dngOpcode_MapPolynomial = 8,
  dngOpcode_GainMap = 9,
  dngOpcode_DeltaPerRow = 10,
  dngOpcode_DeltaPerColumn = 11,
  dngOpcode_ScalePerRow = 12,
  dngOpcode_ScalePerColumn = 13
};

// The version of opcodes 1-13 built from parameters, and the newest a
// reader applies.
inline constexpr uint32 dngVersion_1_3_0_0 = 0x01030000;
inline constexpr uint32 dngVersion_1_4_0_0 = 0x01040000;

class dng_opcode {
 public:
  enum : uint32 { kFlag_None = 0, kFlag_Optional = 1, kFlag_SkipIfPreview = 2 };

  virtual ~dng_opcode() = default;
  dng_opcode(const dng_opcode&) = delete;
  dng_opcode& operator=(const dng_opcode&) = delete;

  uint32 OpcodeID() const { return fOpcodeID; }
  uint32 MinVersion() const { return fMinVersion; }
  uint32 Flags() const { return fFlags; }
  bool Optional() const { return (fFlags & kFlag_Optional) != 0; }
  bool SkipIfPreview() const { return (fFlags & kFlag_SkipIfPreview) != 0; }
  bool WasReadFromStream() const { return fWasReadFromStream; }
  uint32 Stage() const { return fStage; }
  void SetStage(uint32 stage) { fStage = stage; }

  virtual bool IsNOP() const { return false; }
  virtual bool IsValidForNegative(const dng_negative& /*negative*/) const { return true; }
  // The parameter byte count and the parameters, big-endian.
  virtual void PutData(dng_stream& stream) const;
  // The opcode may replace the image.
  virtual void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) = 0;

  // Whether the opcode runs now: preview skips, version and validity rules.
  bool AboutToApply(dng_host& host, dng_negative& negative);

 protected:
  dng_opcode(uint32 opcodeID, uint32 minVersion, uint32 flags);
  // Reads the minimum version and the flags; the caller has read the id.
  dng_opcode(uint32 opcodeID, dng_stream& stream);

 private:
  uint32 fOpcodeID;
  uint32 fMinVersion;
  uint32 fFlags;
  bool fWasReadFromStream;
  uint32 fStage = 0;
};

// An opcode of an id this reader does not know: its parameter bytes are kept
// so it can be written back unchanged.
class dng_opcode_Unknown : public dng_opcode {
 public:
  dng_opcode_Unknown(dng_host& host, uint32 opcodeID, dng_stream& stream);

  void PutData(dng_stream& stream) const override;
  // Nothing when optional; bad format otherwise.
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  const dng_memory_block* Data() const { return fData.get(); }

 private:
  std::unique_ptr<dng_memory_block> fData;
};

// A destination image computed tile by tile from a neighbourhood of source
// pixels.
class dng_filter_opcode : public dng_opcode {
 public:
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  virtual uint32 BufferPixelType(uint32 imagePixelType) { return imagePixelType; }
  virtual dng_int_rect ModifiedBounds(const dng_int_rect& imageBounds) { return imageBounds; }
  virtual dng_int_point SrcRepeat() { return dng_int_point(1, 1); }
  virtual dng_int_rect SrcArea(const dng_int_rect& dstArea, const dng_int_rect& /*imageBounds*/) { return dstArea; }
  virtual dng_int_point SrcTileSize(const dng_int_point& dstTileSize, const dng_int_rect& imageBounds);
  virtual void Prepare(dng_negative& /*negative*/, uint32 /*threadCount*/, const dng_int_point& /*tileSize*/,
                       const dng_int_rect& /*imageBounds*/, uint32 /*imagePlanes*/, uint32 /*bufferPixelType*/,
                       dng_memory_allocator& /*allocator*/) {}
  virtual void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& srcBuffer,
                           dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                           const dng_int_rect& imageBounds) = 0;

 protected:
  using dng_opcode::dng_opcode;
};

// The image's own samples changed tile by tile.
class dng_inplace_opcode : public dng_opcode {
 public:
  void Apply(dng_host& host, dng_negative& negative, std::unique_ptr<dng_image>& image) override;

  virtual uint32 BufferPixelType(uint32 imagePixelType) = 0;
  virtual dng_int_rect ModifiedBounds(const dng_int_rect& imageBounds) { return imageBounds; }
  virtual void Prepare(dng_negative& /*negative*/, uint32 /*threadCount*/, const dng_int_point& /*tileSize*/,
                       const dng_int_rect& /*imageBounds*/, uint32 /*imagePlanes*/, uint32 /*bufferPixelType*/,
                       dng_memory_allocator& /*allocator*/) {}
  virtual void ProcessArea(dng_negative& negative, uint32 threadIndex, dng_pixel_buffer& buffer,
                           const dng_int_rect& dstArea, const dng_int_rect& imageBounds) = 0;

 protected:
  using dng_opcode::dng_opcode;
};

class dng_filter_opcode_task : public dng_filter_task {
 public:
  dng_filter_opcode_task(dng_filter_opcode& opcode, dng_negative& negative, const dng_image& srcImage,
                         dng_image& dstImage);

  dng_int_rect SrcArea(const dng_int_rect& dstArea) override;
  dng_int_point SrcTileSize(const dng_int_point& dstTileSize) override;
  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;
  void ProcessArea(uint32 threadIndex, dng_pixel_buffer& srcBuffer, dng_pixel_buffer& dstBuffer) override;

 private:
  dng_filter_opcode& fOpcode;
  dng_negative& fNegative;
};

class dng_inplace_opcode_task : public dng_area_task {
 public:
  dng_inplace_opcode_task(dng_inplace_opcode& opcode, dng_negative& negative, dng_image& image);

  void Start(uint32 threadCount, const dng_int_point& tileSize, dng_memory_allocator* allocator,
             dng_abort_sniffer* sniffer) override;
  void Process(uint32 threadIndex, const dng_int_rect& tile, dng_abort_sniffer* sniffer) override;

 private:
  dng_inplace_opcode& fOpcode;
  dng_negative& fNegative;
  dng_image& fImage;
  uint32 fPixelType;
  std::unique_ptr<dng_memory_block> fBuffer[kMaxMPThreads];
};
