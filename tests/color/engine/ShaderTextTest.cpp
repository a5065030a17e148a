// Shader text of the optimised, concatenated and NOP transforms: names,
// kinds, texts, resource descriptors and their texels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/optimized/ZelvOptimizedTransforms.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/shader/ZelvShader.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "tests/color/engine/EngineTestSupport.h"
#include "tests/color/engine/ShaderTestSupport.h"

using namespace zelv_test;

// Builds small colour transforms through the support helpers, asks each for its shader name, kind,
// text and resources, and compares the answers with literal strings, sizes and texels. The usual
// path runs from ShaderName, whose flags can change what later calls report, to ShaderText, then
// ShaderResourceCount, ShaderResourceSize and ShaderResource. Dialects are passed as
// four-character codes, and refusals are checked as status codes through StatusOf. A caller's
// buffer has to match the size reported for the same dialect, because ShaderResource writes texels
// straight into the descriptor's data pointer. Texts and filled-in names are handed to TakeText,
// even where the string itself is not compared.
TEST(ShaderText, BuilderRefusesTextsAndNamesThatDoNotFit) {
  ZelvShaderText s(F("safs"), 16);
  s << std::string(15, 'x');  // 15 characters and the terminator
  // The buffer is already full, so one more character is refused, and the next check shows that a
  // refused append leaves the earlier text intact.
  EXPECT_EQ(StatusOf([&] { s << "y"; }), F("strO"));
  EXPECT_EQ(s.Text(), std::string(15, 'x'));
  // 54 characters plus the nine of "OutCurves" make 63, or 64 with a terminator. The next call
  // shows that the limit is on the base name itself: 55 characters are refused even though the
  // shorter suffix "Table" would bring the total to just 60.
  EXPECT_EQ(StatusOf([] { ZelvShaderUniformName(std::string(54, 'n').c_str(), "OutCurves"); }), 0u);
  EXPECT_EQ(StatusOf([] { ZelvShaderUniformName(std::string(55, 'n').c_str(), "Table"); }), F("parm"));
  EXPECT_EQ(StatusOf([] { ZelvShaderUniformName("", "Table"); }), F("parm"));
  EXPECT_EQ(StatusOf([] { ZelvShaderUniformName(nullptr, "Table"); }), F("parm"));
  char b[8];
  // "Zelv123" is seven characters, so with its terminator it exactly fills the eight bytes. The
  // four-digit number below needs nine and is refused.
  EXPECT_EQ(StatusOf([&] { ZelvWriteShaderName("Zelv", 123, b, 8); }), 0u);
  EXPECT_STREQ(b, "Zelv123");
  EXPECT_EQ(StatusOf([&] { ZelvWriteShaderName("Zelv", 1234, b, 8); }), F("strO"));
  EXPECT_EQ(StatusOf([&] { ZelvWriteShaderName("Zelv", 1, nullptr, 8); }), F("parm"));
}

