#include "jpeg/rotate/JPEGRotate.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "jpeg/decoder/JPEGInverseDCT.h"

namespace NXJPEG::Impl {

// ---------------------------------------------------------------------------
// Block order

void RotateHelper::Init(int h, int v, uint32_t mcuColumns, uint32_t mcuRows) {
  fH = h;
  fV = v;
  fColumns = mcuColumns;
  fRows = mcuRows;
  fNext = 0;
}

uint32_t RotateHelper::Next() {
  const uint64_t perMcu = uint64_t(fH) * uint64_t(fV);
  const uint64_t mcu = fNext / perMcu;
  const int within = int(fNext % perMcu);
  ++fNext;
  return Destination(uint32_t(mcu / fColumns), uint32_t(mcu % fColumns), within / fH, within % fH);
}

uint32_t DefaultRotateHelper::Destination(uint32_t row, uint32_t column, int r, int c) const {
  return (row * fColumns + column) * uint32_t(fH * fV) + uint32_t(r * fH + c);
}

// The rotated image has `fRows` MCU columns and factors h′ = v, v′ = h.
uint32_t ClockwiseRotateHelper::Destination(uint32_t row, uint32_t column, int r, int c) const {
  const uint32_t mcu = column * fRows + (fRows - 1 - row);
  return mcu * uint32_t(fH * fV) + uint32_t(c * fV + (fV - 1 - r));
}

uint32_t AntiClockwiseRotateHelper::Destination(uint32_t row, uint32_t column, int r, int c) const {
  const uint32_t mcu = (fColumns - 1 - column) * fRows + row;
  return mcu * uint32_t(fH * fV) + uint32_t((fH - 1 - c) * fV + r);
}

uint32_t FlipRotateHelper::Destination(uint32_t row, uint32_t column, int r, int c) const {
  const uint32_t mcu = (fRows - 1 - row) * fColumns + (fColumns - 1 - column);
  return mcu * uint32_t(fH * fV) + uint32_t((fV - 1 - r) * fH + (fH - 1 - c));
}

// ---------------------------------------------------------------------------
// Content handler

RotateContentHandler::~RotateContentHandler() {
  for (RotateHelper* h : fHelpers) delete h;
}

void RotateContentHandler::TransformTable(const uint16_t in[64], uint16_t out[64]) const {
  std::memcpy(out, in, 64 * sizeof(uint16_t));
}

void RotateContentHandler::TransformBlock(const int16_t in[64], int16_t out[64]) const {
  std::memcpy(out, in, 64 * sizeof(int16_t));
}

// F(u, v), the coefficient of horizontal frequency u and vertical frequency
// v, is stored at row v, column u.
void ClockwiseRotateContentHandler::TransformTable(const uint16_t in[64], uint16_t out[64]) const {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) out[v * 8 + u] = in[u * 8 + v];
}

void ClockwiseRotateContentHandler::TransformBlock(const int16_t in[64], int16_t out[64]) const {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) out[v * 8 + u] = int16_t(u & 1 ? -in[u * 8 + v] : in[u * 8 + v]);
}

void AntiClockwiseRotateContentHandler::TransformTable(const uint16_t in[64], uint16_t out[64]) const {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) out[v * 8 + u] = in[u * 8 + v];
}

void AntiClockwiseRotateContentHandler::TransformBlock(const int16_t in[64], int16_t out[64]) const {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) out[v * 8 + u] = int16_t(v & 1 ? -in[u * 8 + v] : in[u * 8 + v]);
}

void FlipRotateContentHandler::TransformBlock(const int16_t in[64], int16_t out[64]) const {
  for (int v = 0; v < 8; ++v)
    for (int u = 0; u < 8; ++u) out[v * 8 + u] = int16_t((u + v) & 1 ? -in[v * 8 + u] : in[v * 8 + u]);
}

void RotateContentHandler::OnQuantizationTable(int, const uint16_t* natural, int id) {
  if (id < 0 || id > 3) return;
  // The output's tables are 8-bit: a larger value cannot be carried over.
  for (int k = 0; k < 64; ++k)
    if (natural[k] == 0 || natural[k] > 255) fResult = kNXJPEG_BadArgument;
  TransformTable(natural, fTables[id]);
  fTableCount = std::max(fTableCount, id + 1);
}

