#include "color/engine/profiles/ZelvBuiltinProfiles.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/profiles/ZelvColorMath.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvProfileTags.h"

using namespace zelv_status;

namespace {

using zelv_source::F;

constexpr double kD50[3] = {0.964202880859375, 1.0, 0.82489013671875};

// The builder's profile written into a byte vector.
std::vector<uint8_t> Bytes(const CProfileBuilder& builder) {
  std::vector<uint8_t> b(builder.Size());
  ZelvPtrStream s = ZelvPtrStream::Writable(b.data(), uint32_t(b.size()));
  builder.WriteTo(s);
  return b;
}

// --- RGB display profiles ---------------------------------------------------

ZelvMatrix34 Columns(const double r[3], const double g[3], const double b[3]) {
  ZelvMatrix34 m;
  ZelvMatrixZero(m);
  for (int i = 0; i < 3; ++i) {
    m.at(i, 0) = r[i];
    m.at(i, 1) = g[i];
    m.at(i, 2) = b[i];
  }
  return m;
}

}  // namespace

ZelvProfile* ZelvMakeRGBDisplayProfile(ZelvGlobals* context, const ZelvRGBModel& d, uint32_t intent,
                                       const ZelvString* string, const uint16_t* date) {
  ZelvMatrix34 adapt;
  if (!ZelvBradfordAdaptation(d.white, kD50, adapt)) ThrowZelvException(kParm);
  double r[3] = {d.red[0], d.red[1], d.red[2]}, g[3] = {d.green[0], d.green[1], d.green[2]},
         b[3] = {d.blue[0], d.blue[1], d.blue[2]}, k[3] = {d.black[0], d.black[1], d.black[2]};
  for (double* v : {r, g, b, k}) ZelvMatrixApply(adapt, v);
  ZelvMatrix34 m = Columns(r, g, b);
  ZelvMatrix34 inverse = m;
  if (!ZelvMatrixInvert(inverse)) ThrowZelvException(kParm);
  double level[3] = {k[0], k[1], k[2]};
  ZelvMatrixApply(inverse, level);
  // Rounding with carry keeps each row sum, the adapted white's component.
  ZelvMatrixRoundWithCarry(m, 65536.0);

  CProfileBuilder builder(context, F("mntr"), F("RGB "), F("XYZ "), intent, date);
  CCopyrightTag copyright(builder.Header().date[0]);
  CDescriptionTag description(string, string ? nullptr : "RGB Display Profile");
  CXYZTag white(F("wtpt"), d.white, true);
  CXYZTag red(F("rXYZ"), m.at(0, 0), m.at(1, 0), m.at(2, 0));
  CXYZTag green(F("gXYZ"), m.at(0, 1), m.at(1, 1), m.at(2, 1));
  CXYZTag blue(F("bXYZ"), m.at(0, 2), m.at(1, 2), m.at(2, 2));
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &red, &green, &blue})
    builder.AddTagObject(*t);
  const bool shared = std::fabs(d.gamma[0] - d.gamma[1]) <= 0.0001 && std::fabs(d.gamma[0] - d.gamma[2]) <= 0.0001 &&
                      std::fabs(level[0] - level[1]) <= 0.00001 && std::fabs(level[1] - level[2]) <= 0.00001;
  CTRCTag all(F("rTRC"), F("gTRC"), F("bTRC"));
  CTRCTag curves[3] = {CTRCTag(F("rTRC")), CTRCTag(F("gTRC")), CTRCTag(F("bTRC"))};
  if (shared) {
    all.SetGamma(d.gamma[0], level[0]);
    builder.AddTagObject(all);
  } else {
    for (int c = 0; c < 3; ++c) {
      curves[c].SetGamma(d.gamma[c], level[c]);
      builder.AddTagObject(curves[c]);
    }
  }
  return builder.MakeMemoryProfile();
}

// --- video profiles -----------------------------------------------------------

namespace {

struct VideoCode {
  uint32_t code;
  const char* description;
  int family;  // 0 NTSC, 1 PAL, 2 HDTV
  int range;   // 0 full, 1 8-bit studio, 2 10-bit studio
};

constexpr VideoCode kVideoCodes[9] = {{F("r6nf"), "SDTV NTSC", 0, 0},
                                      {F("r6ns"), "SDTV NTSC 16-235", 0, 1},
                                      {F("r6nS"), "SDTV NTSC 64-940", 0, 2},
                                      {F("r6pf"), "SDTV PAL", 1, 0},
                                      {F("r6ps"), "SDTV PAL 16-235", 1, 1},
                                      {F("r6pS"), "SDTV PAL 64-940", 1, 2},
                                      {F("r7hf"), "HDTV (Rec. 709)", 2, 0},
                                      {F("r7hs"), "HDTV (Rec. 709) 16-235", 2, 1},
                                      {F("r7hS"), "HDTV (Rec. 709) 64-940", 2, 2}};

// Colorants relative to D50, red, green, blue.
constexpr double kColorants[3][3][3] = {{{0.416290283203125, 0.2216796875, 0.013641357421875},
                                         {0.3932037353515625, 0.703277587890625, 0.0913238525390625},
                                         {0.1547088623046875, 0.075042724609375, 0.7199249267578125}},
                                        {{0.4552459716796875, 0.2322845458984375, 0.0145263671875},
                                         {0.3675994873046875, 0.70782470703125, 0.1048736572265625},
                                         {0.141357421875, 0.0598907470703125, 0.7054901123046875}},
                                        {{0.4360504150390625, 0.2224884033203125, 0.013916015625},
                                         {0.385101318359375, 0.7169036865234375, 0.097076416015625},
                                         {0.1430511474609375, 0.06060791015625, 0.713897705078125}}};

constexpr double kRanges[3][2] = {{0, 1}, {16 / 255.0, 235 / 255.0}, {4096 / 65535.0, 60160 / 65535.0}};
constexpr double kReferenceBlack[3] = {0.00336, 0.0034731, 0.00287};
constexpr double kChad[9] = {1.047886,    0.02291877,  -0.0502161, 0.02958178, 0.99048352,
                             -0.01707871, -0.00925188, 0.01507261, 0.75167813};

std::vector<uint8_t> ParaBytes(const double* parameters) {
  CParametricCurveTag tag(F("curv"));
  tag.functionType = 4;
  tag.parameters = parameters;
  std::vector<uint8_t> b(tag.TagSize());
  ZelvPtrStream s = ZelvPtrStream::Writable(b.data(), uint32_t(b.size()));
  tag.WriteTag(s);
  return b;
}

void ToFixed(const double m[3][3], const double offsets[3], int32_t out[12]) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) out[3 * r + c] = ZelvToS15Fixed16(m[r][c]);
  for (int r = 0; r < 3; ++r) out[9 + r] = ZelvToS15Fixed16(offsets[r]);
}

