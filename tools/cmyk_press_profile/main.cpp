// Generator of the engine's built-in CMYK printing-process profile: an ICC
// version 2.1 output profile (class 'prtr', data space 'CMYK', PCS 'Lab ')
// of a press model of the project's own, written as a C++ byte array.
//
// The model. Three broad bands (long, middle, short) stand in for spectra.
// Paper reflects (0.90, 0.91, 0.87) of the bands. Each ink is a halftone of
// a solid layer with band densities
//     cyan (1.40, 0.45, 0.15), magenta (0.10, 1.30, 0.50),
//     yellow (0.02, 0.10, 1.05), black (1.55, 1.55, 1.55);
// its dot covers a(v) = v + 0.48 v (1 - v) of the area (12 % dot gain at
// 50 %), so a band passes 1 - a + a 10^-D (Murray-Davies), and inks stack
// multiplicatively. Band reflectances become XYZ through the D50 matrix of
// the sRGB primaries (columns summing to the D50 white), and colours are
// expressed relative to the paper (the media white maps to the PCS white).
//
// A2B0 samples the model on a 9^4 grid. B2A0 inverts it on a 17^3 Lab grid:
// black follows lightness, k = clamp((0.62 - L/100) / 0.62)^1.3 (no black
// above L = 62), and cyan, magenta and yellow are found by a projected
// Gauss-Newton search for the nearest printable colour. 'gamt' marks Lab
// nodes whose round trip misses by more than 3 Lab units.
//
// Usage: cmyk_press_profile OUTPUT.cpp
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<double, 3>;

constexpr double kPaper[3] = {0.90, 0.91, 0.87};
constexpr double kDensity[4][3] = {{1.40, 0.45, 0.15}, {0.10, 1.30, 0.50}, {0.02, 0.10, 1.05}, {1.55, 1.55, 1.55}};
constexpr double kToXYZ[3][3] = {{0.4361, 0.3851, 0.1431}, {0.2225, 0.7169, 0.0606}, {0.0139, 0.0971, 0.7141}};
constexpr Vec3 kD50 = {0.9642, 1.0, 0.8249};

Vec3 BandsToXYZ(const double r[3]) {
  Vec3 xyz{};
  for (int i = 0; i < 3; ++i) xyz[i] = kToXYZ[i][0] * r[0] + kToXYZ[i][1] * r[1] + kToXYZ[i][2] * r[2];
  return xyz;
}

Vec3 PaperXYZ() { return BandsToXYZ(kPaper); }

Vec3 InkXYZ(const double ink[4]) {
  double r[3] = {kPaper[0], kPaper[1], kPaper[2]};
  for (int i = 0; i < 4; ++i) {
    const double v = std::clamp(ink[i], 0.0, 1.0);
    const double a = v + 0.48 * v * (1 - v);
    for (int b = 0; b < 3; ++b) r[b] *= 1 - a + a * std::pow(10.0, -kDensity[i][b]);
  }
  return BandsToXYZ(r);
}

double F(double t) { return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16) / 116; }

// Lab of an ink set relative to the paper.
Vec3 InkLab(const double ink[4]) {
  const Vec3 xyz = InkXYZ(ink), paper = PaperXYZ();
  double f[3];
  for (int i = 0; i < 3; ++i) f[i] = F(xyz[i] / paper[i]);
  return {116 * f[1] - 16, 500 * (f[0] - f[1]), 200 * (f[1] - f[2])};
}

double Distance(const Vec3& a, const Vec3& b) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
}

