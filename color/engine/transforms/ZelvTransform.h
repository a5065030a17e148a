// The base of every colour transform and its apply paths: buffers of any
// layout are brought, block by block through stack scratch, into the layouts
// a transform's kernels accept; large jobs are split over worker threads.
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/interface/ZelvStatus.h"
#include "color/engine/transforms/ZelvBufferLayout.h"

class ZelvProfile;
struct ZelvXYZtoRGBMatrixRecord;
struct ZelvRGBtoXYZMatrixRecord;
struct ZelvRGBtoRGBMatrixRecord;
struct ZelvOverRangeMatrixRecord;
struct ZelvShaderResource;
struct ZelvString;

class ZelvTransform : public ZelvPooled {
 public:
  ZelvTransform(ZelvGlobals* context, ZelvPooled** pool, uint32_t kind, uint32_t sourceSpace, uint32_t destinationSpace,
                bool sourceFlat, bool destinationFlat, bool eightBit);

  virtual uint32_t SourceChannels() const;
  virtual void ApplyBuffers(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                            uint32_t columns, uint32_t flags, ZelvRunState& state);
  virtual bool TryApplyBuffers(const ZelvBufferDescriptor&, const ZelvBufferDescriptor&, uint32_t, uint32_t) {
    return false;
  }
  virtual void ApplyNative(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                           uint32_t destinationLayout, ZelvRunState& state);
  virtual bool IsNOP() const { return false; }
  virtual bool IsSampleable() const { return kind_ != 1 || IsNOP(); }
  virtual bool IsOverRange() const { return overRange_ != 0; }
  virtual bool CanOptimize() const { return false; }
  // The optimised form with one reference for the caller, or this
  // transform with one more reference when it has none.
  virtual ZelvTransform* MakeOptimized(bool quality);
  // The transform as curves around one matrix, in the records of the
  // optimised matrix transforms; false when it is not one.
  virtual bool GetXYZToRGBMatrixForm(ZelvXYZtoRGBMatrixRecord&) { return false; }
  virtual bool GetRGBToXYZMatrixForm(ZelvRGBtoXYZMatrixRecord&) { return false; }
  virtual bool GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord&) { return false; }
  virtual bool GetRGBToRGBOverRangeForm(ZelvOverRangeMatrixRecord&) { return false; }
  // The transform as GPU shader text and its resources; 'parm' from every
  // operation when it cannot describe itself. The name buffer holds
  // `capacity` bytes ('strO' when the name does not fit).
  virtual void ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t flag1,
                          uint8_t flag2) {
    (void)dialect, (void)index, (void)buffer, (void)capacity, (void)flag1, (void)flag2;
    ThrowZelvException(zelv_status::kParm);
  }
  virtual uint32_t ShaderKind(uint32_t) { ThrowZelvException(zelv_status::kParm); }
  virtual ZelvString* ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) {
    (void)dialect, (void)function, (void)out, (void)flag;
    ThrowZelvException(zelv_status::kParm);
  }
  virtual uint32_t ShaderResourceCount(uint32_t) { ThrowZelvException(zelv_status::kParm); }
  virtual uint32_t ShaderResourceSize(uint32_t, uint32_t) { ThrowZelvException(zelv_status::kParm); }
  virtual void ShaderResource(uint32_t dialect, const char* function, uint32_t index, ZelvShaderResource& record) {
    (void)dialect, (void)function, (void)index, (void)record;
    ThrowZelvException(zelv_status::kParm);
  }
  virtual bool HasWorkingMemory() const { return MemoryUsed() != 0; }
  virtual bool CanSplitAcrossThreads() const { return true; }
  virtual void ApplyPackedBlock(const void* source, void* destination, uint32_t rows, uint32_t columns,
                                uint32_t sourceLayout, uint32_t destinationLayout, ZelvRunState& state);
  virtual void ApplyPixels(const void* source, void* destination, uint32_t count) {
    (void)source, (void)destination, (void)count;
  }

  bool AcceptsSourceLayout(uint32_t layout) const;
  bool AcceptsDestinationLayout(uint32_t layout) const;

  // The whole job: in use for its duration, split over the workers when
  // large enough. `flags` is the apply word ('dth8', 'RstD', 'RLE ').
  void Apply(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
             uint32_t columns, uint32_t flags);
  void ApplyRun(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                uint32_t destinationLayout, uint32_t flags);

  uint32_t Kind() const { return kind_; }
  uint32_t SourceSpace() const { return sourceSpace_; }
  uint32_t DestinationSpace() const { return destinationSpace_; }
  bool SourceFlat() const { return sourceFlat_; }
  bool DestinationFlat() const { return destinationFlat_; }
  bool EightBit() const { return eightBit_; }
  uint32_t NativeSource(int i) const { return nativeSource_[i]; }
  uint32_t NativeDestination(int i) const { return nativeDestination_[i]; }

 protected:
  // Both buffers packed.
  void PackedDispatch(const void* source, uint32_t sourceLayout, void* destination, uint32_t destinationLayout,
                      uint32_t rows, uint32_t columns, uint32_t flags, ZelvRunState& state);

  uint32_t kind_;
  uint32_t sourceSpace_, destinationSpace_;
  uint8_t sourceFlat_, destinationFlat_, eightBit_;
  uint32_t nativeSource_[3];
  uint32_t nativeDestination_[2];
  uint8_t overRange_ = 0;
};

