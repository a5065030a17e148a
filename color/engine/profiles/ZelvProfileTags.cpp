/*
 * Builds ICC profiles in memory from tag objects. A tag reports its exact byte length through
 * TagSize and emits those bytes through WriteTag, so the two must take the same branches on the
 * same state. CProfileBuilder adds up sizes as tags are added, then writes the header, the
 * directory and the padded tag data in one pass, and hands the buffer to ZelvMemoryProfile to
 * copy. The builder keeps pointers to the tags, and several tags keep pointers to their caller's
 * text, samples, curves or tables, so all of that must stay alive and unchanged until the profile
 * is made.
 */
#include "color/engine/profiles/ZelvProfileTags.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvString.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// Rounds up to a multiple of four, the alignment of tag data: 14 becomes 16, and 16 stays 16.
uint32_t Pad4(uint32_t n) { return (n + 3u) & ~3u; }

// Sizes are 32-bit and can come from caller data, so an overflow throws kBadProfile rather than
// wrapping to a small length that would under-allocate the buffer.
uint32_t CheckedSum(std::initializer_list<uint32_t> parts) {
  uint32_t total = 0;
  for (uint32_t p : parts)
    if (!ZelvCheckedAdd(total, p, total)) ThrowZelvException(kBadProfile);
  return total;
}

// s15Fixed16, half away from zero.
uint32_t FixedHalfAway(double v) {
  // Negative values are mirrored before the floor so that ties move away from zero: a scaled -1.5
  // gives -2, where floor(s + 0.5) would give -1.
  const double s = v * 65536.0;
  return uint32_t(int32_t(s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5)));
}

// v x 65535 + 0.5 truncated, for values already in [0, 1].
uint16_t Unit16(double v) { return uint16_t(v * 65535.0 + 0.5); }

// These eight bytes start a tag's data and are already counted in the constants of the TagSize
// methods.
void TypeAndReserved(ZelvStream& s, uint32_t type) {
  s.Write32(type);
  s.Write32(0);
}

// Created on first use, so it does not depend on the order in which static objects are
// initialised.
std::mutex& TimeLock() {
  static std::mutex m;
  return m;
}

}  // namespace

// A zero signature means "not used" and is skipped, so count_ is the number of directory entries
// that will share this one block of data.
CProfileTag::CProfileTag(uint32_t signature, uint32_t second, uint32_t third) {
  for (uint32_t s : {signature, second, third})
    if (s) signatures_[count_++] = s;
}

// --- text -----------------------------------------------------------------

uint32_t CTextTag::TagSize() const { return CheckedSum({9, uint32_t(std::strlen(text_))}); }

// Size is 8 bytes of type and reserved, the characters, and the closing zero byte; hence the 9 in
// TagSize.
void CTextTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("text"));
  s.Write(uint32_t(std::strlen(text_)), text_);
  s.WriteByte(0);
}

// The base receives the address of buffer_ before the body has filled it, so the text is only
// valid once this constructor ends. The year is cut to 16 bits.
CCopyrightTag::CCopyrightTag(uint32_t year) : CTextTag(F("cprt"), buffer_) {
  std::snprintf(buffer_, sizeof buffer_, "Copyright %4d %s", unsigned(uint16_t(year)), kZelvCompanyName);
}

CCopyrightTag::CCopyrightTag(const char* text) : CTextTag(F("cprt"), buffer_) {
  std::strncpy(buffer_, text ? text : "", 255);
  // strncpy leaves no terminator when the source has 255 characters or more, and TagSize relies on
  // strlen.
  buffer_[255] = 0;
}

