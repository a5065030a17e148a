/*
 * Runs colour transforms over pixel buffers of differing layouts and supplies the composite,
 * wrapper, gray inversion and no-op transforms. Apply brackets the job as a use and hands it to
 * the dispatcher, which comes back through ApplyBuffers, once per part if threads share it.
 * ApplyBuffers reduces planar buffers to packed ones, and PackedDispatch removes one mismatch of
 * alignment or layout at a time through an 8192-byte scratch block, calling itself until the
 * transform's own code can run. Objects are reference counted: functions that return a transform
 * hand over a reference, and composites retain their parts until ReleaseParts.
 */
#include "color/engine/transforms/ZelvTransform.h"

#include <cstring>
#include <memory>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {

using zelv_source::F;
using zelv_source::kNoLayout;

// The sum is done on integers because the base may be null, as it is in the descriptor
// ApplyBuffers makes for a 'null' source.
const void* Offset(const void* base, uint64_t bytes) {
  return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(bytes));
}
void* Offset(void* base, uint64_t bytes) {
  return reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(base) + uintptr_t(bytes));
}

// A negative size marks a layout that cannot be handled and throws. Zero passes through, so
// callers must allow for it.
int32_t PixelSize(uint32_t layout) {
  const int32_t s = ZelvLayoutPixelSize(layout);
  if (s < 0) ThrowZelvException(kUnsupportedPacking);
  return s;
}

// Only the low byte of the flags reaches the kernel, which is why Apply can switch it off by
// clearing that byte.
void Convert(const void* source, void* destination, uint32_t count, uint32_t sourceLayout, uint32_t destinationLayout,
             uint32_t flags, ZelvRunState& state) {
  if (!ZelvSlot<ZelvConvertKernel>(144)(source, destination, count, sourceLayout, destinationLayout, int(flags & 0xFF),
                                        &state))
    ThrowZelvException(kUnsupportedPacking);
}

// Ends a use bracket however the job ends.
struct UseGuard {
  ZelvPooled* object;
  // If BeginUse throws, the guard was not constructed and its destructor does not run, so EndUse
  // is not called without a matching begin.
  explicit UseGuard(ZelvPooled* o) : object(o) { o->BeginUse(); }
  ~UseGuard() {
    // Destructors must not throw: during unwinding that would end the process. An error from
    // EndUse is therefore dropped.
    try {
      object->EndUse();
    } catch (...) {
    }
  }
};

}  // namespace

// Picks the layout a transform works in for a colour space, in an 8-bit or a wider form. 'XYZ '
// has a single form whatever is asked, and space 0 means no pixels. Spaces without a native layout
// yield kNoLayout.
uint32_t ZelvNativeLayout(uint32_t space, bool eightBit) {
  switch (space) {
    case F("GRAY"): return eightBit ? F("g8k0") : F("G15K");
    case F("RGB "): return eightBit ? F("prgb") : F("PRGB");
    case F("Lab "): return eightBit ? F("plab") : F("PLAB");
    case F("XYZ "): return F("PXYZ");
    case F("CMYK"): return eightBit ? F("cmyk") : F("CMYK");
    case F("3CLR"):
    case F("YCbr"): return eightBit ? F("pabc") : F("pABC");
    case F("4CLR"): return eightBit ? F("abcd") : F("ABCD");
    case 0: return F("null");
    default: break;
  }
  const uint32_t n = ZelvColorSpaceChannels(space);
  // Builds the code from the channel count, with letters from ten upwards: 6 channels give '6CLR'
  // or '6clr', and 12 give 'C' followed by the same three letters.
  if (n == 2 || (n >= 5 && n <= 15)) {
    const char digit = char(n < 10 ? '0' + n : 'A' + (n - 10));
    return (uint32_t(uint8_t(digit)) << 24) | (eightBit ? 0x00636C72u : 0x00434C52u);  // 'nclr' / 'nCLR'
  }
  return kNoLayout;
}

