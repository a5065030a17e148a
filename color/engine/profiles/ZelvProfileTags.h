// Tag objects that write ICC tag data, and the builder that lays them out
// behind a header into a memory profile. The engine only writes these tags;
// reading them is the profile object's business.
#pragma once

#include <cstdint>

#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvStream.h"

class ZelvGlobals;
struct ZelvString;

// The rights holder named in the copyright notices of built profiles.
inline constexpr const char* kZelvCompanyName = "Kelbo Systems Incorporated";

class CProfileTag {
 public:
  CProfileTag(uint32_t signature, uint32_t second = 0, uint32_t third = 0);
  virtual ~CProfileTag() = default;
  CProfileTag(const CProfileTag&) = delete;
  CProfileTag& operator=(const CProfileTag&) = delete;

  // Bytes of tag data, unpadded.
  virtual uint32_t TagSize() const = 0;
  // Writes exactly TagSize() bytes.
  virtual void WriteTag(ZelvStream& stream) const = 0;

  uint32_t SignatureCount() const { return count_; }
  uint32_t Signature(uint32_t i) const { return signatures_[i]; }

 private:
  uint32_t count_ = 0;
  uint32_t signatures_[3] = {};
};

class CTextTag : public CProfileTag {
 public:
  CTextTag(uint32_t signature, const char* text) : CProfileTag(signature), text_(text) {}
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;

 protected:
  const char* text_;
};

class CCopyrightTag : public CTextTag {
 public:
  // "Copyright <year> <company>".
  explicit CCopyrightTag(uint32_t year);
  explicit CCopyrightTag(const char* text);

 private:
  char buffer_[256] = {};
};

class CDescriptionTag : public CProfileTag {
 public:
  // From the string's ASCII form (keeping a UTF-16 form that says more), or
  // from `text` without a string; 'bDes' when neither gives a text.
  CDescriptionTag(const ZelvString* string, const char* text);
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;
  uint32_t UnicodeCount() const { return unicodeCount_; }

 private:
  const char* ascii_ = nullptr;
  uint32_t asciiLength_ = 0;  // with the NUL
  const char16_t* unicode_ = nullptr;
  uint32_t unicodeCount_ = 0;  // with the terminator, 0 when none
};

class CMLUCTag : public CProfileTag {
 public:
  CMLUCTag(uint32_t signature, const char16_t* text, uint32_t count, uint16_t language, uint16_t country)
      : CProfileTag(signature), text_(text), count_(count), language_(language), country_(country) {}
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;

 protected:
  const char16_t* text_;
  uint32_t count_;
  uint16_t language_, country_;
};

// An 'mluc' tag over a UTF-16 copy of an 8-bit text, in context memory.
class COwnedMLUCTag : public CMLUCTag {
 public:
  ~COwnedMLUCTag() override;

 protected:
  COwnedMLUCTag(ZelvGlobals* context, uint32_t signature, const char* text, uint32_t units);
  ZelvGlobals* context_;
  char16_t* buffer_ = nullptr;
};

class CCopyrightMLUCTag : public COwnedMLUCTag {
 public:
  CCopyrightMLUCTag(ZelvGlobals* context, const char* text);
  CCopyrightMLUCTag(ZelvGlobals* context, uint32_t year);
};

class CDescriptionMLUCTag : public COwnedMLUCTag {
 public:
  CDescriptionMLUCTag(ZelvGlobals* context, const char* text);
};

class CXYZTag : public CProfileTag {
 public:
  CXYZTag(uint32_t signature, double x, double y, double z) : CProfileTag(signature), xyz_{x, y, z} {}
  // With `round`, each value goes to the nearest multiple of 1/32768 first.
  CXYZTag(uint32_t signature, const double* xyz, bool round);
  uint32_t TagSize() const override { return 20; }
  void WriteTag(ZelvStream& stream) const override;

 private:
  double xyz_[3];
};

class CChromaticAdaptationTag : public CProfileTag {
 public:
  explicit CChromaticAdaptationTag(const double* matrix) : CProfileTag(ZelvFourCC("chad")), matrix_(matrix) {}
  uint32_t TagSize() const override { return 44; }
  void WriteTag(ZelvStream& stream) const override;

 private:
  const double* matrix_;
};

class CTRCTag : public CProfileTag {
 public:
  CTRCTag(uint32_t signature, uint32_t second = 0, uint32_t third = 0) : CProfileTag(signature, second, third) {}
  void SetGamma(double gamma, double blackOffset);
  // The curve sources, in the order they take precedence.
  void SetSamples8(const uint8_t* samples, int32_t count);
  void SetSamples16(const uint16_t* samples, int32_t count);
  void SetCurve(const ZelvCurveRecord* curve, double divisor);
  void SetDeviceModel(const ZelvDeviceModel* model);
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;

 private:
  double gamma_ = 1.0;
  double black_ = 0.0;
  const uint8_t* samples8_ = nullptr;
  const uint16_t* samples16_ = nullptr;
  int32_t sampleCount_ = 0;
  const ZelvCurveRecord* curve_ = nullptr;
  double divisor_ = 1.0;
  const ZelvDeviceModel* model_ = nullptr;
};