// Takes its text from the string when there is one and ignores the plain text argument then.
// ascii_ and unicode_ point into the caller's objects, which must outlive the tag. Missing or
// empty ASCII text throws kBadDescription, since the ASCII part is required even when a Unicode
// form exists.
CDescriptionTag::CDescriptionTag(const ZelvString* string, const char* text) : CProfileTag(F("desc")) {
  if (string) {
    if (!string->Ascii()) ThrowZelvException(kBadDescription);
    ascii_ = string->Ascii()->c_str();
    const ZelvLocalizedText* u = string->BestUnicode();
    if (u && !u->text.empty()) {
      // Keep the UTF-16 form only when it says something the ASCII one
      // does not: a different character, or one the ASCII form could not hold.
      const size_t n = string->Ascii()->size() + 1;
      bool keep = false;
      // The loop includes the ASCII terminator, which catches a longer UTF-16 text: "Gray" against
      // "Gray" matches throughout and is dropped, while "Gray" against "Gray2" differs at index 4,
      // where 0 meets '2'.
      for (size_t i = 0; i < n && !keep; ++i) {
        const uint8_t a = uint8_t(ascii_[i]);
        const char16_t w = i < u->text.size() ? u->text[i] : 0;
        if (a > 0x7F || w != a) keep = true;
      }
      if (keep) {
        unicode_ = u->text.c_str();
        // Counts the terminator too; a count of zero means there is no Unicode part.
        unicodeCount_ = uint32_t(u->text.size()) + 1;
      }
    }
  } else {
    ascii_ = text;
  }
  if (!ascii_ || !*ascii_) ThrowZelvException(kBadDescription);
  asciiLength_ = CheckedSum({uint32_t(std::strlen(ascii_)), 1});
}

uint32_t CDescriptionTag::TagSize() const {
  uint32_t units = 0;
  if (!ZelvCheckedAdd(unicodeCount_, unicodeCount_, units)) ThrowZelvException(kBadProfile);
  // The 90 fixed bytes are 8 of type and reserved, 4 for the ASCII count, 4 for the Unicode
  // language, 4 for the Unicode count and the 70-byte ScriptCode block.
  return CheckedSum({90, asciiLength_, units});
}

void CDescriptionTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("desc"));
  s.Write32(asciiLength_);
  s.Write(asciiLength_ - 1, ascii_);
  s.WriteByte(0);
  s.Write32(0);
  s.Write32(unicodeCount_);
  // Stops one short of the count because the terminator is written separately below; writing i + 1
  // on the left avoids the wrap of unicodeCount_ - 1 when the count is zero.
  for (uint32_t i = 0; i + 1 < unicodeCount_; ++i) s.Write16(unicode_[i]);
  if (unicodeCount_) s.Write16(0);
  // An empty ScriptCode part: 2 bytes of code, 1 of length and a fixed 67-byte field, present even
  // when unused.
  s.WriteZeros(70);
}

// --- mluc -----------------------------------------------------------------

uint32_t CMLUCTag::TagSize() const {
  uint32_t bytes = 0;
  if (!ZelvCheckedAdd(count_, count_, bytes)) ThrowZelvException(kBadProfile);
  // 28 is 8 bytes of type and reserved, the record count, the record size and one 12-byte record;
  // the text follows directly, which is why WriteTag gives 28 as its offset too. The text has no
  // terminator.
  return CheckedSum({28, bytes});
}

void CMLUCTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("mluc"));
  s.Write32(1);
  s.Write32(12);
  s.Write16(language_);
  s.Write16(country_);
  s.Write32(2 * count_);
  s.Write32(28);
  for (uint32_t i = 0; i < count_; ++i) s.Write16(text_[i]);
}

// The base starts with no text and is pointed at the owned buffer at the end. At most `units`
// characters are kept, and an empty text still gets a one-unit allocation. Only the first count_
// units are filled, so nothing may read beyond them.
COwnedMLUCTag::COwnedMLUCTag(ZelvGlobals* context, uint32_t signature, const char* text, uint32_t units)
    : CMLUCTag(signature, nullptr, 0, 0x656E, 0x5553), context_(context) {
  buffer_ = static_cast<char16_t*>(ZelvAllocate(2 * uint64_t(units ? units : 1), context->Allocator()));
  const uint32_t n = uint32_t(std::strlen(text));
  // Bytes are widened as Latin-1; the engine's own texts are ASCII.
  for (uint32_t i = 0; i < n && i < units; ++i) buffer_[i] = char16_t(uint8_t(text[i]));
  text_ = buffer_;
  count_ = n < units ? n : units;
}

