/*
 * Keeps a lens profile's info and nodes together with the XMP bytes they came from or serialise
 * to, and identifies the profile by the MD5 of those bytes. A null digest means "not computed
 * yet": the setters here clear it, and Id() then has the bytes made if none are held and digests
 * them. A profile read from a stream keeps the bytes as read, so its digest is that of the file
 * and not of a new serialisation. The remaining methods derive facts from the nodes, among them
 * whether the distortion models behave over the whole frame.
 */
#include "raw/lens/wz_lens_profile.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_memory_stream.h"
#include "dng/foundation/dng_stream.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/lens/wz_lens_profile_fast_reader.h"
#include "raw/lens/wz_warp_function.h"

namespace {

// The whole stream parsed as XMP, keeping its bytes; false for a stream
// longer than a profile file may be (it would all be copied into memory).
bool ParseProfileStream(dng_stream& stream, wz_host& host, wz_xmp& xmp, std::unique_ptr<dng_memory_block>& bytes) {
  if (stream.Length() > kMaxLensProfileFileBytes) return false;
  // The block goes back to the caller because ReadFromStream keeps it as the profile's file data.
  bytes = stream.CopyToMemoryBlock(host.Allocator());
  xmp.Parse(host, bytes->Buffer(), static_cast<uint32>(bytes->LogicalSize()));
  return true;
}

}  // namespace

wz_lens_profile::wz_lens_profile() = default;
wz_lens_profile::~wz_lens_profile() = default;

wz_lens_profile::wz_lens_profile(const wz_lens_profile& other)
    : fId(other.fId), fInfo(other.fInfo), fNodes(other.fNodes) {
  // The bytes are cloned so that the two profiles share no buffer; the digest copied with the id
  // still fits them.
  if (other.fFileData) fFileData = other.fFileData->Clone(gDefaultDNGAllocator);
}

wz_lens_profile& wz_lens_profile::operator=(const wz_lens_profile& other) {
  if (this != &other) {
    // The clone is made before any member changes, so a failed allocation there leaves this
    // profile as it was.
    std::unique_ptr<dng_memory_block> data;
    if (other.fFileData) data = other.fFileData->Clone(gDefaultDNGAllocator);
    fId = other.fId;
    fInfo = other.fInfo;
    fNodes = other.fNodes;
    fFileData = std::move(data);
  }
  return *this;
}

void wz_lens_profile::SetInfo(const wz_lens_profile_info& info) {
  fInfo = info;
  // The held bytes describe the former info; if they stayed, EnsureFileData would not serialise
  // again and Id() would digest outdated content.
  fFileData.reset();
  fId.fName = fInfo.DisplayName();
  fId.fDigest = dng_digest16();
}

void wz_lens_profile::SetFileName(const dng_utf8_string& name) {
  fId.fFileName = name;
  // Bytes already held are kept, so the next Id() digests the same data again.
  fId.fDigest = dng_digest16();
}

// For changes to the content: digest and bytes must go together, as a new digest over old bytes
// would still name the old profile.
void wz_lens_profile::InvalidateDigest() {
  fId.fDigest = dng_digest16();
  fFileData.reset();
}

void wz_lens_profile::ClearNodes() {
  fNodes.clear();
  InvalidateDigest();
}

void wz_lens_profile::AppendNode(const wz_lens_profile_node& node) {
  fNodes.push_back(node);
  InvalidateDigest();
}

// May serialise the whole profile, hence not const. The reference is to the member, so a later
// setter changes what it shows.
const wz_lens_profile_id& wz_lens_profile::Id() {
  if (fId.fDigest.IsNull()) ComputeDigest();
  return fId;
}

void wz_lens_profile::ComputeDigest() {
  dng_md5_printer_stream printer;
  printer.SetLittleEndian();
  EnsureFileData();
  // Without this check, profiles that serialise to nothing would all get the same digest, the MD5
  // of no data.
  if (!fFileData || fFileData->LogicalSize() == 0) dng_throw_program_error("Missing file data.");
  printer.WriteBytes(fFileData->Buffer(), static_cast<uint32>(fFileData->LogicalSize()));
  printer.Flush();
  fId.fDigest = printer.Result();
}