// The descriptor has no const form of its base, so constness is cast away here. For a source
// buffer the pointer must still be used for reading only.
ZelvBufferDescriptor ZelvPackedDescriptor(uint32_t layout, const void* base) {
  ZelvBufferDescriptor d{};
  d.layout = layout;
  d.planes[0].base = const_cast<void*>(base);
  return d;
}

ZelvTransform::ZelvTransform(ZelvGlobals* context, ZelvPooled** pool, uint32_t kind, uint32_t sourceSpace,
                             uint32_t destinationSpace, bool sourceFlat, bool destinationFlat, bool eightBit)
    : ZelvPooled(context, pool),
      kind_(kind),
      sourceSpace_(sourceSpace),
      destinationSpace_(destinationSpace),
      sourceFlat_(sourceFlat),
      destinationFlat_(destinationFlat),
      eightBit_(eightBit) {
  // Unused slots hold kNoLayout, which the Accepts methods refuse to match. A transform of kind 1
  // answers in 'g8k0' whatever its destination space or depth.
  nativeSource_[0] = ZelvNativeLayout(sourceSpace, eightBit);
  nativeSource_[1] = nativeSource_[2] = kNoLayout;
  nativeDestination_[0] = kind == 1 ? F("g8k0") : ZelvNativeLayout(destinationSpace, eightBit);
  nativeDestination_[1] = kNoLayout;
}

// The caller owns the result in both cases, so returning the same object needs an extra reference.
ZelvTransform* ZelvTransform::MakeOptimized(bool quality) {
  if (CanOptimize()) return ZelvChooseOptimizedForm(this, quality);
  Retain();
  return this;
}

// True if the pair can be sampled as a whole or either part can be improved alone. The cast is
// needed because the check takes a non-const transform, while this method is const.
bool ZelvConcatTransform::CanOptimize() const {
  auto* self = const_cast<ZelvConcatTransform*>(this);
  return (first_->IsSampleable() && ZelvHasOptimizedForm(self)) || first_->CanOptimize() || second_->CanOptimize();
}

ZelvTransform* ZelvConcatTransform::MakeOptimized(bool quality) {
  if (!CanOptimize()) {
    Retain();
    return this;
  }
  // Replacing the whole pair comes first, but not if either part is over-range. An over-range RGB
  // to RGB part followed by an ordinary one has its own joined form. Everything else falls through
  // to optimising the parts separately.
  if (first_->IsSampleable() && !first_->IsOverRange() && !second_->IsOverRange() && ZelvHasOptimizedForm(this))
    return ZelvChooseOptimizedForm(this, quality);
  const auto rgbToRgb = [](const ZelvTransform* t) {
    return t->SourceSpace() == F("RGB ") && t->DestinationSpace() == F("RGB ");
  };
  if (first_->IsOverRange() && !second_->IsOverRange() && rgbToRgb(first_) && rgbToRgb(second_))
    return ZelvMakeRGBtoRGBOverRangeConcat(*first_, *second_, quality);
  // Each part on its own, joined again.
  ZelvHold<ZelvTransform> a(first_->MakeOptimized(quality));
  ZelvHold<ZelvTransform> b(second_->MakeOptimized(quality));
  return ZelvConcatenate(a.Get(), b.Get());
}