COwnedMLUCTag::~COwnedMLUCTag() { ZelvFree(buffer_); }

CCopyrightMLUCTag::CCopyrightMLUCTag(ZelvGlobals* context, const char* text)
    : COwnedMLUCTag(context, F("cprt"), text, uint32_t(std::strlen(text))) {}

namespace {
std::string CopyrightText(uint32_t year) {
  char b[128];
  std::snprintf(b, sizeof b, "Copyright %4d %s", unsigned(uint16_t(year)), kZelvCompanyName);
  return b;
}
}  // namespace

// The temporary string lives until the base constructor returns, which is enough because its
// characters are copied there. Text beyond 64 characters is cut.
CCopyrightMLUCTag::CCopyrightMLUCTag(ZelvGlobals* context, uint32_t year)
    : COwnedMLUCTag(context, F("cprt"), CopyrightText(year).c_str(), 64) {}

CDescriptionMLUCTag::CDescriptionMLUCTag(ZelvGlobals* context, const char* text)
    : COwnedMLUCTag(context, F("desc"), text, uint32_t(std::strlen(text))) {}

// --- numbers --------------------------------------------------------------

CXYZTag::CXYZTag(uint32_t signature, const double* xyz, bool round) : CProfileTag(signature) {
  for (int i = 0; i < 3; ++i) {
    const double s = xyz[i] * 32768.0;
    // Rounding snaps to steps of 1/32768: 0.9642 scales to 31594.9, becomes 31595 and is stored as
    // 0.964202880859375, the same X that the builder uses for the illuminant.
    xyz_[i] = round ? (s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5)) / 32768.0 : xyz[i];
  }
}

void CXYZTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("XYZ "));
  for (double v : xyz_) s.Write32(FixedHalfAway(v));
}

void CChromaticAdaptationTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("sf32"));
  for (int i = 0; i < 9; ++i) s.Write32(uint32_t(ZelvToS15Fixed16(matrix_[i])));
}

void CTechnologyTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("sig "));
  s.Write32(value_);
}

void CImageStateTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("sig "));
  s.Write32(value_);
}

void CSignatureTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("sig "));
  s.Write32(value_);
}

// --- curves ---------------------------------------------------------------

void CTRCTag::SetGamma(double gamma, double blackOffset) {
  gamma_ = gamma;
  const double s = blackOffset * 65535.0;
  // Black is snapped to a 16-bit step, so an offset too small to be stored becomes exactly 0 and
  // selects the short gamma form: 0.000005 scales to 0.33 and rounds to 0.
  black_ = (s < 0 ? -std::floor(-s + 0.5) : std::floor(s + 0.5)) / 65535.0;
}

// Setting one sample width clears the other, because the writer tests samples8_ first. The samples
// are not copied, and a negative count is only rejected when the size is taken or the tag is
// written.
void CTRCTag::SetSamples8(const uint8_t* samples, int32_t count) {
  samples8_ = samples;
  samples16_ = nullptr;
  sampleCount_ = count;
}

void CTRCTag::SetSamples16(const uint16_t* samples, int32_t count) {
  samples16_ = samples;
  samples8_ = nullptr;
  sampleCount_ = count;
}

void CTRCTag::SetCurve(const ZelvCurveRecord* curve, double divisor) {
  curve_ = curve;
  divisor_ = divisor;
}

void CTRCTag::SetDeviceModel(const ZelvDeviceModel* model) { model_ = model; }

// Sources are tried in the order samples, curve, device model, gamma, the same order as in
// WriteTag. A 256-entry table takes 12 + 2 x 256 = 524 bytes, a lone gamma value 12 + 2 = 14.
uint32_t CTRCTag::TagSize() const {
  if (samples8_ || samples16_) {
    if (sampleCount_ < 0) ThrowZelvException(kParm);
    return CheckedSum({12, uint32_t(sampleCount_), uint32_t(sampleCount_)});
  }
  if (curve_ || model_) return 524;
  return black_ == 0 ? 14 : 524;
}