std::vector<uint8_t> VideoBytes(ZelvGlobals* context, const VideoCode& v) {
  const double P = kRanges[v.range][0], W = kRanges[v.range][1], D = W - P;
  const double decode[7] = {1 / 0.45, 1 / (1.099 * D), (0.099 - P / D) / 1.099, 1 / (4.5 * D), P + 0.081 * D,
                            0,        -P / (4.5 * D)};
  const double encode[7] = {0.45, std::pow(1.099 * D, 1 / 0.45), 0, 4.5 * D, 0.018, P - 0.099 * D, P};
  const std::vector<uint8_t> decodeBytes = ParaBytes(decode), encodeBytes = ParaBytes(encode);
  static const uint8_t identity[12] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};

  const auto& col = kColorants[v.family];
  ZelvMatrix34 c = Columns(col[0], col[1], col[2]);
  ZelvMatrix34 ci = c;
  if (!ZelvMatrixInvert(ci)) ThrowZelvException(kParm);
  const double s = 32768.0 / 65535.0;
  double fc[3][3], fp[3][3], ic[3][3], ip[3][3], fpOff[3], ipOff[3];
  const double zero[3] = {0, 0, 0};
  for (int r = 0; r < 3; ++r) {
    fpOff[r] = kReferenceBlack[r] * s;
    ipOff[r] = 0;
    for (int j = 0; j < 3; ++j) {
      fc[r][j] = c.at(r, j) * s;
      fp[r][j] = c.at(r, j) * s * (1 - kReferenceBlack[r] / kD50[r]);
      ic[r][j] = ci.at(r, j) / s;
      ip[r][j] = ci.at(r, j) / s / (1 - kReferenceBlack[j] / kD50[j]);
      ipOff[r] -= ci.at(r, j) * kReferenceBlack[j] / (1 - kReferenceBlack[j] / kD50[j]);
    }
  }
  int32_t mfc[12], mfp[12], mic[12], mip[12];
  ToFixed(fc, zero, mfc);
  ToFixed(fp, fpOff, mfp);
  ToFixed(ic, zero, mic);
  ToFixed(ip, ipOff, mip);

  ZelvProfileHeader h{};
  h.cmmType = F("KLBO");
  h.version = 0x04200000;
  h.deviceClass = F("scnr");
  h.colorSpace = F("RGB ");
  h.pcs = F("XYZ ");
  const uint16_t date[6] = {2007, 10, 24, 0, 0, 0};
  std::memcpy(h.date, date, sizeof date);
  h.magic = F("acsp");
  h.renderingIntent = 1;
  h.illuminant[0] = 63190;
  h.illuminant[1] = 65536;
  h.illuminant[2] = 54061;
  h.creator = F("KLBO");
  CProfileBuilder builder(context, h);

  char text[64] = {};
  std::strncpy(text, v.description, sizeof text - 1);
  CCopyrightMLUCTag copyright(context, 2007u);
  CDescriptionMLUCTag description(context, text);
  CXYZTag white(F("wtpt"), kD50[0], kD50[1], kD50[2]);
  auto lut = [&](CLutTag& t, const int32_t* matrix, bool forward) {
    t.SetChannels(3, 3);
    t.SetMatrix(matrix);
    for (uint32_t i = 0; i < 3; ++i) {
      const auto& curve = forward ? decodeBytes : encodeBytes;
      t.SetMCurve(i, curve.data(), uint32_t(curve.size()));
      t.SetBCurve(i, identity, sizeof identity);
    }
  };
  CLutTag a2b0(context, F("mAB "), F("A2B0"), F("A2B2"));
  CLutTag a2b1(context, F("mAB "), F("A2B1"));
  CLutTag b2a0(context, F("mBA "), F("B2A0"), F("B2A2"));
  CLutTag b2a1(context, F("mBA "), F("B2A1"));
  lut(a2b0, mfp, true);
  lut(a2b1, mfc, true);
  lut(b2a0, mip, false);
  lut(b2a1, mic, false);
  CChromaticAdaptationTag chad(kChad);
  CTechnologyTag tech(F("vidc"));
  CImageStateTag ciis(F("fpce"));
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &a2b0, &a2b1, &b2a0,
                                                            &b2a1, &chad, &tech, &ciis})
    builder.AddTagObject(*t);
  std::vector<uint8_t> bytes = Bytes(builder);
  ZelvWriteProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// scRGB: linear sRGB primaries with the encoding range [-4, 4): a device
