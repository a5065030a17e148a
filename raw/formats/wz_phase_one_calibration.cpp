/*
 * Reads a calibration block's directory and turns its entries, in file order, into opcodes
 * appended to the negative's first list. The entry point first notes the last entry of certain
 * tags and picks one response curve by readout mode, then hands the entries to a walk object,
 * which seeks to each one's data and dispatches on its tag. Most handlers build a 65536-level
 * table for a half or quadrant of the sensor. The stream's byte order is shared state: the
 * directory reader sets it, some handlers switch it for their own data, and the entry point
 * restores the caller's.
 */
#include "raw/formats/wz_phase_one_calibration.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "dng/files/dng_negative.h"
#include "dng/foundation/dng_area_spec.h"
#include "dng/foundation/dng_bad_pixels.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_misc_opcodes.h"
#include "dng/foundation/dng_stream.h"

namespace {

constexpr uint32 kCalibrationLevels = 65536;

// Diagnostics of the walk go nowhere in a release; a hook to set a
// breakpoint on while studying a file.
void CalibrationDebug(const char*) {}

// Rounds half away from zero into a 16-bit level; NaN, which a degenerate
// curve can give, becomes 0 rather than reaching an integer conversion.
uint16 CalibrationLevel(real64 x) {
  if (!(x == x)) return 0;
  // The clamp comes before the cast because converting an out-of-range real to an integer is
  // undefined. 2.5 becomes 3.0 and gives 3; -0.4 becomes -0.9, truncates to zero and gives 0.
  x = x > 0.0 ? x + 0.5 : x - 0.5;
  return uint16(std::clamp(std::trunc(x), 0.0, 65535.0));
}

// Pitch 1 covers every pixel of the rectangle; pitch 2 covers one site of each 2 x 2 mosaic cell,
// the one at the rectangle's corner.
dng_area_spec CalibrationArea(const dng_int_rect& r, uint32 pitch = 1) { return dng_area_spec(r, 0, 1, pitch, pitch); }

using CalibrationEntry = wz_phase_one_calibration_entry;

// Holds references to the caller's stream, inputs and opcode list, so it must not outlive them.
class CalibrationWalk {
 public:
  CalibrationWalk(dng_host& host, dng_negative& negative, dng_stream& stream,
                  const wz_phase_one_calibration_inputs& inputs, const dng_int_rect& image, uint32 phase)
      : fHost(host), fStream(stream), fIn(inputs), fImage(image), fPhase(phase), fList(negative.OpcodeList1()) {
    // The split is capped to what int32 holds, then clamped into the image, so a split outside it
    // leaves one side empty instead of giving a reversed rectangle. With columns 0 to 100 and
    // split 0, the left half is empty and the right half is the whole image.
    const int32 x = std::clamp(int32(std::min<uint32>(inputs.fSplitColumn, 0x7FFFFFFF)), image.l, image.r);
    const int32 y = std::clamp(int32(std::min<uint32>(inputs.fSplitRow, 0x7FFFFFFF)), image.t, image.b);
    fHalves[0] = dng_int_rect(image.t, image.l, image.b, x);
    fHalves[1] = dng_int_rect(image.t, x, image.b, image.r);
    // Top left, top right, bottom left, bottom right: the order in which the quadrant handlers
    // read their curves.
    fQuadrants[0] = dng_int_rect(image.t, image.l, y, x);
    fQuadrants[1] = dng_int_rect(image.t, x, y, image.r);
    fQuadrants[2] = dng_int_rect(y, image.l, image.b, x);
    fQuadrants[3] = dng_int_rect(y, x, image.b, image.r);
  }

  // `latest`: no later entry of the tag follows (it matters for 1054).
  void Act(const CalibrationEntry& e, bool latest, real64 curveScale);

 private:
  // One scratch table, allocated on first use and shared by the handlers that call this. Each of
  // them writes all 65536 levels before passing it on, so nothing from an earlier entry shows
  // through.
  uint16* Table() {
    if (!fTable) fTable = fHost.Allocate(kCalibrationLevels * sizeof(uint16));
    return fTable->Buffer_T<uint16>();
  }
  void AddTable(const dng_int_rect& area, const uint16* table) {
    fList.Append(std::make_unique<dng_opcode_MapTable>(fHost, CalibrationArea(area), table, kCalibrationLevels));
  }
  // The entry's first word picks its byte order; the walk's comes back after.
  bool EntryOrderLittle() { return fStream.ReadUInt16() == 0x4949; }
  void BadPixels(const CalibrationEntry& e);
  bool GridHeader(const CalibrationEntry& e, uint32 planes, dng_int_rect& area, std::unique_ptr<dng_gain_grid>* grids);
  void Grid(const CalibrationEntry& e, uint32 planes);
  void HalfQuadratic();
  void Polynomial();
  void HalfOffsets();
  void FourOutput();
  void ResponseCurves(real64 scale);
  void GainCurves();

