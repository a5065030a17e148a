// GPU shader text: the three dialects, the resource descriptor a client
// uploads under the names the text uses, and the text builder every
// describing transform shares.
#pragma once

#include <cstdint>
#include <string>

#include "color/engine/interface/ZelvStatus.h"

class ZelvGlobals;
struct ZelvString;

// Dialects.
inline constexpr uint32_t kZelvShaderGLSL = ZelvFourCC("safs");
inline constexpr uint32_t kZelvShaderCg = ZelvFourCC("scfs");
inline constexpr uint32_t kZelvShaderHLSL = ZelvFourCC("shfs");

// OpenGL numbers of the descriptor.
enum : uint32_t {
  kZelvGLTexture1D = 3552,
  kZelvGLTexture3D = 32879,
  kZelvGLRGB = 6407,
  kZelvGLRGBA = 6408,
  kZelvGLRGBA16F = 34842,
  kZelvGLRGB16F = 34843,
  kZelvGLUnsignedByte = 5121,
  kZelvGLUnsignedShort = 5123,
  kZelvGLFloat = 5126,
  kZelvGLNearest = 9728,
  kZelvGLLinear = 9729,
  kZelvGLClampToEdge = 33071,
};

// One resource of a shader text. The caller owns it; a fill leaves the
// fields a resource does not name untouched.
struct ZelvShaderResource {
  uint32_t kind = 0;           // 'sm33', 'sm44', 'st1d', 'st3d'
  ZelvString* name = nullptr;  // the caller releases it
  uint32_t target = 0;
  uint32_t level = 0;
  uint32_t internalFormat = 0;
  uint32_t width = 0, height = 0, depth = 0;
  uint32_t border = 0;
  uint32_t format = 0;
  uint32_t type = 0;
  uint32_t minFilter = 0, magFilter = 0;
  uint32_t wrapT = 0, wrapS = 0, wrapR = 0;
  void* data = nullptr;  // ShaderResourceSize bytes, or null for the description only
  uint32_t d3dWidth = 0, d3dHeight = 0, d3dDepth = 0, d3dLevels = 0, d3dUsage = 0, d3dFormat = 0;
};

// The longest function name: a uniform name (function name and suffix, the
// longest suffix "OutCurves") must fit 63 characters.
inline constexpr uint32_t kZelvShaderMaxFunctionName = 54;

// 'parm' for a null or empty function name or one longer than the limit;
// names are never cut, so a text and its resources always agree.
void ZelvCheckShaderFunctionName(const char* function);
// Function name followed by a suffix.
std::string ZelvShaderUniformName(const char* function, const char* suffix);
// "%s%d" into the caller's buffer of `capacity` bytes; 'strO' when it does
// not fit (nothing is written then), 'parm' for a null buffer.
void ZelvWriteShaderName(const char* prefix, uint32_t index, char* buffer, uint32_t capacity);

// A text of at most capacity - 1 characters. A piece that does not fit
// raises 'strO': a cut text would compile to something else.
class ZelvShaderText {
 public:
  ZelvShaderText(uint32_t dialect, uint32_t capacity) : dialect_(dialect), capacity_(capacity) {}
  ZelvShaderText& operator<<(const char* piece);
  ZelvShaderText& operator<<(const std::string& piece) { return *this << piece.c_str(); }
  uint32_t Dialect() const { return dialect_; }
  bool IsGLSL() const { return dialect_ == kZelvShaderGLSL; }
  const std::string& Text() const { return text_; }

  // Building blocks.
  void MatrixDeclaration(const std::string& m);
  void TextureDeclaration(const std::string& t, bool threeD);
  void Head(const char* function);
  void Foot() { *this << "}\n"; }
  void Clamp() { *this << "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"; }
  void MatrixProduct(const std::string& m);
  // n = 256, 2048, 16 (16-node table), 25 (25 nodes in 32 texels), 32.
  void CoordinateScaling(uint32_t n);
  void CurveReads(const std::string& s);
  void TableRead(const std::string& s);
  void XYZToLab();
  void LabToXYZ();
  // The name reads use: the sampler for 'shfs', else the texture.
  std::string Sampler(const std::string& texture) const;

  // The finished text as a new engine string, also stored through `out`;
  // `flag` (when given) is set to 1.
  ZelvString* Finish(ZelvGlobals* context, ZelvString** out, uint8_t* flag) const;

 private:
  const char* Vec3() const { return IsGLSL() ? "vec3" : "float3"; }
  uint32_t dialect_;
  uint32_t capacity_;
  std::string text_;
};

// An empty text for dialects a class does not write.
ZelvString* ZelvEmptyShaderText(ZelvGlobals* context, ZelvString** out, uint8_t* flag);

// Texel helpers: 8-bit blue, green, red, alpha 255 ('shfs').
inline void ZelvPutBGRA(uint8_t* p, uint8_t r, uint8_t g, uint8_t b) {
  p[0] = b;
  p[1] = g;
  p[2] = r;
  p[3] = 255;
}