// value v stands for 8 v - 4. The whole profile is affine, so its tables are
// identity curves around one matrix each way.
std::vector<uint8_t> ScRGBBytes(ZelvGlobals* context) {
  static const uint8_t identity[12] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
  const auto& col = kColorants[2];
  ZelvMatrix34 c = Columns(col[0], col[1], col[2]);
  ZelvMatrix34 ci = c;
  if (!ZelvMatrixInvert(ci)) ThrowZelvException(kParm);
  const double s = 32768.0 / 65535.0;
  double forward[3][3], inverse[3][3], forwardOffset[3], inverseOffset[3];
  for (int r = 0; r < 3; ++r) {
    forwardOffset[r] = 0;
    inverseOffset[r] = 0.5;
    for (int j = 0; j < 3; ++j) {
      forward[r][j] = c.at(r, j) * s * 8;
      forwardOffset[r] -= 4 * c.at(r, j) * s;
      inverse[r][j] = ci.at(r, j) / s / 8;
    }
  }
  int32_t mf[12], mi[12];
  ToFixed(forward, forwardOffset, mf);
  ToFixed(inverse, inverseOffset, mi);

  ZelvProfileHeader h{};
  h.cmmType = F("KLBO");
  h.version = 0x04200000;
  h.deviceClass = F("scnr");
  h.colorSpace = F("RGB ");
  h.pcs = F("XYZ ");
  const uint16_t date[6] = {2007, 10, 24, 0, 0, 0};
  std::memcpy(h.date, date, sizeof date);
  h.magic = F("acsp");
  h.illuminant[0] = 63190;
  h.illuminant[1] = 65536;
  h.illuminant[2] = 54061;
  h.creator = F("KLBO");
  CProfileBuilder builder(context, h);
  CCopyrightMLUCTag copyright(context, 2007u);
  CDescriptionMLUCTag description(context, "scRGB with encoding range [-4.0, 4.0)");
  CXYZTag white(F("wtpt"), kD50[0], kD50[1], kD50[2]);
  CLutTag a2b0(context, F("mAB "), F("A2B0"));
  CLutTag b2a0(context, F("mBA "), F("B2A0"));
  for (auto [lut, m] : {std::pair<CLutTag*, const int32_t*>{&a2b0, mf}, {&b2a0, mi}}) {
    lut->SetChannels(3, 3);
    lut->SetMatrix(m);
    for (uint32_t i = 0; i < 3; ++i) {
      lut->SetMCurve(i, identity, sizeof identity);
      lut->SetBCurve(i, identity, sizeof identity);
    }
  }
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &a2b0, &b2a0})
    builder.AddTagObject(*t);
  std::vector<uint8_t> bytes = Bytes(builder);
  ZelvWriteProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

}  // namespace

bool ZelvIsVideoCode(uint32_t code) {
  for (const auto& v : kVideoCodes)
    if (v.code == code) return true;
  return false;
}

ZelvProfile* ZelvMakeVideoProfile(ZelvGlobals* context, uint32_t code) {
  for (const auto& v : kVideoCodes)
    if (v.code == code) {
      const std::vector<uint8_t> bytes = VideoBytes(context, v);
      return ZelvMemoryProfile::MakeCopy(context, bytes.data(), uint32_t(bytes.size()));
    }
  return nullptr;
}

// --- standard profiles --------------------------------------------------------