// Inks for a Lab colour, with black from lightness.
std::array<double, 4> Separate(const Vec3& lab) {
  const double k = std::pow(std::clamp((0.62 - lab[0] / 100) / 0.62, 0.0, 1.0), 1.3);
  double ink[4] = {0.3, 0.3, 0.3, k};
  for (int iter = 0; iter < 60; ++iter) {
    const Vec3 at = InkLab(ink);
    double J[3][3];
    for (int j = 0; j < 3; ++j) {
      double probe[4] = {ink[0], ink[1], ink[2], ink[3]};
      const double h = probe[j] > 0.5 ? -1e-4 : 1e-4;
      probe[j] += h;
      const Vec3 d = InkLab(probe);
      for (int i = 0; i < 3; ++i) J[i][j] = (d[i] - at[i]) / h;
    }
    // Solve (J^T J + mu I) step = J^T (target - at).
    double A[3][3], g[3];
    for (int i = 0; i < 3; ++i) {
      g[i] = 0;
      for (int r = 0; r < 3; ++r) g[i] += J[r][i] * (lab[r] - at[r]);
      for (int j = 0; j < 3; ++j) {
        A[i][j] = i == j ? 1e-3 : 0;
        for (int r = 0; r < 3; ++r) A[i][j] += J[r][i] * J[r][j];
      }
    }
    const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                       A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                       A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    if (std::fabs(det) < 1e-18) break;
    double step[3];
    for (int c = 0; c < 3; ++c) {
      double M[3][3];
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) M[i][j] = j == c ? g[i] : A[i][j];
      step[c] = (M[0][0] * (M[1][1] * M[2][2] - M[1][2] * M[2][1]) - M[0][1] * (M[1][0] * M[2][2] - M[1][2] * M[2][0]) +
                 M[0][2] * (M[1][0] * M[2][1] - M[1][1] * M[2][0])) /
                det;
    }
    double moved = 0;
    for (int c = 0; c < 3; ++c) {
      const double next = std::clamp(ink[c] + 0.7 * step[c], 0.0, 1.0);
      moved += std::fabs(next - ink[c]);
      ink[c] = next;
    }
    if (moved < 1e-7) break;
  }
  return {ink[0], ink[1], ink[2], ink[3]};
}

// ---- ICC writing ---------------------------------------------------------------

struct Writer {
  std::vector<uint8_t> b;
  void u8(uint32_t v) { b.push_back(uint8_t(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFF);
  }
  void sig(const char* s) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(s[i]));
  }
  void s15(double v) { u32(uint32_t(int32_t(std::floor(v * 65536 + 0.5)))); }
  void pad() {
    while (b.size() % 4) u8(0);
  }
};

uint16_t LabL16(double L) { return uint16_t(std::lround(std::clamp(L, 0.0, 100.0) / 100 * 0xFF00)); }
uint16_t LabAB16(double v) { return uint16_t(std::lround(std::clamp(v + 128, 0.0, 255.99609375) * 256)); }

void LutHeader(Writer& w, const char* type, int in, int out, int points) {
  w.sig(type);
  w.u32(0);
  w.u8(in);
  w.u8(out);
  w.u8(points);
  w.u8(0);
  for (int i = 0; i < 9; ++i) w.s15(i % 4 == 0 ? 1.0 : 0.0);
}

std::vector<uint8_t> A2B0() {
  const int n = 9;
  Writer w;
  LutHeader(w, "mft2", 4, 3, n);
  w.u16(2);
  w.u16(2);
  for (int i = 0; i < 4; ++i) {
    w.u16(0);
    w.u16(0xFFFF);
  }
  for (int c = 0; c < n; ++c)
    for (int m = 0; m < n; ++m)
      for (int y = 0; y < n; ++y)
        for (int k = 0; k < n; ++k) {
          const double ink[4] = {c / 8.0, m / 8.0, y / 8.0, k / 8.0};
          const Vec3 lab = InkLab(ink);
          w.u16(LabL16(lab[0]));
          w.u16(LabAB16(lab[1]));
          w.u16(LabAB16(lab[2]));
        }
  for (int i = 0; i < 3; ++i) {
    w.u16(0);
    w.u16(0xFFFF);
  }
  return w.b;
}

Vec3 GridLab(int l, int a, int b, int n) {
  const double s = 65535.0 / (n - 1);
  return {l * s / 0xFF00 * 100, a * s / 256 - 128, b * s / 256 - 128};
}

std::vector<uint8_t> B2A0() {
  const int n = 17;
  Writer w;
  LutHeader(w, "mft2", 3, 4, n);
  w.u16(2);
  w.u16(2);
  for (int i = 0; i < 3; ++i) {
    w.u16(0);
    w.u16(0xFFFF);
  }
  for (int l = 0; l < n; ++l)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        const auto ink = Separate(GridLab(l, a, b, n));
        for (double v : ink) w.u16(uint16_t(std::lround(std::clamp(v, 0.0, 1.0) * 65535)));
      }
  for (int i = 0; i < 4; ++i) {
    w.u16(0);
    w.u16(0xFFFF);
  }
  return w.b;
}