void CTRCTag::WriteTag(ZelvStream& s) const {
  TypeAndReserved(s, F("curv"));
  if (samples8_ || samples16_) {
    if (sampleCount_ < 0) ThrowZelvException(kParm);
    s.Write32(uint32_t(sampleCount_));
    for (int32_t i = 0; i < sampleCount_; ++i) {
      const double v = samples8_ ? samples8_[i] / 255.0 : samples16_[i] / 65535.0;
      // Compresses the samples into the range from black to 1, so 0 maps to black and full scale
      // stays 1. With black at 0.2, the 8-bit sample 128 gives 0.2 + 0.50196 x 0.8 = 0.60157,
      // written as 39424.
      s.Write16(Unit16(black_ + v * (1 - black_)));
    }
    return;
  }
  if (curve_) {
    s.Write32(256);
    // Clamped because Unit16 is only valid for values in [0, 1] and the divided curve may leave
    // that range.
    for (int i = 0; i < 256; ++i)
      s.Write16(Unit16(ZelvClamp(0.0, ZelvEvaluateCurve(0, 1, i / 255.0, *curve_) / divisor_, 1.0)));
    return;
  }
  if (model_) {
    s.Write32(256);
    for (int i = 0; i < 256; ++i) {
      double xyz[3];
      // Ramps the first channel alone with the others at 0 and keeps only Y as the response,
      // scaled by the model's white when that is positive so that a zero white is never a divisor.
      ZelvEvaluateDeviceModel(*model_, i / 255.0, 0, 0, 0, true, xyz);
      double y = xyz[1];
      if (model_->whiteY > 0) y /= model_->whiteY;
      s.Write16(Unit16(ZelvClamp(0.0, y, 1.0)));
    }
    return;
  }
  if (black_ == 0) {
    // A count of one means that the single entry is a gamma in 8.8 fixed point, not a sample: 2.2
    // x 256 = 563.2 is written as 563.
    s.Write32(1);
    const double g = gamma_ * 256.0;
    s.Write16(uint16_t(int32_t(g < 0 ? -std::floor(-g + 0.5) : std::floor(g + 0.5))));
    return;
  }
  // One gamma value cannot express a raised black, so the curve is sampled into 256 entries
  // instead.
  s.Write32(256);
  for (int i = 0; i < 256; ++i) s.Write16(Unit16(black_ + std::pow(i / 255.0, gamma_) * (1 - black_)));
}

uint32_t CParametricCurveTag::ParameterCount(int16_t type) {
  switch (type) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 7;
    default: return 0;
  }
}

uint32_t CParametricCurveTag::TagSize() const {
  // Without parameters the size is 0 and WriteTag writes nothing; the two must agree or the
  // builder's length check throws. Type 4 takes 12 + 4 x 7 = 40 bytes.
  if (!parameters) return 0;
  return 12 + 4 * ParameterCount(functionType);
}

void CParametricCurveTag::WriteTag(ZelvStream& s) const {
  if (!parameters) return;
  TypeAndReserved(s, F("para"));
  s.Write16(uint16_t(functionType));
  s.Write16(0);
  for (uint32_t i = 0; i < ParameterCount(functionType); ++i) s.Write32(uint32_t(ZelvToS15Fixed16(parameters[i])));
}

// --- lutAtoB / lutBtoA ----------------------------------------------------

CLutTag::CLutTag(ZelvGlobals* context, uint32_t type, uint32_t signature, uint32_t second, uint32_t third)
    : CProfileTag(signature, second, third), context_(context), type_(type) {}

// Frees just the three arrays of curve records; the curve bytes, the matrix and the CLUT data are
// not released here.
CLutTag::~CLutTag() {
  ZelvFree(aCurves_);
  ZelvFree(mCurves_);
  ZelvFree(bCurves_);
}