  dng_host& fHost;
  dng_stream& fStream;
  const wz_phase_one_calibration_inputs& fIn;
  dng_int_rect fImage;
  uint32 fPhase;
  dng_opcode_sequence& fList;
  dng_int_rect fHalves[2];
  dng_int_rect fQuadrants[4];
  std::unique_ptr<dng_memory_block> fTable;
};

void CalibrationWalk::BadPixels(const CalibrationEntry& e) {
  auto set = std::make_unique<dng_bad_pixel_set>();
  // Records are 8 bytes: column, row, type and two bytes skipped. A trailing partial record is
  // ignored. Type 129 marks one pixel, 131 and 137 a whole column one pixel wide; other types are
  // passed over.
  for (uint32 i = 0; i < e.fSize / 8; ++i) {
    const int32 col = fStream.ReadUInt16(), row = fStream.ReadUInt16();
    const uint16 type = fStream.ReadUInt16();
    fStream.Skip(2);
    if (type == 129)
      set->AddPoint(dng_int_point(row, col));
    else if (type == 131 || type == 137)
      set->AddRect(dng_int_rect(0, col, int32(fImage.Height()), col + 1));
  }
  if (set->PointCount() + set->RectCount() > 0)
    fList.Append(std::make_unique<dng_opcode_FixBadPixelsList>(std::move(set), fPhase));
}

// Reads the grid header and sets up its grids; false when the grid is
// refused, including when its points would not fit in the entry.
bool CalibrationWalk::GridHeader(const CalibrationEntry& e, uint32 planes, dng_int_rect& area,
                                 std::unique_ptr<dng_gain_grid>* grids) {
  if (e.fSize < 16) return false;
  const int32 l = fStream.ReadUInt16(), t = fStream.ReadUInt16();
  const int32 w = fStream.ReadUInt16(), h = fStream.ReadUInt16();
  const int32 sx = fStream.ReadUInt16(), sy = fStream.ReadUInt16();
  fStream.Skip(4);
  if (sx < 2 || sy < 2) return false;
  // Rounds up, so a partial last step still gets a point: width 100 with step 16 gives 7 columns.
  // Requiring two points per axis also makes the width exceed the step, which keeps the area below
  // from being empty.
  const int32 cols = (w + sx - 1) / sx, rows = (h + sy - 1) / sy;
  if (cols < 2 || rows < 2) return false;
  area = dng_int_rect(t, l, t + h - sy, l + w - sx);
  if (area.t < fImage.t || area.l < fImage.l || area.b > fImage.b || area.r > fImage.r) return false;
  // Computed in 64 bits and tested before the grids are allocated. 3 rows by 4 columns in 2 planes
  // need 16 + 48 = 64 bytes. With planes 0 only the header counts.
  if (16 + uint64(rows) * uint64(cols) * 2 * planes > e.fSize) return false;
  const real64 height = fImage.Height(), width = fImage.Width();
  if (height == 0 || width == 0) return false;
  // Grid positions are fractions of the image size, taken at pixel centres: left 0 and step 16 in
  // a width of 1000 give origin 0.0005 and spacing 0.016.
  const dng_point_real64 origin((t + 0.5) / height, (l + 0.5) / width);
  const dng_point_real64 spacing(sy / height, sx / width);
  for (uint32 g = 0; g < planes; ++g)
    grids[g] = std::make_unique<dng_gain_grid>(fHost.Allocator(), dng_int_point(rows, cols), spacing, origin, 1);
  // The planes are interleaved point by point, so the plane loop must be the innermost. 32768
  // stands for a gain of 1.0, and 49152 for 1.5.
  for (int32 r = 0; r < rows; ++r)
    for (int32 c = 0; c < cols; ++c)
      for (uint32 g = 0; g < planes; ++g) grids[g]->Entry(uint32(r), uint32(c), 0) = fStream.ReadUInt16() / 32768.0f;
  return true;
}

void CalibrationWalk::Grid(const CalibrationEntry& e, uint32 planes) {
  dng_int_rect area;
  std::unique_ptr<dng_gain_grid> grids[2];
  if (!GridHeader(e, planes, area, grids)) return;
  if (planes == 1) {
    fList.Append(std::make_unique<dng_opcode_GainMap>(CalibrationArea(area), std::move(grids[0])));
    return;
  }
  // The red and blue sites of the mosaic, each on its own grid.
  const uint32 p = fPhase ^ 1, q = 3 - p;
  // Bit 1 of a site number is its row in the 2 x 2 cell, bit 0 its column. The two sites are
  // diagonal opposites: phase 1 gives 0 and 3, phase 0 gives 1 and 2.
  for (uint32 g = 0; g < 2; ++g) {
    const uint32 site = g == 0 ? p : q;
    dng_int_rect sites = area;
    // Moves the start by one where its parity differs from the site's, so that pitch 2 lands only
    // on that site. Top 5 with a site on an even row starts at 6.
    if (((site >> 1) ^ uint32(area.t)) & 1) ++sites.t;
    if ((uint32(area.l) & 1) != (site & 1)) ++sites.l;
    fList.Append(std::make_unique<dng_opcode_GainMap>(CalibrationArea(sites, 2), std::move(grids[g])));
  }
}

void CalibrationWalk::HalfQuadratic() {
  // The mark is compared with two equal bytes, so the test holds whichever order the stream is in.
  // Any other mark selects big endian.
  const bool little = EntryOrderLittle();
  const bool walk = fStream.IsBigEndian();
  fStream.SetLittleEndian(little);
  const uint16 version = fStream.ReadUInt16();
  real64 k[8];
  for (real64& v : k) v = fStream.ReadReal32();
  // Restored before the version is tested, so a refused entry cannot leave its own order to the
  // entries that follow.
  fStream.SetBigEndian(walk);
  if (version != 1) return;
  const uint32 o = fIn.fReadoutMode == 1 ? 0 : 1;
  const real64 a = k[o], b = k[o + 2], c = k[o + 4];
  // The linear term drifts with temperature: k[6] is the change per degree away from k[7]. With b
  // 0.01, k[6] 0.001 and a sensor 10 degrees above k[7], b1 is 0.02.
  const real64 b1 = b + (fIn.fTemperature - k[7]) * k[6];
  uint16* table = Table();
  for (uint32 i = 0; i < kCalibrationLevels; ++i) {
    const real64 x = i;
    // The sign of b1 decides which half is altered; the other keeps its levels. With a and c zero,
    // b1 0.02 takes level 1000 to 1020 in the right half. With -0.02, d is -20 and the left half
    // goes to 1000 + 20000 / 980, about 1020. The floor of 0.001 keeps the divisor above zero.
    if (b1 >= 0.0) {
      table[i] = CalibrationLevel(a + (b1 + 1.0) * x + c * x * x);
    } else {
      const real64 d = a + b1 * x + c * x * x;
      table[i] = CalibrationLevel(x - x * d / std::max(x + d, 0.001));
    }
  }
  AddTable(fHalves[b1 >= 0.0 ? 1 : 0], table);
}

void CalibrationWalk::Polynomial() {
  real64 p[4];
  for (real64& v : p) v = fStream.ReadReal32();
  if (fIn.fReadoutMode != 0) return;
  // The stored polynomial is a correction added to the level, hence the 1 on the linear term: four
  // zeros leave the image as it is.
  const real64 coefficients[4] = {p[0], p[1] + 1.0, p[2], p[3]};
  fList.Append(std::make_unique<dng_opcode_MapPolynomial>(CalibrationArea(fImage), 3, coefficients));
}

void CalibrationWalk::HalfOffsets() {
  int32 w[29];
  for (int32& v : w) v = int32(fStream.ReadUInt32());
  const int32 flag = w[28];
  const bool modeZero = fIn.fReadoutMode == 0;
  const int32* y = w + (modeZero ? 5 : 0);
  const int32* x = w + (modeZero ? 15 : 10);
  // The knots must start above 0, rise strictly and end within 16 bits, so that no division below
  // is by zero.
  if (x[0] <= 0 || x[4] > 65535) return;
  for (uint32 k = 0; k < 4; ++k)
    if (x[k] >= x[k + 1]) return;
  uint16* table = Table();
  uint32 k = 0;
  // Offsets are interpolated between knots, ramped from 0 below the first and held after the last.
  // With knots 100 and 200 and offsets 10 and 20, level 50 becomes 55 and level 150 becomes 165.
  // The index k only moves forward because j rises; the sums are 64-bit since offsets may be any
  // 32-bit value.
  for (int64 j = 0; j < int64(kCalibrationLevels); ++j) {
    int64 v;
    if (j < x[0]) {
      v = j + int64(y[0]) * j / x[0];
    } else if (j >= x[4]) {
      v = j + y[4];
    } else {
      while (j >= x[k + 1]) ++k;
      v = j + y[k] + (int64(y[k + 1]) - y[k]) * (j - x[k]) / (int64(x[k + 1]) - x[k]);
    }
    table[j] = uint16(std::clamp<int64>(v, 0, 65535));
  }
  AddTable(fHalves[flag == 1 ? 1 : 0], table);
}

void CalibrationWalk::FourOutput() {
  const bool little = EntryOrderLittle();
  const bool walk = fStream.IsBigEndian();
  fStream.SetLittleEndian(little);
  const uint16 version = fStream.ReadUInt16();
  real64 g[20];
  for (real64& v : g) v = fStream.ReadReal32();
  fStream.SetBigEndian(walk);
  if (version != 1) return;
  const uint32 o = fIn.fReadoutMode == 0 ? 1 : 0;
  // Start of each quadrant's four values, a linear pair then a quadratic pair; the jump from 2 to
  // 8 steps over the temperature terms at 6 and 7, which all quadrants share. In mode 0 the second
  // quadrant uses g[9] and g[11].
  const uint32 first[4] = {2, 8, 12, 16};
  uint16* table = Table();
  for (uint32 q = 0; q < 4; ++q) {
    const real64 a = g[first[q] + o] + (fIn.fTemperature - g[7]) * g[6];
    const real64 c = g[first[q] + o + 2];
    for (uint32 i = 0; i < kCalibrationLevels; ++i) {
      const real64 x = i;
      table[i] = CalibrationLevel(x + a * x + c * x * x);
    }
    AddTable(fQuadrants[q], table);
  }
}

void CalibrationWalk::ResponseCurves(real64 scale) {
  uint32 v[4][16];
  for (auto& quadrant : v)
    for (uint32& knot : quadrant) knot = fStream.ReadUInt32();
  real64 target[16];
  for (uint32 k = 0; k < 16; ++k) {
    // The highest of the four readings at a knot is the level the other quadrants are raised to. A
    // zero target, which a scale of 0 also gives, drops the entry.
    target[k] = scale * std::max({v[0][k], v[1][k], v[2][k], v[3][k]});
    if (target[k] == 0.0) return;
  }
  // Measured levels that are 0 or do not rise would divide by zero: such a
  // curve is refused whole.
  real64 m[4][16];
  for (uint32 q = 0; q < 4; ++q)
    for (uint32 k = 0; k < 16; ++k) {
      // Two knots that both reach the 65535 cap become equal, and so refuse the entry through the
      // rising test.
      m[q][k] = std::min(v[q][k] * scale, 65535.0);
      if (m[q][k] < 1.0 || (k > 0 && m[q][k] <= m[q][k - 1])) return;
    }
  uint16* table = Table();
  for (uint32 q = 0; q < 4; ++q) {
    real64 s[16];
    for (uint32 k = 0; k < 16; ++k) s[k] = target[k] / m[q][k];
    uint32 j = 0;
    for (uint32 k = 0; k < 16; ++k) {
      const real64 m0 = k == 0 ? 0.0 : m[q][k - 1], s0 = k == 0 ? s[0] : s[k - 1];
      // The gain, not the level, is interpolated between knots. With gains 1.0 at 1000 and 1.1 at
      // 2000, level 1500 gets 1.05 and becomes 1575. Below the first knot the gain is constant,
      // and j carries on from one segment to the next.
      for (; j < kCalibrationLevels && real64(j) < m[q][k]; ++j)
        table[j] = CalibrationLevel(j * (s0 + (s[k] - s0) * (j - m0) / (m[q][k] - m0)));
    }
    for (; j < kCalibrationLevels; ++j) table[j] = CalibrationLevel(j * s[15]);
    AddTable(fQuadrants[q], table);
  }
}

void CalibrationWalk::GainCurves() {
  int32 row[5][7];
  for (auto& r : row)
    for (int32& value : r) value = int32(fStream.ReadUInt32());
  // The 35 words read so far are a row of seven knots and a row of gains per quadrant; the 36th
  // must be 1.
  if (fStream.ReadUInt32() != 1) return;
  // Knots outside the table's range have no entries to act on: refused.
  if (row[0][0] < 0 || row[0][6] > 65536) return;
  for (uint32 i = 0; i < 6; ++i)
    if (row[0][i] >= row[0][i + 1]) return;
  std::vector<int64> knots(row[0], row[0] + 7);
  std::vector<std::vector<real64>> gains(4);
  for (uint32 q = 0; q < 4; ++q) gains[q].assign(row[q + 1], row[q + 1] + 7);
  // Extends the curve to both ends with its outermost gains, so the segments below cover every
  // level and leave no table entry unwritten.
  if (knots.front() > 0) {
    knots.insert(knots.begin(), 0);
    for (auto& g : gains) g.insert(g.begin(), g.front());
  }
  if (knots.back() < 65536) {
    knots.push_back(65536);
    for (auto& g : gains) g.push_back(g.back());
  }
  for (uint32 q = 0; q < 4; ++q) {
    // 10000 is a gain of one, so a quadrant with nothing else would only get an identity table;
    // none is added.
    if (std::all_of(gains[q].begin(), gains[q].end(), [](real64 g) { return g == 10000.0; })) continue;
    std::unique_ptr<dng_memory_block> buffer = fHost.Allocate(kCalibrationLevels * sizeof(uint16));
    uint16* table = buffer->Buffer_T<uint16>();
    for (size_t i = 0; i + 1 < knots.size(); ++i) {
      const real64 span = real64(knots[i + 1] - knots[i]);
      // With knots 0 and 1000 and gains 10000 and 12000, level 500 gets 11000 and becomes 550.
      for (int64 j = knots[i]; j < knots[i + 1]; ++j) {
        const real64 t = std::clamp((j - knots[i]) / span, 0.0, 1.0);
        const real64 g = gains[q][i] + (gains[q][i + 1] - gains[q][i]) * t;
        table[j] = CalibrationLevel(real64(j) * g / 10000.0);
      }
    }
    AddTable(fQuadrants[q], table);
  }
}

// The bytes each entry reads; an entry with fewer is not acted on.
uint32 CalibrationNeeds(uint32 tag) {
  // 1049 and 1054 count the order mark and version before their floats. Tags given 0 have no fixed
  // size: the bad-pixel and grid handlers work from the entry's own size.
  switch (tag) {
    case 1049: return 2 + 2 + 8 * 4;
    case 1050: return 4 * 4;
    case 1051: return 29 * 4;
    case 1054: return 2 + 2 + 20 * 4;
    case 1073: return 36 * 4;
    default: return tag >= 1055 && tag <= 1059 ? 64 * 4 : 0;
  }
}

void CalibrationWalk::Act(const CalibrationEntry& e, bool latest, real64 curveScale) {
  if (!e.fInside || e.fSize < CalibrationNeeds(e.fTag)) return;
  // Each handler starts at its own data, wherever the previous one stopped reading.
  fStream.SeekForRead(e.fData);
  switch (e.fTag) {
    case 1024: BadPixels(e); break;
    case 1035: Grid(e, 2); break;
    case 1040: Grid(e, 1); break;
    case 1046: {
      // Only checked against the image; the grid itself is not used.
      dng_int_rect area;
      std::unique_ptr<dng_gain_grid> none[2];
      if (e.fSize >= 16) GridHeader(CalibrationEntry{e.fTag, 16, e.fData}, 0, area, none);
      break;
    }
    case 1049: HalfQuadratic(); break;
    case 1050: Polynomial(); break;
    case 1051: HalfOffsets(); break;
    case 1054:
      // Only the last 1054 entry may act. If that one is damaged it was turned away above, and the
      // earlier ones still do not take its place.
      if (!latest) {
        CalibrationDebug("Ignoring CAFTAG_FOUR_OUTPUT, duplicated later\n");
        break;
      }
      FourOutput();
      break;
    case 1073: GainCurves(); break;
    default:
      if (e.fTag >= 1055 && e.fTag <= 1059) ResponseCurves(curveScale);
      break;
  }
}

}  // namespace