TEST(ShaderText, OptimisedFormsNameTheirFunctionsAndResources) {
  Context context;
  // One row per form. The suffixes are listed in resource order, so their position is also the
  // index passed to ShaderResource.
  const struct {
    Form form;
    const char* prefix;
    uint32_t kind;
    // Decides three expectations below: whether 'scfs' is accepted by ShaderName, whether an
    // unknown dialect yields an empty text, and whether the 'shfs' text drops the GLSL types.
    bool allDialects;
    std::vector<std::string> suffixes;
  } cases[] = {
      {Form::kXYZtoMatrixRGB, "ZelvOptXYZtoMatrixRGB", F("omxr"), true, {"Matrix", "Curves"}},
      {Form::kMatrixRGBtoXYZ, "ZelvOptMatrixRGBtoXYZ", F("omrx"), true, {"Curves", "Matrix"}},
      {Form::kMatrixRGBtoRGB, "ZelvOptMatrixRGBtoRGB", F("omrr"), true, {"InCurves", "Matrix", "OutCurves"}},
      {Form::kLabToRGB, "ZelvOptLabToRGB", F("ollr"), false, {"Table", "Curves"}},
      {Form::kXYZtoRGB, "ZelvOptXYZtoRGB", F("olxr"), true, {"Table", "Curves"}},
      {Form::kRGBtoLab, "ZelvOptRGBtoLab", F("orlx"), false, {"Curves", "Table"}},
      {Form::kRGBtoXYZ, "ZelvOptRGBtoXYZ", F("olrx"), true, {"Curves", "Table"}},
      {Form::kRGBtoRGB, "ZelvOptRGBtoRGB", F("olrr"), true, {"Curves", "Table"}},
      {Form::kRGBtoGray, "ZelvOptRGBtoGray", F("olrg"), false, {"Curves", "Table"}},
      {Form::kStdLabToXYZ, "ZelvStdLabToXYZ", F("slxx"), false, {}},
      {Form::kOverRange, "ZelvOptRGBtoRGBOverRange", 0, false, {"Curves", "Table"}},
      {Form::kCMYKtoRGB, "ZelvOptCMYKtoRGB", F("olcr"), true, {"Table"}},
      {Form::kCMYKtoCMYK, "ZelvOptCMYKtoCMYK", F("olcc"), true, {"Table"}},
      {Form::kRGBtoCMYK, "ZelvOptRGBtoCMYK", F("olrc"), true, {"Table"}},
      {Form::kXYZtoCMYK, "ZelvOptXYZtoCMYK", F("olxc"), true, {"Table"}},
      {Form::kCMYKtoXYZ, "ZelvOptCMYKtoXYZ", F("olcx"), true, {"Curves", "Table"}},
      {Form::kGrayToRGB, "ZelvOptGrayToRGB", F("olgr"), false, {"Curves"}},
      {Form::kGrayToXYZ, "ZelvOptGrayToXYZ", F("olgr"), false, {"Curves"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.prefix);
    ZelvHold<ZelvTransform> t(MakeForm(context, c.form));
    char name[64];
    t->ShaderName(F("safs"), 3, name, sizeof name, 0, 0);
    // The number passed to ShaderName is appended to the prefix in decimal, here 3.
    EXPECT_EQ(std::string(name), std::string(c.prefix) + "3");
    EXPECT_EQ(StatusOf([&] { t->ShaderName(F("scfs"), 3, name, sizeof name, 0, 0); }), c.allDialects ? 0 : F("parm"));
    // A kind does not identify one form: both gray rows expect 'olgr', and the over-range form
    // reports 0.
    EXPECT_EQ(t->ShaderKind(F("safs")), c.kind);
    const uint32_t n = t->ShaderResourceCount(F("safs"));
    // Has to be an ASSERT, since the loop indexes the suffix list up to n and would read past its
    // end if the transform reported more resources than the row lists.
    ASSERT_EQ(n, c.suffixes.size());
    for (uint32_t i = 0; i < n; ++i) {
      // A null data pointer fills the description only.
      ZelvShaderResource d;
      t->ShaderResource(F("safs"), "F", i, d);
      EXPECT_EQ(TakeText(d.name), "F" + c.suffixes[i]);
      EXPECT_GT(t->ShaderResourceSize(F("safs"), i), 0u);
    }
    // Valid indices run from 0 to n - 1, so n is the first one refused. For the standard Lab form,
    // which has no resources, that is index 0.
    EXPECT_EQ(StatusOf([&] { t->ShaderResourceSize(F("safs"), n); }), F("parm"));
    ZelvShaderResource untouched;
    // A marker value: if it survives together with the null name, the refused call wrote neither
    // field and left no string behind to take.
    untouched.width = 99;
    EXPECT_EQ(StatusOf([&] { t->ShaderResource(F("safs"), "F", n, untouched); }), F("parm"));
    EXPECT_EQ(untouched.width, 99u);
    EXPECT_EQ(untouched.name, nullptr);
    // Texts: the given dialect for the "all" classes (empty for unknown
    // codes), always 'safs' for the others.
    uint8_t flag = 0;
    // Passes a flag to show that it is set to 1 when a text is produced. The later calls pass null
    // there, so the argument is optional.
    const std::string glsl = TakeText(t->ShaderText(F("safs"), "F", nullptr, &flag));
    EXPECT_EQ(flag, 1);
    EXPECT_NE(glsl.find("void F (inout vec4 color)\n{\n"), std::string::npos);
    const std::string unknown = TakeText(t->ShaderText(F("xxxx"), "F", nullptr, nullptr));
    EXPECT_EQ(unknown.empty(), c.allDialects);
    // Forms limited to GLSL ignore the requested dialect and still answer with "inout vec4", while
    // the others switch to "inout float4".
    const std::string hlsl = TakeText(t->ShaderText(F("shfs"), "F", nullptr, nullptr));
    EXPECT_EQ(hlsl.find("inout vec4") == std::string::npos, c.allDialects);
  }
  // Forms without shader text refuse every operation.
  ZelvHold<ZelvTransform> labToLab(MakeForm(context, Form::kLabToLab));
  char name[64];
  EXPECT_EQ(StatusOf([&] { labToLab->ShaderName(F("safs"), 1, name, sizeof name, 0, 0); }), F("parm"));
  EXPECT_EQ(StatusOf([&] { labToLab->ShaderKind(F("safs")); }), F("parm"));
  EXPECT_EQ(StatusOf([&] { labToLab->ShaderText(F("safs"), "F", nullptr, nullptr); }), F("parm"));
  EXPECT_EQ(StatusOf([&] { labToLab->ShaderResourceCount(F("safs")); }), F("parm"));
}

TEST(ShaderText, MatrixRGBtoRGBTextsInEachDialect) {
  Context context;
  ZelvHold<ZelvTransform> t(MakeForm(context, Form::kMatrixRGBtoRGB));
  // Compared as a whole so that order counts too: the uniforms follow the resource order, and the
  // body runs curves, matrix, curves. The scaling before a lookup aims at texel centres: with 256
  // entries, 0 becomes 0.5 / 256 and 1 becomes 255.5 / 256, so the end entries are read without
  // blending. The output curves use the same rule with 2048 entries.
  EXPECT_EQ(TakeText(t->ShaderText(F("safs"), "M", nullptr, nullptr)),
            "uniform sampler1D MInCurves;\n"
            "uniform mat3 MMatrix;\n"
            "uniform sampler1D MOutCurves;\n"
            "void M (inout vec4 color)\n"
            "{\n"
            "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n"
            "\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n"
            "\tcolor.r = texture1D (MInCurves, color.r).r;\n"
            "\tcolor.g = texture1D (MInCurves, color.g).g;\n"
            "\tcolor.b = texture1D (MInCurves, color.b).b;\n"
            "\tcolor.rgb = MMatrix * color.rgb;\n"
            "\tcolor.rgb = (0.5 + 2047.0 * color.rgb) / 2048.0;\n"
            "\tcolor.r = texture1D (MOutCurves, color.r).r;\n"
            "\tcolor.g = texture1D (MOutCurves, color.g).g;\n"
            "\tcolor.b = texture1D (MOutCurves, color.b).b;\n"
            "}\n");
  const std::string hlsl = TakeText(t->ShaderText(F("shfs"), "M", nullptr, nullptr));
  // Both sides are cut to 200 characters, so the comparison ends inside the matrix declaration. It
  // covers the complete sampler block, which for a one-dimensional table has no AddressW line.
  EXPECT_EQ(hlsl.substr(0, 200), std::string("uniform texture MInCurves;\n"
                                             "sampler MInCurvesSampler = sampler_state\n"
                                             "{\n"
                                             "\tTexture = <MInCurves>;\n"
                                             "\tAddressU = CLAMP;\n"
                                             "\tAddressV = CLAMP;\n"
                                             "\tMinFilter = LINEAR;\n"
                                             "\tMagFilter = LINEAR;\n"
                                             "};\n"
                                             "uniform float3x3 MMatrix;\n")
                                     .substr(0, 200));
  EXPECT_NE(hlsl.find("void M (inout float4 color)\n{\n\tcolor.rgb = (0.5 + 255.0"), std::string::npos);
  EXPECT_NE(hlsl.find("\tcolor.r = tex1D (MOutCurvesSampler, color.r).r;\n"), std::string::npos);
  // 'scfs' mixes the two styles: it declares sampler1D as GLSL does, but uses float3x3 and tex1D,
  // and reads the sampler by its plain name without the "Sampler" suffix.
  const std::string cg = TakeText(t->ShaderText(F("scfs"), "M", nullptr, nullptr));
  EXPECT_NE(cg.find("uniform sampler1D MInCurves;\nuniform float3x3 MMatrix;\n"), std::string::npos);
  EXPECT_NE(cg.find("\tcolor.g = tex1D (MInCurves, color.g).g;\n"), std::string::npos);

  // Sizes follow the dialect and the client's flags.
  const struct {
    uint32_t dialect;
    // Passed to ShaderName, not to the size query. For 'safs' the first one doubles the output
    // curves from one to two bytes per channel and selects nearest filtering; the second brings
    // linear filtering back.
    uint8_t flag1, flag2;
    // Bytes for input curves, matrix and output curves. In 'safs' these are 256 * 3 * 2 = 1536, 9
    // floats = 36, and 2048 * 3 = 6144, or twice that with 16-bit output. In 'shfs' texels have
    // four bytes and the matrix 16 floats: 1024, 64 and 8192.
    uint32_t sizes[3];
    uint32_t outFilter;
  } sizes[] = {{F("safs"), 0, 0, {1536, 36, 6144}, 9729},
               {F("safs"), 1, 0, {1536, 36, 12288}, 9728},
               {F("safs"), 1, 1, {1536, 36, 12288}, 9729},
               {F("shfs"), 0, 0, {1024, 64, 8192}, 9729}};
  for (const auto& s : sizes) {
    char name[64];
    // Has to come before the size and descriptor queries: the transform keeps the flags given
    // here, and the rows for 'safs' differ in nothing else.
    t->ShaderName(s.dialect, 0, name, sizeof name, s.flag1, s.flag2);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(t->ShaderResourceSize(s.dialect, i), s.sizes[i]) << i;
    ZelvShaderResource d;
    t->ShaderResource(s.dialect, "M", 2, d);
    TakeText(d.name);
    EXPECT_EQ(d.minFilter, s.outFilter);
    // 5123 is GL_UNSIGNED_SHORT and 5121 GL_UNSIGNED_BYTE. This agrees with the sizes above, where
    // the output curves double in the same rows.
    EXPECT_EQ(d.type, s.flag1 && s.dialect == F("safs") ? 5123u : 5121u);
  }

  // The matrix in column order; 'shfs' as 4 x 4 with 1 in the corner.
  const ZelvRGBtoRGBMatrixRecord& r = static_cast<ZelvOptimizedMatrixRGBtoRGB*>(t.Get())->Record();
  float m33[9], m44[16];
  ZelvShaderResource d;
  d.data = m33;
  t->ShaderResource(F("safs"), "M", 1, d);
  EXPECT_EQ(d.kind, F("sm33"));
  TakeText(d.name);
  d.data = m44;
  t->ShaderResource(F("shfs"), "M", 1, d);
  EXPECT_EQ(d.kind, F("sm44"));
  TakeText(d.name);
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // The record is stored row by row with 16384 standing for 1.0, and the uniform column by
      // column. The entry at row 0, column 1 is r.matrix[1] and lands in m33[3] and, with four
      // floats per column, in m44[4].
      EXPECT_FLOAT_EQ(m33[3 * col + row], r.matrix[3 * row + col] / 16384.0f);
      EXPECT_FLOAT_EQ(m44[4 * col + row], r.matrix[3 * row + col] / 16384.0f);
    }
  EXPECT_EQ(m44[15], 1.0f);
  // Index 3 is the bottom of the first column and index 12 the top of the last, so the padding
  // added around the 3 x 3 part is zero on both sides.
  EXPECT_EQ(m44[3], 0.0f);
  EXPECT_EQ(m44[12], 0.0f);

  // Input-curve texels: the 16-bit curve scaled to 65535, or to a byte.
  std::vector<uint16_t> words(256 * 3);
  d.data = words.data();
  t->ShaderResource(F("safs"), "M", 0, d);
  TakeText(d.name);
  // 'shfs' texels take four bytes each, so this buffer is sized by a different rule from the
  // three-word texels above.
  std::vector<uint8_t> bgra(256 * 4);
  d.data = bgra.data();
  t->ShaderResource(F("shfs"), "M", 0, d);
  TakeText(d.name);
  EXPECT_EQ(d.d3dWidth, 256u);
  // 21 is D3DFMT_A8R8G8B8, which lies in memory as blue, green, red, alpha. That is why red is
  // looked up at byte 2 and blue at byte 0 below.
  EXPECT_EQ(d.d3dFormat, 21u);
  // Steps of 51 visit 0, 51, 102, 153, 204 and 255, so both ends of the curve are included.
  for (int k = 0; k < 256; k += 51) {
    // A curve value of 16384 stands for 1.0. The factor is 2 * 65535, the shift divides by 32768
    // and 0x4000 rounds to nearest: 16384 gives 65535 and 8192 gives 32768. The unsigned cast
    // matters, because the product can exceed the range of a signed 32-bit int.
    EXPECT_EQ(words[3 * k], (uint32_t(r.curves[0][k]) * 131070 + 0x4000) >> 15) << k;
    // The same rounding with 2 * 255 as the factor: 16384 gives 255 and 8192 gives 128.
    EXPECT_EQ(bgra[4 * k + 2], (uint32_t(r.curves[0][k]) * 510 + 0x4000) >> 15) << k;
    EXPECT_EQ(bgra[4 * k], (uint32_t(r.curves[2][k]) * 510 + 0x4000) >> 15) << k;
    EXPECT_EQ(bgra[4 * k + 3], 255);
  }
}