// Folds RGB to XYZ and XYZ to RGB into one matrix with curves at both ends. On false the record
// may be partly written, so callers must not use it then.
bool ZelvConcatTransform::GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord& record) {
  // Both records carry full curve tables, so they live on the heap and not on a worker's limited
  // stack.
  auto r = std::make_unique<ZelvRGBtoXYZMatrixRecord>();
  auto x = std::make_unique<ZelvXYZtoRGBMatrixRecord>();
  if (!first_->GetRGBToXYZMatrixForm(*r) || !second_->GetXYZToRGBMatrixForm(*x)) return false;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Row i of the second matrix times column j of the first, summed in 64 bits and rounded back
      // by 13 bits. Entries of 8192 and 8192 give 67108864, which becomes 8192 again. A result
      // beyond 32767 either way does not fit the record, and the form is refused.
      int64_t sum = 0;
      for (int k = 0; k < 3; ++k) sum += int64_t(x->matrix[3 * i + k]) * r->matrix[3 * k + j];
      const int64_t c = (sum + 0x1000) >> 13;
      if (c < -32767 || c > 32767) return false;
      record.matrix[3 * i + j] = int16_t(c);
    }
  std::memcpy(record.curves, r->curves, sizeof record.curves);
  std::memcpy(record.out8, x->curves, sizeof record.out8);
  record.pad = 0;
  // Multiplying by 257 stretches the 8-bit range over 16 bits exactly: 0 stays 0, 128 becomes
  // 32896 and 255 becomes 65535.
  for (int c = 0; c < 3; ++c)
    for (int i = 0; i < 4097; ++i) record.out16[c][i] = uint16_t(x->curves[c][i] * 257);
  return true;
}

// An optimised inner transform is returned bare, without this wrapper around it.
ZelvTransform* ZelvWrapperTransform::MakeOptimized(bool quality) {
  if (inner_->CanOptimize()) return inner_->MakeOptimized(quality);
  Retain();
  return this;
}

uint32_t ZelvTransform::SourceChannels() const { return ZelvColorSpaceChannels(sourceSpace_); }

// The first test matters because empty slots hold kNoLayout; without it an unknown layout would
// match them.
bool ZelvTransform::AcceptsSourceLayout(uint32_t layout) const {
  return layout != kNoLayout &&
         (layout == nativeSource_[0] || layout == nativeSource_[1] || layout == nativeSource_[2]);
}

bool ZelvTransform::AcceptsDestinationLayout(uint32_t layout) const {
  return layout != kNoLayout && (layout == nativeDestination_[0] || layout == nativeDestination_[1]);
}

// Default for transforms with one fixed layout on each side. One that accepts several needs the
// layout arguments that are dropped here.
void ZelvTransform::ApplyNative(const void* source, void* destination, uint32_t count, uint32_t, uint32_t,
                                ZelvRunState&) {
  ApplyPixels(source, destination, count);
}

// Treats the block as one unbroken run of pixels, so rows must follow each other without padding.
// Kernels take a 32-bit count, hence the chunks: 65536 by 65536 pixels are run as four chunks of
// 0x40000000.
void ZelvTransform::ApplyPackedBlock(const void* source, void* destination, uint32_t rows, uint32_t columns,
                                     uint32_t sourceLayout, uint32_t destinationLayout, ZelvRunState& state) {
  const uint64_t n = uint64_t(rows) * columns;
  const uint32_t chunk = 0x40000000u;
  const int32_t ps = PixelSize(sourceLayout), pd = PixelSize(destinationLayout);
  for (uint64_t done = 0; done < n;) {
    const uint32_t c = uint32_t(n - done < chunk ? n - done : chunk);
    ApplyNative(Offset(source, done * ps), Offset(destination, done * pd), c, sourceLayout, destinationLayout, state);
    done += c;
  }
}