namespace {

const uint16_t kBuiltDate[6] = {2007, 10, 24, 0, 0, 0};

struct MatrixSpace {
  uint32_t code;
  const char* description;
  double white[3], red[3], green[3], blue[3];
  double gamma;  // 0: the sRGB transfer function, 1024 samples
};

// Colorants are relative to D50; the whites are the spaces' own.
const MatrixSpace kMatrixSpaces[] = {
    {F("sRGB"),
     "sRGB IEC61966-2.1",
     {0.9505, 1.0, 1.0891},
     {0.4361, 0.2225, 0.0139},
     {0.3851, 0.7169, 0.0971},
     {0.1431, 0.0606, 0.7141},
     0},
    {F("aRGB"),
     "Apple RGB",
     {0.9505, 1.0, 1.0891},
     {0.4755, 0.2552, 0.0184},
     {0.3397, 0.6726, 0.1133},
     {0.1490, 0.0723, 0.6931},
     461 / 256.0},
    {F("KL98"),
     "Wide Gamut RGB (1998)",
     {0.9505, 1.0, 1.0891},
     {0.6097, 0.3111, 0.0195},
     {0.2053, 0.6257, 0.0609},
     {0.1492, 0.0632, 0.7446},
     563 / 256.0},
    {F("cmat"),
     "ColorMatch RGB",
     {0.9643, 1.0, 0.8251},
     {0.5094, 0.2749, 0.0243},
     {0.3208, 0.6581, 0.1087},
     {0.1339, 0.0670, 0.6919},
     461 / 256.0},
    {F("lrRG"),
     "Linear ROMM-RGB",
     {0.9642, 1.0, 0.8249},
     {0.7977, 0.2880, 0.0},
     {0.1352, 0.7119, 0.0},
     {0.0313, 0.0001, 0.8249},
     1.0},
};

double SRGBDecode(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }

std::vector<uint16_t> SRGBSamples(int n) {
  std::vector<uint16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = uint16_t(std::floor(SRGBDecode(double(i) / (n - 1)) * 65535.0 + 0.5));
  return v;
}

// Fixed-size tags that have no class of their own: viewing conditions and
// measurement, both of the sRGB reference environment.
std::vector<uint8_t> ViewTag() {
  std::vector<uint8_t> t(36, 0);
  CXYZTag illuminant(F("view"), 19.6445, 20.3718, 16.8089), surround(F("view"), 3.9289, 4.0744, 3.3618);
  ZelvPtrStream s = ZelvPtrStream::Writable(t.data(), 36);
  s.Write32(F("view"));
  s.Write32(0);
  uint8_t xyz[20];
  for (CXYZTag* x : {&illuminant, &surround}) {
    ZelvPtrStream w = ZelvPtrStream::Writable(xyz, 20);
    x->WriteTag(w);
    s.Write(12, xyz + 8);
  }
  s.Write32(1);  // D50 illuminant type
  return t;
}

std::vector<uint8_t> MeasurementTag() {
  std::vector<uint8_t> t(36, 0);
  ZelvPtrStream s = ZelvPtrStream::Writable(t.data(), 36);
  s.Write32(F("meas"));
  s.Write32(0);
  s.Write32(1);  // 1931 2-degree observer
  s.WriteZeros(12);
  s.Write32(2);    // 0/45 geometry
  s.Write32(655);  // 1 % flare, u16Fixed16
  s.Write32(2);    // D65
  return t;
}

std::vector<uint8_t> MatrixBytes(ZelvGlobals* context, const MatrixSpace& m) {
  CProfileBuilder builder(context, F("mntr"), F("RGB "), F("XYZ "), 0, kBuiltDate);
  CCopyrightTag copyright(2007u);
  CDescriptionTag description(nullptr, m.description);
  CXYZTag white(F("wtpt"), m.white[0], m.white[1], m.white[2]);
  CXYZTag red(F("rXYZ"), m.red[0], m.red[1], m.red[2]);
  CXYZTag green(F("gXYZ"), m.green[0], m.green[1], m.green[2]);
  CXYZTag blue(F("bXYZ"), m.blue[0], m.blue[1], m.blue[2]);
  CTRCTag trc(F("rTRC"), F("gTRC"), F("bTRC"));
  const std::vector<uint16_t> samples = SRGBSamples(1024);
  if (m.gamma == 0)
    trc.SetSamples16(samples.data(), 1024);
  else
    trc.SetGamma(m.gamma, 0);
  builder.AddTagObject(copyright);
  builder.AddTagObject(description);
  builder.AddTagObject(white);
  if (m.gamma != 0) {
    for (CProfileTag* t : std::initializer_list<CProfileTag*>{&red, &green, &blue, &trc}) builder.AddTagObject(*t);
    return Bytes(builder);
  }
  // sRGB carries the descriptive tags of its published profile as well.
  CXYZTag black(F("bkpt"), 0, 0, 0);
  CDescriptionTag dmnd(nullptr, "IEC http://www.iec.ch");
  CDescriptionTag dmdd(nullptr, "IEC 61966-2.1 Default RGB colour space - sRGB");
  CDescriptionTag vued(nullptr, "Reference Viewing Condition in IEC61966-2.1");
  const std::vector<uint8_t> view = ViewTag(), meas = MeasurementTag();
  CRawTag viewTag(F("view"), view.data(), 36), measTag(F("meas"), meas.data(), 36);
  CXYZTag lumi(F("lumi"), 76.0365, 80.0, 87.1246);
  CTechnologyTag tech(F("CRT "));
  // The description class always writes 'desc'; these three sit under
  // their own signatures through a wrapper.
  struct Renamed : CProfileTag {
    Renamed(uint32_t signature, const CProfileTag& inner) : CProfileTag(signature), inner_(inner) {}
    uint32_t TagSize() const override { return inner_.TagSize(); }
    void WriteTag(ZelvStream& s) const override { inner_.WriteTag(s); }
    const CProfileTag& inner_;
  } dmndTag(F("dmnd"), dmnd), dmddTag(F("dmdd"), dmdd), vuedTag(F("vued"), vued);
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&black, &red, &green, &blue, &dmndTag, &dmddTag, &vuedTag,
                                                            &viewTag, &lumi, &measTag, &tech, &trc})
    builder.AddTagObject(*t);
  return Bytes(builder);
}

// Dot-gain profiles follow the project's own press model: a gray value g
// prints an ink area a = 1 - g that spreads to a + 4 G a (1 - a), G the
// gain at the 50 % tone, and reflects the paper left uncovered, Y = 1 - a'
// (relative to the paper white).
std::vector<uint8_t> DotGainBytes(ZelvGlobals* context, uint32_t code, int gainPercent) {
  CProfileBuilder builder(context, F("prtr"), F("GRAY"), F("XYZ "), 0, kBuiltDate);
  CCopyrightTag copyright(2007u);
  char text[32];
  std::snprintf(text, sizeof text, "Dot Gain %d%%", gainPercent);
  CDescriptionTag description(nullptr, text);
  CXYZTag white(F("wtpt"), 0.9642, 1.0, 0.8249);
  std::vector<uint16_t> samples(256);
  const double gain = gainPercent / 100.0;
  for (int i = 0; i < 256; ++i) {
    const double a = 1 - i / 255.0;
    const double spread = std::min(1.0, a + 4 * gain * a * (1 - a));
    samples[size_t(i)] = uint16_t(std::floor((1 - spread) * 65535.0 + 0.5));
  }
  CTRCTag trc(F("kTRC"));
  trc.SetSamples16(samples.data(), 256);
  (void)code;
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &trc})
    builder.AddTagObject(*t);
  return Bytes(builder);
}

std::vector<uint8_t> GrayBytes(ZelvGlobals* context, uint32_t code) {
  const bool sGray = code == F("sGra");
  CProfileBuilder builder(context, F("mntr"), F("GRAY"), F("XYZ "), 0, kBuiltDate);
  if (sGray) {
    ZelvProfileHeader h = builder.Header();
    h.version = 0x02400000;
    CProfileBuilder v24(context, h);
    CCopyrightTag copyright(2007u);
    CDescriptionTag description(nullptr, "sGray");
    CXYZTag white(F("wtpt"), 0.9642, 1.0, 0.8249);
    // Bradford from D65 to D50.
    static const double chadMatrix[9] = {1.0478112,  0.0228866,  -0.0501270, 0.0295424, 0.9904844,
                                         -0.0170491, -0.0092345, 0.0150436,  0.7521316};
    CChromaticAdaptationTag chad(chadMatrix);
    CTRCTag trc(F("kTRC"));
    const std::vector<uint16_t> samples = SRGBSamples(1024);
    trc.SetSamples16(samples.data(), 1024);
    for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &chad, &trc})
      v24.AddTagObject(*t);
    return Bytes(v24);
  }
  CCopyrightTag copyright(2007u);
  CDescriptionTag description(nullptr, code == F("GG18") ? "Gray Gamma 1.8" : "Gray Gamma 2.2");
  CXYZTag white(F("wtpt"), 0.9505, 1.0, 1.0891);
  CTRCTag trc(F("kTRC"));
  trc.SetGamma(code == F("GG18") ? 461 / 256.0 : 563 / 256.0, 0);
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&copyright, &description, &white, &trc})
    builder.AddTagObject(*t);
  return Bytes(builder);
}