TEST(ShaderText, TableTexturesHoldTheNodes) {
  Context context;
  // Lab to RGB: node bytes at texels up to 24, the rest untouched.
  ZelvHold<ZelvTransform> lab(MakeForm(context, Form::kLabToRGB));
  // 32 * 32 * 32 texels of three bytes. The 0xEE fill makes texels that ShaderResource does not
  // write recognisable.
  std::vector<uint8_t> cube(98304, 0xEE);
  ZelvShaderResource d;
  d.data = cube.data();
  lab->ShaderResource(F("safs"), "L", 0, d);
  TakeText(d.name);
  // In GL terms: GL_TEXTURE_3D, GL_RGB, unsigned bytes, linear filtering, and clamping to the edge
  // on the three axes.
  const uint32_t expected[] = {F("st3d"), 32879, 6407, 32, 32, 32, 6407, 5121, 9729, 33071, 33071, 33071};
  const uint32_t got[] = {d.kind,   d.target, d.internalFormat, d.width, d.height, d.depth,
                          d.format, d.type,   d.minFilter,      d.wrapS, d.wrapT,  d.wrapR};
  for (size_t i = 0; i < std::size(got); ++i) EXPECT_EQ(got[i], expected[i]) << i;
  // x varies fastest, then y, then z, with three bytes per texel. Node (24, 12, 12) starts at byte
  // 3 * ((12 * 32 + 12) * 32 + 24) = 38088.
  auto at = [&](uint32_t x, uint32_t y, uint32_t z) { return &cube[3 * ((z * 32 + y) * 32 + x)]; };
  EXPECT_EQ(at(25, 0, 0)[0], 0xEE);
  EXPECT_EQ(at(31, 31, 31)[2], 0xEE);
  // White Lab (L 100, a = b = 0 at node 12) is white RGB, black is black.
  EXPECT_GE(at(24, 12, 12)[0], 250);
  // L runs along x, so with a and b held at their neutral node 12, moving from x = 24 to x = 0
  // goes from white to black.
  EXPECT_LE(at(0, 12, 12)[1], 5);

  // RGB to RGB: the 16 x 16 x 16 byte nodes, x along red.
  ZelvHold<ZelvTransform> rgb(MakeForm(context, Form::kRGBtoRGB));
  std::vector<uint8_t> small(12288);
  // Starts from a fresh descriptor, so nothing filled in for the Lab table, including the pointer
  // to its buffer, carries over.
  d = ZelvShaderResource{};
  d.data = small.data();
  // Index 1, because this form lists its curves first and the table second.
  rgb->ShaderResource(F("safs"), "R", 1, d);
  TakeText(d.name);
  auto node = [&](uint32_t x, uint32_t y, uint32_t z) { return &small[3 * ((z * 16 + y) * 16 + x)]; };
  // The bounds are loose on purpose of the axis check: they tell red from blue, and so catch
  // swapped axes or channels, without fixing exact converted values.
  EXPECT_GT(node(15, 0, 0)[0], 200);  // red
  EXPECT_LT(node(15, 0, 0)[2], 60);
  EXPECT_GT(node(0, 0, 15)[2], 200);  // blue
  EXPECT_LT(node(0, 0, 15)[0], 60);
}