// Tries the cases in a fixed order: source alignment, destination alignment, no-op, source layout,
// destination layout. Each mismatch is handled by converting blocks through scratch and calling
// this method again with that mismatch gone, so the recursion ends.
void ZelvTransform::PackedDispatch(const void* source, uint32_t sl, void* destination, uint32_t dl, uint32_t rows,
                                   uint32_t columns, uint32_t flags, ZelvRunState& state) {
  const int32_t ps = PixelSize(sl), pd = PixelSize(dl);
  // Byte offset of a pixel in a packed block without row padding, computed in 64 bits so that
  // large images do not wrap.
  auto at = [&](uint32_t r, uint32_t c, int32_t size) { return (uint64_t(r) * columns + c) * uint64_t(size); };
  // In place is safe only from the same start with pixels that do not grow:
  // anything else would overwrite source pixels before they are read.
  const uint64_t count = uint64_t(rows) * columns;
  const uintptr_t s0 = reinterpret_cast<uintptr_t>(source), d0 = reinterpret_cast<uintptr_t>(destination);
  // Ranges that merely touch do not overlap: 100 source pixels of 4 bytes at address 1000 allow a
  // destination at 1400 but not at 1396. From the same start, 8-byte pixels may become 4-byte
  // ones, not the reverse. Layouts of size 0 occupy no memory and skip the test.
  if (ps > 0 && pd > 0 && s0 < d0 + count * pd && d0 < s0 + count * ps && !(s0 == d0 && pd <= ps))
    ThrowZelvException(kUnsupportedPacking);
  if (!ZelvLayoutIsAligned(sl, source)) {
    ZelvCheckStack(&state, 0);
    alignas(16) uint8_t scratch[8192];
    ZelvForEachBlock(rows, columns, ps, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
      // Blocks are copied as raw bytes with no layout change, so the next pass sees the same
      // pixels at an aligned address.
      std::memcpy(scratch, Offset(source, at(r, c, ps)), size_t(h) * w * ps);
      PackedDispatch(scratch, sl, Offset(destination, at(r, c, pd)), dl, h, w, flags, state);
    });
    return;
  }
  if (!ZelvLayoutIsAligned(dl, destination)) {
    ZelvCheckStack(&state, 0);
    alignas(16) uint8_t scratch[8192];
    ZelvForEachBlock(rows, columns, pd, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
      PackedDispatch(Offset(source, at(r, c, ps)), sl, scratch, dl, h, w, flags, state);
      std::memcpy(Offset(destination, at(r, c, pd)), scratch, size_t(h) * w * pd);
    });
    return;
  }
  if (IsNOP()) {
    // A no-op of kind 1 gives a constant answer and does not read the source. The value is full
    // scale, 0x8000 in 'G15K' and 255 in 'g8k0', or 0 in 'g8w0', where the sense is reversed.
    // Other destination layouts are refused.
    if (kind_ == 1) {
      uint8_t* d = static_cast<uint8_t*>(destination);
      if (dl == F("G15K")) {
        for (uint64_t i = 0; i < count; ++i) {
          const uint16_t v = 0x8000;
          std::memcpy(d + 2 * i, &v, 2);
        }
      } else if (dl == F("g8k0") || dl == F("g8w0")) {
        for (uint64_t done = 0; done < count;) {
          const uint32_t n = uint32_t(count - done < 0x40000000u ? count - done : 0x40000000u);
          ZelvFillSlot(0)(d + done, n, dl == F("g8k0") ? 255 : 0);
          done += n;
        }
      } else {
        ThrowZelvException(kUnsupportedPacking);
      }
      return;
    }
    // With no colour work to do, only the layout changes, so one kernel call per chunk replaces
    // the two-step route through a native layout.
    for (uint64_t done = 0; done < count;) {
      const uint32_t n = uint32_t(count - done < 0x40000000u ? count - done : 0x40000000u);
      Convert(Offset(source, done * ps), Offset(destination, done * pd), n, sl, dl, flags, state);
      done += n;
    }
    return;
  }
  if (!AcceptsSourceLayout(sl)) {
    // Despite its name the call yields a layout, not a yes or no. If the transform accepts that
    // equivalent it is used, otherwise the first native layout is.
    const uint32_t equivalent = ZelvLayoutIsGenericPlanar(sl);
    const uint32_t mid = AcceptsSourceLayout(equivalent) ? equivalent : nativeSource_[0];
    const int32_t pm = PixelSize(mid);
    ZelvCheckStack(&state, 0);
    alignas(16) uint8_t scratch[8192];
    // Blocks are sized by the intermediate pixel, since that is what scratch holds. The source and
    // destination offsets use their own pixel sizes.
    ZelvForEachBlock(rows, columns, pm, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
      Convert(Offset(source, at(r, c, ps)), scratch, h * w, sl, mid, flags, state);
      PackedDispatch(scratch, mid, Offset(destination, at(r, c, pd)), dl, h, w, flags, state);
    });
    return;
  }
  // The only branch that runs the transform's own code. Its stack check passes 0x4800, where the
  // scratch branches pass 0.
  if (AcceptsDestinationLayout(dl)) {
    ZelvCheckStack(&state, 0x4800);
    ApplyPackedBlock(source, destination, rows, columns, sl, dl, state);
    return;
  }
  // The source is already acceptable here and only the destination is not. The nested call writes
  // the first native layout into scratch, and the kernel then converts it to what was asked.
  const uint32_t mid = nativeDestination_[0];
  const int32_t pm = PixelSize(mid);
  ZelvCheckStack(&state, 0);
  alignas(16) uint8_t scratch[8192];
  ZelvForEachBlock(rows, columns, pm, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
    PackedDispatch(Offset(source, at(r, c, ps)), sl, scratch, mid, h, w, flags, state);
    Convert(scratch, Offset(destination, at(r, c, pd)), h * w, mid, dl, flags, state);
  });
}

