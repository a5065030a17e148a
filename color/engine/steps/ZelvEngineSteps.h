// Engine steps: the elementary colour operations a profile-built transform is
// made of, linked into a chain. Every step carries the kernel record the
// pixel kernels read, so running a chain never calls a virtual function.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/kernels/ZelvKernelTypes.h"

class ICCEngineStep : public ZelvRoot {
 public:
  enum Kind : int32_t { kMatrix = 0, kCopy = 1, kSmallTable = 2, kLargeTable = 3, kGrid = 4, kQxP = 5, kCurve = 6 };

  ICCEngineStep(ZelvGlobals* context, int32_t kind) : ZelvRoot(context), kind_(kind) {}
  // Deletes the steps that follow too.
  ~ICCEngineStep() override;

  virtual uint32_t DataSize() const { return 0; }
  virtual void* Data() { return nullptr; }
  virtual void AllocateData() {}
  virtual void ReleaseData() {}
  virtual bool IsIdentity() const { return false; }
  virtual bool MergeWithNext() { return false; }

  int32_t StepKind() const { return kind_; }
  ICCEngineStep* Next() const { return next_; }
  ICCEngineStep*& NextRef() { return next_; }
  // Appends a chain at the end of this one.
  void SetNext(ICCEngineStep* step);
  // Runs this one step in place on float pixels (1.0 full scale).
  void Apply(float* pixels, uint32_t count, uint32_t stride) const;
  ZelvOpNode& Node() { return node_; }
  const ZelvOpNode& Node() const { return node_; }
  uint32_t Code() const { return node_.code; }

 protected:
  ZelvOpNode node_;
  int32_t kind_;
  ICCEngineStep* next_ = nullptr;
};

// Owns a chain while it is built, so that a throw deletes what was made.
class ZelvStepChain {
 public:
  ZelvStepChain() = default;
  explicit ZelvStepChain(ICCEngineStep* head) : head_(head) {}
  ~ZelvStepChain() { Reset(nullptr); }
  ZelvStepChain(const ZelvStepChain&) = delete;
  ZelvStepChain& operator=(const ZelvStepChain&) = delete;
  ZelvStepChain(ZelvStepChain&& o) noexcept : head_(o.Take()) {}

  ICCEngineStep* Head() const { return head_; }
  bool Empty() const { return head_ == nullptr; }
  void Append(ICCEngineStep* step);
  void Append(ZelvStepChain&& chain) { Append(chain.Take()); }
  void Prepend(ICCEngineStep* step);
  void Prepend(ZelvStepChain&& chain);
  void Reset(ICCEngineStep* head);
  ICCEngineStep* Take() {
    ICCEngineStep* h = head_;
    head_ = nullptr;
    return h;
  }
  uint32_t Length() const;

 private:
  ICCEngineStep* head_ = nullptr;
};

// Makes a step in the context's memory.
template <typename T, typename... Args>
T* ZelvNewStep(ZelvGlobals* context, Args&&... args) {
  return ZelvNew<T>(context->Allocator(), context, std::forward<Args>(args)...);
}

class ICCStep3by4Matrix : public ICCEngineStep {
 public:
  ICCStep3by4Matrix(ZelvGlobals* context, bool isFloat) : ICCEngineStep(context, kMatrix), float_(isFloat) {
    node_.params = &params_;
    SetIdentity();
  }
  void SetMatrix(const ZelvMatrix34& m);
  void SetIdentity();
  const ZelvMatrix34& Matrix() const { return m_; }
  bool IsFloat() const { return float_; }
  int32_t Shift() const { return params_.fixedShift; }
  const int32_t* Fixed() const { return fixed_; }
  const int32_t* FixedOffsets() const { return fixedOffset_; }
  bool IsIdentity() const override;
  bool MergeWithNext() override;

 private:
  ZelvMatrix34 m_{};
  bool float_;
  int32_t fixed_[9] = {};
  int32_t fixedOffset_[3] = {};
  ZelvMatrixParams params_;
};

class ICCStepQxPMatrix : public ICCEngineStep {
 public:
  // Q * P coefficients row by row, then Q offsets; 'bPro' for sizes past the limits.
  ICCStepQxPMatrix(ZelvGlobals* context, uint32_t q, uint32_t p, const float* values);
  ~ICCStepQxPMatrix() override;

 private:
  float* values_ = nullptr;
  ZelvQxPParams params_;
};

