// Test support for shader text: the optimised forms made from built-in
// profiles, and engine strings read back.
#pragma once

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"

namespace zelv_test {

enum class Form {
  kXYZtoMatrixRGB,
  kMatrixRGBtoXYZ,
  kMatrixRGBtoRGB,
  kLabToRGB,
  kXYZtoRGB,
  kRGBtoLab,
  kRGBtoXYZ,
  kRGBtoRGB,
  kRGBtoGray,
  kStdLabToXYZ,
  kOverRange,
  kLabToLab,
  kCMYKtoRGB,
  kCMYKtoCMYK,
  kRGBtoCMYK,
  kXYZtoCMYK,
  kGrayToRGB,
  kGrayToXYZ,
  kCMYKtoXYZ,
};

// The ASCII text of an engine string, which is released.
inline std::string TakeText(ZelvString* s) {
  std::string t = s && s->Ascii() ? *s->Ascii() : std::string();
  if (s) s->Release();
  return t;
}

// A plain transform between two built-in profiles.
inline ZelvTransform* BuiltinTransform(ZelvGlobals* context, uint32_t source, uint32_t destination,
                                       bool overRange = false) {
  ZelvProfile* s = nullptr;
  ZelvProfile* d = nullptr;
  EXPECT_EQ(ZelvGetStandardProfile(context, &s, source), 0u);
  EXPECT_EQ(ZelvGetStandardProfile(context, &d, destination), 0u);
  ZelvHold<ZelvProfile> hs(s), hd(d);
  ZelvTransformOptions options;
  options.ovrn = overRange;
  return ZelvMakeProfileTransform(s, d, 1, options, 0);
}

template <typename T, typename... Args>
ZelvTransform* Built(ZelvGlobals* context, uint32_t source, uint32_t destination, bool overRange, Args... args) {
  ZelvHold<ZelvTransform> plain(BuiltinTransform(context, source, destination, overRange));
  ZelvHold<T> t(ZelvNew<T>(context->Allocator(), context, args...));
  t->Build(*plain.Get());
  return t.Take();
}

// A transform between a press profile Debian ships and a built-in profile.
inline ZelvTransform* PressTransform(ZelvGlobals* context, uint32_t other, bool toPress) {
  std::ifstream in("/usr/share/color/icc/ghostscript/default_cmyk.icc", std::ios::binary);
  const std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ZelvProfile* press = nullptr;
  ZelvProfile* o = nullptr;
  EXPECT_EQ(ZelvMakeProfileFromMemory(context, &press, b.data(), uint32_t(b.size())), 0u);
  EXPECT_EQ(ZelvGetStandardProfile(context, &o, other), 0u);
  ZelvHold<ZelvProfile> hp(press), ho(o);
  ZelvTransformOptions options;
  return toPress ? ZelvMakeProfileTransform(o, press, 1, options, 0)
                 : ZelvMakeProfileTransform(press, o, 1, options, 0);
}

template <typename T, typename... Args>
ZelvTransform* BuiltFrom(ZelvGlobals* context, ZelvTransform* plain, Args... args) {
  ZelvHold<ZelvTransform> hold(plain);
  ZelvHold<T> t(ZelvNew<T>(context->Allocator(), context, args...));
  t->Build(*plain);
  return t.Take();
}

// An optimised form of each kind.
inline ZelvTransform* MakeForm(ZelvGlobals* context, Form form) {
  switch (form) {
    case Form::kCMYKtoRGB:
      return BuiltFrom<ZelvOptimizedCMYKtoRGB>(context, PressTransform(context, F("sRGB"), false), false);
    // From the identity, so that each node holds its own inks.
    case Form::kCMYKtoCMYK:
      return BuiltFrom<ZelvOptimizedCMYKtoCMYK>(context, ZelvNOPTransform::Make(context, 0, F("CMYK"), false));
    case Form::kCMYKtoXYZ:
      return BuiltFrom<ZelvOptimizedCMYKtoXYZ>(context, PressTransform(context, F("fXYZ"), false), false);
    case Form::kRGBtoCMYK: return BuiltFrom<ZelvOptimizedRGBtoCMYK>(context, PressTransform(context, F("sRGB"), true));
    case Form::kXYZtoCMYK: return BuiltFrom<ZelvOptimizedXYZtoCMYK>(context, PressTransform(context, F("fXYZ"), true));
    case Form::kGrayToRGB: return Built<ZelvOptimizedGrayTo32>(context, F("GG22"), F("sRGB"), false, F("RGB "));
    case Form::kGrayToXYZ: return Built<ZelvOptimizedGrayToXYZ>(context, F("GG22"), F("fXYZ"), false, true);
    default: break;
  }
  switch (form) {
    case Form::kLabToRGB: return Built<ZelvOptimizedLabToRGB>(context, F("LD50"), F("sRGB"), false, false);
    case Form::kXYZtoRGB: return Built<ZelvOptimizedXYZtoRGB>(context, F("fXYZ"), F("sRGB"), false, false);
    case Form::kRGBtoLab: return Built<ZelvOptimizedRGBtoLab>(context, F("sRGB"), F("LD50"), false);
    case Form::kRGBtoXYZ: return Built<ZelvOptimizedRGBtoXYZ>(context, F("sRGB"), F("fXYZ"), false, false);
    case Form::kRGBtoRGB: return Built<ZelvOptimizedRGBtoRGB>(context, F("sRGB"), F("aRGB"), false, false);
    case Form::kRGBtoGray: return Built<ZelvOptimizedRGBtoGray>(context, F("sRGB"), F("GG22"), false);
    case Form::kOverRange: return Built<ZelvOptimizedRGBtoRGBOverRange>(context, F("sRGB"), F("aRGB"), true, false);
    case Form::kLabToLab: return Built<ZelvOptimizedLabToLab>(context, F("LD50"), F("LD50"), false);
    case Form::kStdLabToXYZ: return ZelvNew<ZelvOptimizedStandardLabToXYZ>(context->Allocator(), context);
    default: break;
  }
  if (form == Form::kXYZtoMatrixRGB) {
    // A made-up record: the identity (8192 = 1.0) and linear curves.
    auto record = std::make_unique<ZelvXYZtoRGBMatrixRecord>();
    for (int i = 0; i < 9; ++i) record->matrix[i] = i % 4 == 0 ? 8192 : 0;
    for (int c = 0; c < 3; ++c)
      for (int i = 0; i <= 4096; ++i) record->curves[c][i] = uint8_t((i * 255 + 2048) / 4096);
    return ZelvNew<ZelvOptimizedXYZtoMatrixRGB>(context->Allocator(), context, *record, true);
  }
  const uint32_t destination = form == Form::kMatrixRGBtoXYZ ? F("fXYZ") : F("aRGB");
  ZelvHold<ZelvTransform> plain(BuiltinTransform(context, F("sRGB"), destination));
  ZelvTransform* t = ZelvChooseOptimizedForm(plain.Get(), false);
  EXPECT_NE(t, plain.Get());
  return t;
}

inline ZelvTransform* MakeOverRangeMatrix(ZelvGlobals* context, const ZelvOverRangeMatrixRecord& record) {
  return ZelvNew<ZelvOptimizedMatrixRGBtoRGBOverRange>(context->Allocator(), context, record);
}

}  // namespace zelv_test
