// Layout texts from arbitrary bytes: parsed, measured, placed and built
// through a generator that makes no views, and measured through a layout
// context with the named constants. Either a logic error of the language or
// a result; never a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/layout/CExpressViewScope.h"
#include "framework/layout/CLayoutContext.h"
#include "framework/layout/CUlvoGenerator.h"

namespace layout_text_fuzz {

namespace {

class NullGenerator : public CGenerator {
 public:
  void PrepareView(const char*, CExpressionScope& arguments, CExpressionScope& attributes) override {
    CopyVariables(arguments, root, attributes);
  }
  Tarvo::CView* CreateView(const char*, CExpressionScope&, Tarvo::CView*) override { return nullptr; }
  const CExpressionScope* root = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    NullGenerator generator;
    auto root = CExpressViewScope::Create(nullptr, &generator, nullptr, nullptr, true);
    generator.root = root.get();
    root->ParseDefinition(text.c_str());
  } catch (const std::logic_error&) {
  }
  Tarvo::MeasurePaneLayout(Tarvo::CLayoutSource::Text(text.c_str()), nullptr);
  return 0;
}

}  // namespace layout_text_fuzz