class ICCStep1toNCopy : public ICCEngineStep {
 public:
  ICCStep1toNCopy(ZelvGlobals* context, uint32_t n) : ICCEngineStep(context, kCopy) {
    params_.channels = n;
    node_.code = 22;
    node_.params = &params_;
  }
  bool IsIdentity() const override { return params_.channels == 1; }
  uint32_t Channels() const { return params_.channels; }

 private:
  ZelvReplicateParams params_;
};

class ICCStepMDTable : public ICCEngineStep {
 public:
  ICCStepMDTable(ZelvGlobals* context, bool isFloat) : ICCEngineStep(context, kGrid), float_(isFloat) {
    node_.code = 17;
    node_.params = &params_;
  }
  ~ICCStepMDTable() override { ReleaseData(); }
  // Inputs 1..15, outputs 1..16, every count at least 2; 'bPro' otherwise.
  void SetShape(uint32_t inputSpace, uint32_t outputSpace, uint32_t inputs, uint32_t outputs, const uint32_t* points,
                bool overRange);
  uint64_t NodeCount() const;
  uint32_t DataSize() const override;
  void* Data() override { return float_ ? static_cast<void*>(gridFloat_) : static_cast<void*>(grid16_); }
  void AllocateData() override;
  void ReleaseData() override;
  bool IsIdentity() const override;
  bool IsFloat() const { return float_; }
  uint16_t* Grid16() { return grid16_; }
  float* GridFloat() { return gridFloat_; }
  const ZelvGridParams& Params() const { return params_; }

 private:
  bool float_;
  uint16_t* grid16_ = nullptr;
  float* gridFloat_ = nullptr;
  ZelvGridParams params_;
};

class ICCMPECurveSegment : public ZelvRoot {
 public:
  // A formula segment ('parf') of function type 0, 1 or 2.
  ICCMPECurveSegment(ZelvGlobals* context, uint32_t type, uint32_t count, const float* params);
  // A sampled segment ('samf'); the first of the count + 1 samples is filled
  // in when the segment joins its curve.
  ICCMPECurveSegment(ZelvGlobals* context, uint32_t count, const float* samples);
  uint32_t kind = 0;
  uint32_t type = 0;
  float params[5] = {};
  std::vector<float> samples;
};

class ICCStepMPECurve : public ICCEngineStep {
 public:
  // 'bPro' for 0 segments or more than 2^30.
  ICCStepMPECurve(ZelvGlobals* context, uint32_t channel, uint32_t count, const float* breakpoints);
  ~ICCStepMPECurve() override;
  // Takes the segment; a sampled one gets its first sample from the curve so far.
  void AddSegment(ICCMPECurveSegment* segment);

 private:
  std::vector<float> breakpoints_;
  std::vector<ICCMPECurveSegment*> segmentObjects_;
  std::vector<ZelvCurveSegment> segments_;
  ZelvSegmentedCurveParams params_;
};

// ---- one-dimensional tables ------------------------------------------------

class ICCStep1DTable : public ICCEngineStep {
 public:
  enum Type : int32_t { kSampled = 0, kGamma = 1, kSqrt = 2, kPara3 = 3, kPara4 = 4, kExtended = 5 };

  ICCStep1DTable(ZelvGlobals* context, int32_t kind, uint32_t channel, uint32_t last);
  ~ICCStep1DTable() override;

  bool IsDecreasing() const { return E(0) > E(last_); }
  void Complement();
  void Mirror();
  void Invert();
  double Evaluate(double x) const;
  uint32_t Channel() const { return channel_; }
  uint32_t LastIndex() const { return last_; }
  bool SameAs(const ICCStep1DTable* other) const;
  void SetFixed(uint32_t k, int32_t v);
  int32_t GetFixed(uint32_t k) const;
  void SetValue(uint32_t k, double x);
  double GetValue(uint32_t k) const { return E(k); }
  bool IsIdentity() const override;
  bool MergeWithNext() override;

  int32_t Type() const { return type_; }
  void SetType(int32_t type);
  void MakeMonotone();
  void Smooth(int32_t halfWidth, int32_t passes);
  void FitExtension();
  void SetExtension(double p, double s, double c0, double o);
  // Sets the parameters (g..f, then the eighth) and refreshes the kernel record.
  void SetParameters(const double* p, uint32_t count);
  const float* Parameters() const { return params_; }
  const float* Extension() const { return ext_; }
  int32_t LastVarying() const { return lastVarying_; }
  // Fills the entries of a gamma table from its parameter.
  void FillGamma();
  void SetEntriesIdentity();
  // Appends the PostScript text of the curve.
  void WritePostScript(std::string& text) const;

