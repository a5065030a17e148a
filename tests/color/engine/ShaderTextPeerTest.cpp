// The 'safs' texts of the optimised, concatenated and NOP transforms
// compile in glslangValidator as fragment shaders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "tests/color/engine/ShaderTestSupport.h"
#include "tests/support/RunProgram.h"

using namespace zelv_test;
namespace fs = std::filesystem;

namespace {

// Compiles the text of function `name` with a main that calls it; the
// validator's output on failure.
std::string Compile(const std::string& text, const std::string& name, const fs::path& dir) {
  const fs::path file = dir / (name + ".frag"), log = dir / (name + ".log");
  {
    std::ofstream out(file);
    out << "#version 120\n"
        << text << "void main ()\n{\n\tvec4 color = gl_Color;\n\t" << name << " (color);\n\tgl_FragColor = color;\n}\n";
  }
  const int rc = kestrin_test::RunProgram({"glslangValidator", file.string()}, log.string());
  if (rc == -1) return "glslangValidator (Debian glslang-tools) is not installed";
  return rc == 0 ? std::string() : text + "\n" + kestrin_test::Slurp(log.string());
}

}  // namespace

TEST(ShaderTextPeer, GLSLTextsCompile) {
  const fs::path dir = fs::temp_directory_path() / ("kestrin_shader_glsl_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Context context;
  const Form forms[] = {Form::kXYZtoMatrixRGB, Form::kMatrixRGBtoXYZ, Form::kMatrixRGBtoRGB, Form::kLabToRGB,
                        Form::kXYZtoRGB,       Form::kRGBtoLab,       Form::kRGBtoXYZ,       Form::kRGBtoRGB,
                        Form::kRGBtoGray,      Form::kStdLabToXYZ,    Form::kOverRange,      Form::kCMYKtoRGB,
                        Form::kCMYKtoCMYK,     Form::kRGBtoCMYK,      Form::kXYZtoCMYK,      Form::kGrayToRGB,
                        Form::kGrayToXYZ};
  int n = 0;
  for (Form form : forms) {
    ZelvHold<ZelvTransform> t(MakeForm(context, form));
    const std::string name = "Form" + std::to_string(n++);
    EXPECT_EQ(Compile(TakeText(t->ShaderText(F("safs"), name.c_str(), nullptr, nullptr)), name, dir), "");
  }

  // The over-range matrix form with every kind of curve.
  auto record = std::make_unique<ZelvOverRangeMatrixRecord>();
  const float power[8] = {2.2f, 0, 0, 0, 0, 0, 0, 0};
  const float type3[8] = {2.4f, 0.947867f, 0.052133f, 0.01f, 0, 0, 0, 0.2f};
  const float type4[8] = {2.4f, 0.947867f, 0.052133f, 0.077399f, 0.04045f, 0.001f, 0.002f, 0};
  for (int k = 0; k < 3; ++k) {
    record->in.type[k] = k + 2;  // 2, 3, 4
    std::memcpy(record->in.parameters[k], k == 0 ? power : k == 1 ? type3 : type4, sizeof power);
    record->out.type[k] = 5;
    for (int i = 0; i < 2048; ++i) record->out.samples[k][i] = 0.1f + i / 2047.0f;
    for (int c = 0; c < 4; ++c) record->matrix[k][c] = k == c ? 1.0f : 0.01f;
  }
  ZelvHold<ZelvTransform> over(MakeOverRangeMatrix(context, *record));
  EXPECT_EQ(Compile(TakeText(over->ShaderText(F("safs"), "OverMatrix", nullptr, nullptr)), "OverMatrix", dir), "");

  // A concatenation and a NOP.
  ZelvHold<ZelvTransform> matrix(MakeForm(context, Form::kMatrixRGBtoRGB));
  ZelvHold<ZelvTransform> table(MakeForm(context, Form::kRGBtoRGB));
  ZelvHold<ZelvTransform> chain(ZelvConcatenate(matrix.Get(), table.Get()));
  EXPECT_EQ(Compile(TakeText(chain->ShaderText(F("safs"), "Chain", nullptr, nullptr)), "Chain", dir), "");
  ZelvHold<ZelvTransform> nop(ZelvNOPTransform::Make(context, 0, F("RGB "), false));
  EXPECT_EQ(Compile(TakeText(nop->ShaderText(F("safs"), "Nothing", nullptr, nullptr)), "Nothing", dir), "");
  fs::remove_all(dir);
}
