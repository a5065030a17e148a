// The option record every context keeps as its defaults, and the option lists
// through which entry points change a copy of it.
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvStatus.h"

class ZelvGlobals;

// An option list is a run of 32-bit words: a count n followed by n
// (tag, value) pairs. A pointer to its first word is the list.
using ZelvOptionList = uint32_t;

struct ZelvOptions {
  uint16_t language;                   // 'lang'
  uint16_t country;                    // 'ctry'
  uint8_t keepBlackPointCompensation;  // 'kptc'
  uint8_t keepPreserve;                // 'kprs'
  uint8_t preservePureBlack;           // 'ppok'
  uint8_t preserveAllBlack;            // 'pall'
  uint8_t grayToBlack;                 // 'gr2k'
  uint8_t overRange;                   // 'ovrn'
  uint8_t floatPrecision;              // 'fppf'
  uint8_t rendering;                   // 'rndr'
  uint8_t dither;                      // 'dth8'
  uint8_t restartDither;               // 'RstD'
  uint8_t runLength;                   // 'RLE '
  uint32_t optimizeLevel;              // 'optL'
  uint32_t engine;                     // 'CMS '
  uint32_t engineOption;               // 'CMM '
  uint8_t sharedWrappers;              // 'SetE'
  uint32_t purgeLimit;                 // 'LCL '
  uint8_t minVersion;                  // 'minV'
  uint8_t maxVersion;                  // 'maxV'
  uint8_t importPostScript;            // 'impp'
  uint8_t verifyMonitor;               // 'vMon'
  uint8_t externalManyColors;          // 'xCMM'
  uint8_t highQualityOutput;           // 'ghqo'
  uint8_t fastTransferFunctions;       // 'gftf'
  uint32_t maxThreads;                 // 'mThr'
  uint32_t levelPostScriptOutput;      // 'lpo '
  uint32_t levelTextOutput;            // 'lto '

  void Init();
  // Sets one option; acting tags ('MPS ', 'pOpt', 'aLev') act on `context`.
  // Raises 'uOpt' for an unknown tag, 'parm' for a refused value.
  void Set(ZelvGlobals* context, uint32_t tag, uint32_t value);
  // The option as stored; 'uOpt' for a tag that is not a field.
  uint32_t Get(uint32_t tag) const;
  // Sets the pairs in order, skipping unknown tags; any other error stops the
  // list with the earlier pairs applied.
  void Apply(ZelvGlobals* context, const ZelvOptionList* list);
  // The word handed to the apply paths: dither, restart and run-length flags.
  uint32_t ApplyFlags() const;
};
