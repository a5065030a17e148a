// Transforms built from ICC profiles: the chain of each profile's tag for the
// intent and direction, the steps that join the two connection spaces, and
// the records the chain runner needs at run time.
#pragma once

#include <cstdint>

#include "color/engine/steps/ZelvEngineSteps.h"
#include "color/engine/transforms/ZelvTransform.h"

class ZelvProfile;

struct ZelvBuildRequest {
  ZelvProfile* source = nullptr;
  ZelvProfile* destination = nullptr;
  int32_t intent = 0;
  uint16_t sourceBlack = 0;
  uint16_t destinationBlack = 0;
  bool pureKFix = false;      // 'kprs'
  bool kOnly = false;         // 'ppok'
  bool allPrimaries = false;  // 'pall'
  bool grayToK = false;       // 'gr2k'
  bool overRange = false;     // 'ovrn'
  bool floatTags = false;     // 'fppf'
  bool videoRouting = false;  // 'rndr'
  bool runLength = true;      // 'RLE '
};

// Directions of a profile's chain.
enum : int { kZelvDeviceToPCS = 0, kZelvPCSToDevice = 1, kZelvDeviceLink = 2, kZelvAbstract = 3 };

// The tag to read, or 'rXYZ' (matrix/TRC model) or 'kTRC' (gray model).
uint32_t ZelvChooseTag(int32_t intent, bool floatTags, ZelvProfile& profile, int direction);
// A digest of everything the profile's chain is built from.
void ZelvProfileChainKey(ZelvProfile& profile, int direction, int32_t intent, bool floatTags, uint8_t key[16]);
ZelvStepChain ZelvMakeProfileChain(ZelvProfile& profile, int direction, int32_t intent, uint32_t& pcs,
                                   int32_t pcsWhite[3], bool overRange, bool floatTags);

class ZelvEngineTransform : public ZelvTransform {
 public:
  ZelvEngineTransform(ZelvGlobals* context, const ZelvBuildRequest& request, uint32_t sourceSpace,
                      uint32_t destinationSpace, bool sourceFlat, bool destinationFlat);
  ~ZelvEngineTransform() override;

  void ApplyNative(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                   uint32_t destinationLayout, ZelvRunState& state) override;

  bool CanOptimize() const override;
  bool GetXYZToRGBMatrixForm(ZelvXYZtoRGBMatrixRecord& record) override;
  bool GetRGBToXYZMatrixForm(ZelvRGBtoXYZMatrixRecord& record) override;
  bool GetRGBToRGBMatrixForm(ZelvRGBtoRGBMatrixRecord& record) override;
  bool GetRGBToRGBOverRangeForm(ZelvOverRangeMatrixRecord& record) override;

  // Run once the chain is complete and simplified.
  void Prepare();
  ZelvStepChain& Chain() { return chain_; }

  // What the reuse search compares.
  struct Key {
    uint32_t sourceSpace, destinationSpace;
    uint8_t sourceFlat, destinationFlat;
    uint8_t absoluteWhite;
    int32_t sourceWhite[3], destinationWhite[3];
    uint8_t blackScaling;
    uint16_t sourceBlack, destinationBlack;
    uint8_t overRange, floatTags, videoRouting, runLength, grayToK, pureKFix, kOnly, allPrimaries;
    uint8_t sourceChain[16], destinationChain[16];
  };
  Key key{};
  // Same request apart from the two black-preservation options.
  bool Matches(const Key& other, bool preservation) const;

 private:
  ZelvStepChain chain_;
  ZelvUnpackRecord floatInput_, genericInput_, nativeInput_;
  float inputTables_[15][256];
  const ZelvOpNode* firstStep_ = nullptr;
  const ZelvOpNode* firstAfterTables_ = nullptr;
  ZelvPackRecord floatOutput_, genericOutput_;
  uint32_t chunkChannels_ = 4;
  uint8_t runLength_ = 1;
};

// Builds (or finds) the engine transform of a request; throws on failure.
ZelvTransform* ZelvMakeEngineTransform(ZelvGlobals* context, const ZelvBuildRequest& request);

// Options of a transform between two profiles.
struct ZelvTransformOptions {
  bool kptc = false, kprs = false, ppok = false, pall = false, gr2k = false, ovrn = false, fppf = false, rndr = false,
       rle = true;
  uint32_t engine = 0, engineOption = 0;
};

// A new transform from `source` to `destination` (null for device links and
// abstract profiles) at an intent (-1: the source's header intent).
ZelvTransform* ZelvMakeProfileTransform(ZelvProfile* source, ZelvProfile* destination, int32_t intent,
                                        const ZelvTransformOptions& options, uint32_t gamutTest);
uint16_t ZelvReferenceMediumBlack(ZelvProfile& profile, int32_t intent);
bool ZelvDetectGrayInversion(ZelvProfile& profile);

// The built-in Lab D50 profile (Lab data and connection space, identity
// tables), one more reference; the small form has 2-point tables.
ZelvProfile* ZelvLabProfile(ZelvGlobals* context, bool small = false);
// Black points as 16-bit Lab lightness (0x8000 = L* 100); 0 for intent 3.
uint16_t ZelvComputeSourceBlackPoint(ZelvProfile& profile, int32_t intent);
uint16_t ZelvComputeDestinationBlackPoint(ZelvProfile& profile, int32_t intent);
