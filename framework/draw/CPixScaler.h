// Scaling of pixel areas through the resampler, as a process over cells:
// CPixScaler holds the weight tables of a destination and a source
// rectangle; CPixmapScaler binds two pixmaps and scales in cells of 128 x 128
// destination pixels, each cut into strips that read a bounded source area.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/core/data/CBlock.h"
#include "framework/draw/CPixProcess.h"
#include "framework/draw/CPixmap.h"
#include "framework/draw/Resampling.h"

namespace Tarvo {

class CPixelBuffer;

// A window onto a rectangle of a range of a pixmap's planes, through which
// the scaler's steps read and write: its buffer covers the rectangle, the
// parts past the pixmap holding zeros. Destroyed after MarkModified it
// writes its buffer back into the pixmap. The widgets serve such windows
// (the pixmap access window); the drawing layer knows only this face.
class CPixWindow {
 public:
  virtual ~CPixWindow() = default;
  virtual const CPixelBuffer& GetBuffer() const = 0;
  virtual void MarkModified() = 0;
};

class CPixWindowServer {
 public:
  // A negative count means every plane from the first.
  virtual std::unique_ptr<CPixWindow> Open(CPixmap& pixmap, const CRectL& rect, std::int32_t firstPlane,
                                           std::int32_t planeCount) = 0;

 protected:
  ~CPixWindowServer() = default;
};

// The process's server (null: none, the scaler then serves only areas
// inside single-block pixmaps, in place).
void SetPixWindowServer(CPixWindowServer* server);
CPixWindowServer* GetPixWindowServer();

class CPixScaler : public CPixProcess {
 public:
  enum SampleType : std::int32_t { kSamples8 = 0, kSamples16 = 1, kSamplesFloat = 2 };

  explicit CPixScaler(std::int32_t sampleType) : fSampleType(sampleType) {}
  void Reset() override;

  virtual void SetRects(const CRectL& destination, const CRectL& source);
  virtual CRectL GetSourceRect(const CRectL& destination) const;
  virtual void Scale(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                     std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);
  virtual void Scale8(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                      std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);
  virtual void Scale16(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                       std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);
  virtual void ScaleFloat(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect,
                          std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);

  std::int32_t GetHMode() const { return fHMode; }
  std::int32_t GetVMode() const { return fVMode; }
  CRectL GetDestinationRect() const { return fDstRect; }

 protected:
  void ScalePass(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                 std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount, std::int32_t type);
  // Scales a source buffer into a destination buffer over `dstRect`;
  // false when the buffers cannot be scaled (no planes, too few).
  bool ScaleBuffers(const CPixelBuffer& dst, const CPixelBuffer& src, const CRectL& dstRect, std::int32_t type);

  std::int32_t fSampleType;
  CRectL fDstRect{0, 0, 0, 0};
  CRectL fSrcRect{0, 0, 0, 0};
  CMemoryBlock fHWeights;
  CMemoryBlock fVWeights;
  float fHScale = 1.0f;
  float fVScale = 1.0f;
  std::int32_t fHMode = kPixAxisSame;
  std::int32_t fVMode = kPixAxisSame;
};

class CPixmapScaler : public CPixScaler {
 public:
  explicit CPixmapScaler(std::int32_t sampleType) : CPixScaler(sampleType) {}
  CPixmapScaler(CPixmap* dst, CPixmap* src, std::int32_t sampleType, std::int32_t dstFirst, std::int32_t dstCount,
                std::int32_t srcFirst, std::int32_t srcCount);
  CPixmapScaler(CPixmap* dst, CPixmap* src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t sampleType,
                std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);

  void Reset() override;
  bool Step(std::int32_t column, std::int32_t row, std::int32_t& steps, bool flag, Callback callback,
            void* user) override;
  // Rectangles outside the pixmaps reset the scaler.
  void SetRects(const CRectL& destination, const CRectL& source) override;
  virtual void Detach();
  virtual void Set(CPixmap* dst, CPixmap* src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                   std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);
  virtual void SetWhole(CPixmap* dst, CPixmap* src, std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst,
                        std::int32_t srcCount);

  std::int32_t GetHDivisions() const { return fHDivisions; }
  std::int32_t GetVDivisions() const { return fVDivisions; }

 private:
  CPixmap* fDst = nullptr;
  CPixmap* fSrc = nullptr;
  std::int32_t fDstFirst = 0, fDstCount = -1, fSrcFirst = 0, fSrcCount = -1;
  std::int32_t fHDivisions = 0, fVDivisions = 0;
};

void PixmapScale(CPixmap& dst, CPixmap& src, std::int32_t sampleType, std::int32_t dstFirst, std::int32_t dstCount,
                 std::int32_t srcFirst, std::int32_t srcCount);
void PixmapScaleArea(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t sampleType,
                     std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount);

}  // namespace Tarvo
