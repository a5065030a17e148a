// The DCT encoder's stream interface. Every failure inside the encoder is a
// C++ exception caught at the entry point that ran it, with its message in
// the encoder's own state, so encoders on several threads do not meet.
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

#include "jpeg/dct/DCTEncoder.h"

namespace dct_impl {

// A small formatter with one argument: every conversion in the format prints the same value. It
// knows d, u and x in either case, with an optional width, leading zero and one l or h;
// hexadecimal digits come out in capitals. Overlong text is cut to fit.
void Format(char* out, size_t size, const char* format, long value) {
  if (!size) return;
  size_t n = 0;
  auto put = [&](char c) {
    // One place is held back for the terminator, so a size of 4 leaves room for three characters.
    if (n + 1 < size) out[n++] = c;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%') {
      put(*p);
      continue;
    }
    const char* start = p++;
    bool zero = false;
    int width = 0;
    if (*p == '0') {
      zero = true;
      ++p;
    }
    while (*p >= '0' && *p <= '9') width = width * 10 + (*p++ - '0');
    if (*p == 'l' || *p == 'h') ++p;
    const char kind = *p;
    if (kind == 'd' || kind == 'D' || kind == 'u' || kind == 'U' || kind == 'x' || kind == 'X') {
      char digits[32];
      int k = 0;
      bool negative = false;
      unsigned long magnitude;
      if (kind == 'd' || kind == 'D') {
        negative = value < 0;
        // Negating in unsigned arithmetic also works for the smallest long, whose positive value a
        // long cannot hold.
        magnitude = negative ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
      } else {
        magnitude = static_cast<unsigned long>(value);
      }
      const unsigned base = (kind == 'x' || kind == 'X') ? 16 : 10;
      do {
        digits[k++] = "0123456789ABCDEF"[magnitude % base];
        magnitude /= base;
      } while (magnitude && k < 30);
      int length = k + (negative ? 1 : 0);
      // The sign goes before zeros but after spaces. For -7, a width of 4 gives "-007" with the
      // zero flag and "  -7" without it.
      if (negative && zero) put('-');
      for (; length < width; ++length) put(zero ? '0' : ' ');
      if (negative && !zero) put('-');
      while (k) put(digits[--k]);
    } else {
      // Not a conversion: copied as it stands, with the %.
      for (const char* q = start; q <= p && *q; ++q) put(*q);
      // The format ended inside a conversion. Leaving here keeps the loop's increment from
      // stepping past the terminator.
      if (!*p) break;
    }
  }
  out[n] = 0;
}

// buffer may be null, but otherwise must hold at least 256 bytes. The message is written before
// the throw because Failure is constructed without any details.
[[noreturn]] void Raise(char* buffer, const char* format, long value) {
  if (buffer) Format(buffer, 256, format, value);
  throw Failure();
}

}  // namespace dct_impl

using dct_impl::Failure;

namespace {

// Steps back from the embedded input stream to the state around it. This holds only for handles
// that are the input member of a dct_encode_state, such as those from dct_encode_open.
dct_encode_state* StateOf(dct_stream* handle) {
  return reinterpret_cast<dct_encode_state*>(reinterpret_cast<char*>(handle) - offsetof(dct_encode_state, input));
}

// Writes into the state's fixed array, so reporting the shortage needs no memory of its own.
void OutOfMemory(dct_encode_state* state) {
  dct_impl::Format(state->message, sizeof(state->message), "Cannot allocate %ld bytes", 0);
}

}  // namespace