 protected:
  float E(uint32_t k) const { return entries_[k]; }
  float& E(uint32_t k) { return entries_[k]; }
  void RefreshGuards() {
    entries_[-1] = entries_[0];
    entries_[last_ + 1] = entries_[last_];
  }
  void RefreshNode();
  uint32_t FindLastVarying() const;

  uint32_t channel_;
  uint32_t last_;
  int32_t type_ = kSampled;
  int32_t lastVarying_ = 0;
  float params_[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  float ext_[4] = {1, 1, 0, 0};
  float* buffer_ = nullptr;   // guard, entries, guard, spare
  float* entries_ = nullptr;  // entry 0
  ZelvParametricCurve curve_{};
  ZelvCurveTail tail_{};
  ZelvCurveParams kparams_;
};

class ICCStepSmall1DTable : public ICCStep1DTable {
 public:
  ICCStepSmall1DTable(ZelvGlobals* context, uint32_t channel) : ICCStep1DTable(context, kSmallTable, channel, 2048) {}
  uint32_t DataSize() const override { return 8224; }
  void* Data() override { return buffer_; }
};

class ICCStepLarge1DTable : public ICCStep1DTable {
 public:
  ICCStepLarge1DTable(ZelvGlobals* context, uint32_t channel, uint32_t n)
      : ICCStep1DTable(context, kLargeTable, channel, n) {}
};

// Table makers (8-bit, 16-bit and parametric curves become tables).
ICCStep1DTable* ZelvMakeIdentityTable(ZelvGlobals* context, uint32_t channel);
ICCStep1DTable* ZelvMakeGammaTable(ZelvGlobals* context, uint32_t channel, double g, bool keep, bool smooth);
ICCStep1DTable* ZelvMakeParametric12(ZelvGlobals* context, uint32_t channel, double g, double a, double b, double c,
                                     bool keep, bool smooth);
ICCStep1DTable* ZelvMakeParametric34(ZelvGlobals* context, uint32_t channel, const double p[7], bool keep, bool smooth);
ICCStep1DTable* ZelvMakeSampledTable(ZelvGlobals* context, uint32_t channel, const uint16_t* samples, uint32_t m,
                                     bool extend);
ICCStep1DTable* ZelvMakeLinearTable(ZelvGlobals* context, uint32_t channel, double slope, bool extend);

// Removes identities and merges neighbours until nothing changes; a gray
// source then collapses into tone curves.
void ZelvSimplifyChain(uint32_t sourceSpace, uint32_t destinationSpace, bool overRange, bool grayToK,
                       ZelvStepChain& chain);

// ---- PCS conversions -------------------------------------------------------

// Whites are three s15Fixed16 numbers.
ZelvStepChain ZelvMakeLabToXYZ(ZelvGlobals* context, const int32_t white[3], bool overRange);
ZelvStepChain ZelvMakeXYZToLab(ZelvGlobals* context, const int32_t white[3], bool overRange);
ZelvStepChain ZelvMakeWhiteScale(ZelvGlobals* context, const int32_t from[3], const int32_t to[3], bool overRange);
ZelvStepChain ZelvMakeBlackScale(ZelvGlobals* context, uint32_t destinationLevel, uint32_t sourceLevel, bool overRange);
ZelvStepChain ZelvMakeXYZToExtended(ZelvGlobals* context, const int32_t white[3], bool overRange);
ZelvStepChain ZelvMakeExtendedToXYZ(ZelvGlobals* context, const int32_t white[3], bool overRange);
ZelvStepChain ZelvMakeLabToExtended(ZelvGlobals* context, bool overRange);
ZelvStepChain ZelvMakeExtendedToLab(ZelvGlobals* context, bool overRange);
ICCStep3by4Matrix* ZelvMakeMatrixStep(ZelvGlobals* context, const ZelvMatrix34& m, bool isFloat);
ICCStep3by4Matrix* ZelvMakeDiagonalStep(ZelvGlobals* context, double x, double y, double z, double ox, double oy,
                                        double oz, bool isFloat);
