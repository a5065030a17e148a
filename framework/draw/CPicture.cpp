#include "framework/draw/CPicture.h"

#include <algorithm>
#include <cmath>

#include "framework/core/data/CBlock.h"
#include "framework/core/data/CContainer.h"
#include "framework/core/drawing/CBlendTable.h"
#include "framework/core/files/CFileContainer.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/files/NativePath.h"
#include "framework/core/messaging/CException.h"
#include "framework/core/text/CModuleResources.h"
#include "framework/draw/CPNGDecoder.h"
#include "framework/draw/ResourceModule.h"

namespace Tarvo {

namespace {
constexpr std::int32_t kReadShared = 2;
}

std::int32_t TruncateToInt(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}

std::int32_t RoundToInt(double value) {
  return TruncateToInt(value >= 0 ? std::floor(value + 0.5) : std::ceil(value - 0.5));
}

void CPicture::Release(CPictureRecord* record) {
  if (record->references <= 1)
    delete record;
  else
    --record->references;
}

CPicture::CPicture() : fRecord(new CPictureRecord) {}

// The constructors load inside a guard that gives the record back before
// the error leaves.
#define TARVO_PICTURE_LOAD(call) \
  fRecord = new CPictureRecord;  \
  try {                          \
    call;                        \
  } catch (...) {                \
    Release(fRecord);            \
    throw;                       \
  }

CPicture::CPicture(std::uint16_t id){TARVO_PICTURE_LOAD(Load(kType, id))} CPicture::CPicture(const char* name){
    TARVO_PICTURE_LOAD(Load(kType, name))} CPicture::CPicture(const char* type, std::uint16_t id){
    TARVO_PICTURE_LOAD(Load(type, id))} CPicture::CPicture(const char* type, const char* name){
    TARVO_PICTURE_LOAD(Load(type, name))} CPicture::CPicture(const CFile& file){
    TARVO_PICTURE_LOAD(LoadFile(file))} CPicture::CPicture(const CString& path){TARVO_PICTURE_LOAD(LoadFile(path))}
#undef TARVO_PICTURE_LOAD

CPicture::CPicture(const CPicture& other)
    : fRecord(other.fRecord) {
  ++fRecord->references;
}

CPicture& CPicture::operator=(const CPicture& other) {
  if (other.fRecord != fRecord) {
    ++other.fRecord->references;
    Release(fRecord);
    fRecord = other.fRecord;
  }
  return *this;
}

CPicture::~CPicture() { Release(fRecord); }

void CPicture::Reset() {
  if (fRecord->references < 2) {
    fRecord->pixmap.reset();
    return;
  }
  auto* fresh = new CPictureRecord;
  --fRecord->references;
  fRecord = fresh;
}

bool CPicture::LoadBlock(bool found, CMemoryBlock& block) {
  if (!found) return false;
  CBlockContainer stream(&block);
  CPNGDecoder decoder;
  fRecord->pixmap.reset(decoder.DecodeFrom(stream));
  return fRecord->pixmap != nullptr;
}

bool CPicture::Load(const char* type, std::uint16_t id) {
  Reset();
  CMemoryBlock block;
  const bool found = CModuleResources(GetResourceModule(), false).LoadByID(block, type, id, true);
  return LoadBlock(found, block);
}

bool CPicture::Load(const char* type, const char* name) {
  Reset();
  CMemoryBlock block;
  const bool found = CModuleResources(GetResourceModule(), false).LoadByName(block, type, name, true);
  return LoadBlock(found, block);
}

bool CPicture::LoadFile(const CFile& file) {
  Reset();
  try {
    CFileContainer stream(file, kReadShared);
    CPNGDecoder decoder;
    fRecord->pixmap.reset(decoder.DecodeFrom(stream));
  } catch (...) {
    // A file that cannot be read or decoded leaves the picture empty.
    fRecord->pixmap.reset();
    return false;
  }
  return fRecord->pixmap != nullptr;
}

bool CPicture::LoadFile(const CString& path) {
  Reset();
  try {
    const CFile file{CPathText(path)};
    return LoadFile(file);
  } catch (const CException&) {
    return false;
  }
}

void CPicture::MakeUnique() {
  if (fRecord->references <= 1) return;
  auto* own = new CPictureRecord;
  try {
    if (fRecord->pixmap) own->pixmap = std::make_unique<CMemoryPixmap>(*fRecord->pixmap);
  } catch (...) {
    delete own;
    throw;
  }
  --fRecord->references;
  fRecord = own;
}

void CPicture::MultiplyAlpha(double factor) {
  if (IsEmpty()) return;
  MakeUnique();
  CMemoryPixmap& p = *fRecord->pixmap;
  const std::int32_t planes = p.GetPlaneCount();
  if (p.GetDepth() != 8 || (planes != 2 && planes != 4)) return;
  const auto a = static_cast<std::uint8_t>(std::clamp(RoundToInt(factor * 255), 0, 255));
  const CBlendTable& blend = *GetBlendTableService().Get(true);
  CPixelBuffer d;
  p.DescribeArea(d, 0, 0, 0, 0, planes - 1, 1);
  for (std::int32_t y = 0; y < p.GetHeight(); ++y) {
    std::uint8_t* row = d.GetPlane(0) + std::size_t(y) * p.GetRowBytes();
    for (std::int32_t x = 0; x < p.GetWidth(); ++x) row[x] = blend.Scale(a, row[x]);
  }
}

void CPicture::ScaleColor(double factor) {
  if (IsEmpty()) return;
  MakeUnique();
  CMemoryPixmap& p = *fRecord->pixmap;
  if (p.GetDepth() != 8) return;
  std::uint8_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = static_cast<std::uint8_t>(std::clamp(TruncateToInt(i * factor + 0.5), 0, 255));
  const std::int32_t planes = p.GetPlaneCount();
  const std::int32_t colors = (planes == 2 || planes == 4) ? planes - 1 : planes;
  CPixelBuffer d;
  p.DescribeArea(d, 0, 0, 0, 0, 0, colors);
  for (std::int32_t c = 0; c < colors; ++c)
    for (std::int32_t y = 0; y < p.GetHeight(); ++y) {
      std::uint8_t* row = d.GetPlane(c) + std::size_t(y) * p.GetRowBytes();
      for (std::int32_t x = 0; x < p.GetWidth(); ++x) row[x] = table[row[x]];
    }
}

}  // namespace Tarvo