// A descriptor with layout 0 describes separate planes, any other value a packed buffer. A
// transform may first take the whole job through TryApplyBuffers; if it declines, the planar sides
// are brought to packed form here.
void ZelvTransform::ApplyBuffers(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination,
                                 uint32_t rows, uint32_t columns, uint32_t flags, ZelvRunState& state) {
  if (TryApplyBuffers(source, destination, rows, columns)) return;
  if (source.layout && destination.layout) {
    PackedDispatch(source.planes[0].base, source.layout, destination.planes[0].base, destination.layout, rows, columns,
                   flags, state);
    return;
  }
  if (source.layout) {
    // The packed layout is derived from the destination planes, so the scatter kernel only has to
    // spread finished pixels and does not convert them.
    const uint32_t mid = ZelvPackedLayout(destination);
    const int32_t pm = PixelSize(mid);
    ZelvCheckStack(&state, 0);
    alignas(16) uint8_t scratch[8192];
    ZelvForEachBlock(rows, columns, pm, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
      ZelvBufferDescriptor s{}, d{};
      ZelvSubBlock(s, source, int32_t(r), int32_t(c), columns);
      ZelvSubBlock(d, destination, int32_t(r), int32_t(c), columns);
      PackedDispatch(s.planes[0].base, s.layout, scratch, mid, h, w, flags, state);
      if (!ZelvSlot<ZelvScatterKernel>(146)(scratch, mid, &d, h, w)) ThrowZelvException(kUnsupportedPacking);
    });
    return;
  }
  const uint32_t mid = ZelvPackedLayout(source);
  // A source without pixel data has nothing to gather. It is restated as a packed 'null' buffer
  // that keeps only its position, and the nonzero layout sends the second call down a packed path.
  if (mid == F("null")) {
    ZelvBufferDescriptor s = ZelvPackedDescriptor(F("null"), nullptr);
    s.position[0] = source.position[0];
    s.position[1] = source.position[1];
    ApplyBuffers(s, destination, rows, columns, flags, state);
    return;
  }
  const int32_t pm = PixelSize(mid);
  ZelvCheckStack(&state, 0);
  alignas(16) uint8_t scratch[8192];
  ZelvForEachBlock(rows, columns, pm, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
    ZelvBufferDescriptor s{}, d{};
    ZelvSubBlock(s, source, int32_t(r), int32_t(c), columns);
    ZelvSubBlock(d, destination, int32_t(r), int32_t(c), columns);
    // After gathering, the source is packed and the call is repeated. A planar destination then
    // takes the scatter branch above, so planar to planar uses two scratch blocks on nested
    // frames.
    if (!ZelvSlot<ZelvGatherKernel>(145)(&s, scratch, mid, h, w)) ThrowZelvException(kUnsupportedPacking);
    ZelvBufferDescriptor packed = ZelvPackedDescriptor(mid, scratch);
    // ZelvPackedDescriptor leaves the position at zero, so it is copied by hand. Otherwise every
    // block would claim to start at the origin.
    packed.position[0] = s.position[0];
    packed.position[1] = s.position[1];
    ApplyBuffers(packed, d, h, w, flags, state);
  });
}

