/*
 * Fills, changes and reads the option record by four-character tag, with one switch for writing
 * and one for reading. A list runs through the writer pair by pair, so its entries meet the same
 * checks as a single call. Writing a tag may also reach the context: it can drop the database,
 * start or stop threads, or be refused because transforms exist. Init has to run before a fresh
 * record is read, since the struct gives its fields no defaults.
 */
#include "color/engine/interface/ZelvOptions.h"

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

namespace {
using zelv_source::F;

// Reads the low two bytes as two characters: 0x656E gives 'e' and 'n', which pass for 'a' to 'z'
// and fail for 'A' to 'Z'.
bool Letters(uint32_t value, char lo, char hi) {
  const char a = char((value >> 8) & 0xFF), b = char(value & 0xFF);
  return a >= lo && a <= hi && b >= lo && b <= hi;
}
}  // namespace

void ZelvOptions::Init() {
  *this = ZelvOptions{};
  // The line above zeroed the whole record, so just the non-zero defaults follow. The two codes
  // are letter pairs with the first letter in the high byte, 'en' and 'US'.
  language = 0x656E;
  country = 0x5553;
  runLength = 1;
  purgeLimit = 0x80000;
  minVersion = 2;
  maxVersion = 4;
  verifyMonitor = 1;
  maxThreads = 15;
}

void ZelvOptions::Set(ZelvGlobals* context, uint32_t tag, uint32_t value) {
  // Made by comparison and not by a cast to a byte: a value of 256 gives 1, where the cast would
  // give 0.
  const uint8_t flag = value != 0;
  switch (tag) {
    case F("lang"):
      if (!Letters(value, 'a', 'z')) ThrowZelvException(kParm);
      language = uint16_t(value);
      return;
    case F("ctry"):
      if (!Letters(value, 'A', 'Z')) ThrowZelvException(kParm);
      country = uint16_t(value);
      return;
    case F("kptc"): keepBlackPointCompensation = flag; return;
    case F("kprs"): keepPreserve = flag; return;
    case F("ppok"): preservePureBlack = flag; return;
    case F("pall"): preserveAllBlack = flag; return;
    case F("gr2k"): grayToBlack = flag; return;
    case F("ovrn"): overRange = flag; return;
    case F("fppf"): floatPrecision = flag; return;
    case F("rndr"): rendering = flag; return;
    case F("dth8"): dither = flag; return;
    case F("RstD"): restartDither = flag; return;
    case F("RLE "): runLength = flag; return;
    case F("optL"):
      if (value != 0 && value != 100) ThrowZelvException(kParm);
      optimizeLevel = value;
      return;
    case F("CMS "):
      // The engine itself, or the system's module (which resolves to the
      // engine when the context's engine list does not hold it).
      if (value != 0 && value != ZelvFourCC("icm2")) ThrowZelvException(kUnknownCMS);
      engine = value;
      return;
    case F("CMM "): engineOption = value; return;
    case F("SetE"): sharedWrappers = flag; return;
    case F("LCL "): purgeLimit = value; return;
    case F("minV"):
    case F("maxV"): {
      if (value < 2 || value > 255) ThrowZelvException(kParm);
      uint8_t& field = tag == F("minV") ? minVersion : maxVersion;
      // Dropped only on a real change, so setting 4 over 4 keeps the database; with a null context
      // just the field changes.
      if (field != value && context) context->DropDatabase();
      field = uint8_t(value);
      return;
    }
    case F("impp"): importPostScript = flag; return;
    case F("vMon"): verifyMonitor = flag; return;
    case F("xCMM"): externalManyColors = flag; return;
    case F("ghqo"): highQualityOutput = flag; return;
    case F("gftf"): fastTransferFunctions = flag; return;
    case F("mThr"): maxThreads = value; return;
    case F("lpo "):
    case F("lto "):
      if (value != 0 && value != 100) ThrowZelvException(kParm);
      (tag == F("lpo ") ? levelPostScriptOutput : levelTextOutput) = value;
      return;
    case F("MPS "):
      if (context) {
        if (value)
          context->StartThreads();
        else
          context->StopThreads();
      }
      return;
    case F("pOpt"):
      if (context && context->TransformCount() != 0) ThrowZelvException(kParm);
      ZelvInstallKernels(value != 0);
      return;
    // Accepted without effect. Like 'MPS ' and 'pOpt' it has no field, so Get raises for it.
    case F("aLev"): return;
    default: ThrowZelvException(kUnknownOption);
  }
}

uint32_t ZelvOptions::Get(uint32_t tag) const {
  switch (tag) {
    case F("lang"): return language;
    case F("ctry"): return country;
    case F("kptc"): return keepBlackPointCompensation;
    case F("kprs"): return keepPreserve;
    case F("ppok"): return preservePureBlack;
    case F("pall"): return preserveAllBlack;
    case F("gr2k"): return grayToBlack;
    case F("ovrn"): return overRange;
    case F("fppf"): return floatPrecision;
    case F("rndr"): return rendering;
    case F("dth8"): return dither;
    case F("RstD"): return restartDither;
    case F("RLE "): return runLength;
    case F("optL"): return optimizeLevel;
    case F("CMS "): return engine;
    case F("CMM "): return engineOption;
    case F("SetE"): return sharedWrappers;
    case F("LCL "): return purgeLimit;
    case F("minV"): return minVersion;
    case F("maxV"): return maxVersion;
    case F("impp"): return importPostScript;
    case F("vMon"): return verifyMonitor;
    case F("xCMM"): return externalManyColors;
    case F("ghqo"): return highQualityOutput;
    case F("gftf"): return fastTransferFunctions;
    case F("mThr"): return maxThreads;
    case F("lpo "): return levelPostScriptOutput;
    case F("lto "): return levelTextOutput;
    default: ThrowZelvException(kUnknownOption);
  }
}

void ZelvOptions::Apply(ZelvGlobals* context, const ZelvOptionList* list) {
  if (!list) return;
  const uint32_t count = list[0];
  for (uint32_t i = 0; i < count; ++i) {
    try {
      // Pair i sits at words 1 + 2i and 2 + 2i: with a count of 2 the tags are words 1 and 3, the
      // values words 2 and 4.
      Set(context, list[1 + 2 * i], list[2 + 2 * i]);
    } catch (const ZelvException& e) {
      if (e.code != kUnknownOption) throw;
    }
  }
}

uint32_t ZelvOptions::ApplyFlags() const {
  // One byte per flag: dither and run-length on with restart off gives 0x00010001. Set stores 0 or
  // 1, so no flag spills into its neighbour's byte.
  return uint32_t(dither) | (uint32_t(restartDither) << 8) | (uint32_t(runLength) << 16);
}