std::vector<uint8_t> Gamut() {
  const int n = 9;
  Writer w;
  LutHeader(w, "mft1", 3, 1, n);
  for (int i = 0; i < 3; ++i)
    for (int v = 0; v < 256; ++v) w.u8(v);
  for (int l = 0; l < n; ++l)
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        const double s = 255.0 / (n - 1);
        const Vec3 lab = {l * s / 255 * 100, a * s - 128, b * s - 128};
        const auto ink = Separate(lab);
        const double inks[4] = {ink[0], ink[1], ink[2], ink[3]};
        w.u8(Distance(InkLab(inks), lab) > 3.0 ? 255 : 0);
      }
  for (int v = 0; v < 256; ++v) w.u8(v);
  return w.b;
}

std::vector<uint8_t> XYZType(const Vec3& xyz) {
  Writer w;
  w.sig("XYZ ");
  w.u32(0);
  for (double v : xyz) w.s15(v);
  return w.b;
}

std::vector<uint8_t> Text(const std::string& s) {
  Writer w;
  w.sig("text");
  w.u32(0);
  for (char c : s) w.u8(uint8_t(c));
  w.u8(0);
  return w.b;
}

std::vector<uint8_t> Description(const std::string& s) {
  Writer w;
  w.sig("desc");
  w.u32(0);
  w.u32(uint32_t(s.size() + 1));
  for (char c : s) w.u8(uint8_t(c));
  w.u8(0);
  w.u32(0);  // Unicode language
  w.u32(0);  // Unicode count
  w.u16(0);  // ScriptCode code
  w.u8(0);   // ScriptCode count
  for (int i = 0; i < 67; ++i) w.u8(0);
  return w.b;
}

std::vector<uint8_t> Profile() {
  struct Tag {
    const char* sig;
    std::vector<uint8_t> data;
  };
  const std::vector<Tag> tags = {
      {"desc", Description("Kestrin Press CMYK")},
      {"cprt", Text("Copyright Kelbo Systems Incorporated")},
      {"wtpt", XYZType(PaperXYZ())},
      {"A2B0", A2B0()},
      {"B2A0", B2A0()},
      {"gamt", Gamut()},
  };
  Writer w;
  w.b.assign(128, 0);
  w.u32(uint32_t(tags.size()));
  const size_t table = w.b.size();
  w.b.resize(table + 12 * tags.size());
  std::vector<std::array<uint32_t, 2>> places;
  for (const auto& t : tags) {
    w.pad();
    places.push_back({uint32_t(w.b.size()), uint32_t(t.data.size())});
    w.b.insert(w.b.end(), t.data.begin(), t.data.end());
  }
  w.pad();
  Writer h;
  h.u32(uint32_t(w.b.size()));
  h.sig("KLBO");
  h.u32(0x02100000);
  h.sig("prtr");
  h.sig("CMYK");
  h.sig("Lab ");
  for (uint32_t v : {2026u, 1u, 1u, 0u, 0u, 0u}) h.u16(v);
  h.sig("acsp");
  h.u32(0);  // platform
  h.u32(0);  // flags
  h.u32(0);  // manufacturer
  h.u32(0);  // model
  h.u32(0);
  h.u32(0);  // attributes
  h.u32(0);  // perceptual
  for (double v : kD50) h.s15(v);
  h.sig("KLBO");
  h.b.resize(128, 0);
  std::copy(h.b.begin(), h.b.end(), w.b.begin());
  for (size_t i = 0; i < tags.size(); ++i) {
    Writer e;
    e.sig(tags[i].sig);
    e.u32(places[i][0]);
    e.u32(places[i][1]);
    std::copy(e.b.begin(), e.b.end(), w.b.begin() + long(table + 12 * i));
  }
  return w.b;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT.cpp\n", argv[0]);
    return 2;
  }
  const std::vector<uint8_t> profile = Profile();
  FILE* f = std::fopen(argv[1], "w");
  if (!f) return 1;
  std::fprintf(f, "// Generated by tools/cmyk_press_profile; do not edit.\n#include <cstdint>\n\n");
  std::fprintf(f, "extern const uint32_t kZelvDefaultCMYKProfileSize = %zu;\n", profile.size());
  std::fprintf(f, "alignas(16) extern const uint8_t kZelvDefaultCMYKProfile[%zu] = {", profile.size());
  for (size_t i = 0; i < profile.size(); ++i) std::fprintf(f, "%s%u,", i % 24 ? "" : "\n", profile[i]);
  std::fprintf(f, "\n};\n");
  return std::fclose(f) == 0 ? 0 : 1;
}