// Allocates the array on the first accepted curve, so a null array means that the whole curve set
// is absent. It is sized once from the channel count, which must be final before the first call.
// Zeroing gives curves that are never set a size of 0. An index out of range is ignored.
void CLutTag::SetCurve(Curve*& array, uint32_t count, uint32_t i, const uint8_t* bytes, uint32_t size) {
  if (i >= count) return;
  if (!array) {
    const uint64_t n = uint64_t(count) * sizeof(Curve);
    if (n > 0xFFFFFFFFu) ThrowZelvException(kParm);
    array = static_cast<Curve*>(ZelvAllocate(n, context_->Allocator()));
    std::memset(array, 0, size_t(n));
  }
  array[i] = {bytes, size};
}

// The A curves belong to the input side of an 'mAB ' and the output side of
// an 'mBA '; M and B curves to the other side.
void CLutTag::SetACurve(uint32_t i, const uint8_t* bytes, uint32_t size) {
  SetCurve(aCurves_, type_ == F("mAB ") ? inputs_ : outputs_, i, bytes, size);
}
void CLutTag::SetMCurve(uint32_t i, const uint8_t* bytes, uint32_t size) {
  SetCurve(mCurves_, outputs_, i, bytes, size);
}
void CLutTag::SetBCurve(uint32_t i, const uint8_t* bytes, uint32_t size) {
  SetCurve(bCurves_, outputs_, i, bytes, size);
}

// The input count must be set first, since it decides how many grid sizes are copied; the
// remaining dimensions stay 0. The table itself is not copied, and dataBytes counts bytes, not
// entries.
void CLutTag::SetCLUT(const uint8_t* gridPoints, uint8_t precision, const void* data, uint32_t dataBytes) {
  std::memset(grid_, 0, sizeof grid_);
  for (uint32_t i = 0; i < inputs_ && i < 16; ++i) grid_[i] = gridPoints[i];
  precision_ = precision;
  clut_ = data;
  clutBytes_ = dataBytes;
}

uint32_t CLutTag::CurvesSize(const Curve* curves, uint32_t count) const {
  uint32_t total = 0;
  if (!curves) return 0;
  // Curves are padded one by one, because each must start on a four-byte boundary: three 14-byte
  // curves take 48 bytes, not 44.
  for (uint32_t i = 0; i < count; ++i) total = CheckedSum({total, Pad4(curves[i].size)});
  return total;
}

// The 20 bytes are 16 grid sizes, the precision and three zeros.
uint32_t CLutTag::ClutSize() const { return clut_ ? CheckedSum({20, Pad4(clutBytes_)}) : 0; }

uint32_t CLutTag::TagSize() const {
  const uint32_t aCount = type_ == F("mAB ") ? inputs_ : outputs_;
  // 32 covers type, reserved, the channel counts with their padding and five offsets; the matrix
  // is 12 values of four bytes.
  return CheckedSum({32, CurvesSize(bCurves_, outputs_), matrix_ ? 48u : 0u, CurvesSize(mCurves_, outputs_), ClutSize(),
                     CurvesSize(aCurves_, aCount)});
}

void CLutTag::WriteCurves(ZelvStream& s, const Curve* curves, uint32_t count) const {
  if (!curves) return;
  for (uint32_t i = 0; i < count; ++i) {
    if (curves[i].size) s.Write(curves[i].size, curves[i].bytes);
    s.WriteZeros(Pad4(curves[i].size) - curves[i].size);
  }
}

