#include "raw/formats/wz_dng_reader.h"

#include <algorithm>

#include "dng/files/dng_ifd.h"
#include "dng/files/dng_shared.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/formats/wz_reader.h"
#include "raw/input/wz_host.h"
#include "raw/input/wz_ifd.h"
#include "raw/input/wz_negative.h"
#include "raw/input/wz_preview.h"
#include "raw/input/wz_read_negative.h"

namespace {

constexpr uint32 kPrimaryPreview = 1;
constexpr uint32 kAlternatePreview = 0x10001;

// The preview directory the host's size range and settings digest choose,
// read into the negative; false when none qualifies or it cannot be read.
bool ReadChosenPreview(wz_host& host, dng_stream& stream, wz_info& info, wz_negative& negative) {
  const dng_digest16& wanted = host.PreviewSettingsDigest();
  wz_preview_chooser chooser(host, std::max(negative.FinalWidth(), negative.FinalHeight()));
  for (uint32 i = 0; i < info.fIFDCount; ++i) {
    dng_ifd* ifd = info.fIFD[i].get();
    if (!ifd || ifd->fPhotometricInterpretation == piLinearRaw) continue;
    if (ifd->fNewSubFileType != kPrimaryPreview && ifd->fNewSubFileType != kAlternatePreview) continue;
    if (!ifd->IsValidDNG(*info.fShared, i == 0 ? 0 : 0xFFFF + i)) continue;
    if (wanted.IsNull() ? ifd->fNewSubFileType != kPrimaryPreview : ifd->fPreviewInfo.fSettingsDigest != wanted) {
      continue;
    }
    const dng_int_rect& area = ifd->fActiveArea;
    chooser.AddCandidate(i, std::max(area.Width(), area.Height()));
  }
  const uint32 best = chooser.BestIndex();
  if (best == kWZNoPreview) return false;
  return wz_read_preview_ifd(host, negative, stream, static_cast<const wz_ifd&>(*info.fIFD[best]), false, false, false);
}

}  // namespace

std::unique_ptr<wz_negative> ReadDNGNegative(dng_host& host, dng_stream& stream, wz_info& info) {
  // Sized before the validity test, which would quietly decline a side
  // over 65000 and so hide why the file cannot be opened.
  const bool dng = info.fShared && info.fShared->fDNGVersion != 0;
  if (dng && info.fMainIndex >= 0 && info.fIFD[info.fMainIndex]) {
    const dng_ifd& main = *info.fIFD[info.fMainIndex];
    if (main.fImageWidth > kWZMaxDNGSide || main.fImageLength > kWZMaxDNGSide ||
        uint64(main.fImageWidth) * main.fImageLength > kWZMaxDNGPixels) {
      dng_throw_exception(wz_error_unsupported_size);
    }
  }
  if (!info.IsValidDNG()) return nullptr;
  std::unique_ptr<wz_negative> negative = wz_negative::Make(host);
  negative->SetSourceKind(wz_source_dng);
  negative->Parse(host, stream, info);
  wz_host* engine = dynamic_cast<wz_host*>(&host);
  if (engine && engine->UseEmbeddedPreview() && ReadChosenPreview(*engine, stream, info, *negative)) return negative;
  if (!host.NeedsImage()) return negative;
  if (engine && engine->ReadFromNegativeCache(*negative)) return negative;
  negative->ReadStage1Image(host, stream, info);
  if (info.fMaskIndex != -1) negative->ReadTransparencyMask(host, stream, info);
  return negative;
}