void ZelvTransform::Apply(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                          uint32_t columns, uint32_t flags) {
  // An empty area returns before the use bracket opens, so it does not touch the object at all.
  if (rows == 0 || columns == 0) return;
  UseGuard use(this);
  // For 8-bit transforms the byte handed to the conversion kernels is cleared and the other flags
  // are kept: 0x1FF becomes 0x100.
  if (eightBit_) flags &= ~0xFFu;
  ZelvApplyDispatch(this, source, destination, rows, columns, flags);
}

// Wraps a run as a single row of packed pixels. Both layouts must be nonzero, since ApplyBuffers
// reads 0 as planar. A long run can still be shared among threads, as single rows are cut by
// columns.
void ZelvTransform::ApplyRun(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                             uint32_t destinationLayout, uint32_t flags) {
  if (count == 0) return;
  Apply(ZelvPackedDescriptor(sourceLayout, source), ZelvPackedDescriptor(destinationLayout, destination), 1, count,
        flags);
}

// ---- composite transforms -------------------------------------------------------

ZelvConcatTransform::ZelvConcatTransform(ZelvTransform* first, ZelvTransform* second)
    : ZelvTransform(first->Context(), nullptr, second->Kind(), first->SourceSpace(), second->DestinationSpace(),
                    first->SourceFlat(), second->DestinationFlat(), first->EightBit() || second->EightBit()),
      first_(first),
      second_(second) {
  // The base class derives layouts from the colour spaces alone. The outer ends may accept others,
  // so their own lists replace those.
  for (int i = 0; i < 3; ++i) nativeSource_[i] = first->NativeSource(i);
  for (int i = 0; i < 2; ++i) nativeDestination_[i] = second->NativeDestination(i);
  first->Retain();
  second->Retain();
}

// Clearing the pointers makes a repeated call release nothing.
void ZelvConcatTransform::ReleaseParts() {
  if (first_) first_->Release();
  if (second_) second_->Release();
  first_ = second_ = nullptr;
}

// Brings both parts into use or neither: if the second fails, the first is ended again before the
// error goes on.
void ZelvConcatTransform::Lock() {
  first_->BeginUse();
  try {
    second_->BeginUse();
  } catch (...) {
    first_->EndUse();
    throw;
  }
}

void ZelvConcatTransform::Unlock() {
  first_->EndUse();
  second_->EndUse();
}

void ZelvConcatTransform::ApplyBuffers(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination,
                                       uint32_t rows, uint32_t columns, uint32_t flags, ZelvRunState& state) {
  ZelvCheckStack(&state, 0);
  const uint32_t mid = first_->NativeDestination(0);
  const int32_t pm = PixelSize(mid);
  // If a packed destination has pixels as large as the intermediate ones, it serves as the
  // intermediate buffer and the second part runs in place over it. PackedDispatch permits that, as
  // start and size are the same. It saves cutting the job into blocks.
  if (destination.layout && ZelvLayoutPixelSize(destination.layout) == pm) {
    ZelvBufferDescriptor inMid = destination;
    inMid.layout = mid;
    first_->ApplyBuffers(source, inMid, rows, columns, flags, state);
    second_->ApplyBuffers(inMid, destination, rows, columns, flags, state);
    return;
  }
  alignas(16) uint8_t scratch[8192];
  // Otherwise each block passes through both parts before the next begins, so one scratch buffer
  // is enough for an image of any size. The block's position goes with it into the second part.
  ZelvForEachBlock(rows, columns, pm, [&](uint32_t r, uint32_t c, uint32_t h, uint32_t w) {
    ZelvBufferDescriptor s{}, d{};
    ZelvSubBlock(s, source, int32_t(r), int32_t(c), columns);
    ZelvSubBlock(d, destination, int32_t(r), int32_t(c), columns);
    ZelvBufferDescriptor m = ZelvPackedDescriptor(mid, scratch);
    m.position[0] = s.position[0];
    m.position[1] = s.position[1];
    first_->ApplyBuffers(s, m, h, w, flags, state);
    second_->ApplyBuffers(m, d, h, w, flags, state);
  });
}

