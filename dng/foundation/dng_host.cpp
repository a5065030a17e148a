/*
 * Supplies the default behaviour of the host: simple images, opcode objects chosen by id, area
 * tasks run with the host's allocator and sniffer, and reconciled size limits. Questions about a
 * negative go through a process-wide table of function pointers, so this code needs no definition
 * of the negative's class. Until a table is registered, those questions get neutral answers.
 */
#include "dng/foundation/dng_host.h"

#include <algorithm>
#include <atomic>
#include <new>

#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_area_task.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_opcode_list.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_opcodes.h"
#include "dng/foundation/dng_resample.h"
#include "dng/foundation/dng_simple_image.h"
#include "dng/foundation/dng_warp.h"

std::unique_ptr<dng_image> dng_host::MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType) {
  return std::make_unique<dng_simple_image>(bounds, planes, pixelType, Allocator());
}

std::unique_ptr<dng_opcode> dng_host::MakeOpcode(uint32 opcodeID, dng_stream& stream) {
  try {
    switch (opcodeID) {
      case dngOpcode_WarpRectilinear: return std::make_unique<dng_opcode_WarpRectilinear>(stream);
      case dngOpcode_WarpFisheye: return std::make_unique<dng_opcode_WarpFisheye>(stream);
      case dngOpcode_FixBadPixelsConstant: return std::make_unique<dng_opcode_FixBadPixelsConstant>(stream);
      case dngOpcode_FixBadPixelsList: return std::make_unique<dng_opcode_FixBadPixelsList>(stream);
      case dngOpcode_FixVignetteRadial: return std::make_unique<dng_opcode_FixVignetteRadial>(stream);
      case dngOpcode_TrimBounds: return std::make_unique<dng_opcode_TrimBounds>(stream);
      case dngOpcode_MapTable: return std::make_unique<dng_opcode_MapTable>(*this, stream);
      case dngOpcode_MapPolynomial: return std::make_unique<dng_opcode_MapPolynomial>(stream);
      case dngOpcode_GainMap: return std::make_unique<dng_opcode_GainMap>(*this, stream);
      case dngOpcode_DeltaPerRow: return std::make_unique<dng_opcode_DeltaPerRow>(*this, stream);
      case dngOpcode_DeltaPerColumn: return std::make_unique<dng_opcode_DeltaPerColumn>(*this, stream);
      case dngOpcode_ScalePerRow: return std::make_unique<dng_opcode_ScalePerRow>(*this, stream);
      case dngOpcode_ScalePerColumn: return std::make_unique<dng_opcode_ScalePerColumn>(*this, stream);
      default: break;
    }
    // An unrecognised id is not an error here: the object keeps the id and gets the stream like
    // the others.
    return std::make_unique<dng_opcode_Unknown>(*this, opcodeID, stream);
  } catch (const std::bad_alloc&) {
    // Callers see an allocation failure as the library's own memory-full error instead of a
    // standard exception; other exceptions pass through unchanged.
    dng_throw_memory_full();
  }
}

void dng_host::ApplyOpcodeList(dng_opcode_sequence& list, dng_negative& negative, std::unique_ptr<dng_image>& image) {
  list.Apply(*this, negative, image);
}

void dng_host::SniffForAbort() { dng_sniff_for_abort(fSniffer); }

bool dng_host::IsTransientError(int32 code) const {
  return code == dng_error_user_cancel || code == dng_error_memory_full;
}

void dng_host::PerformAreaTask(dng_area_task& task, const dng_int_rect& area) {
  dng_area_task::Perform(task, area, &Allocator(), fSniffer);
}

void dng_host::ResampleImage(const dng_image& srcImage, dng_image& dstImage) {
  dng_resample_image(srcImage, dstImage, srcImage.Bounds(), dstImage.Bounds(), *this, dng_resample_bicubic::Get());
}

// A size of 0 means unset, so each limit is applied only when nonzero. The maximum must be applied
// first, because the minimum is derived from the capped preferred size. With maximum 1024,
// preferred 2000 and no minimum, preferred becomes 1024 and minimum 980.
void dng_host::NormalizeSizes() {
  if (fMaximumSize) {
    fMinimumSize = std::min(fMinimumSize, fMaximumSize);
    fPreferredSize = std::min(fPreferredSize, fMaximumSize);
  }
  if (fPreferredSize) {
    fMinimumSize = std::min(fMinimumSize, fPreferredSize);
  } else if (fMaximumSize) {
    fPreferredSize = fMaximumSize;
  }
  if (fMinimumSize == 0) {
    struct step {
      uint32 low, high;
    };
    static constexpr step kSteps[] = {{160, 256}, {490, 512}, {980, 1024}, {1470, 1536}, {1960, 2048}};
    fMinimumSize = fPreferredSize;
    // The ranges do not overlap, so at most one step matches. A preferred size between steps, such
    // as 700, keeps itself as the minimum; if no size is set at all, the minimum stays 0.
    for (const step& s : kSteps) {
      if (fPreferredSize >= s.low && fPreferredSize <= s.high) fMinimumSize = s.low;
    }
  }
}

namespace {
// Shared by all hosts and not owned: a registered table must stay alive while any host may still
// use it.
std::atomic<const dng_negative_queries*> gNegativeQueries{nullptr};
}  // namespace

// Passing null returns the hosts to their neutral answers.
void dng_set_negative_queries(const dng_negative_queries* queries) { gNegativeQueries.store(queries); }

void dng_host::SetNegativeIsPreview(dng_negative& negative) {
  if (const dng_negative_queries* q = gNegativeQueries.load()) q->setIsPreview(negative);
}

uint32 dng_host::NegativeColorChannels(const dng_negative& negative) const {
  // Loaded once, so the null test and the call use the same table even if another thread registers
  // a new one in between.
  const dng_negative_queries* q = gNegativeQueries.load();
  return q ? q->colorChannels(negative) : 0;
}

real64 dng_host::NegativePixelAspect(const dng_negative& negative) const {
  const dng_negative_queries* q = gNegativeQueries.load();
  return q ? q->pixelAspect(negative) : 1.0;
}
