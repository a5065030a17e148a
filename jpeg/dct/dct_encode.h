// The separate baseline DCT encoder: a byte-stream filter. The caller opens
// it over an output stream, writes the image rows into the returned handle,
// finishes and closes it; JPEG bytes flow out as they are produced.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct dct_stream {
  uint8_t end;    // reached its end (a callback was given -1)
  uint8_t error;  // failed
  int32_t count;  // bytes that may still be stored before the flush callback runs
  uint8_t* next;
  uint8_t* base;
  void* owner;
  int32_t size;
  int16_t reserved;
  int (*flush)(int value, dct_stream* stream);
  int (*fill)(dct_stream* stream);
};

struct dct_encode_params {
  double quality;     // 1.0 nominal, smaller is finer; negative counts as 0
  uint8_t subsample;  // first (and fourth) component 2x2
  uint8_t blend;      // down-sampling averages
  uint8_t reserved;
  uint8_t color_transform;  // 1 on, 0 off (see color_choice)
  uint8_t jfif_units;
  int16_t x_density;
  int16_t y_density;
  uint8_t thumb_width;
  uint8_t thumb_height;
  const uint8_t* thumb_data;  // 3 bytes a pixel, or null
  uint16_t thumb_length;
  int32_t columns;
  int32_t rows;
  int16_t colors;              // 1 to 4
  int16_t color_choice;        // 1 field, 2 off and no sub-sampling, 3 off, other: on
  const uint8_t* marker_data;  // complete segments written after SOI, or null
  int32_t marker_length;
  int32_t process;  // 0 SOF0, 1 SOF1, 2 SOF2
  uint8_t optimise;
  int32_t progressive_script;
  uint8_t data_study;
};

struct dct_encoder;

// The input handle points into this record; the message of the last error
// stays in `message`.
struct dct_encode_state {
  dct_stream* output;
  dct_stream input;
  dct_encoder* encoder;
  char message[256];
};

dct_stream* dct_encode_open(dct_stream* output, const dct_encode_params* params);
dct_encode_state* dct_encode_init(dct_encode_state* state, dct_stream* output, const dct_encode_params* params,
                                  int mode);
void dct_encode_set_params(dct_encoder* encoder, const dct_encode_params* params);
size_t dct_encode_write(const void* source, size_t size, size_t count, dct_stream* handle);
int dct_encode_putc(int value, dct_stream* handle);
int dct_encode_flush_callback(int value, dct_stream* handle);
void dct_encode_finish(dct_stream* handle);
void dct_encode_close(dct_stream* handle);

// The message of the handle's last error, or "" (an addition for callers and tests).
const char* dct_encode_message(dct_stream* handle);

// Stores one byte into a stream: the flush callback takes it once count runs out.
inline int dct_stream_put(int value, dct_stream* s) {
  if (--s->count < 0) return s->flush(value & 0xFF, s);
  *s->next++ = uint8_t(value);
  return value & 0xFF;
}

}  // extern "C"