void wz_lens_profile::EnsureFileData() {
  if (fFileData) return;
  wz_host host;
  dng_memory_stream stream(host.Allocator(), nullptr, 65536);
  WriteXMP(stream);
  fFileData = stream.CopyToMemoryBlock(host.Allocator());
}

void wz_lens_profile::WriteXMP(dng_stream& stream) const {
  wz_host host;
  wz_xmp xmp(host.Allocator());
  xmp.WriteDiduRavaver(*this);
  const std::unique_ptr<dng_memory_block> bytes = xmp.Serialize(false, 0, 4096, false, true);
  const uint32 count = bytes ? static_cast<uint32>(bytes->LogicalSize()) : 0;
  if (count) stream.WriteBytes(bytes->Buffer(), count);
  // Cuts off what a longer former content would leave behind the new bytes; this presumes that
  // writing began at position 0.
  stream.SetLength(count);
  stream.Flush();
}

bool wz_lens_profile::ReadFromStream(dng_stream& stream, const dng_utf8_string& fileName) {
  try {
    wz_host host;
    wz_xmp xmp(host.Allocator());
    std::unique_ptr<dng_memory_block> bytes;
    if (!ParseProfileStream(stream, host, xmp, bytes)) return false;
    // The nodes and info are read straight into this object, and IsValid() judges them only
    // afterwards. After false the profile must therefore not be used.
    if (!xmp.ReadDiduRavaver(*this, fileName) || !IsValid()) return false;
    // Must come before the bytes are stored, because it also resets fFileData.
    InvalidateDigest();
    fFileData = std::move(bytes);
    return true;
  } catch (...) {
    return false;
  }
}

bool wz_lens_profile_info::ReadXMP(dng_stream& stream) {
  try {
    wz_host host;
    wz_xmp xmp(host.Allocator());
    std::unique_ptr<dng_memory_block> bytes;
    // Filled apart and assigned only when valid, so this info is unchanged on false.
    wz_lens_profile_info info;
    if (!ParseProfileStream(stream, host, xmp, bytes) || !xmp.ReadDiduRavaverInfo(info) || !info.IsValid()) {
      return false;
    }
    *this = info;
    return true;
  } catch (...) {
    return false;
  }
}

bool wz_lens_profile::IsValid() const {
  // The test for no nodes is needed because all_of is true for an empty list. A single node
  // without a correction makes the whole profile invalid.
  if (!fInfo.IsValid() || fNodes.empty()) return false;
  return std::all_of(fNodes.begin(), fNodes.end(), [](const wz_lens_profile_node& n) { return n.HasCorrection(); });
}

// Counts distinct values: two nodes at 50 mm, say for two apertures, are several nodes but one
// focal length.
bool wz_lens_profile::HasSeveralFocalLengths() const { return HasSeveralNodes() && SortedFocalLengths().size() > 1; }

bool wz_lens_profile::HasDistortion() const {
  return std::any_of(fNodes.begin(), fNodes.end(),
                     [](const wz_lens_profile_node& n) { return !n.fDistortion.IsNOP(); });
}

bool wz_lens_profile::HasLateralCA() const {
  return std::any_of(fNodes.begin(), fNodes.end(), [](const wz_lens_profile_node& n) { return n.HasLateralCA(); });
}

bool wz_lens_profile::HasVignetting() const {
  return std::any_of(fNodes.begin(), fNodes.end(), [](const wz_lens_profile_node& n) { return n.HasVignetting(); });
}