// Joins two transforms whose meeting ends agree in space and flatness, and throws if they do not.
// No-ops are dropped where possible, so the result may be one of the arguments with an added
// reference.
ZelvTransform* ZelvConcatenate(ZelvTransform* first, ZelvTransform* second) {
  if (first->DestinationSpace() != second->SourceSpace() || first->DestinationFlat() != second->SourceFlat())
    ThrowZelvException(kBadConcatenation);
  // Kind must be 0 here: a no-op of kind 1 replaces the colour by a constant and cannot be
  // skipped.
  if (first->IsNOP() && first->Kind() == 0) {
    second->Retain();
    return second;
  }
  if (!second->IsNOP()) return ZelvNew<ZelvConcatTransform>(first->Context()->Allocator(), first, second);
  // A constant answer does not depend on what comes before it, so the whole chain shrinks to one
  // no-op that takes the first transform's source space.
  if (second->Kind() == 1)
    return ZelvNOPTransform::Make(first->Context(), 1, first->SourceSpace(), first->SourceFlat());
  first->Retain();
  return first;
}

ZelvWrapperTransform::ZelvWrapperTransform(ZelvTransform* inner, ZelvPooled** pool)
    : ZelvTransform(inner->Context(), pool, inner->Kind(), inner->SourceSpace(), inner->DestinationSpace(),
                    inner->SourceFlat(), inner->DestinationFlat(), inner->EightBit()),
      inner_(inner) {
  nativeSource_[0] = inner->NativeSource(0);
  nativeSource_[1] = inner->NativeSource(1);
  nativeDestination_[0] = inner->NativeDestination(0);
  inner->Retain();
}

void ZelvWrapperTransform::ReleaseParts() {
  if (inner_) inner_->Release();
  inner_ = nullptr;
}

ZelvBinaryWrapper::ZelvBinaryWrapper(ZelvTransform* inner, ZelvProfile* source, ZelvProfile* destination,
                                     uint32_t intent, bool blackPoint, uint32_t engine, uint32_t engineOption)
    : ZelvWrapperTransform(inner, &inner->Context()->BinaryWrappers()),
      source_(source),
      destination_(destination),
      intent_(intent),
      blackPoint_(blackPoint),
      engine_(engine),
      engineOption_(engineOption) {
  // The source must not be null, the destination may be. The cache compares these pointers, and
  // holding references keeps an address from being reused by another profile while the entry
  // exists.
  source->Retain();
  if (destination) destination->Retain();
}

// Drops the profiles first, then lets the base release the inner transform; leaving out the base
// call would leak it.
void ZelvBinaryWrapper::ReleaseParts() {
  if (source_) source_->Release();
  if (destination_) destination_->Release();
  source_ = destination_ = nullptr;
  ZelvWrapperTransform::ReleaseParts();
}

ZelvOptimizedWrapper::ZelvOptimizedWrapper(ZelvTransform* optimized, ZelvTransform* from, bool quality)
    : ZelvWrapperTransform(optimized, &optimized->Context()->OptimizedWrappers()), quality_(quality), from_(from) {
  // `from` is the key that Lookup compares by address, so it has to stay alive as long as this
  // entry does.
  from->Retain();
}

// The optimised form stands in for the transform it was made from, so the wrapper is valid only
// while both are.
void ZelvOptimizedWrapper::CheckValid() const {
  inner_->CheckValid();
  from_->CheckValid();
}

void ZelvOptimizedWrapper::ReleaseParts() {
  if (from_) from_->Release();
  from_ = nullptr;
  ZelvWrapperTransform::ReleaseParts();
}

