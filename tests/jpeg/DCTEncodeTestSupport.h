// Test support for the separate DCT encoder: an output stream into memory
// with the caller's 8192-byte buffer, and a whole-image encode.
#pragma once

#include <cstring>
#include <vector>

#include "jpeg/dct/dct_encode.h"
#include "tests/jpeg/JPEGTestSupport.h"

namespace jpeg_test {

struct DCTSink {
  dct_stream stream = {};
  std::vector<uint8_t> buffer = std::vector<uint8_t>(8192 + 2);
  std::vector<uint8_t> bytes;
  int flushes = 0;
  bool failNext = false;  // the next flush reports a sink failure

  DCTSink() {
    stream.base = stream.next = buffer.data();
    stream.count = stream.size = 8192;
    stream.owner = this;
    stream.flush = [](int value, dct_stream* s) -> int {
      auto* self = static_cast<DCTSink*>(s->owner);
      ++self->flushes;
      if (self->failNext) {
        s->count = 0;
        s->error = 1;
        return value;
      }
      self->Drain();
      if (value == -1) {
        s->end = 1;
        s->count = 0;
        return -1;
      }
      *s->next++ = uint8_t(value);
      --s->count;
      return value;
    };
    stream.fill = [](dct_stream* s) -> int {
      s->count = 0;
      s->error = 1;
      return -1;
    };
  }
  void Drain() {
    bytes.insert(bytes.end(), stream.base, stream.next);
    stream.next = stream.base;
    stream.count = stream.size;
  }
};

inline dct_encode_params DCTParams(const Image& image, double quality, bool subsample = false) {
  dct_encode_params p = {};
  p.quality = quality;
  p.subsample = p.blend = subsample;
  p.color_transform = 1;
  p.columns = image.width;
  p.rows = image.height;
  p.colors = int16_t(image.channels);
  p.color_choice = image.channels == 3 ? 0 : 2;
  return p;
}

struct DCTResult {
  bool opened = false;
  bool failed = false;
  std::string message;
  std::vector<uint8_t> bytes;
};

// Rows one at a time as the raw engine writes them; `rows` limits how many.
inline DCTResult DCTEncode(const Image& image, const dct_encode_params& params, int rows = -1) {
  DCTResult r;
  DCTSink sink;
  dct_stream* h = dct_encode_open(&sink.stream, &params);
  if (!h) return r;
  r.opened = true;
  const size_t rowBytes = size_t(image.width) * image.channels;
  const int n = rows < 0 ? image.height : rows;
  for (int y = 0; y < n; ++y) {
    dct_encode_write(image.pixels.data() + y * rowBytes, 1, rowBytes, h);
    if (h->error) break;
  }
  dct_encode_finish(h);
  r.failed = h->error != 0;
  r.message = dct_encode_message(h);
  sink.Drain();
  dct_encode_close(h);
  r.bytes = sink.bytes;
  return r;
}

}  // namespace jpeg_test