void CLutTag::WriteTag(ZelvStream& s) const {
  const uint32_t aCount = type_ == F("mAB ") ? inputs_ : outputs_;
  TypeAndReserved(s, type_);
  s.WriteByte(inputs_);
  s.WriteByte(outputs_);
  s.Write16(0);
  uint32_t at = 32;
  // Returns where a part starts and moves `at` past it; an absent part gets offset 0 and takes no
  // room. The calls below must therefore follow the order in which the parts are written. With
  // three 14-byte B curves and a matrix, B starts at 32, the matrix at 80 and the next part at
  // 128.
  auto offset = [&](bool present, uint32_t size) {
    const uint32_t o = present ? at : 0;
    if (present) at += size;
    return o;
  };
  const uint32_t b = offset(bCurves_ != nullptr, CurvesSize(bCurves_, outputs_));
  const uint32_t m = offset(matrix_ != nullptr, 48);
  const uint32_t mc = offset(mCurves_ != nullptr, CurvesSize(mCurves_, outputs_));
  const uint32_t c = offset(clut_ != nullptr, ClutSize());
  const uint32_t a = offset(aCurves_ != nullptr, CurvesSize(aCurves_, aCount));
  for (uint32_t o : {b, m, mc, c, a}) s.Write32(o);
  WriteCurves(s, bCurves_, outputs_);
  if (matrix_)
    for (int i = 0; i < 12; ++i) s.Write32(uint32_t(matrix_[i]));
  WriteCurves(s, mCurves_, outputs_);
  if (clut_) {
    s.Write(16, grid_);
    s.WriteByte(precision_);
    s.WriteZeros(3);
    // Two-byte entries are host integers and go through Write16 one at a time for the file's byte
    // order; one-byte entries need no conversion and go out as a block.
    if (precision_ == 2) {
      const auto* v = static_cast<const uint16_t*>(clut_);
      for (uint32_t i = 0; i < clutBytes_ / 2; ++i) s.Write16(v[i]);
    } else {
      s.Write(clutBytes_, clut_);
    }
    s.WriteZeros(Pad4(clutBytes_) - clutBytes_);
  }
  WriteCurves(s, aCurves_, aCount);
}

// --- assembly -------------------------------------------------------------

void ZelvWriteHeader(const ZelvProfileHeader& h, uint8_t out[128]) {
  std::memset(out, 0, 128);
  // Stores the most significant byte first whatever the host's order, so 0x02100000 becomes 02 10
  // 00 00. Fields are placed by explicit offset rather than by copying the struct.
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (24 - 8 * i));
  };
  put32(0, h.size);
  put32(4, h.cmmType);
  put32(8, h.version);
  put32(12, h.deviceClass);
  put32(16, h.colorSpace);
  put32(20, h.pcs);
  for (int i = 0; i < 6; ++i) {
    out[24 + 2 * i] = uint8_t(h.date[i] >> 8);
    out[25 + 2 * i] = uint8_t(h.date[i]);
  }
  put32(36, h.magic);
  put32(40, h.platform);
  put32(44, h.flags);
  put32(48, h.manufacturer);
  put32(52, h.model);
  put32(56, h.attributes[0]);
  put32(60, h.attributes[1]);
  put32(64, h.renderingIntent);
  for (int i = 0; i < 3; ++i) put32(68 + 4 * i, uint32_t(h.illuminant[i]));
  put32(80, h.creator);
  // The ID is copied as it stands in the header; it is not computed from the content here.
  std::memcpy(out + 84, h.profileID, 16);
  std::memcpy(out + 100, h.reserved, 28);
}

void ZelvCurrentDate(uint16_t date[6], bool withTime) {
  // gmtime may return storage shared between calls, so the lock is held until the fields have been
  // copied out. It only protects against other callers of this function.
  std::lock_guard<std::mutex> lock(TimeLock());
  const std::time_t now = std::time(nullptr);
  const std::tm* t = std::gmtime(&now);
  if (!t) ThrowZelvException(kParm);
  // tm counts years from 1900 and months from 0. The date is in UTC.
  date[0] = uint16_t(t->tm_year + 1900);
  date[1] = uint16_t(t->tm_mon + 1);
  date[2] = uint16_t(t->tm_mday);
  date[3] = withTime ? uint16_t(t->tm_hour) : 0;
  date[4] = withTime ? uint16_t(t->tm_min) : 0;
  date[5] = withTime ? uint16_t(t->tm_sec) : 0;
}