TEST(ShaderText, OverRangeMatrixText) {
  Context context;
  // Entries not assigned below, such as the off-diagonal matrix cells, keep what make_unique's
  // value initialisation gives them.
  auto record = std::make_unique<ZelvOverRangeMatrixRecord>();
  for (auto* c : {&record->in, &record->out})
    for (int k = 0; k < 3; ++k) {
      // Type 1 has a single parameter, the gamma. With 1.0 on the six curves the curve steps have
      // no effect, so the first text below is the matrix alone.
      c->type[k] = 1;
      c->parameters[k][0] = 1.0f;
    }
  for (int r = 0; r < 3; ++r) record->matrix[r][r] = 1.0f;
  {
    ZelvHold<ZelvTransform> t(MakeOverRangeMatrix(context, *record));
    // The dialect asked for is 'shfs', yet the answer is GLSL, since this form has one text. It
    // also has no clamp, unlike the ordinary matrix text, so values outside 0 to 1 reach the
    // matrix unchanged.
    EXPECT_EQ(TakeText(t->ShaderText(F("shfs"), "O", nullptr, nullptr)),
              "uniform mat3 OMatrix;\n"
              "void O (inout vec4 color)\n"
              "{\n"
              "\tcolor.rgb = OMatrix * color.rgb;\n"
              "}\n");
    // Curves given by a formula are written into the text as numbers and need no texture, which
    // leaves the matrix as the sole resource.
    EXPECT_EQ(t->ShaderResourceCount(F("safs")), 1u);
    ZelvShaderResource d;
    t->ShaderResource(F("safs"), "O", 0, d);
    EXPECT_EQ(TakeText(d.name), "OMatrix");
    EXPECT_EQ(d.kind, F("sm33"));
  }
  // Channel 0 of the input: a type-4 curve with d = 0 and e = 0 is one
  // power; a gamma other than 1 on all three output curves is one vector
  // power; an offset is added after the matrix; a sampled curve reads its
  // texture.
  record->in.type[0] = 4;
  // In the order the text uses them: the power 2.4, the scale 0.947867 and the offset 0.052133.
  // The fifth value is the d of the comment above; at zero it leaves no linear section near black.
  float p[8] = {2.4f, 0.947867f, 0.052133f, 0.077399f, 0.0f, 0.0f, 0.0f, 0.0f};
  std::memcpy(record->in.parameters[0], p, sizeof p);
  record->in.type[2] = 5;
  // A straight ramp from 0 to 1, so the last sample is exactly 2047 / 2047 = 1, which the final
  // check relies on.
  for (int i = 0; i < 2048; ++i) record->in.samples[2][i] = i / 2047.0f;
  for (int k = 0; k < 3; ++k) record->out.parameters[k][0] = 0.5f;
  // The fourth column holds the offsets, so row 1 adds 0.25 to green.
  record->matrix[1][3] = 0.25f;
  // Built anew from the changed record; the transform in the block above has been released by now.
  ZelvHold<ZelvTransform> t(MakeOverRangeMatrix(context, *record));
  const std::string text = TakeText(t->ShaderText(F("safs"), "O", nullptr, nullptr));
  EXPECT_NE(text.find("uniform sampler1D OInCurves;\nuniform mat3 OMatrix;\nvoid O"), std::string::npos);
  EXPECT_NE(text.find("\tfloat input0 = abs (color.r);\n"
                      "\tinput0 = pow (0.947867 * input0 + 0.052133, 2.400000);\n"
                      "\tcolor.r = sign (color.r) * input0;\n"),
            std::string::npos);
  // No branch on input0 is written, because with d at zero the power applies to the whole range.
  EXPECT_EQ(text.find("if (input0"), std::string::npos);
  // Green still has gamma 1, but once another input channel needs code it is written out as a
  // power of 1.000000 and not left out as in the first text.
  EXPECT_NE(text.find("\tcolor.g = sign (color.g) * pow (sign (color.g) * color.g, 1.000000);\n"), std::string::npos);
  // The magnitude is scaled to the 2048 samples and moved to texel centres: 1.0 becomes 2047.5 /
  // 2048, the middle of the last one. The sign is taken off first and put back afterwards, so a
  // negative input mirrors the curve.
  EXPECT_NE(text.find("\tfloat inb = abs (color.b) * 2047.0;\n"
                      "\tinb = (0.5 + inb) / 2048.0;\n"
                      "\tinb = texture1D (OInCurves, inb).b;\n"
                      "\tcolor.b = sign (color.b) * inb;\n"),
            std::string::npos);
  EXPECT_NE(text.find("\tcolor.rgb = color.rgb + vec3 (0.000000, 0.250000, 0.000000);\n"), std::string::npos);
  // GLSL's pow is undefined for a negative base, so the sign is split off before the power and
  // multiplied back in.
  EXPECT_NE(text.find("\tvec3 os = sign (color.rgb);\n"
                      "\tcolor.rgb = os * pow (os * color.rgb, vec3 (0.500000, 0.500000, 0.500000));\n}\n"),
            std::string::npos);
  EXPECT_EQ(t->ShaderResourceCount(F("safs")), 2u);
  // 2048 samples of three 4-byte floats. The texture has room for three channels although blue
  // alone is sampled here.
  EXPECT_EQ(t->ShaderResourceSize(F("safs"), 0), 24576u);
  std::vector<float> samples(2048 * 3);
  ZelvShaderResource d;
  d.data = samples.data();
  t->ShaderResource(F("safs"), "O", 0, d);
  TakeText(d.name);
  // 5126 is GL_FLOAT, which matches the float buffer the samples are read into.
  EXPECT_EQ(d.type, 5126u);
  EXPECT_FLOAT_EQ(samples[3 * 2047 + 2], 1.0f);
}

TEST(ShaderText, StandardLabToXYZHasNoResources) {
  Context context;
  ZelvHold<ZelvTransform> t(MakeForm(context, Form::kStdLabToXYZ));
  EXPECT_EQ(t->ShaderResourceCount(F("safs")), 0u);
  // With a count of zero, no index is valid, index 0 included.
  for (uint32_t i : {0u, 1u, 7u}) EXPECT_EQ(StatusOf([&] { t->ShaderResourceSize(F("safs"), i); }), F("parm"));
  const std::string text = TakeText(t->ShaderText(F("scfs"), "S", nullptr, nullptr));
  // The first 78 characters cover the signature, the clamp and the start of the first assignment.
  // 'scfs' was requested, but this form answers in GLSL.
  EXPECT_EQ(text.substr(0, 78), "void S (inout vec4 color)\n{\n\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n\tcolor.r");
  EXPECT_NE(text.find("\tif (xyz.b >= brk)\n\t\tcolor.b = pow (xyz.b, 3.0);\n\telse\n"
                      "\t\tcolor.b = scale * (xyz.b - offset);\n}\n"),
            std::string::npos);
}

