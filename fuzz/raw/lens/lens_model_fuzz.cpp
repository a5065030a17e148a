// Lens-profile models and a stored match key read from a packet: whatever
// the bytes, a model that reads holds finite numbers and a gain in order,
// writes without an error and reads back to nearly itself; nothing but a
// dng_exception of memory leaves the reads.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "fuzz/raw/SettingsPacket.h"
#include "dng/foundation/dng_md5.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_profile_match_key.h"
#include "raw/lens/wz_lens_profile_node.h"
#include "raw/lens/wz_params_reader.h"
#include "raw/lens/wz_params_writer.h"
#include "xmp/XMP_NamespaceTable.h"

namespace lens_model_fuzz {

namespace {

// Aborts rather than throws, so a failed check cannot be mistaken for an exception the entry point
// catches.
void Check(bool ok) {
  if (!ok) std::abort();
}

void CheckFinite(const wz_lens_profile_common& c) {
  Check(std::isfinite(c.fFocalLengthX) && std::isfinite(c.fFocalLengthY) && std::isfinite(c.fImageXCenter) &&
        std::isfinite(c.fImageYCenter) && std::isfinite(c.fResidualMeanError) &&
        std::isfinite(c.fResidualStandardDeviation));
}

void CheckFinite(const dng_vector& v) {
  for (uint32 i = 0; i < v.Count(); ++i) Check(std::isfinite(v[i]));
}

// Written with six decimal places, a value reads back within half a unit of the last.
bool Near(real64 a, real64 b) { return std::fabs(a - b) <= 5e-7 + 1e-15 * std::fabs(a); }

// The counts must agree first, which also keeps b[i] in range. For example 0.1234567 is written as
// 0.123457 and passes, being 3e-7 away; a NaN on either side fails, since no comparison with NaN
// is true.
bool Near(const dng_vector& a, const dng_vector& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32 i = 0; i < a.Count(); ++i) {
    if (!Near(a[i], b[i])) return false;
  }
  return true;
}

// Writes the model into a fresh packet and reads it from the same path and namespaces, with the
// kind it was first read as. The scale factor and the residual errors are not compared.
void RoundTrip(dng_host& host, const wz_lens_distortion_profile& d, int32 kind) {
  wz_xmp out(host.Allocator());
  wz_params_writer w(out, kXMP_NS_Gravenmor, "Model", kXMP_NS_CameraProfile);
  d.Write(w);
  wz_lens_distortion_profile back;
  Check(back.Read(wz_params_reader(out, kXMP_NS_Gravenmor, "Model", kXMP_NS_CameraProfile), kind));
  Check(Near(back.fRadial, d.fRadial) && Near(back.fTangential, d.fTangential) && Near(back.fFisheye, d.fFisheye));
  // A focal length of zero or below is not compared, so it may read back as something else.
  if (d.fCommon.fFocalLengthX > 0) Check(Near(back.fCommon.fFocalLengthX, d.fCommon.fFocalLengthX));
  Check(Near(back.fCommon.fImageXCenter, d.fCommon.fImageXCenter));
}

void RoundTrip(dng_host& host, const wz_lens_vignetting_profile& v) {
  wz_xmp out(host.Allocator());
  wz_params_writer w(out, kXMP_NS_Gravenmor, "Model", kXMP_NS_CameraProfile);
  v.Write(w);
  // One non-zero coefficient is enough to expect a model that reads back: 0, 0, 0.1 goes on to the
  // read, while 0, 0, 0 stops once the write has been exercised.
  const bool coefficients = v.fCoefficients[0] != 0 || v.fCoefficients[1] != 0 || v.fCoefficients[2] != 0;
  wz_lens_vignetting_profile back;
  // A gain alone is written without coefficients, and such a model does not read.
  if (!coefficients) return;
  Check(back.Read(wz_params_reader(out, kXMP_NS_Gravenmor, "Model", kXMP_NS_CameraProfile)));
  Check(Near(back.fCoefficients, v.fCoefficients));
  Check(back.fPiecewise.IsValid() == v.fPiecewise.IsValid());
}

// Tries each model under the path on its own, so one that does not read leaves the others to be
// tried. All go into one node, which is fingerprinted at the end whatever was read.
void ReadModels(dng_host& host, const wz_xmp& xmp, const std::string& path, int32 kind) {
  const wz_params_reader r(xmp, kXMP_NS_Gravenmor, path, kXMP_NS_CameraProfile);
  wz_lens_profile_node node;
  if (node.fDistortion.Read(r, kind)) {
    // Finiteness is tested before the round trip so that a bad value is caught at the read, not as
    // a mismatch after writing.
    CheckFinite(node.fDistortion.fCommon);
    CheckFinite(node.fDistortion.fRadial);
    CheckFinite(node.fDistortion.fTangential);
    CheckFinite(node.fDistortion.fFisheye);
    Check(std::isfinite(node.fDistortion.fScaleFactor));
    RoundTrip(host, node.fDistortion, kind);
  }
  // The order matters: a name's position here is the plane number given to ReadPlane.
  const char* const planes[] = {"ChromaticRedGreenModel", "ChromaticGreenModel", "ChromaticBlueGreenModel"};
  for (uint32 p = 0; p < 3; ++p) node.fLateralCA.ReadPlane(r.Struct(planes[p]), kind, p);
  if (node.fVignetting.Read(r.Struct("VignetteModel"))) {
    const wz_lens_vignetting_profile& v = node.fVignetting;
    CheckFinite(v.fCommon);
    CheckFinite(v.fCoefficients);
    for (size_t i = 0; i < v.fPiecewise.X.size(); ++i) {
      Check(std::isfinite(v.fPiecewise.X[i]) && std::isfinite(v.fPiecewise.Y[i]));
      // Equal neighbours pass: 0.2, 0.2, 0.5 is in order, while 0.5, 0.2 aborts. The i == 0 test
      // keeps i - 1 from wrapping.
      Check(i == 0 || v.fPiecewise.X[i] >= v.fPiecewise.X[i - 1]);
    }
    (void)v.EvaluateGain(0.5);
    RoundTrip(host, v);
  }
  dng_md5_printer_stream digest;
  node.Fingerprint(digest);
  (void)node.HasCorrection();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  dng_host host;
  wz_xmp packet(host.Allocator());
  if (!kestrin_fuzz::ParseSettingsPacket(host, packet, data, size)) return 0;
  try {
    for (const char* path : {"CameraProfiles[1]/stCamera:PerspectiveModel", "CameraProfiles[1]/stCamera:FisheyeModel",
                             "CameraProfiles[2]/stCamera:PerspectiveModel"}) {
      // The three paths give kinds 0, 1 and 0.
      ReadModels(host, packet, path, std::string(path).find("Fisheye") != std::string::npos ? 1 : 0);
    }
    wz_lens_profile_match_key key;
    if (key.Read(wz_params_reader(packet))) Check(key.IsValid() && key.fHash == key.fDigest.FoldTo32());
  } catch (const dng_exception& e) {
    // The round trips run inside the try too, so a write or reread that throws any other code also
    // aborts here.
    Check(e.ErrorCode() == dng_error_memory_full);
  }
  return 0;
}

}  // namespace lens_model_fuzz