void RotateContentHandler::OnFrameHeader(uint16_t width, uint16_t height, const FrameComponent* components, int count) {
  if (fResult || count < 1 || count > 4) return;
  fComponents = count;
  int hmax = 1, vmax = 1;
  for (int i = 0; i < count; ++i) {
    fSource[i] = components[i];
    hmax = std::max<int>(hmax, components[i].h);
    vmax = std::max<int>(vmax, components[i].v);
  }
  // A lone component is coded in 1 × 1 MCUs whatever factors it declares.
  const int mcuWidth = count == 1 ? 8 : 8 * hmax, mcuHeight = count == 1 ? 8 : 8 * vmax;
  // Partial MCUs exist only at the right and bottom: an edge that moves to
  // the left or top must be whole.
  if ((NeedsWholeHeight() && height % mcuHeight) || (NeedsWholeWidth() && width % mcuWidth)) {
    fResult = kNXJPEG_RotateNotWholeMCU;
    return;
  }
  fWidth = SwapsAxes() ? height : width;
  fHeight = SwapsAxes() ? width : height;
  const uint32_t mcuColumns = (width + mcuWidth - 1) / mcuWidth, mcuRows = (height + mcuHeight - 1) / mcuHeight;
  fSourceMcuColumns = (width + 8 * hmax - 1) / (8 * hmax);
  fGreyColumns = mcuColumns;
  fGreyRows = mcuRows;
  for (int i = 0; i < count; ++i) {
    const int h = count == 1 ? 1 : components[i].h, v = count == 1 ? 1 : components[i].v;
    fH[i] = uint8_t(SwapsAxes() ? v : h);
    fV[i] = uint8_t(SwapsAxes() ? h : v);
    delete fHelpers[i];
    fHelpers[i] = nullptr;
    fHelpers[i] = MakeHelper();
    fHelpers[i]->Init(h, v, mcuColumns, mcuRows);
    // The buffers are made at the first block, once the decoder has checked
    // the frame's size against its memory limit and read the data.
    fBlockCount[i] = uint64_t(mcuColumns) * mcuRows * uint64_t(h) * uint64_t(v);
    fBlocks[i].Reset();
    fDelivered[i] = 0;
  }
}

void RotateContentHandler::OnBufferedBlock(const int16_t* natural, int component, int) {
  if (fResult || component < 0 || component >= fComponents || !fHelpers[component]) return;
  uint64_t index;
  if (fComponents == 1) {
    // Blocks arrive in MCUs of the declared factors; keep those inside the
    // 1 × 1 grid and place them by position.
    const FrameComponent& fc = fSource[0];
    const uint64_t n = fDelivered[0]++;
    const uint64_t perMcu = uint64_t(fc.h) * fc.v;
    const uint64_t mcu = n / perMcu, within = n % perMcu;
    const uint64_t bx = (mcu % fSourceMcuColumns) * fc.h + within % fc.h;
    const uint64_t by = (mcu / fSourceMcuColumns) * fc.v + within / fc.h;
    if (bx >= fGreyColumns || by >= fGreyRows) return;
    index = fHelpers[0]->Destination(uint32_t(by), uint32_t(bx), 0, 0);
  } else {
    if (fDelivered[component]++ >= fBlockCount[component]) return;
    index = fHelpers[component]->Next();
  }
  if (index >= fBlockCount[component]) return;
  if (!fBlocks[component].Data()) fBlocks[component].Allocate(fBlockCount[component] * 64 * sizeof(int16_t));
  int16_t turned[64];
  TransformBlock(natural, turned);
  int16_t* out = fBlocks[component].As<int16_t>() + index * 64;
  // Within what baseline symbols can carry: a DC value in [-1024, 1023] keeps
  // every difference between neighbouring blocks within 11 bits. Valid 8-bit
  // data never exceeds either bound.
  out[0] = int16_t(std::clamp<int>(turned[0], -1024, 1023));
  for (int k = 1; k < 64; ++k) out[k] = int16_t(std::clamp<int>(turned[kZigZag[k]], -1023, 1023));
}

