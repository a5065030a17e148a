/*
 * Builds GPU shader source as text, one bounded append at a time, in the spelling of the chosen
 * dialect. Declarations go in first, then Head opens a function whose body the arithmetic and
 * table-read blocks fill by rewriting color.rgb in place; Foot closes it and Finish turns the text
 * into an engine string. The appends share one capacity check, which throws on overflow.
 */
#include "color/engine/shader/ZelvShader.h"

#include <cstdio>
#include <cstring>

#include "color/engine/profiles/ZelvString.h"

using namespace zelv_status;

void ZelvCheckShaderFunctionName(const char* function) {
  if (!function || !*function || std::strlen(function) > kZelvShaderMaxFunctionName) ThrowZelvException(kParm);
}

std::string ZelvShaderUniformName(const char* function, const char* suffix) {
  // Runs first because building a std::string from a null pointer is undefined.
  ZelvCheckShaderFunctionName(function);
  return std::string(function) + suffix;
}

void ZelvWriteShaderName(const char* prefix, uint32_t index, char* buffer, uint32_t capacity) {
  if (!buffer || !prefix) ThrowZelvException(kParm);
  char text[96];
  const int n = std::snprintf(text, sizeof text, "%s%u", prefix, index);
  // snprintf returns the length without the terminator, so equality is already too long: "abc"
  // with index 12 gives 5 and needs a capacity of 6.
  if (n < 0 || uint32_t(n) >= capacity) ThrowZelvException(kStringOverflow);
  std::memcpy(buffer, text, size_t(n) + 1);
}

ZelvShaderText& ZelvShaderText::operator<<(const char* piece) {
  const size_t n = std::strlen(piece);
  // The extra 1 reserves room for a terminator. A throw leaves out this piece, but earlier pieces
  // of the same chain stay in the text.
  if (text_.size() + n + 1 > capacity_) ThrowZelvException(kStringOverflow);
  text_ += piece;
  return *this;
}

void ZelvShaderText::MatrixDeclaration(const std::string& m) {
  *this << (IsGLSL() ? "uniform mat3 " : "uniform float3x3 ") << m << ";\n";
}

std::string ZelvShaderText::Sampler(const std::string& texture) const {
  return dialect_ == kZelvShaderHLSL ? texture + "Sampler" : texture;
}

void ZelvShaderText::TextureDeclaration(const std::string& t, bool threeD) {
  // Cg shares the GLSL sampler declarations here, although it takes the float3 and tex1D spellings
  // elsewhere.
  if (dialect_ != kZelvShaderHLSL) {
    *this << (threeD ? "uniform sampler3D " : "uniform sampler1D ") << t << ";\n";
    return;
  }
  *this << "uniform texture " << t << ";\n"
        << "sampler " << Sampler(t) << " = sampler_state\n"
        << "{\n"
        << "\tTexture = <" << t << ">;\n"
        << "\tAddressU = CLAMP;\n"
        << "\tAddressV = CLAMP;\n";
  if (threeD) *this << "\tAddressW = CLAMP;\n";
  *this << "\tMinFilter = LINEAR;\n"
        << "\tMagFilter = LINEAR;\n"
        << "};\n";
}

void ZelvShaderText::Head(const char* function) {
  ZelvCheckShaderFunctionName(function);
  *this << "void " << function << (IsGLSL() ? " (inout vec4 color)\n" : " (inout float4 color)\n") << "{\n";
}

void ZelvShaderText::MatrixProduct(const std::string& m) { *this << "\tcolor.rgb = " << m << " * color.rgb;\n"; }

// Moves 0..1 onto texel centres so that linear filtering hits the end nodes exactly. For 25, input
// 1 becomes 24.5 / 32, the centre of the last used texel; the remaining 7 are never reached.
void ZelvShaderText::CoordinateScaling(uint32_t n) {
  switch (n) {
    case 256: *this << "\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n"; break;
    case 2048: *this << "\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n"; break;
    case 16: *this << "\tcolor.rgb = (0.5 + 15.0 * color.rgb) / 16.0;\n"; break;
    case 25: *this << "\tcolor.rgb = (0.5 + 24.0 * color.rgb) / 32.0;\n"; break;
    case 32: *this << "\tcolor.rgb = (0.5 + 31.0 * color.rgb) / 32.0;\n"; break;
    default: ThrowZelvException(kParm);
  }
}