bool wz_phaseone_calibration_directory(dng_stream& stream, uint64 offset, uint64 length,
                                       std::vector<wz_phase_one_calibration_entry>& entries) {
  entries.clear();
  if (length < 12) return false;
  // Written as a subtraction so that a huge length cannot wrap round.
  if (offset > stream.Length() || length > stream.Length() - offset) dng_throw_end_of_file();
  const uint64 base = offset;
  stream.SeekForRead(base);
  const uint32 mark = stream.ReadUInt32();
  // The mark is four equal bytes, so it reads the same before the byte order is known.
  if (mark != 0x49494949 && mark != 0x4D4D4D4D) return false;
  stream.SetBigEndian(mark == 0x4D4D4D4D);
  stream.SeekForRead(base + 8);
  const uint64 directory = stream.ReadUInt32();
  // The directory must start after the 12-byte header and leave room for its count.
  if (directory < 12 || directory > length - 4) return false;
  stream.SeekForRead(base + directory);
  // Only the entries that lie wholly inside the block are walked.
  const uint64 fits = length - directory >= 8 ? (length - directory - 8) / 12 : 0;
  // A block of 100 bytes with its directory at 40 has room for (100 - 40 - 8) / 12 = 4 entries,
  // whatever count is stored.
  const uint64 count = std::min<uint64>(stream.ReadUInt32(), fits);
  for (uint64 i = 0; i < count; ++i) {
    stream.SeekForRead(base + directory + 8 + 12 * i);
    CalibrationEntry e;
    e.fTag = stream.ReadUInt32();
    e.fSize = stream.ReadUInt32();
    const uint64 value = stream.ReadUInt32();
    if (e.fSize <= 4) {
      // Data of up to 4 bytes stand in the value field itself, 8 bytes into the 12-byte entry.
      e.fData = base + directory + 16 + 12 * i;
    } else {
      // Still listed, so that a damaged last entry of a tag is not
      // replaced by an earlier one.
      e.fInside = value <= length && e.fSize <= length - value;
      e.fData = base + value;
    }
    entries.push_back(e);
  }
  return true;
}

