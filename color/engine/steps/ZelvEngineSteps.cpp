/*
 * Builds, edits and simplifies linked chains of colour steps that transform float pixels in place.
 * A step owns its followers and keeps a small node, an operation code plus a parameter pointer,
 * which the kernel reads when the step is applied, so edits to a step's data must also reach that
 * parameter block. Makers fill a step and hand ownership to the caller or to a chain holder, which
 * may then splice, reorder or release it. Simplification drops identity steps and folds neighbours
 * together until nothing changes; some gray chains are then resampled into plain tables. The
 * conversions at the end assemble matrices and curves so that paired directions share the same
 * scales.
 */
#include "color/engine/steps/ZelvEngineSteps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/kernels/ZelvKernelTable.h"
#include "color/kernels/ZelvKernels.h"
#include "raw/simd/wz_fpu_mode_guard.h"

using namespace zelv_status;

namespace {

// Fixed-point unit for table entries and matrix offsets: 1.0 is stored as 0x100000.
constexpr double kTwo20 = 1048576.0;

using zelv_source::RoundHalfAway;

// Casting an out-of-range or NaN double to int32_t is undefined in C++, so NaN becomes 0 and large
// values saturate before the cast.
int32_t Clamp32(double v) {
  if (!(v == v)) return 0;
  if (v < -2147483648.0) return INT32_MIN;
  if (v > 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

// ---- base and chains ---------------------------------------------------------

ICCEngineStep::~ICCEngineStep() {
  // Destroys the followers in a loop. Unlinking a node before its Destroy() leaves that node's own
  // destructor nothing to walk, so a long chain doesn't recurse once per step.
  ICCEngineStep* n = next_;
  next_ = nullptr;
  while (n) {
    ICCEngineStep* following = n->next_;
    n->next_ = nullptr;
    n->Destroy();
    n = following;
  }
}

// Links at the tail of the run that starts here, not directly behind this step, so existing
// followers are kept. Prepend relies on this: a step that already has followers goes in front of
// the old head as a whole run.
void ICCEngineStep::SetNext(ICCEngineStep* step) {
  if (!step) return;
  ICCEngineStep* s = this;
  while (s->next_) s = s->next_;
  s->next_ = step;
}

// The stride counts floats from one pixel to the next, not bytes. node_.code and node_.params must
// be up to date before this call.
void ICCEngineStep::Apply(float* pixels, uint32_t count, uint32_t stride) const {
  ZelvFloatOpSlot(32)(pixels, count, stride, &node_);
}

void ZelvStepChain::Append(ICCEngineStep* step) {
  if (!step) return;
  if (!head_) {
    head_ = step;
  } else {
    head_->SetNext(step);
  }
}

void ZelvStepChain::Prepend(ICCEngineStep* step) {
  if (!step) return;
  step->SetNext(head_);
  head_ = step;
}

// Takes over the steps of the other chain, which keep their order and end up in front of the
// present ones.
void ZelvStepChain::Prepend(ZelvStepChain&& chain) {
  ICCEngineStep* h = chain.Take();
  if (!h) return;
  h->SetNext(head_);
  head_ = h;
}

// Destroys the whole chain held so far. To keep or edit the current steps, Take() the head first
// and pass it back here afterwards, as ZelvSimplifyChain does.
void ZelvStepChain::Reset(ICCEngineStep* head) {
  if (head_) head_->Destroy();
  head_ = head;
}

uint32_t ZelvStepChain::Length() const {
  uint32_t n = 0;
  for (ICCEngineStep* s = head_; s; s = s->Next()) ++n;
  return n;
}

// ---- 3x4 matrices --------------------------------------------------------------

void ICCStep3by4Matrix::SetIdentity() {
  ZelvMatrix34 m{};
  m.at(0, 0) = m.at(1, 1) = m.at(2, 2) = 1.0;
  SetMatrix(m);
}

// Keeps the unrounded matrix in m_ for later merges and derives the fixed-point and float kernel
// parameters from it. It also picks the operation code, so a matrix change has to come through
// here.
void ICCStep3by4Matrix::SetMatrix(const ZelvMatrix34& m) {
  m_ = m;
  double largest = 0;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) largest = std::max(largest, std::fabs(m.at(r, c)));
  // With 24 fraction bits a coefficient of 127 becomes 2130706432, which still fits in 32 bits.
  // Larger matrices drop to 16 fraction bits. Offsets have their own scale and don't affect this
  // choice.
  const int shift = largest <= 127.0 ? 24 : 16;
  const double scale = std::ldexp(1.0, shift);
  for (int r = 0; r < 3; ++r) {
    double carry = 0;
    for (int c = 0; c < 3; ++c) {
      double v = m.at(r, c) * scale;
      v = std::min(std::max(v, -2147483648.0), 2147483647.0);
      if (!(v == v)) v = 0;
      // Carries the rounding error along the row so the rounded row sum stays close to the true
      // one. Scaled values 10.4, 0.4, 20.3 become 10, 0, 21: the sum 31.1 turns into 31, where
      // rounding them separately would give 30. A value that rounds to zero is stored as exact
      // zero, because the shape tests below look for exact zeros, and its remainder moves on to
      // the next column.
      carry += v;
      if (RoundHalfAway(v) == 0) {
        fixed_[3 * r + c] = 0;
      } else {
        fixed_[3 * r + c] = Clamp32(RoundHalfAway(carry));
        carry -= fixed_[3 * r + c];
      }
    }
    fixedOffset_[r] = Clamp32(RoundHalfAway(std::min(std::max(m.at(r, 3) * kTwo20, -2147483648.0), 2147483647.0)));
  }
  for (int i = 0; i < 9; ++i) {
    params_.fixed[i] = fixed_[i];
    // The float coefficients come from the rounded integers, not from m_, so both sets of
    // parameters describe the same quantised matrix.
    params_.m[i] = float(double(fixed_[i]) / scale);
  }
  for (int r = 0; r < 3; ++r) {
    params_.fixedOffset[r] = fixedOffset_[r];
    params_.offset[r] = float(double(fixedOffset_[r]) / kTwo20);
  }
  params_.fixedShift = shift;
  node_.code = float_ ? 8 : 1;
  // The special operation codes below need 24 fraction bits and a step that isn't float; other
  // matrices keep the general code set just above.
  if (shift != 24 || float_) return;
  const int32_t* f = fixed_;
  const int32_t* o = fixedOffset_;
  // Without offsets the non-zero pattern picks the code. Indices 0, 4, 8 form the diagonal, 0, 3,
  // 6 the first column and 0, 1, 2 the first row. A matrix whose sole entry is at index 0 fits all
  // three, and the diagonal test wins because it comes first. The matching three coefficients are
  // copied to factor.
  if (o[0] == 0 && o[1] == 0 && o[2] == 0) {
    bool diagonal = true, column0 = true, row0 = true;
    for (int i = 0; i < 9; ++i) {
      if (!f[i]) continue;
      if (i % 4 != 0) diagonal = false;
      if (i % 3 != 0) column0 = false;
      if (i >= 3) row0 = false;
    }
    if (diagonal) {
      node_.code = 3;
      for (int i = 0; i < 3; ++i) params_.factor[i] = params_.m[4 * i];
    } else if (column0) {
      node_.code = 4;
      for (int i = 0; i < 3; ++i) params_.factor[i] = params_.m[3 * i];
    } else if (row0) {
      node_.code = 5;
      for (int i = 0; i < 3; ++i) params_.factor[i] = params_.m[i];
    } else {
      node_.code = 2;
    }
    return;
  }
  static const int32_t kToLab[9] = {0, 0x199999A, 0, 0x2B1A7B9, -0x2B1A7B9, 0, 0, 0x113DCB1, -0x113DCB1};
  static const int32_t kToLabOffset[3] = {0, 0x80000, 0x80000};
  static const int32_t kFromLab[9] = {0xA00000, 0x5F06F7, 0, 0xA00000, 0, 0, 0xA00000, 0, -0xED9168};
  static const int32_t kFromLabOffset[3] = {-0x2F838, 0, 0x76C8B};
  // These two codes need an exact match of all twelve integers. A matrix that differs by one unit
  // keeps the general code 1.
  if (std::equal(f, f + 9, kToLab) && std::equal(o, o + 3, kToLabOffset)) node_.code = 6;
  if (std::equal(f, f + 9, kFromLab) && std::equal(o, o + 3, kFromLabOffset)) node_.code = 7;
}

// Tests the rounded coefficients, so a matrix that differs from identity by less than the
// fixed-point rounding counts as identity and can be removed from a chain.
bool ICCStep3by4Matrix::IsIdentity() const {
  if (params_.fixedShift != 24) return false;
  for (int i = 0; i < 9; ++i)
    if (fixed_[i] != (i % 4 == 0 ? (1 << 24) : 0)) return false;
  return fixedOffset_[0] == 0 && fixedOffset_[1] == 0 && fixedOffset_[2] == 0;
}

bool ICCStep3by4Matrix::MergeWithNext() {
  auto* n = dynamic_cast<ICCStep3by4Matrix*>(next_);
  if (!n || n->float_ != float_) return false;
  // The next matrix is the left operand because it acts on the result of this one. The product
  // uses the unrounded matrices, so repeated merges don't pile up fixed-point rounding. The
  // follower stays linked as an identity, and ZelvSimplifyChain unlinks it on its next round.
  SetMatrix(ZelvMatrixMultiply(n->m_, m_));
  n->SetIdentity();
  return true;
}

ICCStep3by4Matrix* ZelvMakeMatrixStep(ZelvGlobals* context, const ZelvMatrix34& m, bool isFloat) {
  auto* s = ZelvNewStep<ICCStep3by4Matrix>(context, isFloat);
  s->SetMatrix(m);
  return s;
}

ICCStep3by4Matrix* ZelvMakeDiagonalStep(ZelvGlobals* context, double x, double y, double z, double ox, double oy,
                                        double oz, bool isFloat) {
  ZelvMatrix34 m{};
  m.at(0, 0) = x;
  m.at(1, 1) = y;
  m.at(2, 2) = z;
  m.at(0, 3) = ox;
  m.at(1, 3) = oy;
  m.at(2, 3) = oz;
  return ZelvMakeMatrixStep(context, m, isFloat);
}

// ---- general matrices, copies, grids, segmented curves ------------------------

ICCStepQxPMatrix::ICCStepQxPMatrix(ZelvGlobals* context, uint32_t q, uint32_t p, const float* values)
    : ICCEngineStep(context, kQxP) {
  if (p == 0xFFFFFFFFu) ThrowZelvException(kBadProfile);
  // There are p + 1 values for each of the q outputs, so q = 3 and p = 3 need 12 floats. The
  // product is formed in 64 bits, and the limit of 2^30 values keeps the byte count within 32
  // bits. The step owns its copy, so the caller's array may go away afterwards.
  const uint64_t count = uint64_t(q) * (uint64_t(p) + 1);
  if (count > 0xFFFFFFFFu || count >= (1u << 30)) ThrowZelvException(kBadProfile);
  values_ = static_cast<float*>(ZelvAllocate(count * sizeof(float) + 4, context->Allocator()));
  if (count) std::memcpy(values_, values, count * sizeof(float));
  params_.outputs = q;
  params_.inputs = p;
  params_.coefficients = values_;
  node_.code = 19;
  node_.params = &params_;
}

ICCStepQxPMatrix::~ICCStepQxPMatrix() { ZelvFree(values_); }

// Call this before AllocateData. It resets the whole parameter block, grid pointers included,
// while AllocateData returns early when data already exists. To reshape a filled table, call
// ReleaseData first.
void ICCStepMDTable::SetShape(uint32_t inputSpace, uint32_t outputSpace, uint32_t inputs, uint32_t outputs,
                              const uint32_t* points, bool overRange) {
  if (inputs < 1 || inputs > 15 || outputs < 1 || outputs > 16) ThrowZelvException(kBadProfile);
  params_ = ZelvGridParams{};
  params_.inputSpace = inputSpace;
  params_.outputSpace = outputSpace;
  params_.inputs = inputs;
  params_.outputs = outputs;
  for (uint32_t i = 0; i < inputs; ++i) {
    // An axis needs two points to have an interval to interpolate in.
    if (points[i] < 2) ThrowZelvException(kBadProfile);
    params_.points[i] = points[i];
  }
  node_.code = overRange ? 18 : 17;
  (void)DataSize();  // refuses shapes that overflow
}

uint64_t ICCStepMDTable::NodeCount() const {
  uint64_t n = 1;
  for (uint32_t i = 0; i < params_.inputs; ++i) {
    n *= params_.points[i];
    // Checking after every factor keeps the running product within 32 bits, so the next
    // multiplication can't overflow the 64-bit value.
    if (n > 0xFFFFFFFFu) ThrowZelvException(kBadProfile);
  }
  return n;
}

uint32_t ICCStepMDTable::DataSize() const {
  // Size in bytes, including 32 spare bytes behind the entries. A 16-bit grid with 3 inputs, 3
  // outputs and 17 points per axis has 4913 nodes and needs 4913 * 3 * 2 + 32 = 29510 bytes.
  const uint64_t bytes = uint64_t(params_.outputs) * NodeCount() * (float_ ? 4 : 2) + 32;
  if (bytes > 0xFFFFFFFFu) ThrowZelvException(kBadProfile);
  return uint32_t(bytes);
}

void ICCStepMDTable::AllocateData() {
  if (Data()) return;
  void* p = ZelvAllocate(DataSize(), context_->Allocator());
  if (float_) {
    gridFloat_ = static_cast<float*>(p);
    params_.gridFloat = gridFloat_;
  } else {
    grid16_ = static_cast<uint16_t*>(p);
    params_.grid16 = grid16_;
  }
}

void ICCStepMDTable::ReleaseData() {
  ZelvFree(Data());
  grid16_ = nullptr;
  gridFloat_ = nullptr;
  params_.grid16 = nullptr;
  params_.gridFloat = nullptr;
}

bool ICCStepMDTable::IsIdentity() const {
  if (float_ || !grid16_ || params_.inputs != 3 || params_.outputs != 3) return false;
  for (int i = 0; i < 3; ++i)
    if (params_.points[i] != 2) return false;
  // The first input varies slowest. Node 5 is binary 101, so an identity grid holds 65535, 0,
  // 65535 there. With two points per axis these eight corners are the whole grid.
  for (int n = 0; n < 8; ++n)
    for (int c = 0; c < 3; ++c)
      if (grid16_[3 * n + c] != (((n >> (2 - c)) & 1) ? 65535 : 0)) return false;
  return true;
}

ICCMPECurveSegment::ICCMPECurveSegment(ZelvGlobals* context, uint32_t t, uint32_t count, const float* p)
    : ZelvRoot(context), kind(ZelvFourCC("parf")), type(t) {
  for (uint32_t i = 0; i < count && i < 5; ++i) params[i] = p[i];
}

// Slot 0 is reserved for the value at the lower breakpoint, which AddSegment fills in for segments
// after the first, so the caller's samples start at slot 1. The largest count is refused because
// count + 1 wouldn't fit in 32 bits.
ICCMPECurveSegment::ICCMPECurveSegment(ZelvGlobals* context, uint32_t count, const float* s)
    : ZelvRoot(context), kind(ZelvFourCC("samf")) {
  if (count == 0xFFFFFFFFu) ThrowZelvException(kBadProfile);
  samples.resize(size_t(count) + 1);
  if (count) std::memcpy(samples.data() + 1, s, size_t(count) * sizeof(float));
}

ICCStepMPECurve::ICCStepMPECurve(ZelvGlobals* context, uint32_t channel, uint32_t count, const float* breakpoints)
    : ICCEngineStep(context, kCurve) {
  if (count == 0 || count > (1u << 30)) ThrowZelvException(kBadProfile);
  // A curve of count segments has count - 1 breakpoints between them, so one segment needs none.
  // The kernel's segment count starts at 0 and grows as AddSegment is called.
  breakpoints_.assign(breakpoints, breakpoints + (count - 1));
  params_.channel = channel;
  params_.count = 0;
  node_.code = 20;
  node_.params = &params_;
}

ICCStepMPECurve::~ICCStepMPECurve() {
  for (ICCMPECurveSegment* s : segmentObjects_) s->Destroy();
}

// Takes ownership of the segment even on failure: if the list can't grow, the segment is destroyed
// before the exception goes on. Add segments in breakpoint order, since a sampled segment takes
// its starting value from those already present.
void ICCStepMPECurve::AddSegment(ICCMPECurveSegment* segment) {
  try {
    segmentObjects_.push_back(segment);
  } catch (...) {
    segment->Destroy();
    throw;
  }
  const size_t index = segments_.size();
  if (segment->kind != ZelvFourCC("parf") && index > 0 && index - 1 < breakpoints_.size()) {
    // The sample at the lower breakpoint comes from the curve built so far.
    float px[4] = {breakpoints_[index - 1], 0, 0, 0};
    // Runs the kernel on a single probe pixel. The copied parameters still cover just the earlier
    // segments, and their channel is set to 0 because the probe puts its input in px[0].
    ZelvSegmentedCurveParams p = params_;
    p.channel = 0;
    ZelvOpNode n{nullptr, 20, &p};
    ZelvFloatOpSlot(32)(px, 1, 4, &n);
    segment->samples[0] = px[0];
  }
  ZelvCurveSegment s;
  s.kind = segment->kind;
  s.formula = segment->type;
  s.sampleCount = uint32_t(segment->samples.size());
  segments_.push_back(s);
  // push_back may move the array, so the vector addresses handed to the kernel are set again after
  // every insertion.
  for (size_t i = 0; i < segments_.size(); ++i) {
    segments_[i].params = segmentObjects_[i]->params;
    segments_[i].samples = segmentObjects_[i]->samples.data();
  }
  params_.count = uint32_t(segments_.size());
  params_.breakpoints = breakpoints_.data();
  params_.segments = segments_.data();
}

// ---- one-dimensional tables -----------------------------------------------------

ICCStep1DTable::ICCStep1DTable(ZelvGlobals* context, int32_t kind, uint32_t channel, uint32_t last)
    : ICCEngineStep(context, kind), channel_(channel), last_(last) {
  if (last < 1 || last > 0x10000) ThrowZelvException(kBadProfile);
  // last is the highest index, so there are last + 1 entries. The entries start one float into the
  // buffer, which leaves a guard slot in front of entry 0 and spare floats behind the last one.
  const uint32_t floats = kind == kSmallTable ? 2056 : last + 8;
  buffer_ = static_cast<float*>(ZelvAllocate(uint64_t(floats) * sizeof(float), context->Allocator()));
  std::fill(buffer_, buffer_ + floats, 0.0f);
  entries_ = buffer_ + 1;
  SetEntriesIdentity();
  node_.params = &kparams_;
  RefreshNode();
}

ICCStep1DTable::~ICCStep1DTable() { ZelvFree(buffer_); }

// Resets the entries but not type_ or the parameters. The merge code calls this on a table whose
// curve has been folded elsewhere.
void ICCStep1DTable::SetEntriesIdentity() {
  for (uint32_t k = 0; k <= last_; ++k) E(k) = float(double(k) / last_);
  RefreshGuards();
}

// Copies the curve parameters, tail and type into the blocks the kernel reads. Run it after
// changing type_, params_, ext_ or lastVarying_. Plain entry edits don't need it, because the
// kernel's table pointer refers to the live entries; they need just the guards refreshed.
void ICCStep1DTable::RefreshNode() {
  RefreshGuards();
  kparams_.channel = channel_;
  kparams_.steps = last_;
  kparams_.table = entries_;
  curve_ = {params_[0], params_[1], params_[2], params_[3], params_[4], params_[5], params_[6], params_[7]};
  kparams_.curve = &curve_;
  kparams_.threshold = uint32_t(std::max(lastVarying_, 0));
  tail_ = {ext_[0], ext_[1], ext_[2], ext_[3]};
  kparams_.tail = &tail_;
  if (kind_ == kSmallTable) {
    // The type is added straight onto code 9, so the numeric values of the types are tied to the
    // kernel numbering. Large tables distinguish just extended from everything else.
    node_.code = uint32_t(9 + type_);
  } else {
    node_.code = type_ == kExtended ? 16 : 15;
  }
}

void ICCStep1DTable::SetType(int32_t type) {
  type_ = type;
  RefreshNode();
}

// Slots beyond count are cleared, so nothing from an earlier curve survives. The type and the
// table entries stay as they are.
void ICCStep1DTable::SetParameters(const double* p, uint32_t count) {
  for (uint32_t i = 0; i < 8; ++i) params_[i] = i < count ? float(p[i]) : 0.0f;
  RefreshNode();
}

void ICCStep1DTable::FillGamma() {
  const double g = params_[0];
  for (uint32_t k = 0; k <= last_; ++k) E(k) = float(std::pow(double(k) / last_, g));
  RefreshGuards();
}

void ICCStep1DTable::Complement() {
  for (uint32_t k = 0; k <= last_; ++k) E(k) = 1.0f - E(k);
  RefreshGuards();
}

// Turns f(x) into f(1 - x). MakeMonotone and Invert use this to treat a falling curve as a rising
// one.
void ICCStep1DTable::Mirror() {
  std::reverse(entries_, entries_ + last_ + 1);
  RefreshGuards();
}

void ICCStep1DTable::SetFixed(uint32_t k, int32_t v) {
  // The limits are -1/64 and 1 + 1/64 in units of 2^-20, narrower than the -1 to 2 that SetValue
  // allows.
  v = std::min(std::max(v, -0x4000), 0x104000);
  E(k) = float(double(v) / kTwo20);
  if (k == 0 || k == last_) RefreshGuards();
}

int32_t ICCStep1DTable::GetFixed(uint32_t k) const { return int32_t(RoundHalfAway(double(E(k)) * kTwo20)); }

void ICCStep1DTable::SetValue(uint32_t k, double x) {
  if (!(x == x)) x = 0;
  E(k) = float(std::min(std::max(x, -1.0), 2.0));
  if (k == 0 || k == last_) RefreshGuards();
}

// The two parametric types are computed from their formula; the other types, gamma included, read
// the entries, so those must be filled first.
double ICCStep1DTable::Evaluate(double x) const {
  if (type_ == kPara3 || type_ == kPara4) {
    const double g = params_[0], a = params_[1], b = params_[2], c = params_[3];
    if (type_ == kPara3) {
      const double t = a * x + b;
      return t > 0 && x >= -b / a ? std::pow(t, g) + c : c;
    }
    const double d = params_[4], e = params_[5], f = params_[6];
    if (x < d) return c * x + f;
    const double t = a * x + b;
    return t > 0 ? std::pow(t, g) + e : e;
  }
  const double a = double(last_) * x;
  double i = std::trunc(a);
  if (!(i == i)) i = 0;
  // The index is held to a valid interval but the fraction isn't, so inputs outside 0 to 1 follow
  // the first or last segment in a straight line. For an identity table with last_ = 2048 and x =
  // 1.25, a is 2560, i is 2047 and the fraction 513, which gives 2047/2048 + 513/2048 = 1.25.
  i = std::min(std::max(i, 0.0), double(last_ - 1));
  const uint32_t k = uint32_t(i);
  return E(k) + (double(E(k + 1)) - E(k)) * (a - i);
}

// Compares entries bit for bit in value and ignores channel, type and parameters, so a caller that
// cares about those must compare them itself.
bool ICCStep1DTable::SameAs(const ICCStep1DTable* other) const {
  if (!other) return false;
  if (kind_ == kSmallTable) {
    if (other->last_ < 2048) return false;
    for (uint32_t k = 0; k <= 2048; ++k)
      if (other->E(k) != E(k)) return false;
    return true;
  }
  if (other->last_ != last_) return false;
  for (uint32_t k = 0; k <= last_; ++k)
    if (other->E(k) != E(k)) return false;
  return true;
}

bool ICCStep1DTable::IsIdentity() const {
  if (kind_ != kSmallTable) return false;
  const float* p = params_;
  switch (type_) {
    case kSampled:
    case kExtended:
      for (uint32_t k = 0; k <= last_; ++k)
        if (std::fabs(double(E(k)) - double(k) / last_) > 1e-8) return false;
      return true;
    case kGamma: return p[0] == 1.0f;
    // With these values both branches of the formula give y = x, so the breakpoint p[4] doesn't
    // matter and isn't tested.
    case kPara4: return p[0] == 1 && p[1] == 1 && p[2] == 0 && p[3] == 1 && p[5] == 0 && p[6] == 0;
    default: return false;
  }
}

// Finds where the flat run at the top begins. If entries 2000 to 2048 are equal and 1999 differs,
// the result is 2000. The search doesn't go below entry 30.
uint32_t ICCStep1DTable::FindLastVarying() const {
  uint32_t b = last_;
  while (b > 30 && E(b) == E(b - 1)) --b;
  return b;
}

// The tail has the form (s * x + c0)^p + o, as FitExtension and Invert treat it. The type isn't
// changed, so a caller that wants the tail in use must also select kExtended.
void ICCStep1DTable::SetExtension(double p, double s, double c0, double o) {
  ext_[0] = float(p);
  ext_[1] = float(s);
  ext_[2] = float(c0);
  ext_[3] = float(o);
  lastVarying_ = int32_t(FindLastVarying());
  RefreshNode();
}

void ICCStep1DTable::FitExtension() {
  const uint32_t L = last_;
  const uint32_t b = FindLastVarying();
  lastVarying_ = int32_t(b);
  const double xe = double(b) / L;
  // Slope near entry c, per unit of x: the median of 21 one-step differences, which a few uneven
  // entries can't upset. Differences that would reach below entry 0 count as zero.
  auto median = [&](uint32_t c) {
    double v[21];
    for (uint32_t i = 0; i <= 20; ++i) {
      const int64_t hi = int64_t(c) - i, lo = hi - 1;
      v[i] = (hi >= 0 && lo >= 0) ? (double(E(uint32_t(hi))) - E(uint32_t(lo))) * L : 0.0;
    }
    std::sort(v, v + 21);
    return v[10];
  };
  const double e = median(b);
  const uint32_t h = kind_ == kSmallTable ? 10 : std::max<uint32_t>(L / 200, 1);
  const double f = median(b > h ? b - h : 0);
  // For y = (s * x)^p + o, x * y'' / y' equals p - 1, and the two slopes e and f give an estimate
  // of y''. For y = x * x up to x = 1, e is about 2 and y'' about 2, so p is about 2.
  const double p = e == 0 ? 1.0 : (e - f) * L / h * xe / e + 1.0;
  // A curve that isn't rising at its end gets a constant tail at E(b). An exponent outside 0.1 to
  // 10 falls back to y = x.
  if (e <= 0) {
    ext_[0] = 1, ext_[1] = 0, ext_[2] = 0, ext_[3] = E(b);
  } else if (p < 0.1 || p > 10 || !(xe > 0)) {
    ext_[0] = 1, ext_[1] = 1, ext_[2] = 0, ext_[3] = 0;
  } else {
    // Chooses s so that the tail has slope e at xe; the offset then makes it meet the table at
    // E(b).
    const double s = std::pow((e / p) / std::pow(xe, p - 1), 1.0 / p);
    ext_[0] = float(p);
    ext_[1] = float(s);
    ext_[2] = 0;
    ext_[3] = float(E(b) - std::pow(s * xe, p));
  }
  type_ = kExtended;
  RefreshNode();
}

// Works on sampled and extended tables; parametric types return untouched. Works in units of 2^-20
// and limits the rise per entry to between 16 and 0x4000 units. A table that starts below 0 and
// ends above 1 is left alone.
void ICCStep1DTable::MakeMonotone() {
  if (type_ != kSampled && type_ != kExtended) return;
  if (IsDecreasing()) {
    Mirror();
    MakeMonotone();
    Mirror();
    return;
  }
  const uint32_t L = last_;
  if (GetFixed(0) < 0 && GetFixed(L) > 0x100000) return;
  const int64_t t = std::min<int64_t>(std::max<int64_t>(GetFixed(L), 0), 0x100000);
  int64_t w = 0;
  for (uint32_t k = 0; k <= L; ++k) {
    int64_t v = GetFixed(k);
    if (k > 0) v = std::min(std::max(v, w + 16), w + 0x4000);
    const int64_t left = int64_t(L - k);
    // Leaves room for the entries still to come: they must be able to rise by at least 16 and at
    // most 0x4000 units each and still land on the end value t. With t = 0x100000 the last but one
    // entry is held between 1032192 and 1048560.
    v = std::min(v, t - left * 16);
    v = std::max(v, t - left * 0x4000);
    v = std::min<int64_t>(std::max<int64_t>(v, 0), 0x100000);
    SetFixed(k, int32_t(v));
    w = v;
  }
}

void ICCStep1DTable::Smooth(int32_t w, int32_t passes) {
  if (IsIdentity()) return;
  const int32_t L = int32_t(last_);
  // p and q mark the part between the flat runs at both ends. Entries outside it are left as they
  // are, so clipped ends stay flat.
  int32_t p = 0;
  while (p < L && E(p) == E(p + 1)) ++p;
  if (p >= L - 1) return;
  int32_t q = L;
  while (q > p && E(q) == E(q - 1)) --q;
  if (q <= p + 1) return;
  // A half width no larger than the smoothed part keeps the mirrored indices meaningful at both
  // ends.
  w = std::min(w, q - p);
  if (passes < 1 || w < 1) return;
  std::vector<int64_t> cur(size_t(L) + 1), next(size_t(L) + 1);
  for (int32_t k = 0; k <= L; ++k) cur[k] = GetFixed(uint32_t(k));
  for (int32_t pass = 0; pass < passes; ++pass) {
    next = cur;
    for (int32_t k = p; k <= q; ++k) {
      int64_t sum = 0;
      for (int32_t i = k - w; i <= k + w; ++i) {
        // Neighbours beyond an end are mirrored through the end point, as 2 * cur[p] - cur[m]. At
        // k = p every pair then adds up to 2 * cur[p], so the average is cur[p] and the ends don't
        // drift.
        if (i < p) {
          const int32_t m = std::min(2 * p - i, L);
          sum += 2 * cur[p] - cur[m];
        } else if (i > q) {
          const int32_t m = std::max(2 * q - i, 0);
          sum += 2 * cur[q] - cur[m];
        } else {
          sum += cur[i];
        }
      }
      const int64_t n = 2 * w + 1;
      // Adding w before a floor division rounds to nearest. C++ division truncates toward zero,
      // hence the separate negative branch: w = 1 and sum = -5 give s = -4 and a result of -2, the
      // nearest to -1.67.
      const int64_t s = sum + w;
      next[k] = s >= 0 ? s / n : -((-s + n - 1) / n);
    }
    cur.swap(next);
  }
  for (int32_t k = p; k <= q; ++k)
    SetFixed(uint32_t(k), int32_t(std::min<int64_t>(std::max<int64_t>(cur[k], INT32_MIN), INT32_MAX)));
}

void ICCStep1DTable::Invert() {
  float* p = params_;
  switch (type_) {
    case kGamma:
      if (!(p[0] > 0)) ThrowZelvException(kBadProfile);
      p[0] = 1.0f / p[0];
      FillGamma();
      RefreshNode();
      return;
    case kSqrt:
      type_ = kGamma;
      p[0] = 2.0f;
      FillGamma();
      RefreshNode();
      return;
    case kPara3: {
      const double g = p[0], a = p[1], b = p[2], c = p[3];
      if (!(g > 0) || a == 0) ThrowZelvException(kBadProfile);
      const double ag = std::pow(a, g);
      // Solving y = (a * x + b)^g + c for x gives (y / a^g - c / a^g)^(1/g) - b / a, which fits
      // the kPara4 form. Below y = c the linear branch returns 0. For g = 2, a = 1, b = 0, c =
      // 0.25, an input of 0.5 gives 0.5.
      const double n[7] = {1 / g, 1 / ag, -c / ag, 0, c, -b / a, 0};
      const double y0 = c <= 0 ? std::pow(std::max(-c / ag, 0.0), 1 / g) - b / a : 0;
      const double all[8] = {n[0], n[1], n[2], n[3], n[4], n[5], n[6], 2 * y0};
      type_ = kPara4;
      SetParameters(all, 8);
      return;
    }
    case kPara4: {
      const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
      if (!(g > 0) || a == 0) ThrowZelvException(kBadProfile);
      const double ag = std::pow(a, g);
      // The new breakpoint is the value c * d + f that the linear part reaches at d. The linear
      // part inverts to slope 1 / c and offset -f / c; with c = 0 it has no inverse, and both are
      // set to 0 to avoid a division by zero.
      const double n[7] = {1 / g, 1 / ag, -e / ag, c == 0 ? 0 : 1 / c, c * d + f, -b / a, c == 0 ? 0 : -f / c};
      const double y0 = n[4] > 0 ? n[6] : std::pow(std::max(n[2], 0.0), 1 / n[0]) + n[5];
      const double all[8] = {n[0], n[1], n[2], n[3], n[4], n[5], n[6], 2 * y0};
      SetParameters(all, 8);
      return;
    }
    default: break;
  }
  // For a falling f, the mirrored curve g(x) = f(1 - x) rises, and the inverse of f is 1 minus the
  // inverse of g. That is why the order is mirror, invert, complement.
  if (IsDecreasing()) {
    Mirror();
    Invert();
    Complement();
    return;
  }
  const uint32_t L = last_;
  std::vector<double> W(size_t(L) + 1);
  double running = -1e30;
  for (uint32_t k = 0; k <= L; ++k) {
    // The running maximum makes W non-decreasing. The search below depends on it, because j moves
    // forward only.
    running = std::max(running, double(E(k)));
    W[k] = std::min(std::max(running, -1.0), 2.0);
  }
  uint32_t j = 0;
  for (uint32_t k = 0; k <= L; ++k) {
    const double y = double(k) / L;
    while (j + 1 < L && W[j + 1] <= y) ++j;
    // The lower bound on step avoids a division by zero on flat stretches. For f = x * x and y =
    // 0.25 the walk stops at j = 1024 of 2048, where W[j] equals y, so the result is 0.5.
    const double step = std::max(W[j + 1] - W[j], 1.0 / kTwo20);
    SetValue(k, double(j) / L + (y - W[j]) / (step * L));
  }
  if (type_ == kExtended) {
    uint32_t b = L;
    while (b > 2 && E(b - 1) == 1.0f && E(b - 2) == 1.0f) --b;
    lastVarying_ = int32_t(b);
    const double pp = ext_[0], s = ext_[1], c0 = ext_[2], o = ext_[3];
    // Inverts the tail in closed form: from y = (s * x + c0)^p + o follows x = (y / s^p - o /
    // s^p)^(1/p) - c0 / s, which has the same four-value form. A zero scale yields zeros instead
    // of a division by zero.
    const double sp = std::pow(s, pp);
    ext_[0] = float(1 / pp);
    ext_[1] = float(sp != 0 ? 1 / sp : 0);
    ext_[2] = float(sp != 0 ? -o / sp : 0);
    ext_[3] = float(s != 0 ? -c0 / s : 0);
  }
  RefreshNode();
}

// Folds this curve into a later step or the later curve into this one, leaving an identity behind
// for ZelvSimplifyChain to remove. Steps that act on other channels may be passed over, since the
// order of independent channels doesn't matter. Returns true when something changed.
bool ICCStep1DTable::MergeWithNext() {
  if (type_ != kSampled) return false;
  if (kind_ == kSmallTable) {
    for (ICCEngineStep* s = next_; s; s = s->Next()) {
      if (s->StepKind() == kSmallTable) {
        auto* t = static_cast<ICCStep1DTable*>(s);
        if (t->type_ != kSampled) return false;
        if (t->channel_ != channel_) continue;
        // Composition: this table runs first, so its output is the input of t.
        for (uint32_t k = 0; k <= last_; ++k) SetValue(k, t->Evaluate(E(k)));
        t->SetEntriesIdentity();
        return true;
      }
      if (s->StepKind() == kLargeTable) {
        auto* t = static_cast<ICCStep1DTable*>(s);
        if (t->type_ == kExtended) return false;
        if (t->channel_ != channel_) continue;
        for (uint32_t k = 0; k <= t->last_; ++k) t->SetValue(k, t->Evaluate(Evaluate(double(k) / t->last_)));
        SetEntriesIdentity();
        return true;
      }
      if (s->StepKind() == kMatrix) {
        auto* m = static_cast<ICCStep3by4Matrix*>(s);
        if (m->IsFloat()) return false;
        const uint32_t c = channel_;
        const int32_t* f = m->Fixed();
        // Column c holds the weights of this channel in the three outputs. If they are zero, or
        // the channel lies outside the three matrix inputs, the curve has no effect on the result
        // and can become an identity.
        if (c > 2 || (f[c] == 0 && f[3 + c] == 0 && f[6 + c] == 0)) {
          SetEntriesIdentity();
          return true;
        }
        // Scale and offset can move into the curve only if channel c is separate: no other input
        // feeds output c, and input c feeds no other output.
        for (uint32_t i = 0; i < 3; ++i)
          if (i != c && (f[3 * c + i] != 0 || f[3 * i + c] != 0)) return false;
        if (m->Next() && m->Next()->StepKind() == kMatrix) return false;
        ZelvMatrix34 mm = m->Matrix();
        const double scale = mm.at(int(c), int(c)), offset = mm.at(int(c), 3);
        // Nothing is left to move in this case. Returning false here matters, because a true
        // result would make ZelvSimplifyChain start another round without end.
        if (scale == 1.0 && offset == 0.0) return false;
        // An entry of 1.0 with scale 0.5 and offset 0.1 becomes 0.6. The matrix then gets 1 and 0
        // for this channel and may become an identity itself.
        for (uint32_t k = 0; k <= last_; ++k) SetValue(k, scale * E(k) + offset);
        mm.at(int(c), int(c)) = 1.0;
        mm.at(int(c), 3) = 0.0;
        m->SetMatrix(mm);
        return true;
      }
      return false;
    }
    return false;
  }
  // A large table passes over tables of other channels and absorbs a sampled small table of its
  // own channel. A second large table on the same channel, or a step of another kind, ends the
  // search.
  for (ICCEngineStep* s = next_; s; s = s->Next()) {
    if (s->StepKind() == kLargeTable) {
      if (static_cast<ICCStep1DTable*>(s)->channel_ == channel_) return false;
      continue;
    }
    if (s->StepKind() == kSmallTable) {
      auto* t = static_cast<ICCStep1DTable*>(s);
      if (t->channel_ != channel_) continue;
      if (t->type_ != kSampled) return false;
      for (uint32_t k = 0; k <= last_; ++k) SetValue(k, t->Evaluate(E(k)));
      t->SetEntriesIdentity();
      return true;
    }
    return false;
  }
  return false;
}

// Writes a 257-entry PostScript array followed by code that looks up the number lying below it on
// the stack. Inputs of 1 and above give entry 256, inputs of 0 and below give entry 0, and the
// rest interpolate between neighbours.
void ICCStep1DTable::WritePostScript(std::string& text) const {
  text += "{";
  for (uint32_t i = 0; i <= 256; ++i) {
    const uint32_t k = kind_ == kSmallTable ? 8 * i : uint32_t(RoundHalfAway(double(i) * last_ / 256));
    const double v = double(std::min(std::max(GetFixed(k), 0), 0x100000)) / kTwo20;
    char digits[32];
    {
      wz_fpu_mode_guard guard(8, false, false);
      const double x = std::fabs(v) * 1e5 + 0.5001;
      if (x < 1) {
        text += "0";
      } else {
        const long long n = (long long)(x);
        // Scaled to five decimals and padded to six digits, so there is always a digit before the
        // point: 0.5 gives 050000, split into 0 and 50000 and trimmed to 0.5. A value of 1 gives
        // 100000 and prints as 1.
        std::snprintf(digits, sizeof digits, "%06lld", n);
        std::string d(digits);
        std::string whole = d.substr(0, d.size() - 5), frac = d.substr(d.size() - 5);
        while (!frac.empty() && frac.back() == '0') frac.pop_back();
        if (v < 0) text += "-";
        text += whole;
        if (!frac.empty()) text += "." + frac;
      }
    }
    if (i < 256) text += (i % 10 == 9) ? "\n" : " ";
  }
  static const char* const kLines[] = {"}",
                                       "dup 3 -1 roll 0 1 3 copy 3 -1 roll exch ge",
                                       "{pop pop pop pop pop 256 get}",
                                       "{pop 3 copy pop le {pop pop pop pop 0 get}",
                                       "{exch dup 4 -1 roll exch sub 3 1 roll sub div 256 mul dup",
                                       "floor dup 3 1 roll sub exch cvi dup 1 add 4 -1 roll exch",
                                       "get 4 -1 roll 3 -1 roll get dup 4 1 roll sub mul add}",
                                       "ifelse} ifelse"};
  for (const char* line : kLines) {
    text += line;
    text += "\n";
  }
}

// ---- makers -------------------------------------------------------------------

ICCStep1DTable* ZelvMakeIdentityTable(ZelvGlobals* context, uint32_t channel) {
  return ZelvNewStep<ICCStepSmall1DTable>(context, channel);
}

namespace {
// Destroys the table if a maker throws halfway; Take() gives it up to the caller on success.
struct TableHold {
  ICCStep1DTable* t;
  explicit TableHold(ICCStep1DTable* p) : t(p) {}
  ~TableHold() {
    if (t) t->Destroy();
  }
  ICCStep1DTable* Take() {
    ICCStep1DTable* p = t;
    t = nullptr;
    return p;
  }
};
}  // namespace

// With keep the curve stays parametric and smooth is ignored; otherwise it is a sampled table. The
// entries are filled either way, as Evaluate reads them for gamma types. Writing the test as !(g >
// 0) also refuses NaN.
ICCStep1DTable* ZelvMakeGammaTable(ZelvGlobals* context, uint32_t channel, double g, bool keep, bool smooth) {
  if (!(g > 0)) ThrowZelvException(kBadProfile);
  TableHold h(ZelvNewStep<ICCStepSmall1DTable>(context, channel));
  const double p[1] = {g};
  h.t->SetParameters(p, 1);
  h.t->FillGamma();
  if (keep) {
    h.t->SetType(g == 0.5 ? ICCStep1DTable::kSqrt : ICCStep1DTable::kGamma);
  } else if (smooth) {
    h.t->MakeMonotone();
  }
  return h.Take();
}

ICCStep1DTable* ZelvMakeParametric12(ZelvGlobals* context, uint32_t channel, double g, double a, double b, double c,
                                     bool keep, bool smooth) {
  if (!(g > 0) || a == 0) ThrowZelvException(kBadProfile);
  TableHold h(ZelvNewStep<ICCStepSmall1DTable>(context, channel));
  if (keep) {
    // The curve's value at input 0. If -b / a is at or below 0, input 0 lies on the power part;
    // otherwise it lies on the flat part at c. Parameter 7 carries twice this value.
    const double y0 = -b / a <= 0 ? std::pow(std::max(b, 0.0), g) + c : c;
    const double p[8] = {g, a, b, c, 0, 0, 0, 2 * y0};
    h.t->SetParameters(p, 8);
    h.t->SetType(ICCStep1DTable::kPara3);
    return h.Take();
  }
  for (uint32_t k = 0; k <= 2048; ++k) {
    const double x = k / 2048.0, t = a * x + b;
    h.t->SetValue(k, (x >= -b / a && t > 0) ? std::pow(t, g) + c : c);
  }
  if (smooth) h.t->MakeMonotone();
  return h.Take();
}

ICCStep1DTable* ZelvMakeParametric34(ZelvGlobals* context, uint32_t channel, const double p[7], bool keep,
                                     bool smooth) {
  const double g = p[0], a = p[1], b = p[2], c = p[3], d = p[4], e = p[5], f = p[6];
  if (!(g > 0)) ThrowZelvException(kBadProfile);
  TableHold h(ZelvNewStep<ICCStepSmall1DTable>(context, channel));
  if (keep) {
    // Value at input 0, on the power part when the breakpoint d is at or below 0 and on the linear
    // part otherwise, where it is f.
    const double y0 = d <= 0 ? std::pow(std::max(b, 0.0), g) + e : f;
    const double q[8] = {g, a, b, c, d, e, f, 2 * y0};
    h.t->SetParameters(q, 8);
    h.t->SetType(ICCStep1DTable::kPara4);
    return h.Take();
  }
  for (uint32_t k = 0; k <= 2048; ++k) {
    const double x = k / 2048.0, t = a * x + b;
    h.t->SetValue(k, x < d ? c * x + f : (t <= 0 ? e : std::pow(t, g) + e));
  }
  if (smooth) h.t->MakeMonotone();
  return h.Take();
}

ICCStep1DTable* ZelvMakeSampledTable(ZelvGlobals* context, uint32_t channel, const uint16_t* S, uint32_t m,
                                     bool extend) {
  if (m == 0) return ZelvMakeIdentityTable(context, channel);
  // A single sample is a gamma exponent with 8 fraction bits: 563 means 563 / 256 = 2.19921875.
  if (m == 1) return ZelvMakeGammaTable(context, channel, S[0] / 256.0, extend, true);
  TableHold h(m <= 2048 ? static_cast<ICCStep1DTable*>(ZelvNewStep<ICCStepSmall1DTable>(context, channel))
                        : ZelvNewStep<ICCStepLarge1DTable>(context, channel, m));
  const uint32_t L = h.t->LastIndex();
  const uint32_t u = m - 1;
  uint32_t j = 0, i = m - 1;
  // Skips runs of repeated 0 or 65535 at both ends, so the flat ends are replaced by the slope of
  // the nearest unclipped interval. For samples 0, 0, 0, 32768, 65535, 65535 j becomes 2 and i
  // becomes 4; the last entry is then (32768 + 32767 * 2) / 65535, about 1.5. At least one
  // interval is kept.
  if (!extend) {
    auto clipped = [&](uint32_t q) { return S[q] == 0 || S[q] == 65535; };
    while (j < m - 2 && S[j] == S[j + 1] && clipped(j)) ++j;
    while (i > j + 1 && S[i] == S[i - 1] && clipped(i)) --i;
  }
  for (uint32_t k = 0; k <= L; ++k) {
    const double t = double(k) * u / L;
    double q = std::trunc(t);
    q = std::min(std::max(q, double(j)), double(i - 1));
    const uint32_t qi = uint32_t(q);
    h.t->SetValue(k, (S[qi] + (double(S[qi + 1]) - S[qi]) * (t - q)) / 65535.0);
  }
  if (extend) h.t->FitExtension();
  return h.Take();
}

ICCStep1DTable* ZelvMakeLinearTable(ZelvGlobals* context, uint32_t channel, double slope, bool extend) {
  TableHold h(ZelvNewStep<ICCStepSmall1DTable>(context, channel));
  for (uint32_t k = 0; k <= 2048; ++k) h.t->SetValue(k, slope * k / 2048.0);
  if (extend) {
    h.t->SetType(ICCStep1DTable::kExtended);
    h.t->SetExtension(1, slope, 0, 0);
  }
  return h.Take();
}

// ---- simplification -------------------------------------------------------------

void ZelvSimplifyChain(uint32_t sourceSpace, uint32_t destinationSpace, bool overRange, bool grayToK,
                       ZelvStepChain& chain) {
  // Each round first removes identities, then tries merges. A merge can expose another one, so
  // this repeats until a round changes nothing.
  for (;;) {
    ICCEngineStep* head = chain.Take();
    ICCEngineStep** pp = &head;
    while (*pp) {
      ICCEngineStep* s = *pp;
      if (s->IsIdentity()) {
        *pp = s->Next();
        // Unlink before destroying: a step's destructor also destroys its followers, which would
        // take the rest of the chain with it.
        s->NextRef() = nullptr;
        s->Destroy();
      } else {
        pp = &s->NextRef();
      }
    }
    chain.Reset(head);
    if (!head) break;
    bool merged = false;
    for (ICCEngineStep* s = head; s; s = s->Next())
      if (!s->IsIdentity() && s->MergeWithNext()) merged = true;
    if (!merged) break;
  }
  // From here on, a gray source lets the whole chain be described by its response to channel 0, so
  // it is replaced by sampled tables. An empty chain has no step to take a context from and is
  // left empty.
  if (sourceSpace != ZelvFourCC("GRAY") || overRange || grayToK) return;
  ZelvGlobals* context = nullptr;
  const uint32_t n = ZelvColorSpaceChannels(destinationSpace);
  if (n == 0 || n > 15) return;
  if (chain.Head()) context = chain.Head()->Context();
  if (!context) return;
  // The whole chain is a set of tone curves of channel 0: sample it.
  const uint32_t stride = (n + 3) & ~3u;
  std::vector<float> px(size_t(2049) * std::max<uint32_t>(stride, 4), 0.0f);
  const uint32_t st = std::max<uint32_t>(stride, 4);
  for (uint32_t k = 0; k <= 2048; ++k) px[k * st] = float(k / 2048.0);
  // Sends the 2049 probe pixels through the whole chain in blocks of 256, the last of which holds
  // a single pixel.
  for (uint32_t at = 0; at < 2049; at += 256) {
    const uint32_t count = std::min<uint32_t>(256, 2049 - at);
    for (ICCEngineStep* s = chain.Head(); s; s = s->Next()) s->Apply(&px[size_t(at) * st], count, st);
  }
  std::vector<ICCStep1DTable*> tables;
  ZelvStepChain fresh;
  bool same = n > 1;
  try {
    for (uint32_t i = 0; i < n; ++i) {
      // The slot is made before the table exists, so if the list fails to grow there is no table
      // without an owner. The handler below skips the null slot.
      tables.push_back(nullptr);
      tables.back() = ZelvMakeIdentityTable(context, i);
      for (uint32_t k = 0; k <= 2048; ++k) {
        const float v = px[k * st + i];
        tables.back()->SetFixed(k, int32_t(std::min(std::max(double(v) * kTwo20 + 0.5, -2147483648.0), 2147483647.0)));
        // Channels count as equal when their entries differ from those of channel 0 by at most one
        // unit of 2^-20.
        if (i > 0 && std::abs(tables[i]->GetFixed(k) - tables[0]->GetFixed(k)) > 1) same = false;
      }
    }
  } catch (...) {
    for (ICCStep1DTable* t : tables)
      if (t) t->Destroy();
    throw;
  }
  if (n == 1) {
    fresh.Append(tables[0]);
  } else if (same) {
    // With equal curves one table on channel 0 is enough, and it must come before the copy to all
    // n channels. With different curves the copy comes first, so that each table finds the gray
    // value in its own channel.
    for (uint32_t i = 1; i < n; ++i) tables[i]->Destroy();
    fresh.Append(tables[0]);
    fresh.Append(ZelvNewStep<ICCStep1toNCopy>(context, n));
  } else {
    ICCStep1toNCopy* copy = nullptr;
    try {
      copy = ZelvNewStep<ICCStep1toNCopy>(context, n);
    } catch (...) {
      for (ICCStep1DTable* t : tables) t->Destroy();
      throw;
    }
    fresh.Append(copy);
    for (ICCStep1DTable* t : tables) fresh.Append(t);
  }
  // The old chain is destroyed only now, after its samples have been taken and the replacement is
  // complete.
  chain.Reset(fresh.Take());
}

// ---- PCS conversions --------------------------------------------------------------

namespace {

constexpr double kK = 0.25;

// A white component of 65536 becomes about 0.500008, so stored values are roughly half the nominal
// ones.
double Engine(int32_t s15) { return double(s15) / 131070.0; }

void CheckWhite(const int32_t w[3]) {
  // Zero or negative components are refused because the conversions divide by them. The upper
  // bound keeps Engine() at about 1 or below.
  for (int i = 0; i < 3; ++i)
    if (!(w[i] > 0 && w[i] < 0x20000)) ThrowZelvException(kBadProfile);
}

// Three tables, one per channel, entry j from f(j / 2048).
template <typename F>
void AppendTables(ZelvGlobals* context, ZelvStepChain& chain, bool overRange, F f) {
  for (uint32_t c = 0; c < 3; ++c) {
    ICCStep1DTable* t = ZelvMakeIdentityTable(context, c);
    // Appended before it is filled, so the chain owns the table if a later call throws.
    chain.Append(t);
    for (uint32_t j = 0; j <= 2048; ++j) t->SetValue(j, f(j / 2048.0));
    if (overRange) t->FitExtension();
  }
}

}  // namespace

ZelvStepChain ZelvMakeLabToXYZ(ZelvGlobals* context, const int32_t white[3], bool overRange) {
  CheckWhite(white);
  ZelvStepChain chain;
  ZelvMatrix34 m{};
  ZelvMatrixSetLabToFValues(m);
  chain.Append(ZelvMakeMatrixStep(context, m, overRange));
  AppendTables(context, chain, overRange, [](double x) { return ZelvInverseLightness(160.0 * x) * 0.375; });
  chain.Append(ZelvMakeDiagonalStep(context, Engine(white[0]) / 0.375, Engine(white[1]) / 0.375,
                                    Engine(white[2]) / 0.375, 0, 0, 0, overRange));
  return chain;
}

// Runs the steps of ZelvMakeLabToXYZ backwards with reciprocal scales. The white component becomes
// 0.375, which the curve maps to lightness 100 and stores as 0.625.
ZelvStepChain ZelvMakeXYZToLab(ZelvGlobals* context, const int32_t white[3], bool overRange) {
  CheckWhite(white);
  ZelvStepChain chain;
  chain.Append(ZelvMakeDiagonalStep(context, 0.375 / Engine(white[0]), 0.375 / Engine(white[1]),
                                    0.375 / Engine(white[2]), 0, 0, 0, overRange));
  AppendTables(context, chain, overRange, [](double x) { return ZelvLightness(2.6666666666666665 * x) / 160.0; });
  ZelvMatrix34 m{};
  ZelvMatrixSetFValuesToLab(m);
  chain.Append(ZelvMakeMatrixStep(context, m, overRange));
  return chain;
}

// Scales each channel by b / a, so white a lands on white b. The components of a are divisors and
// must not be zero.
ZelvStepChain ZelvMakeWhiteScale(ZelvGlobals* context, const int32_t a[3], const int32_t b[3], bool overRange) {
  for (int i = 0; i < 3; ++i)
    if (!(a[i] > 0 && b[i] > 0)) ThrowZelvException(kBadProfile);
  ZelvStepChain chain;
  chain.Append(
      ZelvMakeDiagonalStep(context, double(b[0]) / a[0], double(b[1]) / a[1], double(b[2]) / a[2], 0, 0, 0, overRange));
  return chain;
}

ZelvStepChain ZelvMakeBlackScale(ZelvGlobals* context, uint32_t destinationLevel, uint32_t sourceLevel,
                                 bool overRange) {
  // Levels run from 0 to 32768 for lightness 0 to 100.
  const double yd = ZelvInverseLightness(destinationLevel * 100.0 / 32768.0);
  const double ys = ZelvInverseLightness(sourceLevel * 100.0 / 32768.0);
  // The scale and offset leave 0.375 where it is and move ys * 0.375 to yd * 0.375, so white stays
  // fixed while black moves. A source level of full white would divide by zero, hence the scale of
  // 1.
  const double q = ys == 1.0 ? 1.0 : (1 - yd) / (1 - ys);
  const double o = (1 - q) * 0.375;
  ZelvStepChain chain;
  chain.Append(ZelvMakeDiagonalStep(context, q, q, q, o, o, o, overRange));
  return chain;
}

ZelvStepChain ZelvMakeXYZToExtended(ZelvGlobals* context, const int32_t w[3], bool overRange) {
  CheckWhite(w);
  ZelvStepChain chain;
  // Zero goes to 0.125 and the white component to 0.375, which leaves room below zero for negative
  // values.
  chain.Append(ZelvMakeDiagonalStep(context, kK / Engine(w[0]), kK / Engine(w[1]), kK / Engine(w[2]), 0.125, 0.125,
                                    0.125, overRange));
  return chain;
}

ZelvStepChain ZelvMakeExtendedToXYZ(ZelvGlobals* context, const int32_t w[3], bool overRange) {
  CheckWhite(w);
  const double x = Engine(w[0]) / kK, y = Engine(w[1]) / kK, z = Engine(w[2]) / kK;
  ZelvStepChain chain;
  // Exact reverse of ZelvMakeXYZToExtended: subtracting 0.125 and then scaling is written as one
  // scale and offset.
  chain.Append(ZelvMakeDiagonalStep(context, x, y, z, -0.125 * x, -0.125 * y, -0.125 * z, overRange));
  return chain;
}

namespace {
// Rounds to a multiple of 1/16384: 0.59392 becomes 9731 / 16384, about 0.593933. Both Lab
// conversions below use these rounded factors, so their matrices stay inverse to each other.
double QuantisedScale(double v) { return RoundHalfAway(kK * v * 65536.0) / (kK * 65536.0); }
}  // namespace

ZelvStepChain ZelvMakeLabToExtended(ZelvGlobals* context, bool overRange) {
  const double qa = QuantisedScale(0.59392), qb = QuantisedScale(1.4848);
  ZelvMatrix34 m{};
  m.at(0, 0) = kK;
  m.at(0, 1) = kK * qa;
  // The half-scale terms centre the second and third inputs at 0.5, so a neutral colour gives
  // three equal values. With the first input at 1 they are all 0.5, which the curve reads as
  // lightness 100 and maps to 0.375.
  m.at(0, 3) = kK - 0.5 * kK * qa;
  m.at(1, 0) = kK;
  m.at(1, 3) = kK;
  m.at(2, 0) = kK;
  m.at(2, 2) = -kK * qb;
  m.at(2, 3) = kK + 0.5 * kK * qb;
  ZelvStepChain chain;
  chain.Append(ZelvMakeMatrixStep(context, m, overRange));
  AppendTables(context, chain, overRange,
               [](double x) { return ZelvInverseLightness((x - kK) * 100.0 / kK) * kK + 0.125; });
  return chain;
}

ZelvStepChain ZelvMakeExtendedToLab(ZelvGlobals* context, bool overRange) {
  const double qa = QuantisedScale(0.59392), qb = QuantisedScale(1.4848);
  ZelvStepChain chain;
  AppendTables(context, chain, overRange, [](double x) { return ZelvLightness((x - 0.125) / kK) * kK / 100.0 + kK; });
  ZelvMatrix34 m{};
  // Undoes the matrix of ZelvMakeLabToExtended. The middle channel carries lightness alone: 0.5
  // gives 4 * 0.5 - 1 = 1. The other two outputs are scaled differences from the middle channel,
  // and equal inputs give the neutral 0.5.
  m.at(0, 1) = 1 / kK;
  m.at(0, 3) = -1;
  m.at(1, 0) = 1 / (kK * qa);
  m.at(1, 1) = -1 / (kK * qa);
  m.at(1, 3) = 0.5;
  m.at(2, 1) = 1 / (kK * qb);
  m.at(2, 2) = -1 / (kK * qb);
  m.at(2, 3) = 0.5;
  chain.Append(ZelvMakeMatrixStep(context, m, overRange));
  return chain;
}
