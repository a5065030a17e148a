// Expressions and statements of the layout language from arbitrary bytes,
// through every evaluation entry: a value, a logic error of the language,
// never a crash or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "framework/layout/CExpressionScope.h"
#include "framework/layout/CUlvoProperty.h"

namespace layout_expression_fuzz {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  auto scope = CExpressionScope::Create(nullptr);
  scope->DefineInteger("a", 7);
  scope->DefineString("t", "Open");
  const auto guarded = [&](auto&& step) {
    try {
      step();
    } catch (const std::logic_error&) {
    }
  };
  guarded([&] { scope->ParseStatements(text.c_str()); });
  guarded([&] { (void)scope->EvaluateInteger(text.c_str()); });
  guarded([&] { (void)scope->EvaluateText(text.c_str()); });
  guarded([&] { (void)scope->EvaluateCondition(text.c_str()); });
  guarded([&] { (void)scope->CheckCondition(text.c_str()); });
  (void)scope->ExportVariables();
  return 0;
}

}  // namespace layout_expression_fuzz