TEST(ShaderText, ConcatenationAndNOP) {
  Context context;
  ZelvHold<ZelvTransform> nop(ZelvNOPTransform::Make(context, 0, F("RGB "), false));
  // An unknown dialect gives an empty string, not an error.
  const std::pair<uint32_t, const char*> texts[] = {{F("safs"), "void N(inout vec4 color) { }\n"},
                                                    {F("scfs"), "void N(inout float4 color) { tcolor = color; }\n"},
                                                    {F("shfs"), "void N(inout float4 color) { }\n"},
                                                    {F("xxxx"), ""}};
  for (const auto& [dialect, text] : texts) EXPECT_EQ(TakeText(nop->ShaderText(dialect, "N", nullptr, nullptr)), text);
  // Dialect 0 is accepted here: the NOP's kind and resource count are the same without a real
  // dialect code.
  EXPECT_EQ(nop->ShaderKind(0), F("null"));
  EXPECT_EQ(nop->ShaderResourceCount(0), 0u);
  EXPECT_EQ(StatusOf([&] { nop->ShaderResourceSize(0, 0); }), F("parm"));

  ZelvHold<ZelvTransform> matrix(MakeForm(context, Form::kMatrixRGBtoRGB));
  ZelvHold<ZelvTransform> table(MakeForm(context, Form::kRGBtoRGB));
  ZelvHold<ZelvTransform> chain(ZelvConcatenate(matrix.Get(), table.Get()));
  auto* concat = dynamic_cast<ZelvConcatTransform*>(chain.Get());
  // The cast gives null if ZelvConcatenate returns another class, and the rest of the test
  // dereferences the result, so the test has to stop here.
  ASSERT_NE(concat, nullptr);
  char name[32];
  concat->ShaderName(F("safs"), 2, name, sizeof name, 0, 0);
  EXPECT_STREQ(name, "ZelvGeneric2");
  // A chain has no kind of its own and reports 0, unlike the NOP with its 'null' code.
  EXPECT_EQ(concat->ShaderKind(0), 0u);
  const std::string text = TakeText(concat->ShaderText(F("safs"), "C", nullptr, nullptr));
  // Each part's text is generated under the chain's name plus "Part1" or "Part2", which keeps the
  // uniforms and functions of the two parts apart in one shader.
  EXPECT_EQ(text.substr(0, 34), "uniform sampler1D CPart1InCurves;\n");
  EXPECT_NE(text.find("}\nuniform sampler1D CPart2Curves;\n"), std::string::npos);
  // The parts come first in the text, because GLSL needs a function declared before it is called.
  // The order of the two calls is the order of the transforms.
  const std::string tail = "void C (inout vec4 color)\n{\n\tCPart1(color);\n\tCPart2(color);\n}\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // Any other dialect gets the two texts only.
  const std::string other = TakeText(concat->ShaderText(F("xxxx"), "C", nullptr, nullptr));
  // The function that joins the parts is missing here. Both parts belong to the forms that return
  // an empty text for an unknown dialect.
  EXPECT_EQ(other.find("CPart1(color)"), std::string::npos);
  // Three resources from the matrix form followed by two from the table form. Indices 0 to 2 go to
  // the first part, and from 3 on the first part's count is subtracted: index 4 is the second
  // part's resource 1, its 16 * 16 * 16 * 3 = 12288 byte table.
  EXPECT_EQ(concat->ShaderResourceCount(F("safs")), 5u);
  EXPECT_EQ(concat->ShaderResourceSize(F("safs"), 1), 36u);
  EXPECT_EQ(concat->ShaderResourceSize(F("safs"), 4), 12288u);
  ZelvShaderResource d;
  concat->ShaderResource(F("safs"), "C", 3, d);
  EXPECT_EQ(TakeText(d.name), "CPart2Curves");
  EXPECT_EQ(StatusOf([&] { concat->ShaderResourceSize(F("safs"), 5); }), F("parm"));
  // Names that leave no room for the part suffixes are refused.
  EXPECT_EQ(StatusOf([&] { concat->ShaderText(F("safs"), std::string(50, 'c').c_str(), nullptr, nullptr); }),
            F("parm"));
}