// The primary native layout of a colour space; -1 when it has none.
uint32_t ZelvNativeLayout(uint32_t space, bool eightBit);

// Visits the blocks of an area that fit 8192 bytes of pixels of `pixelSize`.
template <typename Visit>
void ZelvForEachBlock(uint32_t rows, uint32_t columns, int32_t pixelSize, Visit visit) {
  const uint64_t all = uint64_t(rows) * columns;
  const uint64_t fit = pixelSize > 0 ? 8192 / uint64_t(pixelSize) : all;
  const uint32_t n = uint32_t(all < fit ? all : fit);
  const uint32_t c = columns < n ? columns : n;
  const uint32_t r = rows < n / c ? rows : n / c;
  for (uint32_t r0 = 0; r0 < rows; r0 += r) {
    const uint32_t h = rows - r0 < r ? rows - r0 : r;
    for (uint32_t c0 = 0; c0 < columns; c0 += c) visit(r0, c0, h, columns - c0 < c ? columns - c0 : c);
  }
}

ZelvBufferDescriptor ZelvPackedDescriptor(uint32_t layout, const void* base);

// ---- composite and wrapper transforms -------------------------------------

class ZelvConcatTransform : public ZelvTransform {
 public:
  ZelvConcatTransform(ZelvTransform* first, ZelvTransform* second);
  ~ZelvConcatTransform() override { ReleaseParts(); }
  void ReleaseParts() override;
  void Lock() override;
  void Unlock() override;
  uint32_t SourceChannels() const override { return first_->SourceChannels(); }
  void ApplyBuffers(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                    uint32_t columns, uint32_t flags, ZelvRunState& state) override;
  bool IsSampleable() const override { return first_->IsSampleable() && second_->IsSampleable(); }
  bool IsOverRange() const override { return first_->IsOverRange() || second_->IsOverRange(); }
  bool HasWorkingMemory() const override { return first_->HasWorkingMemory() || second_->HasWorkingMemory(); }
  bool CanSplitAcrossThreads() const override {
    return first_->CanSplitAcrossThreads() && second_->CanSplitAcrossThreads();
  }
  bool CanOptimize() const override;
  ZelvTransform* MakeOptimized(bool quality) override;
  bool GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord& record) override;
  void ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t flag1,
                  uint8_t flag2) override;
  uint32_t ShaderKind(uint32_t dialect) override;
  ZelvString* ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) override;
  uint32_t ShaderResourceCount(uint32_t dialect) override;
  uint32_t ShaderResourceSize(uint32_t dialect, uint32_t index) override;
  void ShaderResource(uint32_t dialect, const char* function, uint32_t index, ZelvShaderResource& record) override;
  ZelvTransform* First() const { return first_; }
  ZelvTransform* Second() const { return second_; }

 private:
  ZelvTransform* first_;
  ZelvTransform* second_;
};

class ZelvWrapperTransform : public ZelvTransform {
 public:
  ZelvWrapperTransform(ZelvTransform* inner, ZelvPooled** pool);
  ~ZelvWrapperTransform() override { ReleaseParts(); }
  void ReleaseParts() override;
  void Lock() override { inner_->BeginUse(); }
  void Unlock() override { inner_->EndUse(); }
  uint32_t SourceChannels() const override { return inner_->SourceChannels(); }
  void ApplyBuffers(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                    uint32_t columns, uint32_t flags, ZelvRunState& state) override {
    inner_->ApplyBuffers(source, destination, rows, columns, flags, state);
  }
  bool IsSampleable() const override { return inner_->IsSampleable(); }
  bool IsOverRange() const override { return overRange_ != 0; }
  bool CanOptimize() const override { return inner_->CanOptimize(); }
  ZelvTransform* MakeOptimized(bool quality) override;
  bool GetXYZToRGBMatrixForm(ZelvXYZtoRGBMatrixRecord& r) override { return inner_->GetXYZToRGBMatrixForm(r); }
  bool GetRGBToXYZMatrixForm(ZelvRGBtoXYZMatrixRecord& r) override { return inner_->GetRGBToXYZMatrixForm(r); }
  bool GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord& r) override { return inner_->GetRGBToRGBMatrixForm(r); }
  bool GetRGBToRGBOverRangeForm(ZelvOverRangeMatrixRecord& r) override { return inner_->GetRGBToRGBOverRangeForm(r); }
  bool HasWorkingMemory() const override { return inner_->HasWorkingMemory(); }
  bool CanSplitAcrossThreads() const override { return inner_->CanSplitAcrossThreads(); }
  ZelvTransform* Inner() const { return inner_; }

 protected:
  ZelvTransform* inner_;
};

