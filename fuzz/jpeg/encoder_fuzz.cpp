// Both encoders over parameters and pixels taken from the input: the codec's
// encoder (whole image, tiles of varying height, every option field) and the
// separate DCT encoder (every parameter field, rows short or long). Whatever
// an encoder completes must come back through the decoder without a warning.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "jpeg/NXJPEG.h"
#include "jpeg/NXJPEGClasses.h"
#include "jpeg/dct/dct_encode.h"

namespace encoder_fuzz {

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t position = 0;
  // Past the end every read gives 0, so a short input still yields a full and repeatable set of
  // parameters.
  uint8_t Byte() { return position < size ? data[position++] : 0; }
  uint16_t Word() { return uint16_t(Byte() << 8 | Byte()); }
};

// Aborts rather than returns, which is how the fuzzer learns of a broken promise.
void Check(bool ok) {
  if (!ok) std::abort();
}

// A stream the encoder called complete decodes cleanly.
void Verify(const std::vector<uint8_t>& bytes) {
  NXJPEGDecoder* d = nullptr;
  Check(NXJPEGDecoderCreateUsingData({bytes.data(), uint32_t(bytes.size())}, {{1, 1}}, 0, nullptr, &d) == 0);
  NXJPEGHeader h;
  Check(NXJPEGDecoderReadHeader(d, nullptr, &h) == 0);
  // Four bytes a pixel whatever the component count, to match the four planes and the column step
  // of 4 below.
  std::vector<uint8_t> out(size_t(h.width) * h.height * 4);
  NXJPEGImageContent c = {{out.data(), out.data() + 1, out.data() + 2, out.data() + 3}, 4, h.width * 4, 4, {}};
  Check(NXJPEGDecoderReadContent(d, 7, c) == 0);
  // Starts at 1 so that a call which leaves the count unset fails the check too.
  uint32_t warnings = 1;
  NXJPEGDecoderGetWarningCount(d, &warnings);
  Check(warnings == 0);
  NXJPEGDecoderRelease(d);
}

// The order of the reads from the input is its format: a read added or moved shifts every later
// field and changes what saved inputs mean.
void CodecEncoder(Input& in, const std::vector<uint8_t>& pixels, int width, int height) {
  NXJPEGEncodeOptions o = {};
  NXJPEGEncodeOptionsInitDefault(&o);
  // The signed cast gives -128 to 127, so qualities outside the usual scale reach the encoder as
  // well.
  o.quality = int8_t(in.Byte());
  if (in.Byte() & 1) o.quality = 101;
  o.encodingMode = int8_t(in.Byte());
  o.huffmanTableMode = int8_t(in.Byte());
  for (auto& table : o.qualityParams.quantTables)
    for (auto& v : table) v = uint16_t(1 + in.Byte() % 64);
  // Entries above stay within 1 to 64 (a byte of 64 wraps to 1). Only a byte of 0xFF lets this one
  // entry take any 16-bit value, 0 included.
  if (in.Byte() == 0xFF) o.qualityParams.quantTables[0][3] = in.Word();
  for (int i = 0; i < 4; ++i) {
    // One byte holds three fields: 0x52 gives horizontal 2, vertical 2 and table 1. Factors run
    // from 0 to 7, beyond the 1 to 4 that JPEG allows.
    const uint8_t b = in.Byte();
    o.qualityParams.horizontalSampling[i] = uint8_t(b & 7);
    o.qualityParams.verticalSampling[i] = uint8_t(b >> 3 & 7);
    o.qualityParams.quantTableIndex[i] = uint8_t(b >> 6);
  }
  const int32_t codes[] = {1, 2, 4, 7, 3};
  const int32_t code = codes[in.Byte() % 5];
  // Codes 1, 2 and 4 fix the count at 3, 1 and 4. Codes 7 and 3 take it from one more byte, which
  // the other codes leave unread.
  const uint8_t components = uint8_t(code == 1 ? 3 : code == 2 ? 1 : code == 4 ? 4 : 1 + in.Byte() % 4);
  const bool tiles = in.Byte() & 1;
  const int tileRows = 1 + in.Byte() % 20;

  struct Sink {
    std::vector<uint8_t> bytes;
    // Counts calls of the finish callback; the stream is judged only if there was exactly one.
    int finishes = 0;
  } sink;
  NXJPEGWriter writer = {&sink,
                         [](void* c, const void* b, uint32_t n, uint32_t*) -> uint8_t {
                           auto* s = static_cast<Sink*>(c);
                           s->bytes.insert(s->bytes.end(), static_cast<const uint8_t*>(b),
                                           static_cast<const uint8_t*>(b) + n);
                           return 1;
                         },
                         [](void* c) { ++static_cast<Sink*>(c)->finishes; }};
  NXJPEGEncoder* e = nullptr;
  // Refusing the options is a valid outcome, not a failure.
  if (NXJPEGEncoderCreate(writer, o, &e) != 0) return;
  const uint8_t comment[3] = {'f', 'z', 'z'};
  NXJPEGEncoderWriteMetaData(e, {comment, 3, uint8_t(in.Byte() % 32), 0});
  NXJPEGHeader header = {uint16_t(width), uint16_t(height), components, {}, code};
  NXJPEGImageContent content = {};
  for (int k = 0; k < 4; ++k) content.planes[k] = const_cast<uint8_t*>(pixels.data()) + k;
  content.columnStep = 4;
  content.rowStep = width * 4;
  content.planeCount = 4;
  int32_t r;
  if (!tiles) {
    r = NXJPEGEncoderWriteContent(e, header, content);
  } else {
    r = NXJPEGEncoderWriteHeader(e, header);
    for (int row = 0; r == 0 && row < height; row += tileRows) {
      // The last tile takes what is left: height 50 with 20 rows a tile gives 20, 20 and 10.
      const int rows = std::min(tileRows, height - row);
      NXJPEGImageContent tile = content;
      for (int k = 0; k < 4; ++k) tile.planes[k] += size_t(row) * content.rowStep;
      r = NXJPEGEncoderWriteNextTileContent(e, {uint16_t(row), 0, uint16_t(rows), uint16_t(width)}, tile);
    }
  }
  NXJPEGEncoderRelease(e);
  // A refused image or an unfinished stream is let go; success together with one finish promises a
  // stream that must decode.
  if (r == 0 && sink.finishes == 1) Verify(sink.bytes);
}

