/*
 * Lets a writer of consecutive rows fill every second row of another image. The constructor
 * derives the field's bounds from the target, and DoPut passes each row on as a one-row Put. Only
 * a reference is held, so the target must outlive the adapter.
 */
#include "raw/formats/wz_even_odd_image.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"

namespace {

dng_int_rect FieldBounds(const dng_image& target, EvenOddImage::Field field) {
  const dng_int_rect& t = target.Bounds();
  // Five target rows split into three even and two odd.
  const int32 height = int32(target.Height());
  return dng_int_rect(0, t.l, field == EvenOddImage::kEven ? (height + 1) / 2 : height / 2, t.r);
}

}  // namespace

EvenOddImage::EvenOddImage(dng_image& target, Field field)
    : dng_image(FieldBounds(target, field), target.Planes(), target.PixelType()), fTarget(target), fField(field) {}

void EvenOddImage::DoGet(dng_pixel_buffer&) const { dng_throw_program_error("EvenOddImage cannot be read"); }

void EvenOddImage::DoPut(const dng_pixel_buffer& buffer) {
  const int32 top = fTarget.Bounds().t;
  for (int32 row = buffer.fArea.t; row < buffer.fArea.b; ++row) {
    // The copy keeps the buffer's layout and changes only pointer and area, so no samples move
    // here. Row 3 of the odd field goes to top + 7.
    dng_pixel_buffer line(buffer);
    line.fData = const_cast<void*>(buffer.ConstPixel(row, buffer.fArea.l, buffer.fPlane));
    const int32 to = top + 2 * row + int32(fField);
    line.fArea = dng_int_rect(to, buffer.fArea.l, to + 1, buffer.fArea.r);
    fTarget.Put(line);
  }
}