TEST(ShaderText, CMYKTablesInEachDialect) {
  Context context;
  ZelvHold<ZelvTransform> rgb(MakeForm(context, Form::kCMYKtoRGB));
  ZelvHold<ZelvTransform> cmyk(MakeForm(context, Form::kCMYKtoCMYK));
  // A 3D texture filters across three inputs, so the fourth, K, is interpolated by hand between
  // two reads. Each K node owns nine consecutive layers. With K = 0.3, val is 2.4, idx 2 and frc
  // 0.4; a blue of 0.5 then reads layers 4 + 18 = 22 and 31. At K = 1, idx is 8 and the second
  // read lies past the grid, but frc is 0 and it has no weight.
  const std::string rgbGLSL =
      "uniform sampler3D FTable;\n"
      "void F (inout vec4 color)\n{\n"
      "\tfloat val = color.a * 8.0;\n\tfloat idx = floor (val);\n\tfloat frc = val - idx;\n"
      "\tvec2 rg = (0.5 + 8.0 * color.rg) / 16.0;\n"
      "\tfloat b0 = (0.5 + 8.0 * color.b + 9.0 * idx) / 128.0;\n\tfloat b1 = b0 + 9.0 / 128.0;\n"
      "\tvec3 k0 = vec3 (rg, b0);\n\tvec3 k1 = vec3 (rg, b1);\n"
      "\tk0 = texture3D (FTable, k0).rgb;\n\tk1 = texture3D (FTable, k1).rgb;\n"
      "\tcolor.rgb = mix (k0, k1, frc);\n}\n";
  // The same scheme with 16 nodes per axis, so 16 * 16 = 256 layers fill the texture exactly. The
  // reads stay vec4 because four ink channels come out, and the mix replaces the whole colour,
  // alpha included.
  const std::string cmykGLSL =
      "uniform sampler3D FTable;\n"
      "void F (inout vec4 color)\n{\n"
      "\tfloat val = color.a * 15.0;\n\tfloat idx = floor (val);\n\tfloat frc = val - idx;\n"
      "\tvec2 rg = (0.5 + 15.0 * color.rg) / 16.0;\n"
      "\tfloat b0 = (0.5 + 15.0 * color.b + 16.0 * idx) / 256.0;\n\tfloat b1 = b0 + 16.0 / 256.0;\n"
      "\tvec4 k0 = vec4 (rg, b0, 0.0);\n\tvec4 k1 = vec4 (rg, b1, 0.0);\n"
      "\tk0 = texture3D (FTable, k0.rgb);\n\tk1 = texture3D (FTable, k1.rgb);\n"
      "\tcolor = mix (k0, k1, frc);\n}\n";
  EXPECT_EQ(TakeText(rgb->ShaderText(F("safs"), "F", nullptr, nullptr)), rgbGLSL);
  EXPECT_EQ(TakeText(cmyk->ShaderText(F("safs"), "F", nullptr, nullptr)), cmykGLSL);

  // 'scfs' and 'shfs' change the types, the reads and the mix.
  const std::string rgbCg = TakeText(rgb->ShaderText(F("scfs"), "F", nullptr, nullptr));
  const std::string cmykCg = TakeText(cmyk->ShaderText(F("scfs"), "F", nullptr, nullptr));
  const std::string rgbHLSL = TakeText(rgb->ShaderText(F("shfs"), "F", nullptr, nullptr));
  const std::string cmykHLSL = TakeText(cmyk->ShaderText(F("shfs"), "F", nullptr, nullptr));
  const struct {
    // Refers to the strings declared above, which therefore have to outlive this table.
    const std::string& text;
    std::vector<std::string> pieces;
  } texts[] = {
      {rgbCg,
       {"uniform sampler3D FTable;\nvoid F (inout float4 color)\n",
        "\tfloat2 rg = ", "\tfloat3 k0 = float3 (rg, b0);\n", "\tk0 = tex3D (FTable, k0).rgb;\n",
        "\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n}\n"}},
      {cmykCg,
       {"\tfloat4 k1 = float4 (rg, b1, 0.0);\n", "\tk1 = tex3D (FTable, k1);\n", "\tcolor = lerp (k0, k1, frc);\n}\n"}},
      {rgbHLSL,
       {"uniform texture FTable;\nsampler FTableSampler = sampler_state\n{\n\tTexture = <FTable>;\n"
        "\tAddressU = CLAMP;\n\tAddressV = CLAMP;\n\tAddressW = CLAMP;\n\tMinFilter = LINEAR;\n"
        "\tMagFilter = LINEAR;\n};\nvoid F (inout float4 color)\n",
        "\tk0 = tex3D (FTableSampler, k0).rgb;\n"}},
      {cmykHLSL, {"\tk1 = tex3D (FTableSampler, k1);\n", "\tcolor = lerp (k0, k1, frc);\n"}},
  };
  for (const auto& [text, pieces] : texts)
    for (const std::string& piece : pieces) EXPECT_NE(text.find(piece), std::string::npos) << piece << "\n" << text;
  // Searching for "vec" catches a GLSL vector type of any length left behind in the Cg text.
  EXPECT_EQ(rgbCg.find("vec"), std::string::npos);
  EXPECT_EQ(cmykHLSL.find("sampler3D"), std::string::npos);

  // Sizes and descriptors per dialect.
  const struct {
    // Borrowed from the holds at the top of the test, which keep the transforms alive.
    ZelvTransform* t;
    // Sizes are 16 * 16 * depth texels: three bytes each give 0x18000 for the RGB table and four
    // give 0x20000. The CMYK table has four bytes in both dialects listed, so its size stays at
    // 0x40000.
    uint32_t dialect, size, format, depth;
  } sizes[] = {
      {rgb.Get(), F("safs"), 0x18000, kZelvGLRGB, 128},   {rgb.Get(), F("scfs"), 0x18000, kZelvGLRGB, 128},
      {rgb.Get(), F("shfs"), 0x20000, kZelvGLRGB, 128},   {cmyk.Get(), F("safs"), 0x40000, kZelvGLRGBA, 256},
      {cmyk.Get(), F("shfs"), 0x40000, kZelvGLRGBA, 256},
  };
  for (const auto& c : sizes) {
    EXPECT_EQ(c.t->ShaderResourceSize(c.dialect, 0), c.size);
    EXPECT_EQ(StatusOf([&] { c.t->ShaderResourceSize(c.dialect, 1); }), F("parm"));
    ZelvShaderResource d;
    c.t->ShaderResource(c.dialect, "F", 0, d);
    EXPECT_EQ(TakeText(d.name), "FTable");
    EXPECT_EQ(d.kind, F("st3d"));
    EXPECT_EQ(d.target, kZelvGLTexture3D);
    // Follows the number of output channels, not the dialect: 'shfs' still reports RGB here
    // although its texels are padded to four bytes.
    EXPECT_EQ(d.internalFormat, c.format);
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.type, kZelvGLUnsignedByte);
    EXPECT_EQ(d.width, 16u);
    EXPECT_EQ(d.height, 16u);
    EXPECT_EQ(d.depth, c.depth);
    EXPECT_EQ(d.minFilter, kZelvGLLinear);
    EXPECT_EQ(d.wrapR, kZelvGLClampToEdge);
    const bool hlsl = c.dialect == F("shfs");
    // The d3d fields are filled for 'shfs' and stay 0 otherwise.
    EXPECT_EQ(d.d3dDepth, hlsl ? c.depth : 0u);
    EXPECT_EQ(d.d3dFormat, hlsl ? 21u : 0u);
  }

  // The identity's texels are ink amounts, C, M, Y, K ('shfs': Y, M, C, K).
  for (const uint32_t dialect : {F("safs"), F("shfs")}) {
    std::vector<uint8_t> texels(0x40000);
    ZelvShaderResource d;
    d.data = texels.data();
    cmyk->ShaderResource(dialect, "F", 0, d);
    TakeText(d.name);
    // Counts mismatches and checks once per dialect, so a fault shows as one failure and not as up
    // to 65536 of them.
    int wrong = 0;
    for (uint32_t z = 0; z < 256; ++z)
      for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
          const uint8_t* p = &texels[4 * ((z * 16 + y) * 16 + x)];
          // 17 * 15 = 255, so the 16 nodes span the full byte range. A layer number holds two
          // inks, the remainder giving yellow and the quotient black: layer 35 is yellow 3 (byte
          // 51) and black 2 (byte 34).
          const uint8_t c = uint8_t(17 * x), m = uint8_t(17 * y), ye = uint8_t(17 * (z % 16)),
                        k = uint8_t(17 * (z / 16));
          const bool hlsl = dialect == F("shfs");
          wrong += p[0] != (hlsl ? ye : c) || p[1] != m || p[2] != (hlsl ? c : ye) || p[3] != k;
        }
    EXPECT_EQ(wrong, 0);
  }
  // The nine-node table: no ink at texel 0 gives the paper's white, full
  // inks a dark colour, and texels past the grid repeat its last node.
  std::vector<uint8_t> texels(0x18000);
  ZelvShaderResource d;
  d.data = texels.data();
  rgb->ShaderResource(F("safs"), "F", 0, d);
  TakeText(d.name);
  auto texel = [&](uint32_t x, uint32_t y, uint32_t z) { return &texels[3 * ((z * 16 + y) * 16 + x)]; };
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(texel(0, 0, 0)[c], 240) << c;
    // The last node sits in layer 8 + 9 * 8 = 80, with yellow and black both at their maximum.
    EXPECT_LE(texel(8, 8, 80)[c], 40) << c;
    // Past the grid, a layer repeats layer 80 as a whole, while x and y are each held at 8. That
    // is why layer 100 in the next check also maps to 80.
    EXPECT_EQ(texel(15, 15, 127)[c], texel(8, 8, 80)[c]);
    EXPECT_EQ(texel(12, 3, 100)[c], texel(8, 3, 80)[c]);
  }
  // Pure cyan: red low, blue high.
  EXPECT_LT(texel(8, 0, 0)[0], 100);
  EXPECT_GT(texel(8, 0, 0)[2], 150);
}