// The head of a three-input lut16 on a 2-point grid with 2-entry identity
// input tables, up to its grid; `diagonal` gives the matrix's diagonal.
void WriteLut16Head(ZelvPtrStream& s, uint8_t outputs, const uint32_t diagonal[3]) {
  s.Write32(F("mft2"));
  s.Write32(0);
  s.WriteByte(3);
  s.WriteByte(outputs);
  s.WriteByte(2);
  s.WriteByte(0);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) s.Write32(r == c ? diagonal[r] : 0u);
  s.Write16(2);
  s.Write16(2);
  for (int i = 0; i < 3; ++i) {
    s.Write16(0);
    s.Write16(0xFFFF);
  }
}

constexpr uint32_t kUnitDiagonal[3] = {0x10000u, 0x10000u, 0x10000u};

// A 3-channel lut16 that passes every value through: identity matrix,
// 2-entry tables and a 2-point grid.
std::vector<uint8_t> IdentityLut16() {
  std::vector<uint8_t> t(52 + 12 + 48 + 12, 0);
  ZelvPtrStream s = ZelvPtrStream::Writable(t.data(), uint32_t(t.size()));
  WriteLut16Head(s, 3, kUnitDiagonal);
  for (int node = 0; node < 8; ++node)
    for (int c = 0; c < 3; ++c) s.Write16((node >> (2 - c)) & 1 ? 0xFFFF : 0);
  for (int i = 0; i < 3; ++i) {
    s.Write16(0);
    s.Write16(0xFFFF);
  }
  return t;
}

std::vector<uint8_t> ConnectionSpaceBytes(ZelvGlobals* context, uint32_t code) {
  const bool lab = code == F("LD50");
  const uint32_t space = lab ? F("Lab ") : F("XYZ ");
  CProfileBuilder builder(context, F("spac"), space, space, 0, kBuiltDate);
  CCopyrightTag copyright(2007u);
  CDescriptionTag description(nullptr, lab ? "Lab D50" : "PCS XYZ");
  CXYZTag white(F("wtpt"), kD50[0], kD50[1], kD50[2]);
  const std::vector<uint8_t> lut = IdentityLut16();
  CRawTag a2b0(F("A2B0"), lut.data(), uint32_t(lut.size())), b2a0(F("B2A0"), lut.data(), uint32_t(lut.size()));
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&description, &copyright, &white, &a2b0, &b2a0})
    builder.AddTagObject(*t);
  return Bytes(builder);
}

// --- version 4 table profiles ---------------------------------------------------

// The XYZ connection space of version 4 tables stores 1.0 as 0x8000.
constexpr double kXYZScale = 32768.0 / 65535.0;

double SRGBEncode(double x) { return x <= 0.0031308 ? 12.92 * x : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }
// The sRGB transfer function continued through zero by odd symmetry, the
// extended-range form of the e-sRGB and YCC encodings.
double SRGBDecodeExtended(double x) { return x < 0 ? -SRGBDecode(-x) : SRGBDecode(x); }
double SRGBEncodeExtended(double x) { return x < 0 ? -SRGBEncode(-x) : SRGBEncode(x); }

std::vector<uint8_t> SampledCurveBytes(int n, double (*f)(double)) {
  std::vector<uint8_t> b(12 + 2 * size_t(n), 0);
  ZelvPtrStream s = ZelvPtrStream::Writable(b.data(), uint32_t(b.size()));
  s.Write32(F("curv"));
  s.Write32(0);
  s.Write32(uint32_t(n));
  for (int i = 0; i < n; ++i)
    s.Write16(uint16_t(std::floor(std::clamp(f(double(i) / (n - 1)), 0.0, 1.0) * 65535.0 + 0.5)));
  return b;
}

std::vector<uint8_t> ParametricBytes(int16_t type, const double* parameters) {
  CParametricCurveTag tag(F("curv"));
  tag.functionType = type;
  tag.parameters = parameters;
  std::vector<uint8_t> b(tag.TagSize());
  ZelvPtrStream s = ZelvPtrStream::Writable(b.data(), uint32_t(b.size()));
  tag.WriteTag(s);
  return b;
}

ZelvProfileHeader Version4Header(uint32_t version, uint32_t deviceClass, uint32_t space) {
  ZelvProfileHeader h{};
  h.cmmType = F("KLBO");
  h.version = version;
  h.deviceClass = deviceClass;
  h.colorSpace = space;
  h.pcs = F("XYZ ");
  std::memcpy(h.date, kBuiltDate, sizeof kBuiltDate);
  h.magic = F("acsp");
  h.illuminant[0] = 63190;
  h.illuminant[1] = 65536;
  h.illuminant[2] = 54061;
  h.creator = F("KLBO");
  return h;
}

// One 3-channel table each way: device curves, an optional grid, M curves
// and a matrix with offsets into (or out of) the connection space.
struct TableSide {
  std::vector<uint8_t> curves;           // M curves, one set for all channels
  int32_t matrix[12] = {};               // s15Fixed16, rows then offsets
  std::vector<uint16_t> grid;            // 2x2x2 nodes, empty for none
  std::vector<uint8_t> gridPoints = {};  // per input
};

