// Shader text of concatenations (the two parts' texts and a function that
// calls both) and of the NOP transform.
#include <string>

#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/shader/ZelvShader.h"
#include "color/engine/transforms/ZelvTransform.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

// Builds the names under which the two parts define their functions. ShaderText and ShaderResource
// must both take them from here, or the uniform names in the resource records would not match
// those declared in the text. Nested concatenations lengthen the name again, as in fPart1Part2,
// which keeps their functions apart.
std::string PartName(const char* function, int part) {
  ZelvCheckShaderFunctionName(function);
  return std::string(function) + (part == 1 ? "Part1" : "Part2");
}

// The text is copied before Release, because Ascii() returns a reference into the string object. A
// null string, or one without an ASCII form, gives empty text.
std::string TextOf(ZelvTransform& t, uint32_t dialect, const std::string& function) {
  ZelvString* s = t.ShaderText(dialect, function.c_str(), nullptr, nullptr);
  std::string text = s && s->Ascii() ? *s->Ascii() : std::string();
  if (s) s->Release();
  return text;
}

}  // namespace

void ZelvConcatTransform::ShaderName(uint32_t, uint32_t index, char* buffer, uint32_t capacity, uint8_t, uint8_t) {
  ZelvWriteShaderName("ZelvGeneric", index, buffer, capacity);
}

uint32_t ZelvConcatTransform::ShaderKind(uint32_t) { return 0; }

ZelvString* ZelvConcatTransform::ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) {
  const std::string first = PartName(function, 1), second = PartName(function, 2);
  // The whole text must fit 8191 characters; a cut one would not compile.
  ZelvShaderText s(dialect, 8192);
  s << TextOf(*first_, dialect, first) << TextOf(*second_, dialect, second);
  // The parts' functions stand above the one that calls them. The color is inout, so the second
  // part works on what the first left in it. For another dialect no calling function is written.
  if (dialect == kZelvShaderGLSL || dialect == kZelvShaderCg || dialect == kZelvShaderHLSL) {
    s << "void " << function << (dialect == kZelvShaderGLSL ? " (inout vec4 color)\n" : " (inout float4 color)\n")
      << "{\n"
      << "\t" << first << "(color);\n"
      << "\t" << second << "(color);\n"
      << "}\n";
  }
  return s.Finish(context_, out, flag);
}

uint32_t ZelvConcatTransform::ShaderResourceCount(uint32_t dialect) {
  return first_->ShaderResourceCount(dialect) + second_->ShaderResourceCount(dialect);
}

// Resources are numbered through both parts, the first part's before the second's: with 2 in the
// first part, index 3 is index 1 of the second. An index past the end goes to the second part,
// reduced by n, for it to judge.
uint32_t ZelvConcatTransform::ShaderResourceSize(uint32_t dialect, uint32_t index) {
  const uint32_t n = first_->ShaderResourceCount(dialect);
  return index < n ? first_->ShaderResourceSize(dialect, index) : second_->ShaderResourceSize(dialect, index - n);
}

// Splits the index as ShaderResourceSize does; the part name must be the one ShaderText gave that
// part.
void ZelvConcatTransform::ShaderResource(uint32_t dialect, const char* function, uint32_t index,
                                         ZelvShaderResource& record) {
  const uint32_t n = first_->ShaderResourceCount(dialect);
  if (index < n) {
    first_->ShaderResource(dialect, PartName(function, 1).c_str(), index, record);
  } else {
    second_->ShaderResource(dialect, PartName(function, 2).c_str(), index - n, record);
  }
}

void ZelvNOPTransform::ShaderName(uint32_t, uint32_t index, char* buffer, uint32_t capacity, uint8_t, uint8_t) {
  ZelvWriteShaderName("ZelvNOP", index, buffer, capacity);
}

uint32_t ZelvNOPTransform::ShaderKind(uint32_t) { return F("null"); }

ZelvString* ZelvNOPTransform::ShaderText(uint32_t dialect, const char* function, ZelvString** out, uint8_t* flag) {
  ZelvCheckShaderFunctionName(function);
  ZelvShaderText s(dialect, 4096);
  if (dialect == kZelvShaderGLSL) s << "void " << function << "(inout vec4 color) { }\n";
  if (dialect == kZelvShaderCg) s << "void " << function << "(inout float4 color) { tcolor = color; }\n";
  if (dialect == kZelvShaderHLSL) s << "void " << function << "(inout float4 color) { }\n";
  return s.Finish(context_, out, flag);
}

uint32_t ZelvNOPTransform::ShaderResourceCount(uint32_t) { return 0; }
// The count is 0, so no index is valid here or in ShaderResource.
uint32_t ZelvNOPTransform::ShaderResourceSize(uint32_t, uint32_t) { ThrowZelvException(kParm); }
void ZelvNOPTransform::ShaderResource(uint32_t, const char*, uint32_t, ZelvShaderResource&) {
  ThrowZelvException(kParm);
}