TEST(ShaderText, TablesIntoCMYK) {
  Context context;
  ZelvHold<ZelvTransform> rgb(MakeForm(context, Form::kRGBtoCMYK));
  ZelvHold<ZelvTransform> xyz(MakeForm(context, Form::kXYZtoCMYK));
  // 25 nodes per axis sit in a 32-texel cube, so 1.0 maps to 24.5 / 32, the centre of texel 24.
  // The table holds complemented ink, and the final subtraction turns it back into ink amounts.
  EXPECT_EQ(TakeText(rgb->ShaderText(F("safs"), "F", nullptr, nullptr)),
            "uniform sampler3D FTable;\nvoid F (inout vec4 color)\n{\n"
            "\tcolor.rgb = (0.5 + 24.0 * color.rgb) / 32.0;\n"
            "\tcolor = texture3D (FTable, color.rgb);\n\tcolor = 1.0 - color;\n}\n");
  const std::string x = TakeText(xyz->ShaderText(F("safs"), "F", nullptr, nullptr));
  // The table is indexed by Lab, so the shader first converts XYZ: a cube root above the break and
  // a straight line below it. The a and b results are shifted by 128 and divided by 255 to reach
  // the 0 to 1 range the lookup needs.
  for (const char* piece : {"{\n\tfloat brk = 216.0 / 24389.0;\n\tfloat scale = 24389.0 / 27.0;\n",
                            "\tif (color.b >= brk)\n\t\tcolor.b = 116.0 * pow (color.b, 1.0 / 3.0) - 16.0;\n\telse\n"
                            "\t\tcolor.b = color.b * scale;\n\tvec3 xyz;\n\txyz.r = color.g / 100.0;\n",
                            "\txyz.b = ((200.0 / 116.0) * (color.g - color.b) + 128.0) / 255.0;\n"
                            "\tcolor.rgb = clamp (xyz.rgb, 0.0, 1.0);\n\tcolor.rgb = (0.5 + 24.0 * color.rgb) / 32.0;\n"
                            "\tcolor = texture3D (FTable, color.rgb);\n\tcolor = 1.0 - color;\n}\n"})
    EXPECT_NE(x.find(piece), std::string::npos) << piece << "\n" << x;
  const std::string cg = TakeText(xyz->ShaderText(F("scfs"), "F", nullptr, nullptr));
  EXPECT_NE(cg.find("\tfloat3 xyz;\n"), std::string::npos);
  EXPECT_NE(cg.find("\tcolor = tex3D (FTable, color.rgb);\n"), std::string::npos);
  const std::string hlsl = TakeText(rgb->ShaderText(F("shfs"), "F", nullptr, nullptr));
  EXPECT_NE(hlsl.find("\tAddressW = CLAMP;\n"), std::string::npos);
  EXPECT_NE(hlsl.find("\tcolor = tex3D (FTableSampler, color.rgb);\n"), std::string::npos);

  for (const uint32_t dialect : {F("safs"), F("scfs"), F("shfs")}) {
    SCOPED_TRACE(dialect);
    // 32 * 32 * 32 texels of four bytes. Four channels come out, so no padding is needed and the
    // size is the same in the three dialects.
    EXPECT_EQ(rgb->ShaderResourceSize(dialect, 0), 0x20000u);
    EXPECT_EQ(StatusOf([&] { rgb->ShaderResourceSize(dialect, 1); }), F("parm"));
    std::vector<uint8_t> texels(0x20000);
    ZelvShaderResource d;
    d.data = texels.data();
    rgb->ShaderResource(dialect, "F", 0, d);
    EXPECT_EQ(TakeText(d.name), "FTable");
    EXPECT_EQ(d.internalFormat, uint32_t(kZelvGLRGBA));
    EXPECT_EQ(d.width * d.height * d.depth, 32768u);
    EXPECT_EQ(d.d3dDepth, dialect == F("shfs") ? 32u : 0u);
    auto texel = [&](uint32_t x, uint32_t y, uint32_t z) { return &texels[4 * ((z * 32 + y) * 32 + x)]; };
    EXPECT_EQ(std::memcmp(texel(31, 31, 31), texel(24, 24, 24), 4), 0);
    // Here each axis is held at 24 separately: 30 becomes 24, 3 stays and 27 becomes 24. This
    // differs from the CMYK input tables, where z combines two inks and is limited as one number.
    EXPECT_EQ(std::memcmp(texel(30, 3, 27), texel(24, 3, 24), 4), 0);
    // Stored bytes, not complemented: white is no ink (255 everywhere);
    // pure blue has far more cyan than yellow ink ('shfs': Y, M, C, K).
    for (int c = 0; c < 4; ++c) EXPECT_GE(texel(24, 24, 24)[c], 250) << c;
    const uint8_t* blue = texel(0, 0, 24);
    const bool swapped = dialect == F("shfs");
    // The bytes are complemented, so more ink means a smaller value: the cyan byte has to be below
    // the yellow one. In 'shfs' the two swap places, cyan moving to byte 2.
    EXPECT_LT(blue[swapped ? 2 : 0], blue[swapped ? 0 : 2]);
  }
}

TEST(ShaderText, GrayTables) {
  Context context;
  ZelvHold<ZelvTransform> rgb(MakeForm(context, Form::kGrayToRGB));
  ZelvHold<ZelvTransform> xyz(MakeForm(context, Form::kGrayToXYZ));
  // Shared by both gray forms and both dialects tried. One read at color.r fetches the three
  // output channels together, so the gray input is taken from red alone.
  const std::string text =
      "uniform sampler1D FCurves;\nvoid F (inout vec4 color)\n{\n"
      "\tcolor.rgb = clamp (color.rgb, 0.0, 1.0);\n\tcolor.rgb = (0.5 + 255.0 * color.rgb) / 256.0;\n"
      "\tcolor.rgb = texture1D (FCurves, color.r).rgb;\n}\n";
  for (ZelvTransform* t : {rgb.Get(), xyz.Get()})
    for (const uint32_t dialect : {F("safs"), F("shfs")})
      EXPECT_EQ(TakeText(t->ShaderText(dialect, "F", nullptr, nullptr)), text);

  // Gray into CMYK pixels has no shader form.
  ZelvHold<ZelvTransform> cmyk(
      BuiltFrom<ZelvOptimizedGrayTo32>(context, PressTransform(context, F("GG22"), true), F("CMYK")));
  char name[64];
  EXPECT_EQ(StatusOf([&] { cmyk->ShaderName(F("safs"), 1, name, sizeof name, 0, 0); }), F("parm"));
  EXPECT_EQ(StatusOf([&] { cmyk->ShaderKind(F("safs")); }), F("parm"));

  const struct {
    ZelvTransform* t;
    // 256 entries of three channels: 768 as bytes for RGB, 1536 as 16-bit words for XYZ.
    uint32_t size, type;
  } cases[] = {{rgb.Get(), 768, kZelvGLUnsignedByte}, {xyz.Get(), 1536, kZelvGLUnsignedShort}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.t->ShaderResourceSize(F("safs"), 0), c.size);
    EXPECT_EQ(StatusOf([&] { c.t->ShaderResourceSize(F("safs"), 1); }), F("parm"));
    std::vector<uint8_t> texels(c.size);
    ZelvShaderResource d;
    d.data = texels.data();
    // Asks for 'shfs' with a buffer sized for 'safs'. These forms ignore the dialect, so the
    // layout is the same and d3dFormat stays 0.
    c.t->ShaderResource(F("shfs"), "F", 0, d);
    EXPECT_EQ(TakeText(d.name), "FCurves");
    EXPECT_EQ(d.kind, F("st1d"));
    EXPECT_EQ(d.target, kZelvGLTexture1D);
    EXPECT_EQ(d.type, c.type);
    EXPECT_EQ(d.width, 256u);
    EXPECT_EQ(d.wrapS, kZelvGLClampToEdge);
    EXPECT_EQ(d.wrapR, 0u);
    EXPECT_EQ(d.d3dFormat, 0u);
    // Black to black, white to white, rising in between, gray in each texel.
    if (c.type == kZelvGLUnsignedByte) {
      EXPECT_EQ(texels[0], 0);
      EXPECT_EQ(texels[3 * 255], 255);
      // Equal red and blue in a middle entry show that the curve gives a neutral gray.
      EXPECT_EQ(texels[3 * 128], texels[3 * 128 + 2]);
      EXPECT_LT(texels[3 * 64], texels[3 * 192]);
    } else {
      uint16_t words[3 * 256];
      // Copied out with memcpy because reading a byte buffer through a uint16_t pointer would
      // break C++ aliasing rules.
      std::memcpy(words, texels.data(), sizeof words);
      // Word 1 of a texel is the middle channel, Y, which is also what the two checks below read.
      EXPECT_LE(words[1], 8);
      EXPECT_GE(words[3 * 255 + 1], 65500);  // Y of white, relative to the white
      EXPECT_LT(words[3 * 64 + 1], words[3 * 192 + 1]);
    }
  }
}