void DCTEncoder(Input& in, const std::vector<uint8_t>& pixels, int width, int height) {
  dct_encode_params p = {};
  // Gives -4.0 to just under 4.0 in steps of 1/32.
  p.quality = double(int8_t(in.Byte())) / 32.0;
  p.subsample = in.Byte() & 1;
  p.blend = in.Byte() & 1;
  p.color_transform = uint8_t(in.Byte() % 4);
  p.jfif_units = in.Byte();
  p.x_density = int16_t(in.Byte() % 3);
  p.y_density = int16_t(in.Byte() % 3);
  // Matches the 2 × 2 thumbnail below at three bytes a pixel. The parameters only point to it, so
  // it stays in scope until the encoder is closed.
  const uint8_t thumb[12] = {};
  if (in.Byte() & 1) {
    p.thumb_data = thumb;
    p.thumb_width = 2;
    p.thumb_height = 2;
    p.thumb_length = 12;
  }
  p.columns = width;
  p.rows = height;
  p.colors = int16_t(in.Byte() % 6);
  p.color_choice = int16_t(in.Byte() % 5);
  p.process = in.Byte() % 3;
  // For one byte value in four, the last row is held back to give a short image.
  const int shortBy = in.Byte() % 4 == 0 ? 1 : 0;
  p.optimise = in.Byte() & 1;
  p.progressive_script = in.Byte() % 6;
  p.data_study = in.Byte() % 4 == 0;

  struct Sink {
    std::vector<uint8_t> bytes;
    uint8_t buffer[256];
  } sink;
  dct_stream out = {};
  out.base = out.next = sink.buffer;
  out.count = out.size = sizeof(sink.buffer);
  out.owner = &sink;
  // Empties the buffer into the sink, then stores the byte that had no room as the first of the
  // next run. That is why count restarts at size - 1, here 255.
  out.flush = [](int value, dct_stream* s) -> int {
    auto* k = static_cast<Sink*>(s->owner);
    k->bytes.insert(k->bytes.end(), s->base, s->next);
    s->next = s->base;
    s->count = s->size - 1;
    *s->next++ = uint8_t(value);
    return value;
  };
  dct_stream* h = dct_encode_open(&out, &p);
  // A null handle means the parameters were refused, which is allowed.
  if (!h) return;
  const size_t row = size_t(width) * size_t(p.colors);
  // With height 10 and shortBy 1, rows 0 to 8 are written; a one-row image then gets none.
  for (int y = 0; y + shortBy < height; ++y) dct_encode_write(pixels.data() + size_t(y) * row, 1, row, h);
  dct_encode_finish(h);
  // Read before the close below, as the handle carries both the error and its message.
  const bool ok = !h->error;
  // A failure always leaves its message; a short image always fails. Strong
  // detail at coarse factors may need AC sizes the built-in tables lack.
  Check(ok || dct_encode_message(h)[0] != 0);
  dct_encode_close(h);
  // Whatever came after the last flush is still in the buffer; without this the stream would lose
  // its tail.
  sink.bytes.insert(sink.bytes.end(), out.base, out.next);
  Check(!(ok && shortBy));
  // The data study writes the rebuilt rows instead of a stream.
  if (ok && p.data_study) Check(sink.bytes.size() == size_t(width) * size_t(height) * size_t(p.colors));
  if (ok && !p.data_study) Verify(sink.bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  nxjpeg_ensure_lib_init();
  Input in{data, size};
  // The first byte picks the encoder and the next two the size, 1 to 70 each way; the chosen
  // encoder reads on from there.
  const bool dct = in.Byte() & 1;
  const int width = 1 + in.Byte() % 70, height = 1 + in.Byte() % 70;
  // Pixels repeat the rest of the input.
  std::vector<uint8_t> pixels(size_t(width) * height * 4, 128);
  // Pixels are drawn from byte 64 onwards. An input of 64 bytes or fewer keeps every sample at
  // 128, and the test below also keeps the modulo from dividing by zero.
  const size_t start = 64 < size ? 64 : size;
  if (size > start)
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[start + i % (size - start)];
  if (dct) {
    DCTEncoder(in, pixels, width, height);
  } else {
    CodecEncoder(in, pixels, width, height);
  }
  return 0;
}

}  // namespace encoder_fuzz
