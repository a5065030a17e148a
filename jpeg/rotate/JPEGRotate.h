// Lossless rotation: the decoder hands every quantised block to a content
// handler that turns it and puts it where the rotated image needs it; the
// encoder then writes those blocks with the source's (turned) tables.
#pragma once

#include <cstdint>

#include "jpeg/NXJPEG.h"
#include "jpeg/decoder/JPEGAllocator.h"
#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/encoder/JPEGEncoder.h"

namespace NXJPEG::Impl {

// Where the blocks of one component go: destination indices count blocks in
// the rotated image's MCU order (MCU index · h′v′ + row in the MCU · h′ + column).
class RotateHelper : public JPEGAllocator {
 public:
  ~RotateHelper() override = default;
  virtual void Init(int h, int v, uint32_t mcuColumns, uint32_t mcuRows);
  // The destination of the next block in source decoding order.
  virtual uint32_t Next();
  // The destination of the block at (r, c) of the source MCU at (row, column).
  virtual uint32_t Destination(uint32_t row, uint32_t column, int r, int c) const = 0;

 protected:
  int fH = 1, fV = 1;
  uint32_t fColumns = 0, fRows = 0;
  uint64_t fNext = 0;
};

class DefaultRotateHelper final : public RotateHelper {
 public:
  uint32_t Destination(uint32_t row, uint32_t column, int r, int c) const override;
};
class ClockwiseRotateHelper final : public RotateHelper {
 public:
  uint32_t Destination(uint32_t row, uint32_t column, int r, int c) const override;
};
class FlipRotateHelper final : public RotateHelper {
 public:
  uint32_t Destination(uint32_t row, uint32_t column, int r, int c) const override;
};
class AntiClockwiseRotateHelper final : public RotateHelper {
 public:
  uint32_t Destination(uint32_t row, uint32_t column, int r, int c) const override;
};

class RotateContentHandler : public DefaultDecodeContentHandler, public DCTReader, public JPEGAllocator {
 public:
  ~RotateContentHandler() override;

  void OnQuantizationTable(int precision, const uint16_t* natural, int id) override;
  void OnFrameHeader(uint16_t width, uint16_t height, const FrameComponent* components, int count) override;
  void OnBufferedBlock(const int16_t* natural, int component, int one) override;
  int32_t CheckAfterFrame() override { return fResult; }
  void Read(int component, int16_t* plane, uint32_t count) override;

  int32_t Result() const { return fResult; }
  uint16_t Width() const { return fWidth; }
  uint16_t Height() const { return fHeight; }
  // The source's tables as the encoder's set-up reads them, turned with the image.
  NXJPEGEncodedParams Params() const;

 protected:
  // Natural order in, natural order out.
  virtual void TransformTable(const uint16_t in[64], uint16_t out[64]) const;
  virtual void TransformBlock(const int16_t in[64], int16_t out[64]) const;
  virtual bool SwapsAxes() const { return false; }
  virtual bool NeedsWholeHeight() const { return false; }  // the bottom edge moves
  virtual bool NeedsWholeWidth() const { return false; }   // the right edge moves
  virtual RotateHelper* MakeHelper() const { return new DefaultRotateHelper; }

 private:
  uint16_t fTables[4][64] = {};
  int fTableCount = 0;
  int fComponents = 0;
  FrameComponent fSource[4] = {};
  uint8_t fH[4] = {}, fV[4] = {};  // the rotated factors
  uint16_t fWidth = 0, fHeight = 0;
  RotateHelper* fHelpers[4] = {};
  WorkBuffer fBlocks[4];
  uint64_t fBlockCount[4] = {};
  uint64_t fDelivered[4] = {};
  // One component: the decoder's MCUs follow the declared factors, while
  // the blocks are placed as 1 × 1 MCUs.
  uint32_t fSourceMcuColumns = 0;
  uint32_t fGreyColumns = 0, fGreyRows = 0;
  int32_t fResult = 0;
};

class ClockwiseRotateContentHandler final : public RotateContentHandler {
 protected:
  void TransformTable(const uint16_t in[64], uint16_t out[64]) const override;
  void TransformBlock(const int16_t in[64], int16_t out[64]) const override;
  bool SwapsAxes() const override { return true; }
  bool NeedsWholeHeight() const override { return true; }
  RotateHelper* MakeHelper() const override { return new ClockwiseRotateHelper; }
};

class FlipRotateContentHandler final : public RotateContentHandler {
 protected:
  void TransformBlock(const int16_t in[64], int16_t out[64]) const override;
  bool NeedsWholeHeight() const override { return true; }
  bool NeedsWholeWidth() const override { return true; }
  RotateHelper* MakeHelper() const override { return new FlipRotateHelper; }
};

class AntiClockwiseRotateContentHandler final : public RotateContentHandler {
 protected:
  void TransformTable(const uint16_t in[64], uint16_t out[64]) const override;
  void TransformBlock(const int16_t in[64], int16_t out[64]) const override;
  bool SwapsAxes() const override { return true; }
  bool NeedsWholeWidth() const override { return true; }
  RotateHelper* MakeHelper() const override { return new AntiClockwiseRotateHelper; }
};

int32_t nxjpeg_rotate_image(const NXJPEGReader& reader, const NXJPEGWriter& writer, const NXJPEGRotateOptions& options);

}  // namespace NXJPEG::Impl