// Each channel is looked up by its own value and keeps the same-named component. For HLSL, s must
// be the name Sampler returns.
void ZelvShaderText::CurveReads(const std::string& s) {
  const char* read = IsGLSL() ? " = texture1D (" : " = tex1D (";
  static const char* const kChannels[3][2] = {
      {"r", ", color.r).r;\n"}, {"g", ", color.g).g;\n"}, {"b", ", color.b).b;\n"}};
  for (const auto& c : kChannels) *this << "\tcolor." << c[0] << read << s << c[1];
}

void ZelvShaderText::TableRead(const std::string& s) {
  *this << (IsGLSL() ? "\tcolor.rgb = texture3D (" : "\tcolor.rgb = tex3D (") << s << ", color.rgb).rgb;\n";
}

// Channels first become 116 f - 16, so the differences cancel the 16 and dividing by 116 recovers
// those of f. Both branches give 8 at brk. Input 1, 1, 1 yields 1, 128/255, 128/255. The emitted
// locals share names with LabToXYZ, so one function body can hold only one of these blocks.
void ZelvShaderText::XYZToLab() {
  *this << "\tfloat brk = 216.0 / 24389.0;\n"
        << "\tfloat scale = 24389.0 / 27.0;\n";
  for (const char* c : {"r", "g", "b"}) {
    const std::string v = std::string("color.") + c;
    *this << "\tif (" << v << " >= brk)\n"
          << "\t\t" << v << " = 116.0 * pow (" << v << ", 1.0 / 3.0) - 16.0;\n"
          << "\telse\n"
          << "\t\t" << v << " = " << v << " * scale;\n";
  }
  *this << "\t" << Vec3() << " xyz;\n"
        << "\txyz.r = color.g / 100.0;\n"
        << "\txyz.g = ((500.0 / 116.0) * (color.r - color.g) + 128.0) / 255.0;\n"
        << "\txyz.b = ((200.0 / 116.0) * (color.g - color.b) + 128.0) / 255.0;\n"
        << "\tcolor.rgb = clamp (xyz.rgb, 0.0, 1.0);\n";
}

// Undoes the encoding of XYZToLab, then its curve; both branches meet at 216/24389 when the input
// is 6/29.
void ZelvShaderText::LabToXYZ() {
  *this << "\tcolor.r = (color.r * 100.0 + 16.0) / 116.0;\n"
        << "\tcolor.g = (255.0 * color.g - 128.0) / 500.0;\n"
        << "\tcolor.b = (255.0 * color.b - 128.0) / 200.0;\n"
        << "\t" << Vec3() << " xyz;\n"
        << "\txyz.r = color.r + color.g;\n"
        << "\txyz.g = color.r;\n"
        << "\txyz.b = color.r - color.b;\n"
        << "\tfloat brk = 6.0 / 29.0;\n"
        << "\tfloat scale = 108.0 / 841.0;\n"
        << "\tfloat offset = 4.0 / 29.0;\n";
  for (const char* c : {"r", "g", "b"}) {
    const std::string x = std::string("xyz.") + c, v = std::string("color.") + c;
    *this << "\tif (" << x << " >= brk)\n"
          << "\t\t" << v << " = pow (" << x << ", 3.0);\n"
          << "\telse\n"
          << "\t\t" << v << " = scale * (" << x << " - offset);\n";
  }
}

ZelvString* ZelvShaderText::Finish(ZelvGlobals* context, ZelvString** out, uint8_t* flag) const {
  ZelvString* s = ZelvStringFromText(context, text_.c_str(), nullptr);
  // The stored and returned pointers are the same single string.
  if (out) *out = s;
  if (flag) *flag = 1;
  return s;
}

ZelvString* ZelvEmptyShaderText(ZelvGlobals* context, ZelvString** out, uint8_t* flag) {
  // Capacity 1 admits just the empty text, and flag is still set to 1.
  return ZelvShaderText(0, 1).Finish(context, out, flag);
}
