// Numbers as text against two independent printers: coreutils printf (long
// double formats "%.13Lg" and "%.*Lf") and Python's correctly rounded
// formatting, on random doubles of every magnitude, after the same
// half-away-from-zero rounding to the asked decimals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "framework/core/text/NumberText.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace Tarvo {
namespace {

// Reads "hex digits" lines; prints per line the 13-digit form of the value,
// the fixed and the general form of the value rounded to its digits, each
// as both peers give it, or "MISMATCH" when they disagree.
constexpr const char* kPeerScript = R"PY(
import math, subprocess, sys
rows = [line.split() for line in open(sys.argv[1])]
values = [float.fromhex(h) for h, _ in rows]
digits = [int(d) for _, d in rows]
def pre(v, d):
    scale = 10.0 ** d
    s = v * scale
    if not math.isfinite(s):
        return v
    a = abs(s)
    f = math.floor(a)
    r = f + 1.0 if a - f >= 0.5 else f
    return math.copysign(r, s) / scale
rounded = [pre(v, d) for v, d in zip(values, digits)]
def printf(fmt, args):
    out = subprocess.run(['printf', fmt] + args, check=True, capture_output=True, text=True).stdout
    return out.split('\n')[:-1]
g = printf('%.13Lg\n', [v.hex() for v in values])
f = printf('%.*Lf\n', [a for d, r in zip(digits, rounded) for a in (str(d), r.hex())])
rg = printf('%.13Lg\n', [r.hex() for r in rounded])
for i, v in enumerate(values):
    mine = ('%.13g' % v, '%.*f' % (digits[i], rounded[i]), '%.13g' % rounded[i])
    theirs = (g[i], f[i], rg[i])
    print(' '.join(mine) if mine == theirs else 'MISMATCH %s %s' % (mine, theirs))
)PY";

std::vector<std::pair<double, int>> Cases() {
  std::vector<std::pair<double, int>> cases{{0.125, 2},      {-0.125, 2},
                                            {-1.5, 0},       {2.5, 0},
                                            {1.005, 2},      {0.0, 3},
                                            {1e22, 4},       {1e300, 5},
                                            {5e-324, 6},     {-2e-7, 8},
                                            {123456.789, 1}, {0.5, 0},
                                            {-0.5, 0},       {9.9999999999999e12, 0},
                                            {1.0 / 3, 6},    {2.0 / 3, 15},
                                            {1e-5, 4},       {4503599627370497.0, 1},
                                            {-1234.5678, 3}, {7.0, 0}};
  std::mt19937_64 random(20261218);
  std::uniform_int_distribution<int> digits(0, 15), exponent(-12, 15);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  while (cases.size() < 10000) {
    double value;
    if (cases.size() % 4 == 0) {
      // Any finite bit pattern.
      std::uint64_t bits = random();
      std::memcpy(&value, &bits, sizeof(value));
      if (!std::isfinite(value)) continue;
    } else if (cases.size() % 4 == 1) {
      // Exact halves at the rounding position and their neighbours.
      const int d = digits(random) % 7;
      value = (std::floor(mantissa(random) * 1000) + 0.5) / std::pow(10.0, d);
      cases.emplace_back(value, d);
      continue;
    } else {
      value = mantissa(random) * std::pow(10.0, exponent(random));
    }
    cases.emplace_back(value, digits(random));
  }
  return cases;
}

TEST(NumberTextPeer, AgreesWithPrintfAndPythonOnRandomDoubles) {
  kestrin_test::TempFolder folder("number-text");
  const std::string input = (folder.Path() / "values.txt").string();
  const auto cases = Cases();
  {
    std::ofstream out(input);
    char hex[64];
    for (const auto& [value, digits] : cases) {
      std::snprintf(hex, sizeof(hex), "%a", value);
      out << hex << ' ' << digits << '\n';
    }
  }
  const std::string printed = kestrin_test::ProgramOutput({kestrin_test::kSystemPython, "-c", kPeerScript, input});
  std::istringstream lines(printed);
  std::string line;
  size_t i = 0, mismatches = 0;
  for (; std::getline(lines, line) && i < cases.size(); ++i) {
    ASSERT_EQ(line.rfind("MISMATCH", 0), std::string::npos) << "the peers disagree: " << line;
    const auto [value, digits] = cases[i];
    const std::string mine = NumberToText(value).ToUTF8String() + ' ' +
                             DecimalToText(value, digits, true).ToUTF8String() + ' ' +
                             DecimalToText(value, digits, false).ToUTF8String();
    if (mine != line && ++mismatches <= 10)
      ADD_FAILURE() << "value " << value << " digits " << digits << ": " << mine << " | peers: " << line;
  }
  EXPECT_EQ(i, cases.size()) << "the peers printed too few lines";
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
}  // namespace Tarvo
