// Step chains from profile tags: lookup tables (lut8, lut16, lutAtoB,
// lutBtoA), multi-process elements, curves and the TRC models.
#pragma once

#include <cstdint>

#include "color/engine/steps/ZelvEngineSteps.h"

class ZelvProfile;

// The bytes of one tag; every read past its end throws 'bPro'.
struct ZelvTagBytes {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  void Need(uint64_t offset, uint64_t count) const;
  uint8_t U8(uint64_t offset) const;
  uint16_t U16(uint64_t offset) const;
  uint32_t U32(uint64_t offset) const;
  double S15(uint64_t offset) const;
  float F32(uint64_t offset) const;
};

struct ZelvTagBuild {
  uint32_t inputSpace = 0;
  uint32_t outputSpace = 0;
  int32_t pcsWhite[3] = {};
  bool inputIsPCS = false;
  bool outputIsPCS = false;
  bool overRange = false;
  bool pureKFix = false;
  uint32_t blackLevel = 0;
};

// One table for a 'curv' or 'para' tag at `offset`; `used` gets its bytes.
ICCStep1DTable* ZelvReadCurveTag(ZelvGlobals* context, const ZelvTagBytes& tag, uint32_t offset, uint32_t& used,
                                 uint32_t channel, bool keep, bool smooth);
ZelvStepChain ZelvReadLutTag(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& build);
ZelvStepChain ZelvReadMPETag(ZelvGlobals* context, const ZelvTagBytes& tag, const ZelvTagBuild& build);
// Direction 0 device to PCS, 1 PCS to device; `gray` picks 'kTRC'.
ZelvStepChain ZelvReadTRCModel(ZelvGlobals* context, ZelvProfile& profile, int direction, uint32_t pcs,
                               const int32_t pcsWhite[3], bool overRange, bool gray);
