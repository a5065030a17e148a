// The context every operation of the DNG library receives: memory, the
// abort sniffer, reader options, the area-task runner and the rule for
// which failures are transient. (The object factories join it with the
// classes they make.)
#pragma once

#include <memory>

#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_rect.h"
#include "dng/foundation/dng_types.h"

class dng_abort_sniffer;
class dng_area_task;
class dng_image;
class dng_negative;
class dng_opcode;
class dng_opcode_sequence;
class dng_stream;

// How the file layer answers questions about a negative, registered by
// the negative itself; without it the host's answers are the neutral ones.
struct dng_negative_queries {
  void (*setIsPreview)(dng_negative& negative);
  uint32 (*colorChannels)(const dng_negative& negative);
  real64 (*pixelAspect)(const dng_negative& negative);
};
void dng_set_negative_queries(const dng_negative_queries* queries);

class dng_host {
 public:
  // Neither is owned; both outlive the host. A null allocator means
  // gDefaultDNGAllocator.
  explicit dng_host(dng_memory_allocator* allocator = nullptr, dng_abort_sniffer* sniffer = nullptr)
      : fAllocator(allocator), fSniffer(sniffer) {}
  virtual ~dng_host() = default;
  dng_host(const dng_host&) = delete;
  dng_host& operator=(const dng_host&) = delete;

  dng_memory_allocator& Allocator() const { return fAllocator ? *fAllocator : gDefaultDNGAllocator; }
  dng_abort_sniffer* Sniffer() const { return fSniffer; }

  virtual std::unique_ptr<dng_memory_block> Allocate(uint64 size) { return Allocator().Allocate(size); }

  // A simple image from the host's allocator; tiled hosts replace it.
  virtual std::unique_ptr<dng_image> MakeImage(const dng_int_rect& bounds, uint32 planes, uint32 pixelType);

  // Waits for the sniffer's priority, then polls it.
  void SniffForAbort();

  virtual uint32 TargetDNGVersion() const { return fTargetDNGVersion; }
  virtual bool WantsLinearDNG(const dng_negative* /*negative*/) const { return fSaveLinearDNG; }

  // Transient failures (user cancel, memory full) end a whole operation;
  // any other failure in an optional step only makes that part absent.
  virtual bool IsTransientError(int32 code) const;

  // On the calling thread; a multi-threaded host replaces both.
  virtual void PerformAreaTask(dng_area_task& task, const dng_int_rect& area);
  virtual uint32 AreaTaskThreadCount() const { return 1; }

  // The destination's full bounds from the source's, with the bicubic kernel.
  virtual void ResampleImage(const dng_image& srcImage, dng_image& dstImage);

  bool NeedsMeta() const { return fNeedsMeta; }
  void SetNeedsMeta(bool needs) { fNeedsMeta = needs; }
  bool NeedsImage() const { return fNeedsImage; }
  void SetNeedsImage(bool needs) { fNeedsImage = needs; }
  bool ForPreview() const { return fForPreview; }
  void SetForPreview(bool preview) { fForPreview = preview; }
  uint32 MinimumSize() const { return fMinimumSize; }
  void SetMinimumSize(uint32 size) { fMinimumSize = size; }
  uint32 PreferredSize() const { return fPreferredSize; }
  void SetPreferredSize(uint32 size) { fPreferredSize = size; }
  uint32 MaximumSize() const { return fMaximumSize; }
  void SetMaximumSize(uint32 size) { fMaximumSize = size; }
  real64 Scale() const { return fScale; }
  void SetScale(real64 scale) { fScale = scale; }
  void SetTargetDNGVersion(uint32 version) { fTargetDNGVersion = version; }
  bool SaveLinearDNG() const { return fSaveLinearDNG; }
  void SetSaveLinearDNG(bool linear) { fSaveLinearDNG = linear; }
  bool KeepOriginalFile() const { return fKeepOriginalFile; }
  void SetKeepOriginalFile(bool keep) { fKeepOriginalFile = keep; }

  // The opcode of the id read from the stream (which holds the rest of its
  // record); ids without a class of their own give dng_opcode_Unknown.
  virtual std::unique_ptr<dng_opcode> MakeOpcode(uint32 opcodeID, dng_stream& stream);
  // Each opcode in order, when it agrees to run on the negative.
  virtual void ApplyOpcodeList(dng_opcode_sequence& list, dng_negative& negative, std::unique_ptr<dng_image>& image);
  // An opcode skipped for a preview marks the negative as a preview.
  virtual void SetNegativeIsPreview(dng_negative& negative);
  // What opcodes need to know of the negative: its colour channel count (0
  // when not known) and pixel aspect ratio. The negative's class lives in the
  // file layer, which registers the answers (dng_set_negative_queries).
  virtual uint32 NegativeColorChannels(const dng_negative& negative) const;
  virtual real64 NegativePixelAspect(const dng_negative& negative) const;

  // Makes minimum <= preferred <= maximum and derives a missing minimum
  // from the preferred size's standard preview step.
  void NormalizeSizes();

 private:
  dng_memory_allocator* fAllocator;
  dng_abort_sniffer* fSniffer;
  bool fNeedsMeta = true;
  bool fNeedsImage = true;
  bool fForPreview = false;
  uint32 fMinimumSize = 0;
  uint32 fPreferredSize = 0;
  uint32 fMaximumSize = 0;
  real64 fScale = 1.0;
  uint32 fTargetDNGVersion = 0;
  bool fSaveLinearDNG = false;
  bool fKeepOriginalFile = false;
};