void wz_apply_phaseone_calibration(dng_host& host, dng_negative& negative, dng_stream& stream,
                                   const wz_phase_one_calibration_inputs& inputs, const dng_int_rect& image,
                                   uint32 phase) {
  const bool saved = stream.IsBigEndian();
  try {
    std::vector<CalibrationEntry> entries;
    if (wz_phaseone_calibration_directory(stream, inputs.fOffset, inputs.fLength, entries)) {
      constexpr size_t kNone = ~size_t(0);
      std::vector<size_t> last(6, kNone);  // index of the last entry of 1054 to 1059
      for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].fTag >= 1054 && entries[i].fTag <= 1059) last[entries[i].fTag - 1054] = i;
      // One response-curve entry acts, chosen by the readout mode.
      const uint32 mode = inputs.fReadoutMode;
      real64 curveScale = inputs.fCurveScale;
      uint32 chosen = 0;
      // Modes 0 to 3 prefer their own tag, 1056 to 1059. Modes 0 and 1 fall back to 1055, with the
      // scale doubled for mode 1; higher modes get no response curve.
      if (mode <= 3 && last[2 + mode] != kNone) {
        chosen = 1056 + mode;
      } else if (mode <= 1 && last[1] != kNone) {
        chosen = 1055;
        if (mode == 1) curveScale *= 2.0;
      }
      const size_t curves = chosen != 0 ? last[chosen - 1054] : kNone;
      CalibrationWalk walk(host, negative, stream, inputs, image, phase);
      for (size_t i = 0; i < entries.size(); ++i) {
        host.SniffForAbort();
        const CalibrationEntry& e = entries[i];
        // With no curve chosen, curves is kNone, which no index equals, so all the response
        // entries are skipped.
        if (e.fTag >= 1055 && e.fTag <= 1059 && i != curves) continue;
        walk.Act(e, e.fTag != 1054 || i == last[0], curveScale);
      }
    }
  } catch (...) {
    // An abort or a read error can strike while a handler has the stream in its entry's order, so
    // the caller's order is put back before the exception goes on.
    stream.SetBigEndian(saved);
    throw;
  }
  stream.SetBigEndian(saved);
}
