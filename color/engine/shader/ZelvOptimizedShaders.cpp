// Shader text and resources of the optimised transforms.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/shader/ZelvShader.h"

using namespace zelv_status;

// Reads the curves the table classes keep to themselves.
struct ZelvShaderAccess {
  // These return references to the arrays themselves, so a result must not outlive its transform.
  // The extents stay in the type, which keeps the channel count and curve length visible to the
  // callers.
  static const uint8_t (&OutputCurves(ZelvOptimizedLabToRGB& t))[3][256] { return t.grid_.output; }
  static const uint16_t (&InputCurves(ZelvOptimizedRGBtoLab& t))[4][256] { return t.grid_.input; }
  static const uint16_t (&InputCurves(ZelvOptimizedRGBtoGray& t))[4][256] { return t.grid_.input; }
  static const uint32_t (&Entries(ZelvOptimizedGrayTo32& t))[256] { return t.table_; }
  static const uint16_t (&Entries(ZelvOptimizedGrayToXYZ& t))[256][4] { return t.table_; }
};

namespace {

using zelv_source::F;

// The key that the functions below switch on. A new form needs an entry in FormOf, InfoOf and
// ShaderText, and, if it has uniforms, in ResourcesOf, TextureOf and FillTexels as well.
enum class Form {
  kNone,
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
  kMatrixOverRange,
  kCMYKtoRGB,
  kCMYKtoCMYK,
  kRGBtoCMYK,
  kXYZtoCMYK,
  kGrayToRGB,
  kGrayToXYZ,
  kCMYKtoXYZ,
};

// What a form reports about itself: the start of its shader name, whether it can write Cg and HLSL
// besides GLSL, and the code returned by ShaderKind, which is 0 for the two over-range forms.
struct FormInfo {
  const char* prefix;
  bool allDialects;
  uint32_t kind;
};

// Finds the form from the object's dynamic type. A dynamic_cast also succeeds for a base class, so
// a derived class tested after its base would be taken for the base.
Form FormOf(ZelvOptimizedTransform* t) {
  // Most derived first.
  if (dynamic_cast<ZelvOptimizedXYZtoRGB*>(t)) return Form::kXYZtoRGB;
  // Must precede the Lab test: FillTexels reads this class through its ZelvOptimizedRGBtoLab base,
  // so the later test would match it too and the final step from Lab to XYZ would be lost.
  if (dynamic_cast<ZelvOptimizedRGBtoXYZ*>(t)) return Form::kRGBtoXYZ;
  if (dynamic_cast<ZelvOptimizedLabToRGB*>(t)) return Form::kLabToRGB;
  if (dynamic_cast<ZelvOptimizedRGBtoLab*>(t)) return Form::kRGBtoLab;
  if (dynamic_cast<ZelvOptimizedXYZtoMatrixRGB*>(t)) return Form::kXYZtoMatrixRGB;
  if (dynamic_cast<ZelvOptimizedMatrixRGBtoXYZ*>(t)) return Form::kMatrixRGBtoXYZ;
  if (dynamic_cast<ZelvOptimizedMatrixRGBtoRGB*>(t)) return Form::kMatrixRGBtoRGB;
  if (dynamic_cast<ZelvOptimizedRGBtoRGB*>(t)) return Form::kRGBtoRGB;
  if (dynamic_cast<ZelvOptimizedRGBtoGray*>(t)) return Form::kRGBtoGray;
  if (dynamic_cast<ZelvOptimizedStandardLabToXYZ*>(t)) return Form::kStdLabToXYZ;
  if (dynamic_cast<ZelvOptimizedRGBtoRGBOverRange*>(t)) return Form::kOverRange;
  if (dynamic_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(t)) return Form::kMatrixOverRange;
  if (dynamic_cast<ZelvOptimizedCMYKtoRGB*>(t)) return Form::kCMYKtoRGB;
  if (dynamic_cast<ZelvOptimizedCMYKtoXYZ*>(t)) return Form::kCMYKtoXYZ;
  if (dynamic_cast<ZelvOptimizedCMYKtoCMYK*>(t)) return Form::kCMYKtoCMYK;
  // Before its base, the RGB form.
  if (dynamic_cast<ZelvOptimizedXYZtoCMYK*>(t)) return Form::kXYZtoCMYK;
  if (dynamic_cast<ZelvOptimizedRGBtoCMYK*>(t)) return Form::kRGBtoCMYK;
  // Gray into 32-bit pixels describes itself only for RGB pixels.
  if (dynamic_cast<ZelvOptimizedGrayTo32*>(t) && t->DestinationSpace() == F("RGB ")) return Form::kGrayToRGB;
  if (dynamic_cast<ZelvOptimizedGrayToXYZ*>(t)) return Form::kGrayToXYZ;
  // InfoOf throws kParm for this value, so the name, kind, text and resource calls refuse a
  // transform that has no form here.
  return Form::kNone;
}

// Besides looking up the record, this is the check for shader support: some callers drop the
// result and call it for the exception alone.
FormInfo InfoOf(Form f) {
  switch (f) {
    case Form::kXYZtoMatrixRGB: return {"ZelvOptXYZtoMatrixRGB", true, F("omxr")};
    case Form::kMatrixRGBtoXYZ: return {"ZelvOptMatrixRGBtoXYZ", true, F("omrx")};
    case Form::kMatrixRGBtoRGB: return {"ZelvOptMatrixRGBtoRGB", true, F("omrr")};
    case Form::kLabToRGB: return {"ZelvOptLabToRGB", false, F("ollr")};
    case Form::kXYZtoRGB: return {"ZelvOptXYZtoRGB", true, F("olxr")};
    case Form::kRGBtoLab: return {"ZelvOptRGBtoLab", false, F("orlx")};
    case Form::kRGBtoXYZ: return {"ZelvOptRGBtoXYZ", true, F("olrx")};
    case Form::kRGBtoRGB: return {"ZelvOptRGBtoRGB", true, F("olrr")};
    case Form::kRGBtoGray: return {"ZelvOptRGBtoGray", false, F("olrg")};
    case Form::kStdLabToXYZ: return {"ZelvStdLabToXYZ", false, F("slxx")};
    case Form::kOverRange: return {"ZelvOptRGBtoRGBOverRange", false, 0};
    case Form::kMatrixOverRange: return {"ZelvOptMatrixRGBtoRGBOverRange", false, 0};
    case Form::kCMYKtoRGB: return {"ZelvOptCMYKtoRGB", true, F("olcr")};
    case Form::kCMYKtoCMYK: return {"ZelvOptCMYKtoCMYK", true, F("olcc")};
    case Form::kRGBtoCMYK: return {"ZelvOptRGBtoCMYK", true, F("olrc")};
    case Form::kXYZtoCMYK: return {"ZelvOptXYZtoCMYK", true, F("olxc")};
    case Form::kGrayToRGB: return {"ZelvOptGrayToRGB", false, F("olgr")};
    case Form::kGrayToXYZ: return {"ZelvOptGrayToXYZ", false, F("olgr")};
    case Form::kCMYKtoXYZ: return {"ZelvOptCMYKtoXYZ", true, F("olcx")};
    default: ThrowZelvException(kParm);
  }
}

bool KnownDialect(uint32_t d) { return d == kZelvShaderGLSL || d == kZelvShaderCg || d == kZelvShaderHLSL; }

// ---- the over-range matrix text ---------------------------------------------------

std::string Number(float v) {
  // The largest float has 39 digits before the point; with sign, point, six decimals and
  // terminator that makes 48 characters, so nothing is cut.
  char b[64];
  std::snprintf(b, sizeof b, "%.6f", double(v));
  return b;
}
// Compares the printed form, so the decision agrees with what the shader text would contain:
// 0.0000004 prints as 0.000000 and counts as zero, while 0.000001 does not.
bool IsZero(float v) { return Number(v) == "0.000000"; }
bool IsOne(float v) { return Number(v) == "1.000000"; }

// Type 5 is a curve given by samples. One such channel is enough to need the texture, because the
// three channels share a single RGB one. The declarations in the text and the list in ResourcesOf
// both rest on this test and so stay in step.
bool AnySampled(const ZelvOverRangeMatrixRecord::Curves& c) {
  return c.type[0] == 5 || c.type[1] == 5 || c.type[2] == 5;
}

// Writes the statements that send color.rgb through three curves. Both stages end up in one shader
// function, so `input` selects different variable names (is or os, input0 or output0, inr or outr)
// to avoid declaring a name twice. `table` is the sampler's name and matters for sampled curves
// alone.
void CurveText(ZelvShaderText& s, const ZelvOverRangeMatrixRecord::Curves& c, bool input, const std::string& table) {
  const char* all = input ? "is" : "os";
  // Three pure powers with the same exponent fit in one vector statement. An exponent that prints
  // as 1.000000 changes nothing and writes no text at all.
  if (c.type[0] == 1 && c.type[1] == 1 && c.type[2] == 1 && c.parameters[0][0] == c.parameters[1][0] &&
      c.parameters[1][0] == c.parameters[2][0]) {
    const std::string g = Number(c.parameters[0][0]);
    if (IsOne(c.parameters[0][0])) return;
    // The power is taken of the magnitude and the sign put back afterwards, since pow is undefined
    // for a negative base. With exponent 2, -0.5 becomes -0.25.
    s << "\tvec3 " << all << " = sign (color.rgb);\n"
      << "\tcolor.rgb = " << all << " * pow (" << all << " * color.rgb, vec3 (" << g << ", " << g << ", " << g
      << "));\n";
    return;
  }
  static const char* const kLetters[3] = {"r", "g", "b"};
  for (int k = 0; k < 3; ++k) {
    const float* p = c.parameters[k];
    const std::string v = std::string("color.") + kLetters[k];
    // The parameters in order are the exponent g, the factor a and offset b inside the power, then
    // c, d, e and f, whose roles depend on the curve type.
    const std::string g = Number(p[0]), a = Number(p[1]), b = Number(p[2]), cc = Number(p[3]), d = Number(p[4]),
                      e = Number(p[5]), f = Number(p[6]);
    std::string n = std::string(input ? "input" : "output") + char('0' + k);
    // The value that mirrors the curve for negative input: the result there is z minus the curve
    // at the magnitude. Sampled curves replace it below.
    float z = p[7];
    // Leaves out a term that would print as zero, which keeps the text short.
    auto plus = [&](float x, const std::string& text) { return IsZero(x) ? std::string() : " + " + text; };
    switch (c.type[k]) {
      case 1:
      case 2:
        // The sign is already dealt with in this statement, so `continue` skips the mirroring
        // after the switch.
        s << "\t" << v << " = sign (" << v << ") * pow (sign (" << v << ") * " << v << ", " << g << ");\n";
        continue;
      // Computes (a * x + b) ^ g + c on the magnitude; max keeps the base of pow from going
      // negative.
      case 3:
        s << "\tfloat " << n << " = abs (" << v << ");\n"
          << "\t" << n << " = pow (max (0.0, " << a << " * " << n << plus(p[2], b) << "), " << g << ")"
          << plus(p[3], cc) << ";\n";
        break;
      case 4: {
        s << "\tfloat " << n << " = abs (" << v << ");\n";
        const std::string power = "pow (" + a + " * " + n + plus(p[2], b) + ", " + g + ")" + plus(p[5], e) + ";\n";
        // With d at zero the magnitude is never below the threshold, so the linear branch could
        // not be reached and is not written. Otherwise the curve is (a * x + b) ^ g + e from d
        // upwards and c * x + f below it.
        if (IsZero(p[4])) {
          s << "\t" << n << " = " << power;
        } else {
          s << "\tif (" << n << " >= " << d << ")\n"
            << "\t\t" << n << " = " << power << "\telse\n"
            << "\t\t" << n << " = " << (IsZero(p[3]) ? f : cc + " * " + n + plus(p[6], f)) << ";\n";
        }
        break;
      }
      case 5:
        n = std::string(input ? "in" : "out") + kLetters[k];
        // Maps 0 to the centre of the first texel, 0.5 / 2048, and 1 to the centre of the last,
        // 2047.5 / 2048. Larger magnitudes stay on the last sample because the texture is clamped
        // to its edge.
        s << "\tfloat " << n << " = abs (" << v << ") * 2047.0;\n"
          << "\t" << n << " = (0.5 + " << n << ") / 2048.0;\n"
          << "\t" << n << " = texture1D (" << table << ", " << n << ")." << kLetters[k] << ";\n";
        // Twice the curve's value at zero, which makes the mirrored half meet the other one there.
        // With a first sample of 0.1, z is 0.2, and an input just below zero gives about 0.2 - 0.1
        // = 0.1.
        z = 2.0f * c.samples[k][0];
        break;
      // A channel with an unknown curve type passes through unchanged.
      default: continue;
    }
    // Without an offset the mirrored curve is plainly odd, and one multiplication by the sign
    // replaces the branch.
    if (IsZero(z)) {
      s << "\t" << v << " = sign (" << v << ") * " << n << ";\n";
    } else {
      s << "\tif (" << v << " >= 0.0)\n"
        << "\t\t" << v << " = " << n << ";\n"
        << "\telse\n"
        << "\t\t" << v << " = " << Number(z) << " - " << n << ";\n";
    }
  }
}

// The whole text of the over-range matrix form: input curves, matrix, offset, output curves. The
// uniforms stand before the function head, and a curve sampler is declared under the same
// condition that lists it as a resource.
void MatrixOverRangeText(ZelvShaderText& s, const ZelvOverRangeMatrixRecord& r, const char* function) {
  const std::string in = ZelvShaderUniformName(function, "InCurves"), m = ZelvShaderUniformName(function, "Matrix"),
                    out = ZelvShaderUniformName(function, "OutCurves");
  if (AnySampled(r.in)) s << "uniform sampler1D " << in << ";\n";
  s << "uniform mat3 " << m << ";\n";
  if (AnySampled(r.out)) s << "uniform sampler1D " << out << ";\n";
  s.Head(function);
  CurveText(s, r.in, true, in);
  s.MatrixProduct(m);
  // The uniform is a 3 by 3 matrix with no room for the fourth column, so the offsets go into the
  // text as constants. A change of offset therefore needs new text, not just new resource data.
  if (r.matrix[0][3] != 0.0f || r.matrix[1][3] != 0.0f || r.matrix[2][3] != 0.0f)
    s << "\tcolor.rgb = color.rgb + vec3 (" << Number(r.matrix[0][3]) << ", " << Number(r.matrix[1][3]) << ", "
      << Number(r.matrix[2][3]) << ");\n";
  CurveText(s, r.out, false, out);
  s.Foot();
}

// ---- resources ------------------------------------------------------------------------

enum class Res { kMatrix, kCurves, kInCurves, kOutCurves, kTable };

// One uniform of a shader. The suffix joined to the function name gives the uniform's name, so it
// has to be spelled as in ShaderText.
struct Resource {
  Res what;
  const char* suffix;
};

// The order of a list is the meaning of the `index` argument of ShaderResourceSize and
// ShaderResource, and follows the order of the declarations in the text. The transform itself is
// consulted just for the over-range matrix form, whose list has one to three entries depending on
// its curves.
std::vector<Resource> ResourcesOf(Form f, ZelvOptimizedTransform* t) {
  const Resource matrix{Res::kMatrix, "Matrix"}, curves{Res::kCurves, "Curves"}, table{Res::kTable, "Table"};
  switch (f) {
    case Form::kXYZtoMatrixRGB: return {matrix, curves};
    case Form::kMatrixRGBtoXYZ: return {curves, matrix};
    case Form::kMatrixRGBtoRGB: return {{Res::kInCurves, "InCurves"}, matrix, {Res::kOutCurves, "OutCurves"}};
    case Form::kLabToRGB:
    case Form::kXYZtoRGB: return {table, curves};
    case Form::kRGBtoLab:
    case Form::kRGBtoXYZ:
    case Form::kRGBtoRGB:
    case Form::kRGBtoGray:
    case Form::kOverRange: return {curves, table};
    case Form::kCMYKtoRGB:
    case Form::kCMYKtoCMYK:
    case Form::kRGBtoCMYK:
    case Form::kXYZtoCMYK: return {table};
    case Form::kGrayToRGB:
    case Form::kGrayToXYZ: return {curves};
    case Form::kCMYKtoXYZ: return {curves, table};
    case Form::kMatrixOverRange: {
      const auto& r = static_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(t)->Record();
      std::vector<Resource> list;
      if (AnySampled(r.in)) list.push_back({Res::kInCurves, "InCurves"});
      list.push_back(matrix);
      if (AnySampled(r.out)) list.push_back({Res::kOutCurves, "OutCurves"});
      return list;
    }
    // The standard Lab to XYZ form lands here: its text is pure arithmetic and needs no uniforms.
    default: return {};
  }
}

// A texture's description: texels per axis, OpenGL formats, filter, bytes
// per texel outside 'shfs'.
struct Texture {
  // Unused axes are 1, so the product of the three is the texel count and a depth above 1 marks a
  // 3D texture.
  uint32_t w, h, d;
  uint32_t internal, format, type;
  uint32_t filter;
  // Must agree with format and type, since both the resource size and the texel positions are
  // computed from it: three floats are 12, four 16-bit words are 8.
  uint32_t bytes;
};

// Describes the texture for one resource of a form. The flags are those kept by ShaderName;
// FillTexels has to make the same choices from them, or the data written would not fit the
// description.
Texture TextureOf(Form f, Res what, uint8_t flag1, uint8_t flag2) {
  const Texture curves256x16{256, 1, 1, kZelvGLRGB16F, kZelvGLRGB, kZelvGLUnsignedShort, kZelvGLNearest, 6};
  const Texture byteCurves2048{2048, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
  // Holds 25 nodes a side in 32 texels a side, so the texels from 25 to 31 on an axis are padding.
  const Texture cube25{32, 32, 32, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
  switch (f) {
    case Form::kXYZtoMatrixRGB: return byteCurves2048;
    case Form::kMatrixRGBtoXYZ: return curves256x16;
    case Form::kMatrixRGBtoRGB:
      if (what == Res::kInCurves) {
        Texture t = curves256x16;
        // The second flag decides just the filter here; the first one selects 16-bit output curves
        // below.
        t.filter = flag2 ? kZelvGLLinear : kZelvGLNearest;
        return t;
      }
      if (flag1)
        return {2048, 1, 1, kZelvGLRGB16F, kZelvGLRGB, kZelvGLUnsignedShort, flag2 ? kZelvGLLinear : kZelvGLNearest, 6};
      return byteCurves2048;
    case Form::kLabToRGB:
    case Form::kXYZtoRGB:
      if (what == Res::kTable) return cube25;
      return {256, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    case Form::kRGBtoLab:
      if (what == Res::kTable) return cube25;
      return {256, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedShort, kZelvGLLinear, 6};
    case Form::kRGBtoXYZ: return what == Res::kTable ? cube25 : curves256x16;
    case Form::kRGBtoRGB:
      if (what == Res::kCurves) return curves256x16;
      // Both flags together select 16-bit nodes; one alone leaves the byte table.
      if (flag1 && flag2) return {16, 16, 16, kZelvGLRGB16F, kZelvGLRGB, kZelvGLUnsignedShort, kZelvGLLinear, 6};
      return {16, 16, 16, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    case Form::kRGBtoGray:
      if (what == Res::kCurves) return curves256x16;
      return {16, 16, 16, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    case Form::kOverRange:
      // Eight texels, read with the nearest filter, because the shader fetches two neighbours and
      // mixes them itself.
      if (what == Res::kCurves) return {8, 1, 1, kZelvGLRGB16F, kZelvGLRGB, kZelvGLFloat, kZelvGLNearest, 12};
      return {32, 32, 32, kZelvGLRGB, kZelvGLRGB, kZelvGLFloat, kZelvGLLinear, 12};
    // Serves the input and the output curves alike; FillTexels picks the samples by the resource
    // asked for.
    case Form::kMatrixOverRange: return {2048, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLFloat, kZelvGLNearest, 12};
    // C and M across, Y within and K across the slices of the depth.
    case Form::kCMYKtoRGB: return {16, 16, 128, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    case Form::kCMYKtoXYZ:
      // Four components, one for each ink's curve.
      if (what == Res::kCurves)
        return {256, 1, 1, kZelvGLRGBA16F, kZelvGLRGBA, kZelvGLUnsignedShort, kZelvGLNearest, 8};
      return {16, 16, 128, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    // With 16 nodes an axis, Y and K take 16 * 16 = 256 slices and fill the depth exactly. The
    // forms with 9 nodes use 9 * 9 = 81 of their 128 slices.
    case Form::kCMYKtoCMYK: return {16, 16, 256, kZelvGLRGBA, kZelvGLRGBA, kZelvGLUnsignedByte, kZelvGLLinear, 4};
    case Form::kRGBtoCMYK:
    case Form::kXYZtoCMYK: return {32, 32, 32, kZelvGLRGBA, kZelvGLRGBA, kZelvGLUnsignedByte, kZelvGLLinear, 4};
    case Form::kGrayToRGB: return {256, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedByte, kZelvGLLinear, 3};
    case Form::kGrayToXYZ: return {256, 1, 1, kZelvGLRGB, kZelvGLRGB, kZelvGLUnsignedShort, kZelvGLLinear, 6};
    default: ThrowZelvException(kParm);
  }
}

// Writes texels in the dialect's form: 'shfs' takes 8-bit blue, green, red,
// alpha; the others the texture's own type.
class TexelWriter {
 public:
  // Keeps the caller's pointer and does no bounds checks: the buffer must have the size that
  // ShaderResourceSize reports for the same resource, dialect and flags.
  TexelWriter(void* data, const Texture& t, bool hlsl) : data_(static_cast<uint8_t*>(data)), t_(t), hlsl_(hlsl) {}
  // Values: bytes, 16-bit words or floats by the texture's type; for
  // 'shfs' the caller passes bytes.
  void Put(uint32_t index, double r, double g, double b) {
    // The conversions below drop the fraction, so callers round first and pass values within the
    // range of the target type.
    const double v[3] = {r, g, b};
    if (hlsl_) {
      ZelvPutBGRA(data_ + 4 * size_t(index), uint8_t(r), uint8_t(g), uint8_t(b));
      return;
    }
    // Texels are packed without padding, and the words and floats go in through memcpy because the
    // caller's buffer need not be aligned for them.
    uint8_t* p = data_ + size_t(index) * t_.bytes;
    for (int c = 0; c < 3; ++c) {
      if (t_.type == kZelvGLUnsignedByte) {
        p[c] = uint8_t(v[c]);
      } else if (t_.type == kZelvGLUnsignedShort) {
        const uint16_t w = uint16_t(v[c]);
        std::memcpy(p + 2 * c, &w, 2);
      } else {
        const float f = float(v[c]);
        std::memcpy(p + 4 * c, &f, 4);
      }
    }
  }
  // Four bytes as given, for textures of four 8-bit components.
  void PutBytes(uint32_t index, const uint8_t (&v)[4]) { std::memcpy(data_ + 4 * size_t(index), v, 4); }
  // Four 16-bit words, for textures of four 16-bit components.
  void PutWords(uint32_t index, const uint16_t (&v)[4]) { std::memcpy(data_ + 8 * size_t(index), v, 8); }
  bool Hlsl() const { return hlsl_; }

 private:
  uint8_t* data_;
  Texture t_;
  bool hlsl_;
};

// A 15-bit curve value (16384 = 1.0 when `half`) as a 16-bit texel, or as
// the 'shfs' byte.
uint32_t CurveWord(uint32_t v, bool half, bool hlsl) {
  // Rounds to the nearest byte: 0x8000 gives 255 and 0x4000 gives 128; with `half`, 0x4000 already
  // gives 255.
  if (hlsl) return (v * (half ? 510u : 255u) + 0x4000) >> 15;
  // The product needs 64 bits: with `half` it passes the 32-bit range once v exceeds 0x8000.
  return uint32_t((uint64_t(v) * (half ? 131070u : 65535u) + 0x4000) >> 15);
}

// Bytes of block k of a table (each block locked while it is read).
std::vector<uint8_t> Blocks(ZelvScratch& s, uint32_t blocks, uint32_t size) {
  // The blocks are joined without gaps, so callers can index the copy as one flat array of nodes
  // after the locks are gone.
  std::vector<uint8_t> all(size_t(blocks) * size);
  for (uint32_t k = 0; k < blocks; ++k) {
    ZelvScratchLock lock(s, k * size, size, false);
    std::memcpy(all.data() + size_t(k) * size, lock.Pointer(), size);
  }
  return all;
}

// Writes the matrix column by column: m[0][1] goes to out[3] in the 3 by 3 form and to out[4] in
// the 4 by 4 one. The latter gets a fourth row and column of the identity, so it leaves a fourth
// component unchanged.
void FillMatrix(float* out, const double m[3][3], bool hlsl) {
  const int n = hlsl ? 4 : 3;
  for (int i = 0; i < n * n; ++i) out[i] = 0.0f;
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) out[n * c + r] = float(m[r][c]);
  if (hlsl) out[15] = 1.0f;
}

// Texels of an 8-bit Lab-grid cube of 25 nodes a side (blocks along the
// first axis, 625 nodes of 3 bytes each); `repeat` extends the last node.
void FillCube25(TexelWriter& w, const std::vector<uint8_t>& nodes, bool repeat) {
  for (uint32_t z = 0; z < 32; ++z)
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 32; ++x) {
        // Without `repeat` the padding texels keep whatever the caller's buffer held.
        if (!repeat && (x > 24 || y > 24 || z > 24)) continue;
        const uint32_t i = std::min(x, 24u), j = std::min(y, 24u), k = std::min(z, 24u);
        // The first axis is the slowest in the node table but x is the fastest in the texture, so
        // the axes trade places: texel 1 comes from the node at byte 3 * 625 = 1875.
        const uint8_t* p = &nodes[3 * ((i * 25 + j) * 25 + k)];
        w.Put((z * 32 + y) * 32 + x, p[0], p[1], p[2]);
      }
}

// Writes the texels of one texture resource. The layout must match TextureOf, and the node order
// must match the coordinates that ShaderText computes. ShaderResource brackets the call with
// BeginUse and EndUse.
void FillTexels(Form f, Res what, ZelvOptimizedTransform* t, TexelWriter& w, uint8_t flag1, uint8_t flag2) {
  const bool hlsl = w.Hlsl();
  switch (f) {
    case Form::kXYZtoMatrixRGB: {
      const auto& r = static_cast<ZelvOptimizedXYZtoMatrixRGB*>(t)->Record();
      // Takes every second curve entry, so the last texel holds entry 4094.
      for (uint32_t k = 0; k < 2048; ++k) w.Put(k, r.curves[0][2 * k], r.curves[1][2 * k], r.curves[2][2 * k]);
      return;
    }
    case Form::kMatrixRGBtoXYZ:
    case Form::kMatrixRGBtoRGB: {
      const uint16_t(*curves)[256] = f == Form::kMatrixRGBtoXYZ
                                         ? static_cast<ZelvOptimizedMatrixRGBtoXYZ*>(t)->Record().curves
                                         : static_cast<ZelvOptimizedMatrixRGBtoRGB*>(t)->Record().curves;
      // Covers the one set of curves of the XYZ form and the input curves of the RGB form; both
      // store 1.0 as 16384, hence the `true` passed on.
      if (what != Res::kOutCurves) {
        for (uint32_t k = 0; k < 256; ++k)
          w.Put(k, CurveWord(curves[0][k], true, hlsl), CurveWord(curves[1][k], true, hlsl),
                CurveWord(curves[2][k], true, hlsl));
        return;
      }
      const auto& r = static_cast<ZelvOptimizedMatrixRGBtoRGB*>(t)->Record();
      // HLSL resources hold 8-bit components whatever the flag says, so they are filled from the
      // byte curves.
      const bool wide = flag1 && !hlsl;
      double v[3];
      for (uint32_t k = 0; k < 2048; ++k) {
        for (int c = 0; c < 3; ++c) {
          // The last texel takes the final entry, 4096, directly, with no interpolation.
          if (!hlsl && k == 2047) {
            v[c] = wide ? r.out16[c][4096] : r.out8[c][4096];
            continue;
          }
          // Resamples the curve's 4097 entries to 2048 texels. For k = 1 outside HLSL, x is about
          // 2.001, so the value lies just past entry 2. In HLSL the last texel falls on entry 4095
          // instead of 4096.
          const double x = (hlsl ? 4095.0 : 4096.0) * k / 2047.0;
          const uint32_t i = uint32_t(x);
          const double frac = x - i;
          const double a = wide ? r.out16[c][i] : r.out8[c][i];
          // The limit keeps the upper neighbour inside the array when i is already 4096.
          const double b = wide ? r.out16[c][std::min(i + 1, 4096u)] : r.out8[c][std::min(i + 1, 4096u)];
          v[c] = std::floor(a + (b - a) * frac + 0.5);
        }
        w.Put(k, v[0], v[1], v[2]);
      }
      return;
    }
    case Form::kLabToRGB:
    case Form::kXYZtoRGB: {
      // The XYZ form derives from the Lab one and shares its table and curves, so one cast serves
      // both.
      auto* lab = static_cast<ZelvOptimizedLabToRGB*>(t);
      if (what == Res::kTable) {
        // Table blocks are 25 * 25 nodes of 3 bytes, 1875 in all. The XYZ form asks for the last
        // node to be repeated into the padding.
        FillCube25(w, Blocks(*lab->Table(0), 25, 1875), f == Form::kXYZtoRGB);
      } else {
        const auto& c = ZelvShaderAccess::OutputCurves(*lab);
        for (uint32_t k = 0; k < 256; ++k) w.Put(k, c[0][k], c[1][k], c[2][k]);
      }
      return;
    }
    case Form::kRGBtoLab:
    case Form::kRGBtoXYZ: {
      // As above, the XYZ form is read through its Lab base; the two differ here in the padding
      // alone.
      auto* rl = static_cast<ZelvOptimizedRGBtoLab*>(t);
      if (what == Res::kTable) {
        FillCube25(w, Blocks(*rl->Table(0), 25, 1875), f == Form::kRGBtoXYZ);
      } else {
        const auto& c = ZelvShaderAccess::InputCurves(*rl);
        for (uint32_t k = 0; k < 256; ++k)
          w.Put(k, CurveWord(c[0][k], false, hlsl), CurveWord(c[1][k], false, hlsl), CurveWord(c[2][k], false, hlsl));
      }
      return;
    }
    case Form::kRGBtoRGB:
    case Form::kRGBtoGray: {
      if (what == Res::kCurves) {
        const uint16_t* c[3];
        // Both forms store 1.0 as 32768, but the gray one offers no accessor for its curves and is
        // read through ZelvShaderAccess.
        for (int i = 0; i < 3; ++i)
          c[i] = f == Form::kRGBtoRGB ? static_cast<ZelvOptimizedRGBtoRGB*>(t)->InputCurve(i)
                                      : ZelvShaderAccess::InputCurves(*static_cast<ZelvOptimizedRGBtoGray*>(t))[i];
        for (uint32_t k = 0; k < 256; ++k)
          w.Put(k, CurveWord(c[0][k], false, hlsl), CurveWord(c[1][k], false, hlsl), CurveWord(c[2][k], false, hlsl));
        return;
      }
      auto* table = static_cast<ZelvTableTransform*>(t);
      const bool gray = f == Form::kRGBtoGray;
      // The same condition as in TextureOf, plus the dialect: HLSL texels are bytes, so that
      // dialect reads the byte table even with both flags set.
      const bool wide = !gray && flag1 && flag2 && !hlsl;
      const uint32_t nodeBytes = gray ? 1 : wide ? 6 : 3;
      const std::vector<uint8_t> nodes = Blocks(*table->Table(wide ? 1 : 0), 16, 256 * nodeBytes);
      for (uint32_t n = 0; n < 4096; ++n) {
        // The node number holds R in its top four bits, while the texture wants R fastest. Node
        // 0x123 is R 1, G 2, B 3 and goes to texel (3 * 16 + 2) * 16 + 1 = 801.
        const uint32_t x = n >> 8, y = (n >> 4) & 15, z = n & 15;  // node (R, G, B)
        const uint8_t* p = &nodes[size_t(n) * nodeBytes];
        const uint32_t texel = (z * 16 + y) * 16 + x;
        if (gray) {
          // The single gray byte goes into the three components because the texture is RGB.
          w.Put(texel, p[0], p[0], p[0]);
        } else if (wide) {
          uint16_t v[3];
          std::memcpy(v, p, 6);
          // Nodes store 1.0 as 32768 and the texture as 65535; 16384 becomes 32768 after rounding.
          w.Put(texel, std::floor(v[0] * 65535.0 / 32768 + 0.5), std::floor(v[1] * 65535.0 / 32768 + 0.5),
                std::floor(v[2] * 65535.0 / 32768 + 0.5));
        } else {
          w.Put(texel, p[0], p[1], p[2]);
        }
      }
      return;
    }
    case Form::kOverRange: {
      if (what == Res::kCurves) {
        // The table coordinate of the inputs -1, 0, ..., 6.
        for (uint32_t k = 0; k < 8; ++k) {
          const float x = float(k) - 1.0f;
          // Stays at the last node when no interval contains x.
          double at = 31.0;
          for (uint32_t i = 0; i < 31; ++i) {
            const float a = ZelvOptimizedRGBtoRGBOverRange::NodeInput(i),
                        b = ZelvOptimizedRGBtoRGBOverRange::NodeInput(i + 1);
            if (x >= a && x <= b) {
              // The position between nodes i and i + 1 becomes a fractional index; the test on b >
              // a avoids a division by zero where two nodes have the same input.
              at = i + (b > a ? (x - a) / (b - a) : 0.0f);
              break;
            }
          }
          // Divided by the last node index, so the shader receives a table coordinate from 0 to 1.
          w.Put(k, at / 31.0, at / 31.0, at / 31.0);
        }
        return;
      }
      // A block is 32 * 32 nodes of three floats, 12288 bytes. Ten bits of the node number
      // therefore lie below the first axis.
      const std::vector<uint8_t> bytes = Blocks(*static_cast<ZelvTableTransform*>(t)->Table(0), 32, 12288);
      for (uint32_t n = 0; n < 32768; ++n) {
        float v[3];
        std::memcpy(v, &bytes[size_t(n) * 12], 12);
        const uint32_t x = n >> 10, y = (n >> 5) & 31, z = n & 31;
        w.Put((z * 32 + y) * 32 + x, v[0], v[1], v[2]);
      }
      return;
    }
    case Form::kCMYKtoXYZ:
      if (what == Res::kCurves) {
        // Curve entries by ink amount (entry 255 - t), complemented.
        auto* x = static_cast<ZelvOptimizedCMYKtoXYZ*>(t);
        for (uint32_t i = 0; i < 256; ++i) {
          uint32_t v[4];
          for (int c = 0; c < 4; ++c) v[c] = x->InputCurve(c)[255 - i];
          if (w.Hlsl()) {
            // A stored 0x8000 becomes 0 and a stored 0 becomes 255, so the texel grows with the
            // amount of ink.
            auto byte = [&](int c) { return uint8_t(255 - ((v[c] * 255 + 0x4000) >> 15)); };
            // Components 0 and 2 change places because HLSL texels start with blue.
            w.PutBytes(i, {byte(2), byte(1), byte(0), byte(3)});
          } else {
            auto word = [&](int c) { return uint16_t(65535 - ((v[c] * 65535 + 0x4000) >> 15)); };
            w.PutWords(i, {word(0), word(1), word(2), word(3)});
          }
        }
        return;
      }
      // The table of this form has the same 9-node layout as the one for RGB, apart from the size
      // of a node.
      [[fallthrough]];
    case Form::kCMYKtoRGB:
    case Form::kCMYKtoCMYK: {
      // Texels run over ink amounts while the nodes run over engine values
      // (the last node is no ink), so every index is reversed.
      const bool rgb = f != Form::kCMYKtoCMYK;
      const uint32_t n = rgb ? 9 : 16, last = n - 1, perBlock = n * n * n;
      const uint32_t nodeBytes = f == Form::kCMYKtoXYZ ? 3 : 4;  // Lab nodes have no fourth byte
      const std::vector<uint8_t> nodes =
          Blocks(*static_cast<ZelvTableTransform*>(t)->Table(0), n, perBlock * nodeBytes);
      const uint32_t depth = rgb ? 128 : 256;
      for (uint32_t z = 0; z < depth; ++z)
        for (uint32_t y = 0; y < 16; ++y)
          for (uint32_t x = 0; x < 16; ++x) {
            // Slices past the last used one repeat it. With 9 nodes that is slice 80, so 81 to 127
            // are copies of it.
            const uint32_t slice = std::min(z, n * n - 1);
            const uint32_t c = last - std::min(x, last), m = last - std::min(y, last);
            // Y runs within a group of n slices and K from group to group. With 9 nodes, slice 10
            // has Y ink step 1 and K ink step 1, which are nodes 7 and 7 after the reversal.
            const uint32_t yi = last - slice % n, k = last - slice / n;
            const uint8_t* node = &nodes[nodeBytes * (size_t(c) * perBlock + (m * n + yi) * n + k)];
            const uint32_t texel = (z * 16 + y) * 16 + x;
            if (rgb) {
              w.Put(texel, node[0], node[1], node[2]);
              continue;
            }
            // The stored values run opposite to ink, so 255 becomes 0, no ink.
            const uint8_t ink[4] = {uint8_t(255 - node[0]), uint8_t(255 - node[1]), uint8_t(255 - node[2]),
                                    uint8_t(255 - node[3])};
            if (w.Hlsl()) {
              w.PutBytes(texel, {ink[2], ink[1], ink[0], ink[3]});
            } else {
              w.PutBytes(texel, ink);
            }
          }
      return;
    }
    case Form::kGrayToRGB: {
      const auto& e = ZelvShaderAccess::Entries(*static_cast<ZelvOptimizedGrayTo32*>(t));
      for (uint32_t i = 0; i < 256; ++i) {
        uint8_t b[4];
        std::memcpy(b, &e[i], 4);
        // The first byte in memory is not used; the next three are the red, green and blue of the
        // pixel.
        w.Put(i, b[1], b[2], b[3]);
      }
      return;
    }
    case Form::kGrayToXYZ: {
      // 0x8000 is 1.0; values past 2.0 would not fit 16 bits and are held
      // at the top rather than wrapped round to dark ones.
      const auto& e = ZelvShaderAccess::Entries(*static_cast<ZelvOptimizedGrayToXYZ*>(t));
      // 0x8000 maps to 65535 and 0x4000 to 32768.
      auto word = [](uint16_t v) { return std::min(65535.0, std::floor(v * 65535.0 / 32768.0 + 0.5)); };
      for (uint32_t i = 0; i < 256; ++i) w.Put(i, word(e[i][1]), word(e[i][2]), word(e[i][3]));
      return;
    }
    case Form::kRGBtoCMYK:
    case Form::kXYZtoCMYK: {
      // Stored bytes as they are: the shader complements its result.
      const std::vector<uint8_t> nodes = Blocks(*static_cast<ZelvTableTransform*>(t)->Table(0), 25, 2500);
      for (uint32_t z = 0; z < 32; ++z)
        for (uint32_t y = 0; y < 32; ++y)
          for (uint32_t x = 0; x < 32; ++x) {
            const uint8_t* p = &nodes[4 * ((size_t(std::min(x, 24u)) * 25 + std::min(y, 24u)) * 25 + std::min(z, 24u))];
            const uint32_t texel = (z * 32 + y) * 32 + x;
            if (w.Hlsl()) {
              w.PutBytes(texel, {p[2], p[1], p[0], p[3]});
            } else {
              w.PutBytes(texel, {p[0], p[1], p[2], p[3]});
            }
          }
      return;
    }
    case Form::kMatrixOverRange: {
      const auto& r = static_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(t)->Record();
      const auto& c = what == Res::kInCurves ? r.in : r.out;
      for (uint32_t k = 0; k < 2048; ++k) w.Put(k, c.samples[0][k], c.samples[1][k], c.samples[2][k]);
      return;
    }
    default: ThrowZelvException(kParm);
  }
}

// Turns the stored matrix into real numbers. The XYZ to RGB form is fixed point with 8192 as 1.0,
// the next two use 16384, and the over-range record is not scaled. Call it for a form with a
// matrix resource: the default case casts to the over-range class without a check.
void MatrixOf(Form f, ZelvOptimizedTransform* t, double m[3][3]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      switch (f) {
        case Form::kXYZtoMatrixRGB:
          m[r][c] = static_cast<ZelvOptimizedXYZtoMatrixRGB*>(t)->Record().matrix[3 * r + c] / 8192.0;
          break;
        case Form::kMatrixRGBtoXYZ:
          m[r][c] = static_cast<ZelvOptimizedMatrixRGBtoXYZ*>(t)->Record().matrix[3 * r + c] / 16384.0;
          break;
        case Form::kMatrixRGBtoRGB:
          m[r][c] = static_cast<ZelvOptimizedMatrixRGBtoRGB*>(t)->Record().matrix[3 * r + c] / 16384.0;
          break;
        default: m[r][c] = static_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(t)->Record().matrix[r][c]; break;
      }
    }
}

// The dialect a class's resources follow: 'safs' for the classes that
// write only 'safs'.
bool HlslResources(Form f, uint32_t dialect) { return InfoOf(f).allDialects && dialect == kZelvShaderHLSL; }

}  // namespace

void ZelvOptimizedTransform::ShaderName(uint32_t dialect, uint32_t index, char* buffer, uint32_t capacity,
                                        uint8_t flag1, uint8_t flag2) {
  const Form f = FormOf(this);
  const FormInfo info = InfoOf(f);
  // A GLSL-only form refuses the name for another dialect, whereas ShaderText falls back to GLSL
  // for it.
  if (!info.allDialects && dialect != kZelvShaderGLSL) ThrowZelvException(kParm);
  ZelvWriteShaderName(info.prefix, index, buffer, capacity);
  // The flags are kept in the object and read later by ShaderResourceSize and ShaderResource.
  // Calling this again with other flags between those two could change the size of a texture after
  // its buffer was allocated.
  if (f == Form::kMatrixRGBtoRGB || f == Form::kRGBtoRGB || f == Form::kRGBtoGray) {
    shaderFlag1_ = flag1;
    shaderFlag2_ = flag2;
  }
}

uint32_t ZelvOptimizedTransform::ShaderKind(uint32_t) { return InfoOf(FormOf(this)).kind; }

ZelvString* ZelvOptimizedTransform::ShaderText(uint32_t dialect, const char* function, ZelvString** out,
                                               uint8_t* flag) {
  const Form f = FormOf(this);
  const FormInfo info = InfoOf(f);
  // From here on such a form writes GLSL for whatever dialect was asked, even an unknown one; the
  // other forms return the empty text for an unknown dialect.
  if (!info.allDialects) dialect = kZelvShaderGLSL;
  if (!KnownDialect(dialect)) return ZelvEmptyShaderText(context_, out, flag);
  ZelvCheckShaderFunctionName(function);
  // The over-range matrix form can write separate code for six curves and gets twice the room.
  ZelvShaderText s(dialect, f == Form::kMatrixOverRange ? 8192 : 4096);
  if (f == Form::kMatrixOverRange) {
    MatrixOverRangeText(s, static_cast<ZelvOptimizedMatrixRGBtoRGBOverRange*>(this)->Record(), function);
    return s.Finish(context_, out, flag);
  }
  // The suffixes repeat those in ResourcesOf. The host finds a uniform by the name in the resource
  // record, so the two must be changed together.
  const std::string c = ZelvShaderUniformName(function, "Curves"), m = ZelvShaderUniformName(function, "Matrix"),
                    t = ZelvShaderUniformName(function, "Table"), in = ZelvShaderUniformName(function, "InCurves"),
                    outc = ZelvShaderUniformName(function, "OutCurves");
  const bool glsl = s.IsGLSL();
  switch (f) {
    case Form::kXYZtoMatrixRGB:
      s.MatrixDeclaration(m);
      s.TextureDeclaration(c, false);
      s.Head(function);
      s.MatrixProduct(m);
      if (glsl) s.Clamp();
      s.CoordinateScaling(2048);
      s.CurveReads(s.Sampler(c));
      break;
    case Form::kMatrixRGBtoXYZ:
      s.TextureDeclaration(c, false);
      s.MatrixDeclaration(m);
      s.Head(function);
      s.CoordinateScaling(256);
      s.CurveReads(s.Sampler(c));
      s.MatrixProduct(m);
      break;
    case Form::kMatrixRGBtoRGB:
      s.TextureDeclaration(in, false);
      s.MatrixDeclaration(m);
      s.TextureDeclaration(outc, false);
      s.Head(function);
      if (glsl) s.Clamp();
      s.CoordinateScaling(256);
      s.CurveReads(s.Sampler(in));
      s.MatrixProduct(m);
      // The matrix result is scaled again, now for 2048 texels, before the output curves are read.
      s.CoordinateScaling(2048);
      s.CurveReads(s.Sampler(outc));
      break;
    case Form::kLabToRGB:
    case Form::kXYZtoRGB:
      s.TextureDeclaration(t, true);
      s.TextureDeclaration(c, false);
      s.Head(function);
      // The XYZ form converts its input to Lab and then uses the same table and curve steps as the
      // Lab form.
      if (f == Form::kLabToRGB) {
        s.Clamp();
      } else {
        s.XYZToLab();
      }
      s.CoordinateScaling(25);
      s.TableRead(s.Sampler(t));
      s.CoordinateScaling(256);
      s.CurveReads(s.Sampler(c));
      break;
    case Form::kRGBtoLab:
    case Form::kRGBtoXYZ:
    case Form::kRGBtoRGB:
    case Form::kRGBtoGray:
      s.TextureDeclaration(c, false);
      s.TextureDeclaration(t, true);
      s.Head(function);
      if (f == Form::kRGBtoLab || f == Form::kRGBtoGray || (f == Form::kRGBtoRGB && glsl)) s.Clamp();
      s.CoordinateScaling(256);
      s.CurveReads(s.Sampler(c));
      s.CoordinateScaling(f == Form::kRGBtoLab || f == Form::kRGBtoXYZ ? 25 : 16);
      s.TableRead(s.Sampler(t));
      // The table of this form yields Lab, so the conversion comes after the read.
      if (f == Form::kRGBtoXYZ) s.LabToXYZ();
      break;
    case Form::kStdLabToXYZ:
      s.Head(function);
      s.Clamp();
      s.LabToXYZ();
      break;
    case Form::kOverRange:
      s.TextureDeclaration(c, false);
      s.TextureDeclaration(t, true);
      s.Head(function);
      // Shifts the range -1 to 6 onto texels 0 to 7. An input of 0.25 becomes 1.25, which reads
      // the texel centres 1.5 / 8 and 2.5 / 8 and mixes them by 0.25. At 6 the second coordinate
      // passes the edge and is clamped, with a fraction of 0.
      s << "\tcolor.rgb = clamp (color.rgb, -1.0, 6.0) + 1.0;\n"
        << "\tvec4 idx = floor (color);\n"
        << "\tvec4 frc = color - idx;\n"
        << "\tvec4 color0 = (idx + 0.5) / 8.0;\n"
        << "\tvec4 color1 = (idx + 1.5) / 8.0;\n";
      for (const char* k : {"0", "1"})
        for (const char* l : {"r", "g", "b"})
          s << "\tcolor" << k << "." << l << " = texture1D (" << c << ", color" << k << "." << l << ")." << l << ";\n";
      s << "\tcolor.rgb = mix (color0.rgb, color1.rgb, frc.rgb);\n";
      // After the mix the color holds table coordinates from 0 to 1, here scaled for 32 nodes.
      s.CoordinateScaling(32);
      s.TableRead(t);
      break;
    case Form::kCMYKtoXYZ:
    case Form::kCMYKtoRGB:
    case Form::kCMYKtoCMYK: {
      // K picks two slices of the depth, which hold Y within them; the two
      // reads are mixed by K's fraction.
      const bool rgb = f != Form::kCMYKtoCMYK, lab = f == Form::kCMYKtoXYZ;
      const std::string v2 = glsl ? "vec2" : "float2";
      const std::string v = rgb ? (glsl ? "vec3" : "float3") : (glsl ? "vec4" : "float4");
      const std::string read = std::string(glsl ? "texture3D (" : "tex3D (") + s.Sampler(t);
      // The last node index, the number of Y slices for one K node and the depth of the texture.
      // They must match n and depth in FillTexels.
      const char* n = rgb ? "8.0" : "15.0";
      const char* step = rgb ? "9.0" : "16.0";
      const char* depth = rgb ? "128.0" : "256.0";
      if (lab) s.TextureDeclaration(c, false);
      s.TextureDeclaration(t, true);
      s.Head(function);
      if (lab) {
        // The ink curves, each channel through its own.
        s << "\tcolor = (0.5 + 255.0 * color) / 256.0;\n";
        const std::string curve = std::string(glsl ? "texture1D (" : "tex1D (") + s.Sampler(c);
        for (const char* k : {"r", "g", "b", "a"})
          s << "\tcolor." << k << " = " << curve << ", color." << k << ")." << k << ";\n";
      }
      // For 9 nodes, K = 0.5 and Y = 1 give val 4 and b0 = (0.5 + 8 + 36) / 128, the centre of
      // slice 44, which is Y step 8 of K step 4. At K = 1 the second slice lies past the used
      // ones, but the fraction is 0 and it adds nothing.
      s << "\tfloat val = color.a * " << n << ";\n"
        << "\tfloat idx = floor (val);\n"
        << "\tfloat frc = val - idx;\n"
        << "\t" << v2 << " rg = (0.5 + " << n << " * color.rg) / 16.0;\n"
        << "\tfloat b0 = (0.5 + " << n << " * color.b + " << step << " * idx) / " << depth << ";\n"
        << "\tfloat b1 = b0 + " << step << " / " << depth << ";\n";
      // k0 and k1 first hold the coordinates and are then overwritten with the texels read there,
      // so they have the type of the result; the four-component one gets a padding 0.0.
      s << "\t" << v << " k0 = " << v << (rgb ? " (rg, b0);\n" : " (rg, b0, 0.0);\n");
      s << "\t" << v << " k1 = " << v << (rgb ? " (rg, b1);\n" : " (rg, b1, 0.0);\n");
      for (const char* k : {"k0", "k1"}) {
        const char* tail = lab ? (glsl ? ".rgb).rgb;\n" : ").rgb;\n") : rgb ? ").rgb;\n" : glsl ? ".rgb);\n" : ");\n";
        s << "\t" << k << " = " << read << ", " << k << tail;
      }
      if (rgb)
        s << (glsl ? "\tcolor.rgb = mix (k0, k1, frc);\n" : "\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n");
      else
        s << (glsl ? "\tcolor = mix (k0, k1, frc);\n" : "\tcolor = lerp (k0, k1, frc);\n");
      if (lab) {
        // Lab bytes to XYZ relative to the white.
        s << "\tcolor.r = (color.r * 100.0 + 16.0) / 116.0;\n"
          << "\tcolor.g = (255.0 * color.g - 128.0) / 500.0;\n"
          << "\tcolor.b = (255.0 * color.b - 128.0) / 200.0;\n"
          << (glsl ? "\tvec3 xyz;\n" : "\tfloat3 xyz;\n") << "\txyz.r = color.r + color.g;\n"
          << "\txyz.g = color.r;\n"
          << "\txyz.b = color.r - color.b;\n"
          << "\tfloat brk = 6.0 / 29.0;\n"
          << "\tfloat scale = 108.0 / 841.0;\n"
          << "\tfloat offset = 4.0 / 29.0;\n";
        // Undoes the Lab companding: a cube from 6 / 29 upwards and a straight line below. The two
        // meet at 216 / 24389, about 0.00886, so there is no step between them.
        for (const char* k : {"r", "g", "b"})
          s << "\tif (xyz." << k << " >= brk)\n"
            << "\t\tcolor." << k << " = pow (xyz." << k << ", 3.0);\n"
            << "\telse\n"
            << "\t\tcolor." << k << " = scale * (xyz." << k << " - offset);\n";
      }
      break;
    }
    case Form::kGrayToRGB:
    case Form::kGrayToXYZ:
      // The gray value arrives in the red component.
      s.TextureDeclaration(c, false);
      s.Head(function);
      s.Clamp();
      s.CoordinateScaling(256);
      s << "\tcolor.rgb = texture1D (" << c << ", color.r).rgb;\n";
      break;
    case Form::kRGBtoCMYK:
    case Form::kXYZtoCMYK:
      s.TextureDeclaration(t, true);
      s.Head(function);
      if (f == Form::kXYZtoCMYK) {
        // XYZ relative to white into L*, then L* / 100 and (a*, b* + 128) / 255.
        s << "\tfloat brk = 216.0 / 24389.0;\n"
          << "\tfloat scale = 24389.0 / 27.0;\n";
        // Both branches give 8 at the threshold: 116 * 6 / 29 - 16, and 216 / 24389 * 24389 / 27.
        for (const char* c : {"r", "g", "b"})
          s << "\tif (color." << c << " >= brk)\n"
            << "\t\tcolor." << c << " = 116.0 * pow (color." << c << ", 1.0 / 3.0) - 16.0;\n"
            << "\telse\n"
            << "\t\tcolor." << c << " = color." << c << " * scale;\n";
        // The loop left 116 * f - 16 in the components. In the differences the 16 cancels, and the
        // division by 116 restores f, so equal components give 128 / 255, the neutral point.
        s << (glsl ? "\tvec3 xyz;\n" : "\tfloat3 xyz;\n") << "\txyz.r = color.g / 100.0;\n"
          << "\txyz.g = ((500.0 / 116.0) * (color.r - color.g) + 128.0) / 255.0;\n"
          << "\txyz.b = ((200.0 / 116.0) * (color.g - color.b) + 128.0) / 255.0;\n"
          << "\tcolor.rgb = clamp (xyz.rgb, 0.0, 1.0);\n";
      }
      s.CoordinateScaling(25);
      // The texels hold stored values that run opposite to ink, so the complement is taken after
      // the filtered read.
      s << "\tcolor = " << (glsl ? "texture3D (" : "tex3D (") << s.Sampler(t) << ", color.rgb);\n"
        << "\tcolor = 1.0 - color;\n";
      break;
    default: ThrowZelvException(kParm);
  }
  s.Foot();
  return s.Finish(context_, out, flag);
}

uint32_t ZelvOptimizedTransform::ShaderResourceCount(uint32_t) {
  const Form f = FormOf(this);
  InfoOf(f);  // 'parm' without shader support
  return uint32_t(ResourcesOf(f, this).size());
}

// Gives the byte count that ShaderResource will write to `data`, using the flags last kept by
// ShaderName. The 2048 output curves of the RGB matrix form take 12288 bytes with the first flag,
// 6144 without it, and 8192 in HLSL.
uint32_t ZelvOptimizedTransform::ShaderResourceSize(uint32_t dialect, uint32_t index) {
  const Form f = FormOf(this);
  InfoOf(f);
  const std::vector<Resource> list = ResourcesOf(f, this);
  if (index >= list.size()) ThrowZelvException(kParm);
  const bool hlsl = HlslResources(f, dialect);
  // Sixteen floats for the 4 by 4 matrix, nine for the 3 by 3 one.
  if (list[index].what == Res::kMatrix) return hlsl ? 64 : 36;
  const Texture t = TextureOf(f, list[index].what, shaderFlag1_, shaderFlag2_);
  return t.w * t.h * t.d * (hlsl ? 4 : t.bytes);
}

// Describes one resource and, when `data` is not null, fills it. With a null `data` the caller
// gets the description alone. A buffer must hold what ShaderResourceSize reports for the same
// dialect and index.
void ZelvOptimizedTransform::ShaderResource(uint32_t dialect, const char* function, uint32_t index,
                                            ZelvShaderResource& d) {
  const Form f = FormOf(this);
  InfoOf(f);
  const std::vector<Resource> list = ResourcesOf(f, this);
  if (index >= list.size()) ThrowZelvException(kParm);
  const std::string name = ZelvShaderUniformName(function, list[index].suffix);
  const bool hlsl = HlslResources(f, dialect);
  const Res what = list[index].what;
  if (what == Res::kMatrix) {
    if (d.data) {
      double m[3][3];
      MatrixOf(f, this, m);
      FillMatrix(static_cast<float*>(d.data), m, hlsl);
    }
    d.kind = hlsl ? F("sm44") : F("sm33");
    d.name = ZelvStringFromText(context_, name.c_str(), nullptr);
    return;
  }
  const Texture t = TextureOf(f, what, shaderFlag1_, shaderFlag2_);
  if (d.data) {
    BeginUse();
    // EndUse has to follow BeginUse on both paths, because filling locks table blocks and
    // allocates, and either may throw. BeginUse stays outside the block so that its own failure
    // does not lead to an EndUse.
    try {
      TexelWriter w(d.data, t, hlsl);
      FillTexels(f, what, this, w, shaderFlag1_, shaderFlag2_);
    } catch (...) {
      EndUse();
      throw;
    }
    EndUse();
  }
  const bool threeD = t.d > 1;
  d.kind = threeD ? F("st3d") : F("st1d");
  d.name = ZelvStringFromText(context_, name.c_str(), nullptr);
  d.target = threeD ? kZelvGLTexture3D : kZelvGLTexture1D;
  d.level = 0;
  d.internalFormat = t.internal;
  d.width = t.w;
  d.height = t.h;
  d.depth = t.d;
  d.border = 0;
  d.format = t.format;
  d.type = t.type;
  d.minFilter = d.magFilter = t.filter;
  d.wrapS = kZelvGLClampToEdge;
  // A 1D texture leaves the other two wrap fields of the record as the caller set them.
  if (threeD) d.wrapT = d.wrapR = kZelvGLClampToEdge;
  // The d3d fields are written for HLSL resources alone, whose texels are the four-byte ones that
  // TexelWriter produces.
  if (hlsl) {
    d.d3dWidth = t.w;
    d.d3dHeight = t.h;
    if (threeD) d.d3dDepth = t.d;
    d.d3dLevels = 1;
    d.d3dUsage = 0;
    d.d3dFormat = 21;
  }
}