class ZelvBinaryWrapper : public ZelvWrapperTransform {
 public:
  ZelvBinaryWrapper(ZelvTransform* inner, ZelvProfile* source, ZelvProfile* destination, uint32_t intent,
                    bool blackPoint, uint32_t engine, uint32_t engineOption);
  ~ZelvBinaryWrapper() override { ReleaseParts(); }
  void ReleaseParts() override;
  // An equal wrapper of the context with one more reference, or a new one
  // around `transform`.
  static ZelvTransform* Find(ZelvTransform* transform, ZelvProfile* source, ZelvProfile* destination, uint32_t intent,
                             bool blackPoint, uint32_t engine, uint32_t engineOption, uint32_t kind);

 private:
  ZelvProfile* source_;
  ZelvProfile* destination_;
  uint32_t intent_;
  uint8_t blackPoint_;
  uint32_t engine_, engineOption_;
};

// An optimised form shared among requests for the same transform and
// quality.
class ZelvOptimizedWrapper : public ZelvWrapperTransform {
 public:
  ZelvOptimizedWrapper(ZelvTransform* optimized, ZelvTransform* from, bool quality);
  ~ZelvOptimizedWrapper() override { ReleaseParts(); }
  void CheckValid() const override;
  void ReleaseParts() override;
  // An equal wrapper of the context with one more reference, or a new one
  // around `optimized`.
  static ZelvTransform* Find(ZelvTransform* optimized, ZelvTransform* from, bool quality);
  // The equal wrapper with one more reference, or null; asked first, so
  // that a shared form is not built again.
  static ZelvTransform* Lookup(ZelvTransform* from, bool quality);
  ZelvTransform* From() const { return from_; }

 private:
  uint8_t quality_;
  ZelvTransform* from_;
};

class ZelvInvertGrayTransform : public ZelvTransform {
 public:
  explicit ZelvInvertGrayTransform(ZelvGlobals* context);
  static ZelvTransform* Make(ZelvGlobals* context);
  void ApplyPixels(const void* source, void* destination, uint32_t count) override;
};

class ZelvNOPTransform : public ZelvTransform {
 public:
  ZelvNOPTransform(ZelvGlobals* context, uint32_t kind, uint32_t space, bool flat);
  static ZelvTransform* Make(ZelvGlobals* context, uint32_t kind, uint32_t space, bool flat);
  bool IsNOP() const override { return true; }
  void ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity, uint8_t flag1,
                  uint8_t flag2) override;
  uint32_t ShaderKind(uint32_t dialect) override;
  ZelvString* ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) override;
  uint32_t ShaderResourceCount(uint32_t dialect) override;
  uint32_t ShaderResourceSize(uint32_t dialect, uint32_t index) override;
  void ShaderResource(uint32_t dialect, const char* function, uint32_t index, ZelvShaderResource& record) override;
};

// A new reference to the chain of two transforms; 'bCat' when they do not fit.
ZelvTransform* ZelvConcatenate(ZelvTransform* first, ZelvTransform* second);

// ---- worker threads ----------------------------------------------------------

// Processors of the machine, and whether they share cores (sysfs topology;
// none assumed when it cannot be read).
uint32_t ZelvProcessorCount();
bool ZelvHasHyperThreading();
// Workers for `processors` under the limit 'mThr' (which is lowered to the
// number when smaller).
uint32_t ZelvWorkerCount(uint32_t processors, bool hyperThreading, uint32_t& limit);

struct ZelvApplyPart {
  ZelvBufferDescriptor source;
  ZelvBufferDescriptor destination;
  uint32_t rows = 0, columns = 0;
};

// Cuts an area into at most k parts: by columns for a single row, else by
// rows, larger shares last. Returns the number of parts.
uint32_t ZelvSplitArea(const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination, uint32_t rows,
                       uint32_t columns, uint32_t k, ZelvApplyPart* parts);

class ZelvMPState {
 public:
  static ZelvMPState* Make(ZelvGlobals* context);
  ~ZelvMPState();
  uint32_t Workers() const { return workerCount_; }
  uint32_t MinimumArea() const { return 1024; }
  // False when busy (a nested apply); otherwise runs the job and raises the
  // first error of its parts once every part has finished.
  bool Run(ZelvTransform* transform, const ZelvBufferDescriptor& source, const ZelvBufferDescriptor& destination,
           uint32_t rows, uint32_t columns, uint32_t flags);
  // Parts run by each thread in the last job (tests look at the split).
  uint32_t LastPartCount() const { return lastParts_; }

  struct Impl;

 private:
  explicit ZelvMPState(ZelvGlobals* context);
  ZelvGlobals* context_;
  uint32_t workerCount_ = 0;
  uint32_t lastParts_ = 0;
  Impl* impl_ = nullptr;
};

void ZelvApplyDispatch(ZelvTransform* transform, const ZelvBufferDescriptor& source,
                       const ZelvBufferDescriptor& destination, uint32_t rows, uint32_t columns, uint32_t flags);