// Walks the context's pool for an entry with the same original and quality. A hit comes back with
// an added reference, a miss as null.
ZelvTransform* ZelvOptimizedWrapper::Lookup(ZelvTransform* from, bool quality) {
  for (ZelvPooled* p = from->Context()->OptimizedWrappers(); p; p = p->NextInPool()) {
    auto* w = static_cast<ZelvOptimizedWrapper*>(p);
    if (w->from_ == from && w->quality_ == uint8_t(quality)) {
      w->Retain();
      return w;
    }
  }
  return nullptr;
}

// If an entry exists, `optimized` is ignored and the earlier form is returned. The caller keeps
// its own references either way.
ZelvTransform* ZelvOptimizedWrapper::Find(ZelvTransform* optimized, ZelvTransform* from, bool quality) {
  if (ZelvTransform* found = Lookup(from, quality)) return found;
  return ZelvNew<ZelvOptimizedWrapper>(from->Context()->Allocator(), optimized, from, quality);
}

ZelvTransform* ZelvBinaryWrapper::Find(ZelvTransform* transform, ZelvProfile* source, ZelvProfile* destination,
                                       uint32_t intent, bool blackPoint, uint32_t engine, uint32_t engineOption,
                                       uint32_t kind) {
  // Every parameter of the request is part of the key. `kind` keeps a gamut test apart from a
  // colour transform between the same profiles. A new entry takes its kind from `transform`, so
  // the two must agree or later searches will miss it.
  ZelvGlobals* context = transform->Context();
  for (ZelvPooled* p = context->BinaryWrappers(); p; p = p->NextInPool()) {
    auto* w = static_cast<ZelvBinaryWrapper*>(p);
    if (w->source_ == source && w->destination_ == destination && w->intent_ == intent &&
        w->blackPoint_ == uint8_t(blackPoint) && w->engine_ == engine && w->engineOption_ == engineOption &&
        w->Kind() == kind) {
      w->Retain();
      return w;
    }
  }
  return ZelvNew<ZelvBinaryWrapper>(context->Allocator(), transform, source, destination, intent, blackPoint, engine,
                                    engineOption);
}

ZelvInvertGrayTransform::ZelvInvertGrayTransform(ZelvGlobals* context)
    : ZelvTransform(context, nullptr, 0, F("GRAY"), F("GRAY"), false, false, false) {}

ZelvTransform* ZelvInvertGrayTransform::Make(ZelvGlobals* context) {
  return ZelvNew<ZelvInvertGrayTransform>(context->Allocator(), context);
}

// Mirrors 16-bit values on a scale that ends at 0x8000: 0x2000 becomes 0x6000. Larger values give
// 0, because the subtraction would wrap. Each pixel is read before it is written, so source and
// destination may be the same buffer.
void ZelvInvertGrayTransform::ApplyPixels(const void* source, void* destination, uint32_t count) {
  const uint8_t* s = static_cast<const uint8_t*>(source);
  uint8_t* d = static_cast<uint8_t*>(destination);
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t v;
    std::memcpy(&v, s + 2 * i, 2);
    v = v >= 0x8000 ? 0 : uint16_t(0x8000 - v);
    std::memcpy(d + 2 * i, &v, 2);
  }
}

// Kind 1 turns any space into a gray answer that is not flat. Other kinds keep space and flatness
// the same on both sides.
ZelvNOPTransform::ZelvNOPTransform(ZelvGlobals* context, uint32_t kind, uint32_t space, bool flat)
    : ZelvTransform(context, nullptr, kind, space, kind == 1 ? F("GRAY") : space, flat, kind == 1 ? false : flat,
                    false) {}

ZelvTransform* ZelvNOPTransform::Make(ZelvGlobals* context, uint32_t kind, uint32_t space, bool flat) {
  return ZelvNew<ZelvNOPTransform>(context->Allocator(), context, kind, space, flat);
}