class CParametricCurveTag : public CProfileTag {
 public:
  CParametricCurveTag(uint32_t signature, uint32_t second = 0, uint32_t third = 0)
      : CProfileTag(signature, second, third) {}
  int16_t functionType = -1;
  const double* parameters = nullptr;
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;
  static uint32_t ParameterCount(int16_t type);
};

class CLutTag : public CProfileTag {
 public:
  CLutTag(ZelvGlobals* context, uint32_t type, uint32_t signature, uint32_t second = 0, uint32_t third = 0);
  ~CLutTag() override;
  void SetChannels(uint8_t inputs, uint8_t outputs) {
    inputs_ = inputs;
    outputs_ = outputs;
  }
  // Curves are ready-made curve tag bytes; i beyond the channels is ignored.
  void SetACurve(uint32_t i, const uint8_t* bytes, uint32_t size);
  void SetMCurve(uint32_t i, const uint8_t* bytes, uint32_t size);
  void SetBCurve(uint32_t i, const uint8_t* bytes, uint32_t size);
  // 12 s15Fixed16 numbers: 3x3 row by row, then the offsets.
  void SetMatrix(const int32_t* matrix) { matrix_ = matrix; }
  // Grid points per input, 1 or 2 bytes a value, the values in file order.
  void SetCLUT(const uint8_t* gridPoints, uint8_t precision, const void* data, uint32_t dataBytes);
  uint32_t TagSize() const override;
  void WriteTag(ZelvStream& stream) const override;

 private:
  struct Curve {
    const uint8_t* bytes;
    uint32_t size;
  };
  void SetCurve(Curve*& array, uint32_t count, uint32_t i, const uint8_t* bytes, uint32_t size);
  uint32_t CurvesSize(const Curve* curves, uint32_t count) const;
  void WriteCurves(ZelvStream& stream, const Curve* curves, uint32_t count) const;
  uint32_t ClutSize() const;

  ZelvGlobals* context_;
  uint32_t type_;
  uint8_t inputs_ = 0, outputs_ = 0;
  Curve* aCurves_ = nullptr;
  Curve* mCurves_ = nullptr;
  Curve* bCurves_ = nullptr;
  const int32_t* matrix_ = nullptr;
  uint8_t grid_[16] = {};
  uint8_t precision_ = 0;
  const void* clut_ = nullptr;
  uint32_t clutBytes_ = 0;
};

class CTechnologyTag : public CProfileTag {
 public:
  explicit CTechnologyTag(uint32_t value) : CProfileTag(ZelvFourCC("tech")), value_(value) {}
  uint32_t TagSize() const override { return 12; }
  void WriteTag(ZelvStream& stream) const override;

 private:
  uint32_t value_;
};

class CImageStateTag : public CProfileTag {
 public:
  explicit CImageStateTag(uint32_t value) : CProfileTag(ZelvFourCC("ciis")), value_(value) {}
  uint32_t TagSize() const override { return 12; }
  void WriteTag(ZelvStream& stream) const override;

 private:
  uint32_t value_;
};

// A signature tag of any signature ('sig ' type), for tags such as 'rig0'.
class CSignatureTag : public CProfileTag {
 public:
  CSignatureTag(uint32_t signature, uint32_t value) : CProfileTag(signature), value_(value) {}
  uint32_t TagSize() const override { return 12; }
  void WriteTag(ZelvStream& stream) const override;

 private:
  uint32_t value_;
};

// Ready-made tag bytes written as they are.
class CRawTag : public CProfileTag {
 public:
  CRawTag(uint32_t signature, const uint8_t* bytes, uint32_t size)
      : CProfileTag(signature), bytes_(bytes), size_(size) {}
  uint32_t TagSize() const override { return size_; }
  void WriteTag(ZelvStream& stream) const override { stream.Write(size_, bytes_); }

 private:
  const uint8_t* bytes_;
  uint32_t size_;
};

// The 128 header bytes, big-endian, of a host-order header.
void ZelvWriteHeader(const ZelvProfileHeader& header, uint8_t out[128]);

class CProfileBuilder {
 public:
  // A prepared header (its size is reset).
  CProfileBuilder(ZelvGlobals* context, const ZelvProfileHeader& header);
  // A version 2.1 header of the engine's own; `date` is year, month, day,
  // hour, minute, second, or null for the current UTC time.
  CProfileBuilder(ZelvGlobals* context, uint32_t deviceClass, uint32_t colorSpace, uint32_t pcs, uint32_t intent,
                  const uint16_t* date);
  CProfileBuilder(const CProfileBuilder&) = delete;
  CProfileBuilder& operator=(const CProfileBuilder&) = delete;

  void AddTagObject(CProfileTag& tag);
  void WriteTo(ZelvStream& stream) const;
  ZelvProfile* MakeMemoryProfile() const;
  uint32_t Size() const { return header_.size; }
  const ZelvProfileHeader& Header() const { return header_; }

 private:
  ZelvGlobals* context_;
  ZelvProfileHeader header_{};
  uint32_t count_ = 0;
  CProfileTag* tags_[32] = {};
};

// The current UTC date and time, serialised; hour, minute and second are 0
// unless asked for. 'parm' when the time does not convert.
void ZelvCurrentDate(uint16_t date[6], bool withTime);