void RotateContentHandler::Read(int component, int16_t* plane, uint32_t count) {
  if (component < 0 || component >= fComponents || uint64_t(count) != fBlockCount[component] * 64)
    Throw(kNXJPEG_BadArgument);
  if (fBlocks[component].Data())
    std::memcpy(plane, fBlocks[component].Data(), size_t(count) * sizeof(int16_t));
  else
    std::memset(plane, 0, size_t(count) * sizeof(int16_t));
}

NXJPEGEncodedParams RotateContentHandler::Params() const {
  NXJPEGEncodedParams p = {};
  for (int t = 0; t < fTableCount; ++t)
    for (int k = 0; k < 64; ++k) p.quantTables[t][k] = fTables[t][kZigZag[k]];
  // The frame header took at most four components; the bound is spelt out
  // for the optimiser, which cannot see it here.
  const int components = std::min<int>(fComponents, int(std::size(p.quantTableIndex)));
  for (int i = 0; i < components; ++i) {
    p.horizontalSampling[i] = fH[i];
    p.verticalSampling[i] = fV[i];
    p.quantTableIndex[i] = fSource[i].tq;
  }
  p.componentCount = uint8_t(fComponents);
  p.frameKind = 1;
  return p;
}

// ---------------------------------------------------------------------------
// Driver

namespace {

// The source's last APP14 segment: it says whether the components are
// colour-transformed, so it travels with the blocks.
struct ColorTransformSegment {
  WorkBuffer scratch;
  WorkBuffer kept;
  uint32_t length = 0;
  bool present = false;

  NXJPEGMetaDataHandler Handler() { return {this, GetBuffer, Deliver}; }
  static void GetBuffer(void* context, uint8_t kind, uint32_t length, void** buffer) {
    auto* self = static_cast<ColorTransformSegment*>(context);
    if (kind != 14 || length > 65533) return;
    self->scratch.Allocate(length);
    *buffer = self->scratch.Data();
  }
  static void Deliver(void* context, uint8_t kind, uint32_t length, void* buffer, uint8_t complete) {
    auto* self = static_cast<ColorTransformSegment*>(context);
    if (kind != 14 || !complete) return;
    self->kept.Allocate(length);
    if (length) std::memcpy(self->kept.Data(), buffer, length);
    self->length = length;
    self->present = true;
  }
};

}  // namespace

int32_t nxjpeg_rotate_image(const NXJPEGReader& reader, const NXJPEGWriter& writer,
                            const NXJPEGRotateOptions& options) {
  RotateContentHandler* handler = nullptr;
  int32_t result = 0;
  try {
    switch (options.rotation) {
      case 0: handler = new RotateContentHandler; break;
      case 1: handler = new ClockwiseRotateContentHandler; break;
      case 2: handler = new FlipRotateContentHandler; break;
      case 3: handler = new AntiClockwiseRotateContentHandler; break;
      default: return kNXJPEG_BadArgument;
    }
    // Damaged data is refused rather than carried into a new file as blanks.
    JPEGDecoder<JPEGStreamReaderCache> decoder(reader, {{1, 1}}, true, nullptr, DefaultTaskManager());
    decoder.SetContentHandler(handler);
    NXJPEGHeader header = {};
    ColorTransformSegment app14;
    const NXJPEGMetaDataHandler metaData = app14.Handler();
    result = decoder.ReadHeader(&header, &metaData, nullptr);
    if (!result) result = handler->Result();
    if (!result) result = decoder.ReadCoefficients(true);
    if (!result) result = handler->Result();
    decoder.SetContentHandler(nullptr);
    if (!result) {
      JPEGEncoder encoder(writer, options.encodeOptions, DefaultTaskManager());
      header.width = handler->Width();
      header.height = handler->Height();
      header.colorSpace = kNXJPEGColorNative;
      // Written by the caller's route, it replaces the encoder's own APP14,
      // whose fixed transform would change how the components are read.
      if (app14.present) result = encoder.WriteMetaData({app14.kept.Data(), uint16_t(app14.length), 14, 0});
      if (!result) result = encoder.WriteCoefficients(header, *handler, handler->Params());
    }
  } catch (const Exception& e) {
    result = e.Code();
  } catch (const std::bad_alloc&) {
    // Not a success: the output is incomplete or was never written.
    result = kNXJPEG_OutOfMemory;
  }
  delete handler;
  return result;
}

}  // namespace NXJPEG::Impl
