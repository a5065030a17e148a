/*
 * Checks the layout language's expressions, from arithmetic up to whole statements, along with the
 * property lists that describe variables, functions and attributes. Most cases sit in one table
 * whose steps turn their result, or the exception they raise, into text that is compared with an
 * expected text. The helpers parse into a fresh scope, so the table's rows share no variables and
 * do not depend on their order. Separate tests cover nested scopes, the wrapping arithmetic
 * functions at the limits of 32 bits, and a comparison with values computed by a Python script.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "framework/layout/CExpressionScope.h"
#include "framework/layout/CUlvoProperty.h"
#include "tests/support/RunProgram.h"

namespace {

// The message carries the failed check word for word, so the cases compare its exact text. Syntax
// errors such as a missing semicolon give it, and so does EvaluateInteger on 1 / 0.
const std::string kParamError = "Warning! (static_cast<long>(paramErr) == static_cast<long>(noErr))";

// What a step gives as text: a value, or "throws <kind>: <message>".
std::string Outcome(const std::function<std::string()>& step) {
  // Both invalid_argument and out_of_range derive from logic_error, so they have to be caught
  // before it; otherwise At(-1) would read as a plain "throws: ". Exceptions outside logic_error
  // pass through and fail the test.
  try {
    return step();
  } catch (const std::invalid_argument& e) {
    return std::string("throws invalid_argument: ") + e.what();
  } catch (const std::out_of_range& e) {
    return std::string("throws out_of_range: ") + e.what();
  } catch (const std::logic_error& e) {
    return std::string("throws: ") + e.what();
  }
}

// A scope holding what the cases below refer to.
std::unique_ptr<CExpressionScope> MakeScope() {
  // A null parent makes this an outermost scope, so a name missing here is undefined rather than
  // looked up further out.
  auto scope = CExpressionScope::Create(nullptr);
  // The three flags are separate bits, so adding them joins them: 2 + 128 + 256 = 386.
  scope->DefineInteger("kWin_CanMove", 2);
  scope->DefineInteger("kWin_CanTarget", 128);
  scope->DefineInteger("kWin_CanBullseye", 256);
  // 'Open' has four characters and therefore an integer value too, while the six of 'Choose' have
  // none; the cases on code + 0 and title + 1 depend on these lengths.
  scope->ParseStatements("code = 'Open'; title = 'Choose';");
  return scope;
}

// The value a one-line assignment gives `v`.
std::string Assigned(const std::string& value) {
  auto scope = MakeScope();
  scope->ParseStatements(("v = " + value + ";").c_str());
  std::int32_t v = 0;
  // The return value is ignored because the undefined value is itself the expected answer in
  // several cases; it lands in v and is printed like any other number.
  scope->GetInteger("v", &v);
  return std::to_string(v);
}

std::string Condition(const std::string& text) { return MakeScope()->EvaluateCondition(text.c_str()) ? "1" : "0"; }

std::string Names(const CUlvoVariablePropertyList& list) {
  std::string names;
  // The index comes before the name and a space follows each entry, so expected texts must end in
  // a space.
  for (const CUlvoVariableProperty* p = list.First(); p; p = list.Next(p))
    names += std::to_string(p->GetIndex()) + ":" + p->GetName().value_or("?") + " ";
  return names;
}

// INT_MIN doubles as the undefined value: 2147483648 wraps to it and 0 - 2147483647 - 1 reaches it
// by plain arithmetic, so the cases expect no value from either.
const std::string kUndefined = std::to_string(kUndefinedValue);

TEST(LayoutExpressions, ValuesOperatorsStatementsAndPropertiesAsOneTable) {
  // Steps are stored as functions and run in the loop at the end, so an exception belongs to its
  // own row instead of breaking off the building of the table.
  const struct {
    const char* name;
    std::function<std::string()> step;
    std::string expected;
  } cases[] = {
      // Values and arithmetic.
      {"flags join with +", [] { return Assigned("kWin_CanMove + kWin_CanTarget + kWin_CanBullseye"); }, "386"},
      {"an undefined name in a sum", [] { return Assigned("kWin_CanMove + kNoSuchName"); }, kUndefined},
      {"an undefined name alone", [] { return Assigned("kNoSuchName"); }, "throws: Warning! (variable != NULL)"},
      {"2147483648 wraps to no value", [] { return Assigned("2147483648"); }, kUndefined},
      {"4294967297 wraps to 1", [] { return Assigned("4294967297"); }, "1"},
      {"unary minus", [] { return Assigned("-2147483647"); }, "-2147483647"},
      {"7 % 3", [] { return Assigned("7 % 3"); }, "1"},
      {"-7 % 3 keeps the left sign", [] { return Assigned("-7 % 3"); }, "-1"},
      {"7 / -2 truncates", [] { return Assigned("7 / -2"); }, "-3"},
      {"x / 0 gives no value", [] { return Assigned("7 / 0"); }, kUndefined},
      {"x % 0 gives no value", [] { return Assigned("7 % (3 - 3)"); }, kUndefined},
      {"products wrap", [] { return Assigned("65536 * 65536 + 5"); }, "5"},
      {"sums wrap", [] { return Assigned("2147483647 + 2"); }, "-2147483647"},
      {"the most negative sum is no value", [] { return Assigned("0 - 2147483647 - 1"); }, kUndefined},
      {"no value divided by -1", [] { return Assigned("(0 - 2147483647 - 1) / -1"); }, kUndefined},
      {"precedence", [] { return Assigned("2 + 3 * 4 - 10 / 3"); }, "11"},
      {"a four-character text is also its code", [] { return Assigned("code + 0"); }, "1332766062"},
      {"a longer text has no integer", [] { return Assigned("title + 1"); }, kUndefined},
      {"a == b < c compares a == b with c", [] { return Condition("1 == 1 < 2"); }, "1"},
      {"comparisons do not chain",
       [] { return Outcome([] { return MakeScope()->CheckCondition("1 < 2 < 3") ? "1" : "0"; }); }, "0"},
      {"logic in parentheses", [] { return Assigned("(3 > 2 && !(1 == 2)) + 10"); }, "throws: " + kParamError},
      {"logic in a condition", [] { return Condition("(3 > 2) && !(1 == 2) && 4 >= 4"); }, "1"},
      {"undefined in a comparison is false", [] { return Condition("kNoSuchName == kNoSuchName || 0"); }, "0"},
      {"in(3, 1, 3, 40)", [] { return Assigned("in(3, 1, 3, 40)"); }, "1"},
      {"in(40, 40): members past 31 are ignored", [] { return Assigned("in(40, 40)"); }, "0"},
      {"in(2)", [] { return Assigned("in(2)"); }, "0"},
      {"dim(3, 5)", [] { return Assigned("dim(3, 5)"); }, "0"},
      {"dim(5, 3)", [] { return Assigned("dim(5, 3)"); }, "2"},
      {"min and max", [] { return Assigned("min(4, -2, 9) * 100 + max(4, -2, 9)"); }, "-191"},
      {"min(4) is no call", [] { return Assigned("min(4)"); }, "throws: " + kParamError},
      {"minimum is a name", [] { return Assigned("minimum + 1"); }, kUndefined},
      // Statements.
      {"step",
       [] {
         auto s = MakeScope();
         // The first argument is the start and the second the distance: a = 10, b = 10 + 5, c = 10
         // + 2 * 5.
         s->ParseStatements("step(10, 5, &a, &b, &c);");
         return std::to_string(GetIntegerOr(*s, "a", 0)) + "," + std::to_string(GetIntegerOr(*s, "b", 0)) + "," +
                std::to_string(GetIntegerOr(*s, "c", 0));
       },
       "10,15,20"},
      {"align_centers",
       [] {
         auto s = MakeScope();
         // After the start 0 come three sizes, then one output for each. The largest size is 20,
         // so the others are moved in by half the difference: (20 - 10) / 2 = 5 and (20 - 16) / 2
         // = 2.
         s->ParseStatements("align_centers(0, 20, 10, 16, &x, &y, &z);");
         return std::to_string(GetIntegerOr(*s, "x", 0)) + "," + std::to_string(GetIntegerOr(*s, "y", 0)) + "," +
                std::to_string(GetIntegerOr(*s, "z", 0));
       },
       "0,5,2"},
      {"align_centers with 101 sizes",
       [] {
         // Sizes and outputs are both 101, so their counts match and the limit of 100 is what
         // fails.
         std::string text = "align_centers(0";
         for (int i = 0; i < 101; ++i) text += ", " + std::to_string(i);
         for (int i = 0; i < 101; ++i) text += ", &n" + std::to_string(i);
         MakeScope()->ParseStatements((text + ");").c_str());
         return std::string("read");
       },
       "throws: Warning! (sizeCount <= 100)"},
      {"a failed statement keeps what it defined",
       [] {
         auto s = MakeScope();
         const std::string thrown = Outcome([&] {
           // The missing semicolon after b = 2 stops the parser once a = 1 has already been
           // carried out; statements take effect one by one and are not rolled back.
           s->ParseStatements("a = 1; b = 2 c = 3;");
           return std::string("read");
         });
         return thrown + " a=" + std::to_string(GetIntegerOr(*s, "a", 0));
       },
       "throws: " + kParamError + " a=1"},
      {"EvaluateInteger refuses no value", [] { return std::to_string(MakeScope()->EvaluateInteger("1 / 0")); },
       "throws: " + kParamError},
      {"EvaluateText of an undefined name is the name", [] { return MakeScope()->EvaluateText(" kSomething "); },
       "kSomething"},
      {"EvaluateText of a variable", [] { return MakeScope()->EvaluateText("title"); }, "Choose"},
      {"a reader without an output", [] { return std::to_string(MakeScope()->GetInteger("code", nullptr)); },
       "throws: Warning! (value != NULL)"},
      // Properties and catalogues.
      {"concatenation renumbers",
       [] {
         CUlvoVariablePropertyList a, b;
         a.AddNamed("a0"), a.AddNamed("a1");
         // b numbers its own entries from 0; in the joined list they go on from a's size, so b0
         // moves from 0 to 2.
         b.AddNamed("b0"), b.AddNamed("b1"), b.AddNamed("b2");
         return Names(a.Concatenate(b));
       },
       "0:a0 1:a1 2:b0 3:b1 4:b2 "},
      {"Find gives the earlier of two",
       [] {
         CUlvoVariablePropertyList l;
         // Name and index are the same in both entries, so the value alone tells which one Find
         // returned.
         l.AddInteger("x", 1, "", 1), l.AddInteger("x", 1, "", 2);
         return std::to_string(*l.Find("x")->GetInteger());
       },
       "1"},
      {"At(size)",
       [] {
         CUlvoVariablePropertyList l;
         // With one entry, 1 is the first index past the end. That is out_of_range, whereas a
         // negative index is invalid_argument even on an empty list.
         l.AddNamed("a");
         return *l.At(1).GetName();
       },
       "throws out_of_range: "},
      {"At(-1)",
       [] {
         CUlvoVariablePropertyList l;
         return *l.At(-1).GetName();
       },
       "throws invalid_argument: "},
      {"AddArray of nothing",
       [] {
         CUlvoVariablePropertyList l;
         l.AddArray(nullptr, 0);
         return std::string("added");
       },
       "throws invalid_argument: "},
      {"SetInteger on a text",
       [] {
         CUlvoVariableProperty p("t", 3, "", "x");
         // The property was made with a text value, and its kind is not changed to suit the
         // setter.
         p.SetInteger(1);
         return std::string("set");
       },
       "throws invalid_argument: "},
      {"SetString without a kind",
       [] {
         CUlvoVariableProperty p("t");
         // A property made from a name alone has no kind yet, so it accepts a text instead of
         // throwing.
         p.SetString("x");
         return std::string("set");
       },
       "set"},
      {"a null name is empty and found by the empty text",
       [] {
         CUlvoVariablePropertyList l;
         l.AddNamed(nullptr);
         // Null is treated differently by the two calls: AddNamed stores it as an empty name, but
         // Find gives no match for it even though an empty name is present.
         return std::to_string(l.Find("") != nullptr) + std::to_string(l.Find(nullptr) == nullptr);
       },
       "11"},
      {"enumerations are exact", [] { return Names(GetEnumPropertyList("Horizontal")); },
       "throws invalid_argument: Enum name not found."},
      {"the vertical enumeration", [] { return Names(GetEnumPropertyList("vertical")); },
       "0:align_fill 1:align_center 2:align_proportional 3:align_top 4:align_bottom "},
      {"attributes of a container",
       [] {
         return std::to_string(GetLayoutAttributeList(true).Size()) + " " +
                GetLayoutAttributeList(true).Find("child_vertical")->GetText();
       },
       "22 vertical"},
      {"attributes of a leaf", [] { return Names(GetLayoutAttributeList(false)).substr(0, 27); },
       "0:horizontal 1:vertical 2:o"},
      {"step's parameters",
       [] {
         const CUlvoVariablePropertyList* p = GetFunctionPropertyList().Find("step")->GetParameters();
         std::string shape;
         // Writes the kind of each parameter, with a star where it may repeat. The starred last
         // one is what lets step(10, 5, &a, &b, &c) take a third output.
         for (const CUlvoVariableProperty* v = p->First(); v; v = p->Next(v))
           shape += std::to_string(*v->GetKind()) + (*v->GetRepeats() ? "*" : "") + " ";
         return shape;
       },
       "1 1 2 2* "},
  };
  // A failing row does not stop the others, and its name is printed since many rows expect the
  // same text.
  for (const auto& c : cases) EXPECT_EQ(Outcome(c.step), c.expected) << c.name;
}

TEST(LayoutExpressions, ScopesHideOuterNamesAndExportTheirOwn) {
  auto outer = CExpressionScope::Create(nullptr);
  outer->ParseStatements("a = 1; shared = 2;");
  auto empty = CExpressionScope::Create(outer.get());
  auto inner = CExpressionScope::Create(empty.get());
  // shared is assigned twice on purpose: the later value must win, and the export below must still
  // list the name once.
  inner->ParseStatements("shared = 3; code = 'Stop'; text = 'Longer'; shared = 4;");
  EXPECT_EQ(GetIntegerOr(*inner, "shared", 0), 4);
  EXPECT_EQ(GetIntegerOr(*inner, "a", 0), 1);  // through a scope without variables
  // Assigning in the inner scope made a new variable there and left the outer one at 2.
  EXPECT_EQ(GetIntegerOr(*outer, "shared", 0), 2);
  std::int32_t code = 0;
  ASSERT_TRUE(inner->GetCode("code", &code));
  EXPECT_EQ(code, UlvoFourCharCode("Stop"));
  inner->DefineString("stored", "Open");
  // Starting from 0 shows that GetInteger really writes the undefined value.
  std::int32_t stored = 0;
  inner->GetInteger("stored", &stored);
  EXPECT_EQ(stored, kUndefinedValue);  // a defined text keeps no integer
  inner->GetCode("stored", &stored);
  EXPECT_EQ(stored, UlvoFourCharCode("Open"));
  bool flag = false;
  EXPECT_TRUE(inner->GetBool("text", &flag) && flag);  // a text reads as true

  // Just the scope's own names are exported: shared, code, text and stored make four, while a
  // belongs to the outer scope.
  const CUlvoVariablePropertyList exported = inner->ExportVariables();
  ASSERT_EQ(exported.Size(), 4u);  // one variable for a name defined twice
  EXPECT_EQ(exported.Find("shared")->GetKind(), 1);
  EXPECT_EQ(exported.Find("code")->GetKind(), 0);  // both an integer and a text
  EXPECT_EQ(*exported.Find("text")->GetString(), "Longer");
  EXPECT_EQ(exported.Find("a"), nullptr);
  // The bucket of a name among 127: h = h * 63 + the character's value.
  EXPECT_EQ(CExpressionScope::Bucket("CPane", 5), 38u);
  EXPECT_EQ(CExpressionScope::Bucket("view_id", 7), 83u);
}

TEST(LayoutExpressions, WrappingAndDivisionNeverTrap) {
  // Run under UBSan: none of these may be undefined behaviour.
  EXPECT_EQ(UlvoAdd(INT_MAX, 1), INT_MIN);
  EXPECT_EQ(UlvoSubtract(INT_MIN, 1), INT_MAX);
  // The square of 2^31 - 1 is 2^62 - 2^32 + 1, whose low 32 bits are 1.
  EXPECT_EQ(UlvoMultiply(INT_MAX, INT_MAX), 1);
  // The true quotient 2^31 does not fit in 32 bits. The built-in / and % are both undefined for
  // this pair, so each function has to handle it apart from division by zero.
  EXPECT_EQ(UlvoDivide(INT_MIN, -1), INT_MIN);
  EXPECT_EQ(UlvoRemainder(INT_MIN, -1), 0);
  EXPECT_EQ(UlvoDivide(5, 0), kUndefinedValue);
  EXPECT_EQ(UlvoRemainder(5, 0), kUndefinedValue);
  EXPECT_EQ(UlvoDivide(-7, 2), -3);
}

TEST(LayoutExpressions, TenThousandRandomExpressionsAgreeWithAnIndependentEvaluator) {
  const std::string script = std::string(KESTRIN_TEST_DATA) + "/../framework/layout/expression_oracle.py";
  // The script is asked for 10000 lines, each an expression, a tab and its value; the count must
  // match the check at the end.
  const std::string listing = kestrin_test::ProgramOutput({kestrin_test::kSystemPython, script, "10000"});
  ASSERT_FALSE(listing.empty()) << "the oracle did not run";
  std::istringstream lines(listing);
  std::string line;
  int checked = 0, disagreements = 0;
  // One scope serves all lines, so r is redefined each time and must give the newest value.
  auto scope = CExpressionScope::Create(nullptr);
  while (std::getline(lines, line)) {
    const std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string text = line.substr(0, tab);
    // Read as 64 bits first, so a value beyond the 32-bit range is narrowed here instead of making
    // the conversion throw.
    const std::int32_t expected = static_cast<std::int32_t>(std::stoll(line.substr(tab + 1)));
    scope->ParseStatements(("r = " + text + ";").c_str());
    std::int32_t got = 0;
    ASSERT_TRUE(scope->GetInteger("r", &got));
    // The counter goes up for every mismatch, but just the first five are printed, which keeps a
    // broad failure readable.
    if (got != expected && ++disagreements <= 5) ADD_FAILURE() << text << " gave " << got << ", expected " << expected;
    ++checked;
  }
  // Catches a listing that broke off early, which would otherwise pass with few lines compared.
  EXPECT_EQ(checked, 10000);
  EXPECT_EQ(disagreements, 0);
}

}  // namespace