void FillMatrix(TableSide& side, const double m[3][3], const double offsets[3]) { ToFixed(m, offsets, side.matrix); }

void SetUp(CLutTag& t, const TableSide& side) {
  static const uint8_t identity[12] = {'c', 'u', 'r', 'v', 0, 0, 0, 0, 0, 0, 0, 0};
  t.SetChannels(3, 3);
  t.SetMatrix(side.matrix);
  for (uint32_t i = 0; i < 3; ++i) {
    t.SetMCurve(i, side.curves.data(), uint32_t(side.curves.size()));
    t.SetBCurve(i, identity, sizeof identity);
    if (!side.grid.empty()) t.SetACurve(i, identity, sizeof identity);
  }
  if (!side.grid.empty()) t.SetCLUT(side.gridPoints.data(), 2, side.grid.data(), uint32_t(side.grid.size() * 2));
}

struct TableProfile {
  ZelvProfileHeader header;
  const char* description;
  bool threeIntents;  // the tables also stand for intents 1 and 2
  const TableSide* toPCS;
  const TableSide* fromPCS;  // null: a source-only profile
  const std::vector<uint8_t>* gamut;
};

std::vector<uint8_t> TableProfileBytes(ZelvGlobals* context, const TableProfile& p) {
  CProfileBuilder builder(context, p.header);
  CCopyrightMLUCTag copyright(context, 2007u);
  char text[64] = {};
  std::strncpy(text, p.description, sizeof text - 1);
  CDescriptionMLUCTag description(context, text);
  CXYZTag white(F("wtpt"), kD50[0], kD50[1], kD50[2]);
  const bool three = p.threeIntents;
  CLutTag a2b(context, F("mAB "), F("A2B0"), three ? F("A2B1") : 0, three ? F("A2B2") : 0);
  CLutTag b2a(context, F("mBA "), F("B2A0"), three ? F("B2A1") : 0, three ? F("B2A2") : 0);
  SetUp(a2b, *p.toPCS);
  if (p.fromPCS) SetUp(b2a, *p.fromPCS);
  std::vector<CProfileTag*> tags = {&copyright, &description, &white, &a2b};
  if (p.fromPCS) tags.push_back(&b2a);
  std::optional<CRawTag> gamut;
  if (p.gamut) tags.push_back(&gamut.emplace(F("gamt"), p.gamut->data(), uint32_t(p.gamut->size())));
  for (CProfileTag* t : tags) builder.AddTagObject(*t);
  std::vector<uint8_t> bytes = Bytes(builder);
  ZelvWriteProfileID(bytes.data(), uint32_t(bytes.size()));
  return bytes;
}

// Colorants (relative to D50) as a matrix, its inverse, and the two
// version 4 matrices that scale linear values by `range` from `low` on the
// device side: XYZ = C (range v + low), v = (C^-1 XYZ - low) / range.
void MatrixPair(const double colorants[3][3], double range, double low, TableSide& toPCS, TableSide* fromPCS) {
  ZelvMatrix34 c;
  ZelvMatrixZero(c);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) c.at(r, j) = colorants[r][j];
  // A dichromat's view is singular: only a matrix used both ways inverts.
  ZelvMatrix34 ci = c;
  if (fromPCS && !ZelvMatrixInvert(ci)) ThrowZelvException(kParm);
  double f[3][3], fo[3], i[3][3], io[3];
  for (int r = 0; r < 3; ++r) {
    fo[r] = 0;
    io[r] = -low / range;
    for (int j = 0; j < 3; ++j) {
      f[r][j] = c.at(r, j) * kXYZScale * range;
      fo[r] += c.at(r, j) * kXYZScale * low;
      i[r][j] = ci.at(r, j) / kXYZScale / range;
    }
  }
  FillMatrix(toPCS, f, fo);
  if (fromPCS) FillMatrix(*fromPCS, i, io);
}

// The built-in sRGB's colorants, rows X, Y, Z, so that the spaces built on
// sRGB agree with it exactly.
void SRGBColorants(double out[3][3]) {
  const MatrixSpace& m = kMatrixSpaces[0];
  for (int r = 0; r < 3; ++r) {
    out[r][0] = m.red[r];
    out[r][1] = m.green[r];
    out[r][2] = m.blue[r];
  }
}

// ROMM-RGB: the linear ROMM primaries with its 1.8 power law and the linear
// segment below 1/512. Its gamut tag marks every colour as inside: ROMM
// covers the surface colours a print can show.
std::vector<uint8_t> RommBytes(ZelvGlobals* context) {
  // g, a, b, c, d: (a x + b)^g from d on, c x below it.
  const double decode[5] = {1.8, 1.0, 0.0, 1.0 / 16, 1.0 / 32};
  const double encode[5] = {1 / 1.8, 1.0, 0.0, 16.0, 1.0 / 512};
  TableSide toPCS, fromPCS;
  toPCS.curves = ParametricBytes(3, decode);
  fromPCS.curves = ParametricBytes(3, encode);
  const MatrixSpace& lin = kMatrixSpaces[4];
  const double colorants[3][3] = {{lin.red[0], lin.green[0], lin.blue[0]},
                                  {lin.red[1], lin.green[1], lin.blue[1]},
                                  {lin.red[2], lin.green[2], lin.blue[2]}};
  MatrixPair(colorants, 1, 0, toPCS, &fromPCS);
  std::vector<uint8_t> gamut(52 + 12 + 16 + 4, 0);
  ZelvPtrStream s = ZelvPtrStream::Writable(gamut.data(), uint32_t(gamut.size()));
  WriteLut16Head(s, 1, kUnitDiagonal);
  s.WriteZeros(16);  // eight nodes, all "in gamut"
  s.Write16(0);
  s.Write16(0xFFFF);
  return TableProfileBytes(
      context, {Version4Header(0x04000000, F("prtr"), F("RGB ")), "ROMM-RGB", true, &toPCS, &fromPCS, &gamut});
}