CProfileBuilder::CProfileBuilder(ZelvGlobals* context, const ZelvProfileHeader& header)
    : context_(context), header_(header) {
  // Drops the size of the header passed in and starts from an empty profile: 128 header bytes plus
  // the 4-byte tag count.
  header_.size = 132;
}

CProfileBuilder::CProfileBuilder(ZelvGlobals* context, uint32_t deviceClass, uint32_t colorSpace, uint32_t pcs,
                                 uint32_t intent, const uint16_t* date)
    : context_(context) {
  header_.size = 132;
  header_.cmmType = F("KLBO");
  header_.version = 0x02100000;
  header_.deviceClass = deviceClass;
  header_.colorSpace = colorSpace;
  header_.pcs = pcs;
  if (date)
    std::memcpy(header_.date, date, sizeof header_.date);
  else
    ZelvCurrentDate(header_.date, true);
  header_.magic = F("acsp");
  header_.platform = F("APPL");
  header_.manufacturer = F("none");
  header_.renderingIntent = intent;
  // The D50 white point of the connection space, given as values that s15Fixed16 holds exactly.
  header_.illuminant[0] = ZelvToS15Fixed16(0.964202880859375);
  header_.illuminant[1] = ZelvToS15Fixed16(1.0);
  header_.illuminant[2] = ZelvToS15Fixed16(0.82489013671875);
  header_.creator = F("KLBO");
}

// Each signature costs a 12-byte directory entry, but the data is counted once: a 14-byte tag
// under three signatures adds 36 + 16 = 52. The size is fixed at this moment, so the tag must be
// fully set up before it is added and must not change afterwards. The limit is 32 tag objects, not
// signatures.
void CProfileBuilder::AddTagObject(CProfileTag& tag) {
  if (count_ >= 32) ThrowZelvException(kParm);
  const uint32_t grow = CheckedSum({12 * tag.SignatureCount(), Pad4(tag.TagSize())});
  if (!ZelvCheckedAdd(header_.size, grow, header_.size)) ThrowZelvException(kBadProfile);
  tags_[count_++] = &tag;
}

void CProfileBuilder::WriteTo(ZelvStream& s) const {
  uint8_t header[128];
  ZelvWriteHeader(header_, header);
  s.Write(128, header);
  uint32_t entries = 0;
  for (uint32_t i = 0; i < count_; ++i) entries += tags_[i]->SignatureCount();
  s.Write32(entries);
  // Data begins right after the directory, so the number of entries has to be known before any
  // offset can be written.
  uint32_t at = 132 + 12 * entries;
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t size = tags_[i]->TagSize();
    // Signatures of the same tag repeat one offset and size, which is how they share data. The
    // size recorded is the unpadded one.
    for (uint32_t k = 0; k < tags_[i]->SignatureCount(); ++k) {
      s.Write32(tags_[i]->Signature(k));
      s.Write32(at);
      s.Write32(size);
    }
    at += Pad4(size);
  }
  for (uint32_t i = 0; i < count_; ++i) {
    const uint32_t start = s.position;
    tags_[i]->WriteTag(s);
    const uint32_t size = tags_[i]->TagSize();
    // The offsets are already written from TagSize, so a WriteTag of another length would shift
    // the tags after it away from their entries; this stops with kGeneral instead.
    if (s.position - start != size) ThrowZelvException(kGeneral);
    s.WriteZeros(Pad4(size) - size);
  }
}

ZelvProfile* CProfileBuilder::MakeMemoryProfile() const {
  // Frees the buffer on leaving the function, also when WriteTo or MakeCopy throws.
  struct Buffer {
    void* p;
    ~Buffer() { ZelvFree(p); }
  } buffer{ZelvAllocate(header_.size, context_->Allocator())};
  ZelvPtrStream s = ZelvPtrStream::Writable(buffer.p, header_.size);
  WriteTo(s);
  // The profile is made as a copy, which lets the local buffer go afterwards.
  return ZelvMemoryProfile::MakeCopy(context_, buffer.p, header_.size);
}