namespace {

// The model's source radius over its frame, in focal lengths from its centre.
bool IsSoundOverFrame(const wz_lens_distortion_profile& model, real64 width, real64 height) {
  if (model.IsNOP()) return true;
  const wz_lens_profile_common& c = model.fCommon;
  // Without its own focal lengths a model is placed by the image's; judge it
  // as a normal lens would carry it.
  const real64 fx = c.HasFocalLengths() ? c.fFocalLengthX : 1.0, fy = c.HasFocalLengths() ? c.fFocalLengthY : 1.0;
  const real64 longer = std::max(width, height);
  // A centre outside the frame is judged as if it lay on the edge.
  const real64 cx = std::clamp(c.fImageXCenter, 0.0, 1.0), cy = std::clamp(c.fImageYCenter, 0.0, 1.0);
  // Distance from the centre to the farthest corner, with the focal lengths as fractions of the
  // longer side. A 3 x 2 frame with its centre at 0.5, 0.5 and focal lengths of 1 gives hypot(0.5,
  // 0.333), about 0.601.
  const real64 reach =
      std::hypot(std::max(cx, 1.0 - cx) * width / (longer * fx), std::max(cy, 1.0 - cy) * height / (longer * fy));
  // Not-a-number or infinite parameters end up here and count as unsound.
  if (!std::isfinite(reach)) return false;
  if (model.fKind == kLensModelKindFisheye) {
    const real64 k1 = model.fFisheye[0], k2 = model.fFisheye[1];
    return IsSoundRadialMap(
        [k1, k2](real64 u) {
          // u is the tangent of the ray's angle and t the angle itself, which the polynomial
          // scales. For u = 1, k1 = -0.1 and k2 = 0, t is 0.785 and the result about 0.737.
          const real64 t = std::atan(u), t2 = t * t;
          return t * (1.0 + k1 * t2 + k2 * t2 * t2);
        },
        reach);
  }
  const real64 s = model.fScaleFactor, k1 = model.fRadial[0], k2 = model.fRadial[1], k3 = model.fRadial[2];
  return IsSoundRadialMap(
      [s, k1, k2, k3](real64 u) {
        // The polynomial in u squared, nested: s = 1, k1 = -0.2, the others 0 and u = 0.5 give 0.5
        // * (1 - 0.05) = 0.475.
        const real64 u2 = u * u;
        return s * u * (1.0 + u2 * (k1 + u2 * (k2 + u2 * k3)));
      },
      reach);
}

}  // namespace

bool wz_lens_profile::HasSoundModels() const {
  // Without an image size a 3:2 frame stands in. Only the ratio counts, since the reach is divided
  // by the longer side: 6000 x 4000 gives the same as 3 x 2.
  const real64 width = fInfo.HasImageSize() ? fInfo.fImageWidth : 3.0;
  const real64 height = fInfo.HasImageSize() ? fInfo.fImageLength : 2.0;
  for (const wz_lens_profile_node& node : fNodes) {
    if (!IsSoundOverFrame(node.fDistortion, width, height)) return false;
    // The planes are judged only for a node that has lateral CA; one unsound model rejects the
    // profile.
    if (!node.HasLateralCA()) continue;
    for (uint32 plane = 0; plane < 3; ++plane) {
      if (!IsSoundOverFrame(node.fLateralCA.fPlane[plane], width, height)) return false;
    }
  }
  return true;
}

std::vector<real64> wz_lens_profile::SortedFocalLengths() const {
  // The set sorts and drops exact duplicates: nodes at 70, 24 and 70 give 24, 70.
  std::set<real64> lengths;
  for (const wz_lens_profile_node& n : fNodes) {
    if (n.HasFocalLength()) lengths.insert(n.fFocalLength);
  }
  return std::vector<real64>(lengths.begin(), lengths.end());
}

real64 wz_lens_profile::Average35mmFocalLength() const {
  // -1 means unknown, here and when no node carries focal lengths.
  if (!fInfo.HasImageSize() || fNodes.empty()) return -1.0;
  const real64 width = fInfo.fImageWidth, length = fInfo.fImageLength;
  real64 sum = 0.0;
  uint32 n = 0;
  for (const wz_lens_profile_node& node : fNodes) {
    const wz_lens_profile_common& c = node.fDistortion.fCommon;
    if (!c.HasFocalLengths()) continue;
    // The geometric mean of both axes, turned from a fraction of the longer side into pixels.
    sum += std::sqrt(c.fFocalLengthX * c.fFocalLengthY) * std::max(width, length);
    ++n;
  }
  if (n == 0) return -1.0;
  // Divides by the nodes counted, not by all of them, then scales by the diagonals. At 6000 x 4000
  // a focal length of 1.4 is 8400 pixels, and 8400 * 43.27 / 7211.1 is about 50.4 mm.
  return (sum / n) * std::hypot(24.0, 36.0) / std::hypot(width, length);
}