TEST(ShaderText, CMYKtoXYZ) {
  Context context;
  ZelvHold<ZelvTransform> t(MakeForm(context, Form::kCMYKtoXYZ));
  const std::string glsl = TakeText(t->ShaderText(F("safs"), "F", nullptr, nullptr));
  // Three stages: a curve on each ink, the nine-node table lookup with K interpolated by hand, and
  // the step from Lab to XYZ. Decoding maps byte 128 to zero for a and b, and 1.0 in the first
  // channel to (100 + 16) / 116 = 1. The two pieces of the last step meet at 6 / 29: the line
  // gives 108 / 841 * 2 / 29 = 216 / 24389, which is the cube of 6 / 29.
  const std::string expected =
      "uniform sampler1D FCurves;\nuniform sampler3D FTable;\nvoid F (inout vec4 color)\n{\n"
      "\tcolor = (0.5 + 255.0 * color) / 256.0;\n"
      "\tcolor.r = texture1D (FCurves, color.r).r;\n\tcolor.g = texture1D (FCurves, color.g).g;\n"
      "\tcolor.b = texture1D (FCurves, color.b).b;\n\tcolor.a = texture1D (FCurves, color.a).a;\n"
      "\tfloat val = color.a * 8.0;\n\tfloat idx = floor (val);\n\tfloat frc = val - idx;\n"
      "\tvec2 rg = (0.5 + 8.0 * color.rg) / 16.0;\n"
      "\tfloat b0 = (0.5 + 8.0 * color.b + 9.0 * idx) / 128.0;\n\tfloat b1 = b0 + 9.0 / 128.0;\n"
      "\tvec3 k0 = vec3 (rg, b0);\n\tvec3 k1 = vec3 (rg, b1);\n"
      "\tk0 = texture3D (FTable, k0.rgb).rgb;\n\tk1 = texture3D (FTable, k1.rgb).rgb;\n"
      "\tcolor.rgb = mix (k0, k1, frc);\n"
      "\tcolor.r = (color.r * 100.0 + 16.0) / 116.0;\n\tcolor.g = (255.0 * color.g - 128.0) / 500.0;\n"
      "\tcolor.b = (255.0 * color.b - 128.0) / 200.0;\n"
      "\tvec3 xyz;\n\txyz.r = color.r + color.g;\n\txyz.g = color.r;\n\txyz.b = color.r - color.b;\n"
      "\tfloat brk = 6.0 / 29.0;\n\tfloat scale = 108.0 / 841.0;\n\tfloat offset = 4.0 / 29.0;\n"
      "\tif (xyz.r >= brk)\n\t\tcolor.r = pow (xyz.r, 3.0);\n\telse\n\t\tcolor.r = scale * (xyz.r - offset);\n"
      "\tif (xyz.g >= brk)\n\t\tcolor.g = pow (xyz.g, 3.0);\n\telse\n\t\tcolor.g = scale * (xyz.g - offset);\n"
      "\tif (xyz.b >= brk)\n\t\tcolor.b = pow (xyz.b, 3.0);\n\telse\n\t\tcolor.b = scale * (xyz.b - offset);\n"
      "}\n";
  EXPECT_EQ(glsl, expected);
  const std::string hlsl = TakeText(t->ShaderText(F("shfs"), "F", nullptr, nullptr));
  for (const char* piece :
       {"uniform texture FCurves;\nsampler FCurvesSampler = sampler_state\n",
        "\tcolor.a = tex1D (FCurvesSampler, color.a).a;\n", "\tk0 = tex3D (FTableSampler, k0).rgb;\n",
        "\tcolor = float4 (lerp (k0, k1, frc), 1.0);\n", "\tfloat3 xyz;\n"})
    EXPECT_NE(hlsl.find(piece), std::string::npos) << piece << "\n" << hlsl;
  // Curves are declared before the table, matching resource indices 0 and 1.
  EXPECT_LT(hlsl.find("FCurvesSampler = "), hlsl.find("FTableSampler = "));

  const struct {
    // Four curves of 256 entries take 2048 bytes as 16-bit words, or 1024 as bytes in 'shfs'. The
    // table grows from three to four bytes per texel there, from 0x18000 to 0x20000.
    uint32_t dialect, curves, table;
  } sizes[] = {{F("safs"), 2048, 0x18000}, {F("scfs"), 2048, 0x18000}, {F("shfs"), 1024, 0x20000}};
  for (const auto& c : sizes) {
    EXPECT_EQ(t->ShaderResourceSize(c.dialect, 0), c.curves);
    EXPECT_EQ(t->ShaderResourceSize(c.dialect, 1), c.table);
    EXPECT_EQ(StatusOf([&] { t->ShaderResourceSize(c.dialect, 2); }), F("parm"));
  }
  // Curves by ink amount: none at texel 0, full at texel 255.
  std::vector<uint8_t> curves(2048);
  ZelvShaderResource d;
  d.data = curves.data();
  t->ShaderResource(F("safs"), "F", 0, d);
  EXPECT_EQ(TakeText(d.name), "FCurves");
  EXPECT_EQ(d.kind, F("st1d"));
  EXPECT_EQ(d.internalFormat, uint32_t(kZelvGLRGBA16F));
  EXPECT_EQ(d.format, uint32_t(kZelvGLRGBA));
  EXPECT_EQ(d.minFilter, kZelvGLNearest);
  uint16_t words[4 * 256];
  std::memcpy(words, curves.data(), sizeof words);
  for (int c = 0; c < 4; ++c) {
    // The small tolerances at both ends allow for curves that do not start at exactly 0 or end at
    // exactly 65535.
    EXPECT_LE(words[c], 300) << c;
    EXPECT_GE(words[4 * 255 + c], 65000) << c;
  }
  std::vector<uint8_t> bytes(1024);
  ZelvShaderResource h;
  h.data = bytes.data();
  t->ShaderResource(F("shfs"), "F", 0, h);
  TakeText(h.name);
  EXPECT_EQ(h.d3dWidth, 256u);
  // A curve texture has one dimension, so the depth stays 0 even in 'shfs', where the width is
  // filled in.
  EXPECT_EQ(h.d3dDepth, 0u);
  // 'shfs': Y, M, C, K bytes.
  EXPECT_EQ(bytes[4 * 128], uint8_t(words[4 * 128 + 2] >> 8));
  // Cyan is word 0 of a texel but byte 2 here. The byte is the high half of the word, cut off and
  // not rounded: 0x80FF would give 0x80.
  EXPECT_EQ(bytes[4 * 128 + 2], uint8_t(words[4 * 128] >> 8));
  // The table: paper white at texel 0 (L* byte high, a* and b* near 128).
  std::vector<uint8_t> table(0x18000);
  ZelvShaderResource tt;
  tt.data = table.data();
  t->ShaderResource(F("safs"), "F", 1, tt);
  TakeText(tt.name);
  EXPECT_GE(table[0], 240);
  // a* and b* are stored with 128 added, so a neutral white sits near 128. The tolerance leaves
  // room for a paper white that is slightly tinted.
  EXPECT_NEAR(table[1], 128, 6);
  EXPECT_NEAR(table[2], 128, 10);
  // Texels past the grid repeat the last node at (8, 8, 80), by the same rule as in the nine-node
  // RGB table.
  EXPECT_EQ(std::memcmp(&table[3 * ((127 * 16 + 15) * 16 + 15)], &table[3 * ((80 * 16 + 8) * 16 + 8)], 3), 0);
}