// e-sRGB, 16-bit form: a code v stands for R' = (65535 v - 24576) / 32640,
// the extended sRGB transfer function gives linear values in [-1, 2], kept
// in the tables as (L + 1) / 3.
double ESRGBDecodeCurve(double v) { return (SRGBDecodeExtended((65535 * v - 24576) / 32640) + 1) / 3; }
double ESRGBEncodeCurve(double l) { return (32640 * SRGBEncodeExtended(3 * l - 1) + 24576) / 65535; }

std::vector<uint8_t> ESRGBBytes(ZelvGlobals* context) {
  TableSide toPCS, fromPCS;
  toPCS.curves = SampledCurveBytes(4096, ESRGBDecodeCurve);
  fromPCS.curves = SampledCurveBytes(4096, ESRGBEncodeCurve);
  double c[3][3];
  SRGBColorants(c);
  MatrixPair(c, 3, -1, toPCS, &fromPCS);
  return TableProfileBytes(
      context, {Version4Header(0x04000000, F("mntr"), F("RGB ")), "e-sRGB", true, &toPCS, &fromPCS, nullptr});
}

// 8-bit YCC from sRGB's R'G'B' with the BT.601 weights, chroma centred on
// 128. The grid holds the affine step to R'G'B' exactly (two nodes per
// axis), stored as (R' + 1) / 3; the M curves then decode. sYCC keeps
// R'G'B' within [0, 1] and so the sRGB gamut; e-sYCC keeps the extended
// values, stored as (L + 1) / 6.
double SYCCCurve(double e) { return SRGBDecode(std::clamp(3 * e - 1, 0.0, 1.0)); }
double ESYCCCurve(double e) { return (SRGBDecodeExtended(3 * e - 1) + 1) / 6; }

std::vector<uint8_t> YCCBytes(ZelvGlobals* context, bool extended) {
  TableSide toPCS;
  toPCS.curves = SampledCurveBytes(extended ? 4096 : 1024, extended ? ESYCCCurve : SYCCCurve);
  toPCS.gridPoints.assign(16, 0);
  toPCS.gridPoints[0] = toPCS.gridPoints[1] = toPCS.gridPoints[2] = 2;
  for (int node = 0; node < 8; ++node) {
    const double y = (node >> 2) & 1, cb = ((node >> 1) & 1) - 128 / 255.0, cr = (node & 1) - 128 / 255.0;
    const double rgb[3] = {y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb};
    for (double v : rgb) toPCS.grid.push_back(uint16_t(std::floor((v + 1) / 3 * 65535.0 + 0.5)));
  }
  double c[3][3];
  SRGBColorants(c);
  if (extended)
    MatrixPair(c, 6, -1, toPCS, nullptr);
  else
    MatrixPair(c, 1, 0, toPCS, nullptr);
  return TableProfileBytes(context, {Version4Header(0x04000000, F("scnr"), F("YCbr")),
                                     extended ? "e-sYCC 8-bit" : "sYCC 8-bit", true, &toPCS, nullptr, nullptr});
}

// Dichromat views follow the project's own model, the reduction of
// Vienot, Brettel and Mollon (1999): linear sRGB to cone responses, the
// missing cone replaced by the mix of the other two that keeps white and
// blue, and back. Towards the device the profiles are plain sRGB, so that
// an image is shown as a dichromat sees it by taking it through these
// profiles as its source.
std::vector<uint8_t> DichromatBytes(ZelvGlobals* context, bool protanope) {
  const double lms[3][3] = {{17.8824, 43.5161, 4.11935}, {3.45565, 27.1554, 3.86714}, {0.0299566, 0.184309, 1.46709}};
  double reduce[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  if (protanope) {
    reduce[0][0] = 0, reduce[0][1] = 2.02344, reduce[0][2] = -2.52581;
  } else {
    reduce[1][0] = 0.494207, reduce[1][1] = 0, reduce[1][2] = 1.24827;
  }
  ZelvMatrix34 toLMS, fromLMS;
  ZelvMatrixZero(toLMS);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) toLMS.at(r, j) = lms[r][j];
  fromLMS = toLMS;
  if (!ZelvMatrixInvert(fromLMS)) ThrowZelvException(kParm);
  double c[3][3], seen[3][3];
  SRGBColorants(c);
  for (int r = 0; r < 3; ++r)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
          for (int d = 0; d < 3; ++d) v += c[r][a] * fromLMS.at(a, b) * reduce[b][d] * lms[d][j];
      seen[r][j] = v;
    }
  const double decode[7] = {2.4, 1 / 1.055, 0.055 / 1.055, 1 / 12.92, 0.04045, 0, 0};
  const double encode[7] = {1 / 2.4, std::pow(1.055, 2.4), 0, 12.92, 0.0031308, -0.055, 0};
  TableSide toPCS, fromPCS, plain;
  toPCS.curves = ParametricBytes(4, decode);
  fromPCS.curves = ParametricBytes(4, encode);
  MatrixPair(seen, 1, 0, toPCS, nullptr);
  MatrixPair(c, 1, 0, plain, &fromPCS);
  return TableProfileBytes(
      context, {Version4Header(0x04200000, F("spac"), F("RGB ")),
                protanope ? "P-type (Protanopia)" : "D-type (Deuteranopia)", false, &toPCS, &fromPCS, nullptr});
}