extern "C" {

dct_stream* dct_encode_open(dct_stream* output, const dct_encode_params* params) {
  if (!output || !params) return nullptr;
  auto* state = static_cast<dct_encode_state*>(std::calloc(1, sizeof(dct_encode_state)));
  if (!state) return nullptr;
  // dct_encode_init has already freed the state when it returns null, so freeing it here would be
  // a double free.
  if (!dct_encode_init(state, output, params, 0)) return nullptr;
  return &state->input;
}

// Takes over state, which must come from the malloc family because failure frees it with
// std::free. The encoder is attached only after SetUp succeeds, so a returned state has a complete
// one.
dct_encode_state* dct_encode_init(dct_encode_state* state, dct_stream* output, const dct_encode_params* params,
                                  int mode) {
  state->output = output;
  state->input.owner = state;
  state->input.flush = dct_encode_flush_callback;
  dct_encoder* encoder = nullptr;
  try {
    encoder = new dct_encoder;
    encoder->message = state->message;
    encoder->output = output;
    encoder->mode = mode;
    dct_encode_set_params(encoder, params);
    encoder->SetUp();
  } catch (const Failure&) {
    delete encoder;
    std::free(state);
    return nullptr;
  } catch (const std::bad_alloc&) {
    delete encoder;
    std::free(state);
    return nullptr;
  }
  state->encoder = encoder;
  // The stream buffer is exactly one image row, so it runs full at row boundaries. It is the
  // encoder's own rowBuffer and becomes invalid when the encoder is deleted.
  state->input.size = state->input.count = encoder->bytesPerRow;
  state->input.base = state->input.next = encoder->rowBuffer.data();
  return state;
}

void dct_encode_set_params(dct_encoder* e, const dct_encode_params* p) {
  // Frame sizes are 16-bit; a larger or empty image cannot be written.
  if (p->columns < 1 || p->columns > 65535 || p->rows < 1 || p->rows > 65535) e->Fail("Image size not [1..65535]");
  if (p->colors < 1 || p->colors > 4) e->Fail("Wrong number of colors!");
  if (p->process < 0 || p->process > 2) e->Fail("Process %d or two-pass mode not available", p->process);
  // The scripts exist for one, three and four colours.
  if (p->process == 2 && (p->colors == 2 || p->progressive_script < 1 || p->progressive_script > 4)) e->Fail("BUG");
  if (!std::isfinite(p->quality)) e->Fail("Unusable quality factor");

  e->columns = p->columns;
  e->rows = p->rows;
  e->colors = p->colors;
  e->bytesPerRow = p->columns * p->colors;
  e->process = p->process;
  // Progressive scans code end-of-band runs, which no built-in table holds,
  // so their tables are always built from the image.
  e->optimise = p->optimise != 0 || p->process == 2;
  e->script = p->process == 2 ? p->progressive_script : 0;
  // The data study only gathers statistics and rebuilds the image.
  e->dataStudy = p->data_study != 0;
  // This comes after the process rules above and overrides them: a data study with process 2 ends
  // up with neither built tables nor a script.
  if (e->dataStudy) {
    e->optimise = false;
    e->script = 0;
  }
  e->blend = p->blend != 0;

  int transform = 1;
  bool subsample = p->subsample != 0, jfifAllowed = true;
  // Choice 1 takes the caller's transform, while 2 and 3 switch it off. Choice 2 also drops
  // subsampling, and 1 and 3 suppress the JFIF segment unless there is a thumbnail.
  switch (p->color_choice) {
    case 1:
      transform = p->color_transform;
      jfifAllowed = false;
      break;
    case 2:
      transform = 0;
      subsample = false;
      break;
    case 3:
      transform = 0;
      jfifAllowed = false;
      break;
    default: break;
  }
  e->transform = transform;
  e->subsample = subsample;

  e->markers.clear();
  e->jfif = p->x_density && p->y_density && (jfifAllowed || p->thumb_data);
  if (e->jfif) {
    const size_t thumb = p->thumb_data ? p->thumb_length : 0;
    // The segment's length field is 16-bit.
    if (16 + thumb > 65535) e->Fail("JFIF thumbnail of %d bytes too large", long(thumb));
    // The length counts its own two bytes and 14 fixed ones, hence 16 plus the thumbnail; the
    // marker's two bytes are extra, making 18 here. Multi-byte values are stored high byte first.
    // The largest thumbnail that fits is 65519 bytes.
    const uint8_t head[] = {0xFF,
                            0xE0,
                            uint8_t((16 + thumb) >> 8),
                            uint8_t(16 + thumb),
                            'J',
                            'F',
                            'I',
                            'F',
                            0,
                            1,
                            2,
                            p->jfif_units,
                            uint8_t(uint16_t(p->x_density) >> 8),
                            uint8_t(p->x_density),
                            uint8_t(uint16_t(p->y_density) >> 8),
                            uint8_t(p->y_density),
                            uint8_t(thumb ? p->thumb_width : 0),
                            uint8_t(thumb ? p->thumb_height : 0)};
    e->markers.assign(head, head + sizeof(head));
    if (thumb) e->markers.insert(e->markers.end(), p->thumb_data, p->thumb_data + thumb);
  }
  if (p->marker_length < 0 || (p->marker_length > 0 && !p->marker_data)) e->Fail("Can't allocate Marker data");
  // The caller's bytes follow the JFIF segment as they stand; no marker code or length is added.
  if (p->marker_length > 0) e->markers.insert(e->markers.end(), p->marker_data, p->marker_data + p->marker_length);

  // With subsampling, components 0 and 3 get factor 2 and the middle two get 1, so the middle ones
  // are coded at half resolution each way.
  const int first = subsample ? 2 : 1;
  const int factors[4] = {first, 1, 1, first};
  for (int i = 0; i < 4; ++i) e->comp[i].h = e->comp[i].v = factors[i];
  // One component is coded one block per MCU, whatever its factors say.
  if (e->colors == 1) e->comp[0].h = e->comp[0].v = 1;

  // One restart interval is one row of MCUs, rounded up. For 100 columns that is 7 MCUs of 16
  // pixels when subsampled and 13 of 8 otherwise. Process 2 gets none.
  e->restartInterval = p->process == 2                ? 0
                       : (subsample && e->colors > 1) ? (p->columns + 15) / 16
                                                      : (p->columns + 7) / 8;

  // The upper limit keeps the 16.16 value within int32_t: 32767 * 65536 is 2147418112. A quality
  // of 0.5 becomes 32768.
  const double qf = p->quality < 0 ? 0.0 : std::min(p->quality, 32767.0);
  e->q16 = int32_t(qf * 65536.0);
  e->coarse = qf > 1.31 || p->columns >= 1300 || p->rows >= 1300;
  e->ceiling = qf <= 1.01 ? 85 : qf <= 1.31 ? 90 : 93;
  e->highPrecision = qf < 0.4;
}

size_t dct_encode_write(const void* source, size_t size, size_t count, dct_stream* handle) {
  if (!handle || !size || !count) return count;
  const auto* bytes = static_cast<const uint8_t*>(source);
  // Without this test the product could wrap, and a short write would look complete.
  if (count > SIZE_MAX / size) return 0;
  const size_t total = size * count;
  size_t done = 0;
  while (done < total) {
    if (handle->count > 0) {
      const size_t n = std::min(total - done, size_t(handle->count));
      std::memcpy(handle->next, bytes + done, n);
      handle->next += n;
      handle->count -= int32_t(n);
      done += n;
      continue;
    }
    // The buffer is full, so this byte goes through the single-byte path, which can have the
    // waiting row encoded and make room again.
    const int r = dct_stream_put(bytes[done], handle);
    // Bit 15 marks failure, as in -1; byte values from 0 to 255 do not have it. Only whole items
    // are counted: 7 bytes done with size 3 gives 2.
    if (r & 0x8000) return done / size;
    ++done;
  }
  return count;
}

// Narrowing to 16 bits turns a result of 0xFFFF into -1, while byte values stay as they are.
int dct_encode_putc(int value, dct_stream* handle) { return int16_t(dct_stream_put(value, handle)); }

int dct_encode_flush_callback(int value, dct_stream* handle) {
  // After an error no further step runs. The byte is dropped and its value still returned, so the
  // failure shows in handle->error, not in the return value.
  if (handle->error) {
    handle->count = 0;
    return value;
  }
  dct_encode_state* state = StateOf(handle);
  try {
    // The full row is encoded before value is stored, because value is the first byte of the next
    // row and would overwrite this one.
    if (state->encoder->Step(handle->base) == -1) return -1;
  } catch (const Failure&) {
    handle->count = 0;
    handle->error = 1;
  } catch (const std::bad_alloc&) {
    OutOfMemory(state);
    handle->error = 1;
  }
  handle->count = handle->size;
  handle->next = handle->base;
  // -1 means there is no byte to store, so the stream is marked as ended. A data byte of 0xFF
  // arrives as 255 and is not mistaken for it.
  if (value == -1) {
    handle->count = 0;
    handle->end = 1;
  } else {
    *handle->next++ = uint8_t(value);
    --handle->count;
  }
  return value;
}

void dct_encode_finish(dct_stream* handle) {
  if (!handle) return;
  dct_encode_state* state = StateOf(handle);
  dct_encoder* e = state->encoder;
  // Makes a repeated call harmless: a stream that is complete or has already failed is left alone.
  if (!e || e->phase == 2 || handle->error) return;
  try {
    // The last row waits in the full buffer for this step.
    if (handle->count == 0) {
      e->Step(handle->base);
      handle->count = handle->size;
      handle->next = handle->base;
    }
    // Too few rows, or a last row that is only partly filled, end up here, since a partial row is
    // not encoded.
    if (e->phase != 2) e->Fail("Premature close before EOI");
  } catch (const Failure&) {
    // A stream without EOI is reported through the handle.
    handle->count = 0;
    handle->error = 1;
  } catch (const std::bad_alloc&) {
    OutOfMemory(state);
    handle->error = 1;
  }
}

void dct_encode_close(dct_stream* handle) {
  if (!handle) return;
  // Finishing needs the encoder, so it comes before the delete. The handle lies inside the state
  // and is gone after this function; to learn of a late error, call dct_encode_finish first and
  // check handle->error before closing.
  dct_encode_finish(handle);
  dct_encode_state* state = StateOf(handle);
  delete state->encoder;
  std::free(state);
}

// The text lives in the state, so the pointer is valid only until dct_encode_close.
const char* dct_encode_message(dct_stream* handle) { return handle ? StateOf(handle)->message : ""; }

}  // extern "C"
