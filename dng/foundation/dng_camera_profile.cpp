#include "dng/foundation/dng_camera_profile.h"

#include <cctype>
#include <cmath>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_temperature.h"
#include "dng/foundation/dng_utils.h"

uint32 dng_illuminant_temperature(uint32 light) {
  switch (light) {
    case 1:   // daylight
    case 4:   // flash
    case 9:   // fine weather
    case 18:  // standard light B
    case 20:  // D55
      return 5500;
    case 2:   // fluorescent
    case 14:  // cool white fluorescent
      return 4150;
    case 3:   // tungsten
    case 17:  // standard light A
      return 2850;
    case 10:  // cloudy
    case 19:  // standard light C
    case 21:  // D65
      return 6500;
    case 11:  // shade
    case 22:  // D75
      return 7500;
    case 12: return 6400;  // daylight fluorescent
    case 13: return 5050;  // day white fluorescent
    case 15: return 3525;  // white fluorescent
    case 16: return 2925;  // warm white fluorescent
    case 23: return 5000;  // D50
    case 24: return 3200;  // ISO studio tungsten
    default: return 0;
  }
}

void dng_normalize_color_matrix(dng_matrix& m) {
  if (m.IsEmpty()) return;
  const dng_vector w = dng_matrix_times_vector(m, dng_xyz_D50());
  const real64 scale = w.MaxEntry();
  if (scale > 0.0 && (scale < 0.99 || scale > 1.01)) m.Scale(1.0 / scale);
  dng_round_matrix_entries(m, 10000.0);
}

void dng_normalize_forward_matrix(dng_matrix& m) {
  if (m.IsEmpty()) return;
  dng_vector unit(m.Cols());
  unit.SetIdentity(m.Cols());
  const dng_vector v = dng_matrix_times_vector(m, unit);
  const dng_matrix scale = dng_matrix_multiply(dng_xyz_D50().AsDiagonal(), dng_matrix_invert(v.AsDiagonal()));
  m = dng_matrix_multiply(scale, m);
}

bool dng_forward_matrix_maps_white(const dng_matrix& m) {
  if (m.IsEmpty()) return true;
  dng_vector unit(m.Cols());
  unit.SetIdentity(m.Cols());
  const dng_vector v = dng_matrix_times_vector(m, unit);
  const dng_vector white = dng_xyz_D50();
  if (v.Count() != 3) return false;
  for (uint32 k = 0; k < 3; ++k) {
    if (!(std::fabs(v[k] - white[k]) <= 0.01)) return false;
  }
  return true;
}

