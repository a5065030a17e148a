#include "jpeg/decoder/JPEGQuantisedBlocks.h"

#include <cstring>
#include <new>

#include "jpeg/NXJPEGClasses.h"
#include "jpeg/decoder/JPEGDecoder.h"
#include "jpeg/decoder/JPEGMemoryReader.h"

namespace NXJPEG {
namespace {

using Impl::FrameComponent;

// Keeps the wanted components' blocks. A frame coded in one scan of every
// component streams them in MCU order as they are decoded; any other is
// held whole and handed out once in MCU order after its last scan.
class Collector final : public Impl::DefaultDecodeContentHandler {
 public:
  Collector(uint32_t wanted, QuantisedImage& out) : fWanted(wanted), fOut(out) {}

  void OnQuantizationTable(int, const uint16_t* natural, int id) override {
    // The decoder dequantises with the last table of an id, so that is the one kept.
    if (id >= 0 && id < 4) std::memcpy(fTables[id], natural, sizeof fTables[id]);
  }
  void OnFrameHeader(uint16_t width, uint16_t height, const FrameComponent* components, int count) override {
    fOut.width = width;
    fOut.height = height;
    fOut.components.assign(size_t(count), {});
    fMaxH = fMaxV = 1;
    for (int c = 0; c < count; ++c) {
      fMaxH = std::max<int>(fMaxH, components[c].h);
      fMaxV = std::max<int>(fMaxV, components[c].v);
      fTableOf[c] = components[c].tq;
    }
    fMcuColumns = (uint32_t(width) + 8 * fMaxH - 1) / (8 * fMaxH);
    const uint32_t mcuRows = (uint32_t(height) + 8 * fMaxV - 1) / (8 * fMaxV);
    for (int c = 0; c < count; ++c) {
      QuantisedComponent& q = fOut.components[size_t(c)];
      q.h = components[c].h;
      q.v = components[c].v;
      q.blocksAcross = fMcuColumns * uint32_t(q.h);
      q.blocksDown = mcuRows * uint32_t(q.v);
    }
  }
  void OnScanHeader(const Impl::ScanRecord& scan) override {
    fWholeScan = size_t(scan.count) == fOut.components.size();
    for (uint64_t& n : fStreamed) n = 0;
  }
  void OnBlock(const int16_t* natural, int c, int) override {
    if (fWholeScan) Keep(natural, c, fStreamed);
  }
  void OnBufferedBlock(const int16_t* natural, int c, int) override { Keep(natural, c, fDelivered); }
  void Keep(const int16_t* natural, int c, uint64_t (&counts)[4]) {
    if (c < 0 || size_t(c) >= fOut.components.size() || !(fWanted >> c & 1)) return;
    QuantisedComponent& q = fOut.components[size_t(c)];
    const uint64_t total = uint64_t(q.blocksAcross) * q.blocksDown;
    const uint64_t n = counts[c]++;
    if (n >= total) return;
    // Made at the first block, once the decoder has held the frame's size
    // to its memory limit and read all of the data.
    if (q.blocks.empty()) q.blocks.resize(size_t(total) * 64);
    const uint64_t perMcu = uint64_t(q.h) * q.v, mcu = n / perMcu, within = n % perMcu;
    const uint64_t across = (mcu % fMcuColumns) * q.h + within % q.h;
    const uint64_t down = (mcu / fMcuColumns) * q.v + within / q.h;
    std::memcpy(q.blocks.data() + (down * q.blocksAcross + across) * 64, natural, 64 * sizeof(int16_t));
  }
  void Finish() {
    for (size_t c = 0; c < fOut.components.size(); ++c)
      std::memcpy(fOut.components[c].steps.data(), fTables[fTableOf[c]], sizeof fTables[0]);
  }

 private:
  uint32_t fWanted;
  QuantisedImage& fOut;
  uint16_t fTables[4][64] = {};
  int fTableOf[4] = {};
  uint64_t fDelivered[4] = {}, fStreamed[4] = {};
  bool fWholeScan = false;
  int fMaxH = 1, fMaxV = 1;
  uint32_t fMcuColumns = 1;
};

}  // namespace

int32_t ReadQuantisedBlocks(const uint8_t* data, size_t size, uint32_t wanted, uint64_t memoryLimit,
                            QuantisedImage& out) {
  out = {};
  if (!data || size > 0xFFFFFFFFu) return kNXJPEG_BadArgument;
  nxjpeg_ensure_lib_init();
  MemoryBytes bytes = {data, size, 0};
  const NXJPEGReader reader = {&bytes, MemoryBytes::Skip, MemoryBytes::Read, nullptr};
  Collector collector(wanted, out);
  int32_t result = 0;
  try {
    // Strict: a block passed over as damaged would read as a measurement.
    Impl::JPEGDecoder<Impl::JPEGStreamReaderCache> decoder(reader, {{1, 1}}, true, nullptr, Impl::DefaultTaskManager());
    decoder.SetMemoryLimit(memoryLimit);
    decoder.SetContentHandler(&collector);
    NXJPEGHeader header = {};
    result = decoder.ReadHeader(&header, nullptr, nullptr);
    if (!result) result = decoder.ReadCoefficients();
    decoder.SetContentHandler(nullptr);
  } catch (const Impl::Exception& e) {
    result = e.Code();
  } catch (const std::bad_alloc&) {
    result = kNXJPEG_OutOfMemory;
  }
  if (!result) collector.Finish();
  if (result) out = {};
  return result;
}

}  // namespace NXJPEG