// Flat XYZ: the connection space's XYZ encoding (0x8000 is 1.0) with X, Y
// and Z relative to the D50 white, so that white is (1, 1, 1). Values that
// leave the encoding clip.
std::vector<uint8_t> FlatXYZBytes(ZelvGlobals* context) {
  auto lut = [](bool toPCS) {
    std::vector<uint8_t> t(52 + 12 + 48 + 12, 0);
    ZelvPtrStream s = ZelvPtrStream::Writable(t.data(), uint32_t(t.size()));
    // Towards the device the matrix divides by the white (it acts on the
    // connection space's XYZ); the grid multiplies by it the other way.
    uint32_t diagonal[3];
    for (int r = 0; r < 3; ++r) diagonal[r] = toPCS ? 0x10000u : uint32_t(ZelvToS15Fixed16(1 / kD50[r]));
    WriteLut16Head(s, 3, diagonal);
    for (int node = 0; node < 8; ++node)
      for (int c = 0; c < 3; ++c) {
        const uint16_t top = toPCS ? uint16_t(std::lround(0xFFFF * kD50[c])) : 0xFFFF;
        s.Write16((node >> (2 - c)) & 1 ? top : 0);
      }
    for (int i = 0; i < 3; ++i) {
      s.Write16(0);
      s.Write16(0xFFFF);
    }
    return t;
  };
  CProfileBuilder builder(context, F("spac"), F("XYZ "), F("XYZ "), 0, kBuiltDate);
  CCopyrightTag copyright(2007u);
  CDescriptionTag description(nullptr, "Flat XYZ");
  CXYZTag white(F("wtpt"), kD50[0], kD50[1], kD50[2]);
  const std::vector<uint8_t> forward = lut(true), backward = lut(false);
  CRawTag a2b0(F("A2B0"), forward.data(), uint32_t(forward.size()));
  CRawTag b2a0(F("B2A0"), backward.data(), uint32_t(backward.size()));
  for (CProfileTag* t : std::initializer_list<CProfileTag*>{&description, &copyright, &white, &a2b0, &b2a0})
    builder.AddTagObject(*t);
  return Bytes(builder);
}

std::vector<uint8_t> StandardBytes(ZelvGlobals* context, uint32_t code) {
  for (const auto& m : kMatrixSpaces)
    if (m.code == code) return MatrixBytes(context, m);
  if (code == F("GG18") || code == F("GG22") || code == F("sGra")) return GrayBytes(context, code);
  if (code == F("LD50") || code == F("pXYZ")) return ConnectionSpaceBytes(context, code);
  if (code == F("scF4")) return ScRGBBytes(context);
  if (code == F("rRGB")) return RommBytes(context);
  if (code == F("esRG")) return ESRGBBytes(context);
  if (code == F("sYC8") || code == F("esY8")) return YCCBytes(context, code == F("esY8"));
  if (code == F("cbde") || code == F("cbpr")) return DichromatBytes(context, code == F("cbpr"));
  if (code == F("fXYZ")) return FlatXYZBytes(context);
  const uint32_t dotGain[5] = {F("DG10"), F("DG15"), F("DG20"), F("DG25"), F("DG30")};
  for (int i = 0; i < 5; ++i)
    if (code == dotGain[i]) return DotGainBytes(context, code, 10 + 5 * i);
  return {};
}

// Built once per process and never moved, so profiles refer to the bytes.
const std::vector<uint8_t>* StaticBytes(ZelvGlobals* context, uint32_t code) {
  static std::mutex lock;
  static std::map<uint32_t, std::vector<uint8_t>> table;
  std::lock_guard<std::mutex> hold(lock);
  auto it = table.find(code);
  if (it == table.end()) {
    std::vector<uint8_t> bytes = StandardBytes(context, code);
    if (bytes.empty()) return nullptr;
    it = table.emplace(code, std::move(bytes)).first;
  }
  return &it->second;
}

constexpr uint32_t kStandardCodes[12] = {F("LD50"), F("sRGB"), F("aRGB"), F("KL98"), F("cmat"), F("GG18"),
                                         F("GG22"), F("DG10"), F("DG15"), F("DG20"), F("DG25"), F("DG30")};
constexpr uint32_t kExtraCodes[5] = {F("sGra"), F("rRGB"), F("esRG"), F("sYC8"), F("esY8")};

}  // namespace

ZelvProfile* ZelvStandardProfile(ZelvGlobals* context, uint32_t code) {
  if (ZelvIsVideoCode(code)) return ZelvMakeVideoProfile(context, code);
  const std::vector<uint8_t>* bytes = StaticBytes(context, code);
  return bytes ? ZelvMemoryProfile::MakeStatic(context, bytes->data()) : nullptr;
}

ZelvProfile* ZelvLabProfile(ZelvGlobals* context, bool small) {
  (void)small;  // both forms carry 2-point identity tables
  return ZelvStandardProfile(context, F("LD50"));
}

bool ZelvIsReferenceXYZ(ZelvProfile& p) {
  if (p.ColorSpace() != F("XYZ ")) return false;
  // The content is the same in every context: kept once.
  struct Reference {
    uint32_t checksum;
    uint8_t digest[16];
  };
  static const Reference reference = [&] {
    ZelvProfile* flat = ZelvStandardProfile(p.Context(), F("fXYZ"));
    Reference r{flat->ContentChecksum(), {}};
    std::memcpy(r.digest, flat->ContentDigest(), 16);
    flat->Release();
    return r;
  }();
  return p.ContentChecksum() == reference.checksum && ZelvDigestEqual(p.ContentDigest(), reference.digest);
}

uint32_t ZelvStandardCodeCount() { return 12; }
uint32_t ZelvStandardCode(uint32_t index) { return kStandardCodes[index]; }
uint32_t ZelvExtraCodeCount() { return 5; }
uint32_t ZelvExtraCode(uint32_t index) { return kExtraCodes[index]; }