namespace {

bool EndsWithNoCase(const char* text, size_t length, const char* suffix) {
  const size_t n = std::strlen(suffix);
  if (length < n) return false;
  for (size_t j = 0; j < n; ++j) {
    if (std::tolower(static_cast<unsigned char>(text[length - n + j])) !=
        std::tolower(static_cast<unsigned char>(suffix[j]))) {
      return false;
    }
  }
  return true;
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

void dng_parse_profile_name_version(const dng_utf8_string& name, dng_utf8_string& baseName, int32& version) {
  const char* text = name.Get();
  const size_t length = std::strlen(text);
  size_t baseLength = length;
  version = 0;
  if (length > 5 && EndsWithNoCase(text, length, " beta")) {
    baseLength = length - 5;
    version = -10;
  } else if (length > 7 && IsAsciiDigit(text[length - 1]) && EndsWithNoCase(text, length - 1, " beta ")) {
    baseLength = length - 7;
    version = (text[length - 1] - '0') - 10;
  }
  if (baseLength > 3 && IsAsciiDigit(text[baseLength - 1]) && EndsWithNoCase(text, baseLength - 1, " v")) {
    version += (text[baseLength - 1] - '0') * 100;
    baseLength -= 3;
  }
  baseName.Set(std::string(text, baseLength).c_str());
}

void dng_camera_profile::SetColorMatrix1(const dng_matrix& m) {
  fColorMatrix1 = m;
  dng_normalize_color_matrix(fColorMatrix1);
  ClearFingerprint();
}

void dng_camera_profile::SetColorMatrix2(const dng_matrix& m) {
  fColorMatrix2 = m;
  dng_normalize_color_matrix(fColorMatrix2);
  ClearFingerprint();
}

namespace {

void SetRounded(dng_matrix& target, const dng_matrix& m) {
  target = m;
  dng_round_matrix_entries(target, 10000.0);
}

}  // namespace

void dng_camera_profile::SetForwardMatrix1(const dng_matrix& m) {
  SetRounded(fForwardMatrix1, m);
  ClearFingerprint();
}

void dng_camera_profile::SetForwardMatrix2(const dng_matrix& m) {
  SetRounded(fForwardMatrix2, m);
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix1(const dng_matrix& m) {
  SetRounded(fReductionMatrix1, m);
  ClearFingerprint();
}

void dng_camera_profile::SetReductionMatrix2(const dng_matrix& m) {
  SetRounded(fReductionMatrix2, m);
  ClearFingerprint();
}

bool dng_camera_profile::HasSecondColorMatrix() const {
  return fColorMatrix2.Cols() == 3 && fColorMatrix2.Rows() == fColorMatrix1.Rows();
}

void dng_camera_profile::SetBaselineExposureOffset(real64 offset) {
  fBaselineExposureOffset = dng_signed_rational(dng_round_to_int32(offset * 100.0), 100);
  ClearFingerprint();
}

const dng_digest16& dng_camera_profile::Fingerprint() const {
  if (fFingerprint.IsNull()) CalculateFingerprint();
  return fFingerprint;
}

namespace {

void PutMatrixData(dng_stream& stream, const dng_matrix& m) {
  for (uint32 r = 0; r < m.Rows(); ++r) {
    for (uint32 c = 0; c < m.Cols(); ++c) {
      stream.WriteUInt32(static_cast<uint32>(dng_round_to_int32(m[r][c] * 10000.0)));
      stream.WriteUInt32(10000);
    }
  }
}

void PutHueSatData(dng_stream& stream, const dng_hue_sat_map& map) {
  stream.WriteUInt32(map.HueDivisions());
  stream.WriteUInt32(map.SatDivisions());
  stream.WriteUInt32(map.ValDivisions());
  const dng_hue_sat_map::HSBModify* deltas = map.GetConstDeltas();
  for (uint32 j = 0; j < map.DeltasCount(); ++j) {
    stream.WriteReal32(deltas[j].fHueShift);
    stream.WriteReal32(deltas[j].fSatScale);
    stream.WriteReal32(deltas[j].fValScale);
  }
}

void PutText(dng_stream& stream, const dng_utf8_string& text) {
  if (text.NotEmpty()) stream.WriteBytes(text.Get(), text.Length());
}

}  // namespace

void dng_camera_profile::CalculateFingerprint() const {
  dng_md5_printer_stream printer;
  printer.SetLittleEndian();
  const uint32 k = fColorMatrix1.Rows();
  if (fColorMatrix1.Cols() == 3 && k >= 2) {
    printer.WriteUInt16(static_cast<uint16>(fCalibrationIlluminant1));
    PutMatrixData(printer, fColorMatrix1);
    if (fForwardMatrix1.Rows() == fColorMatrix1.Cols() && fForwardMatrix1.Cols() == fColorMatrix1.Rows()) {
      PutMatrixData(printer, fForwardMatrix1);
    }
    if (k > 3 && fReductionMatrix1.Rows() * fReductionMatrix1.Cols() == 3 * k) {
      PutMatrixData(printer, fReductionMatrix1);
    }
    if (HasSecondColorMatrix()) {
      printer.WriteUInt16(static_cast<uint16>(fCalibrationIlluminant2));
      PutMatrixData(printer, fColorMatrix2);
      if (fForwardMatrix2.Rows() == fColorMatrix2.Cols() && fForwardMatrix2.Cols() == fColorMatrix2.Rows()) {
        PutMatrixData(printer, fForwardMatrix2);
      }
      if (k > 3 && fReductionMatrix2.Rows() * fReductionMatrix2.Cols() == 3 * k) {
        PutMatrixData(printer, fReductionMatrix2);
      }
    }
    PutText(printer, fName);
    PutText(printer, fProfileCalibrationSignature);
    printer.WriteUInt32(fEmbedPolicy);
    PutText(printer, fCopyright);
    bool wroteMap = false;
    if (fHueSatDeltas1.IsValid()) {
      PutHueSatData(printer, fHueSatDeltas1);
      wroteMap = true;
    }
    if (fHueSatDeltas2.IsValid() && HasSecondColorMatrix()) {
      PutHueSatData(printer, fHueSatDeltas2);
      wroteMap = true;
    }
    if (wroteMap && fHueSatMapEncoding != 0) printer.WriteUInt32(fHueSatMapEncoding);
    if (fLookTable.IsValid()) {
      PutHueSatData(printer, fLookTable);
      if (fLookTableEncoding != 0) printer.WriteUInt32(fLookTableEncoding);
    }
    if (fBaselineExposureOffset.d != 0 && fBaselineExposureOffset.AsReal64() != 0.0) {
      printer.WriteReal64(fBaselineExposureOffset.AsReal64());
    }
    if (fDefaultBlackRender != 0) printer.WriteUInt32(fDefaultBlackRender);
    if (fToneCurve.IsValid()) {
      for (const dng_point_real64& p : fToneCurve.fCoord) {
        printer.WriteReal32(static_cast<real32>(p.h));
        printer.WriteReal32(static_cast<real32>(p.v));
      }
    }
  }
  printer.Flush();
  fFingerprint = printer.Result();
}

bool dng_camera_profile::IsValid(uint32 channels) const {
  if (channels == 1) return true;
  if (fColorMatrix1.Rows() != channels || fColorMatrix1.Cols() != 3) return false;
  if (fColorMatrix2.NotEmpty() && (fColorMatrix2.Rows() != channels || fColorMatrix2.Cols() != 3)) return false;
  for (const dng_matrix* f : {&fForwardMatrix1, &fForwardMatrix2}) {
    if (f->NotEmpty() && (f->Rows() != 3 || f->Cols() != channels || !dng_forward_matrix_maps_white(*f))) {
      return false;
    }
  }
  for (const dng_matrix* r : {&fReductionMatrix1, &fReductionMatrix2}) {
    if (r->NotEmpty() && (r->Rows() != 3 || r->Cols() != channels)) return false;
  }
  try {
    if (fReductionMatrix1.NotEmpty()) {
      (void)dng_matrix_invert_with_hint(fColorMatrix1, fReductionMatrix1);
    } else {
      (void)dng_matrix_invert(fColorMatrix1);
    }
    if (fColorMatrix2.NotEmpty()) {
      if (fReductionMatrix2.NotEmpty()) {
        (void)dng_matrix_invert_with_hint(fColorMatrix2, fReductionMatrix2);
      } else {
        (void)dng_matrix_invert(fColorMatrix2);
      }
    }
  } catch (const dng_exception&) {
    return false;
  }
  return true;
}

bool dng_camera_profile::SameColorData(const dng_camera_profile& other) const {
  return fCalibrationIlluminant1 == other.fCalibrationIlluminant1 &&
         fCalibrationIlluminant2 == other.fCalibrationIlluminant2 && fColorMatrix1 == other.fColorMatrix1 &&
         fColorMatrix2 == other.fColorMatrix2 && fForwardMatrix1 == other.fForwardMatrix1 &&
         fForwardMatrix2 == other.fForwardMatrix2 && fReductionMatrix1 == other.fReductionMatrix1 &&
         fReductionMatrix2 == other.fReductionMatrix2 && fHueSatDeltas1 == other.fHueSatDeltas1 &&
         fHueSatDeltas2 == other.fHueSatDeltas2 && fHueSatMapEncoding == other.fHueSatMapEncoding &&
         fLookTable == other.fLookTable && fLookTableEncoding == other.fLookTableEncoding &&
         fDefaultBlackRender == other.fDefaultBlackRender && fToneCurve == other.fToneCurve &&
         fBaselineExposureOffset.AsReal64() == other.fBaselineExposureOffset.AsReal64() &&
         fProfileCalibrationSignature == other.fProfileCalibrationSignature;
}

void dng_camera_profile::ExpandToFourColors() {
  if (!IsValid(3)) dng_throw_program_error("Invalid camera profile");
  for (dng_matrix* m : {&fColorMatrix1, &fColorMatrix2}) {
    if (m->IsEmpty()) continue;
    dng_matrix expanded(4, 3);
    for (uint32 c = 0; c < 3; ++c) {
      expanded[0][c] = (*m)[0][c];
      expanded[1][c] = (*m)[1][c];
      expanded[2][c] = (*m)[2][c];
      expanded[3][c] = (*m)[1][c];
    }
    *m = expanded;
  }
  fForwardMatrix1.Clear();
  fForwardMatrix2.Clear();
  fReductionMatrix1.Clear();
  fReductionMatrix2.Clear();
}

real64 dng_camera_profile::HueSatMapWeight1(real64 temperature) const {
  real64 t1 = CalibrationTemperature1();
  real64 t2 = CalibrationTemperature2();
  const bool swapped = t1 > t2;
  if (swapped) std::swap(t1, t2);
  real64 g = 0.0;
  if (temperature <= t1) {
    g = 1.0;
  } else if (temperature >= t2) {
    g = 0.0;
  } else {
    g = (1.0 / temperature - 1.0 / t2) / (1.0 / t1 - 1.0 / t2);
  }
  return swapped ? 1.0 - g : g;
}

std::unique_ptr<dng_hue_sat_map> dng_camera_profile::BlendedHueSatMap(const dng_xy_coordinate& white) const {
  if (!fHueSatDeltas1.IsValid()) return nullptr;
  const real64 t1 = CalibrationTemperature1();
  const real64 t2 = CalibrationTemperature2();
  if (fHueSatDeltas2.IsValid() && t1 > 0.0 && t2 > 0.0 && t1 != t2) {
    const real64 temperature = dng_temperature_tint(white).Temperature();
    return dng_hue_sat_map::Interpolate(fHueSatDeltas1, fHueSatDeltas2, HueSatMapWeight1(temperature));
  }
  return std::make_unique<dng_hue_sat_map>(fHueSatDeltas1);
}
