#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "framework/layout/CLayoutContext.h"
#include "tests/framework/layout/RecordingGenerator.h"

namespace Tarvo {
namespace {

std::string ParseOutcome(const char* text) {
  test::RecordingGenerator generator;
  try {
    generator.Parse(text);
    return "parsed " + std::to_string(generator.frames.size());
  } catch (const std::logic_error& e) {
    return e.what();
  }
}

TEST(LayoutParser, FailuresAndValidFormsAsOneTable) {
  const std::string kDefinition = "Warning! (*definition == 0)";
  const std::string kOne = "Warning! (viewProxyList->size() == 1)";
  const struct {
    const char* text;
    std::string expected;
  } cases[] = {
      {"", kOne},
      {" \r\n\t ", kOne},
      {"a = 1;", kOne},
      {"A(); B();", kOne},
      {"A();", "parsed 1"},
      {"A(   ) ;", "parsed 1"},
      {"A (x: 1) {}", "parsed 1"},
      {"A(x: 1,) ;", kDefinition},
      {"A() { B(); ", kDefinition},
      {"A() { B() }", kDefinition},
      {"A(t: 'it''s');", kDefinition},
      {"A(t: 'open", kDefinition},
      {"// note\nA();", kDefinition},
      {"A(); /* */", kDefinition},
      {"# A();", kDefinition},
      {"A(); B", kDefinition},
      {"A(x: missing);", "Warning! (variable != NULL)"},
      {"A(x: missing + 1);", "parsed 1"},
      {"A(x: 1, y: x + 1) { step(1, 2, &a, &b); B(w: a + b); }", "parsed 2"},
      {"gap = 4; A(spacing: gap) { B(); C(); }", "parsed 3"},
      {"step() { B(); }", "parsed 2"},  // a class that starts like a statement
  };
  for (const auto& c : cases) EXPECT_EQ(ParseOutcome(c.text), c.expected) << c.text;
}

TEST(LayoutParser, ScopesOrderAndInheritance) {
  test::RecordingGenerator g;
  g.Parse(
      "A(view_id: 'top', placement: place_offscreen) {\n"
      "  B(view_id: 'before');\n"
      "  small_margin = 5;\n"
      "  C(view_id: 'inner', x: small_margin) { D(view_id: 'deep', y: small_margin); }\n"
      "}\n");
  // Prepared in document order, a parent before its children.
  EXPECT_EQ(g.preparedIDs, (std::vector<std::string>{"top", "before", "inner", "deep"}));
  // Built from the root down.
  EXPECT_EQ(g.order, (std::vector<std::string>{"top", "before", "inner", "deep"}));
  // A name assigned in a body is not visible outside it.
  EXPECT_EQ(ParseOutcome("A() { m = 1; B(); } "), "parsed 2");
  EXPECT_EQ(ParseOutcome("A() { B() { m = 1; } C(x: m); }"), "Warning! (variable != NULL)");
  EXPECT_EQ(ParseOutcome("A() { B(x: m); m = 1; }"), "Warning! (variable != NULL)");
}

TEST(LayoutParser, ViewScopesNeedAGenerator) {
  auto plain = CExpressionScope::Create(nullptr);
  const auto message = [&](CExpressionScope* parent) {
    try {
      CExpressViewScope::Create(parent, nullptr, nullptr, nullptr, false);
      return std::string("made");
    } catch (const std::logic_error& e) {
      return std::string(e.what());
    }
  };
  EXPECT_EQ(message(plain.get()), "Warning! (viewParentScope)");
  EXPECT_EQ(message(nullptr), "Warning! (viewParentScope)");
  test::RecordingGenerator g;
  auto root = CExpressViewScope::Create(nullptr, &g, nullptr, nullptr, true);
  EXPECT_EQ(message(root.get()), "made");
  std::int32_t v = 0;
  EXPECT_TRUE(root->GetInteger("align_bottom", &v) && v == 5);
}

TEST(LayoutParser, HostileNestingIsRefusedNotOverflowed) {
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "A(){";
  EXPECT_EQ(ParseOutcome(deep.c_str()), "Warning! (nesting <= 200)");
  std::string parens = "A(x: ";
  for (int i = 0; i < 100000; ++i) parens += "(";
  EXPECT_EQ(ParseOutcome(parens.c_str()), "Warning! (nesting <= 200)");
  std::string minus = "A(x: ";
  for (int i = 0; i < 100000; ++i) minus += "-";
  EXPECT_EQ(ParseOutcome(minus.c_str()), "Warning! (nesting <= 200)");
}

}  // namespace
}  // namespace Tarvo
