// The EXIF record's exchange with the XMP.
#include "dng/files/dng_exif.h"
#include "dng/files/dng_xmp.h"

void dng_xmp::SyncApproximateFocusDistance(dng_exif& exif, uint32 options) {
  Sync_urational(XMP_NS_AUX, "ApproximateFocusDistance", exif.fApproxFocusDistance, options);
}

void dng_xmp::SyncExif(dng_exif& exif, const dng_exif* /*originalExif*/, bool doingUpdateFromXMP,
                       bool removeFromXMP) {
  const uint32 options = doingUpdateFromXMP ? ignoreXMP : preferNonXMP;
  const uint32 removal = removeFromXMP ? removeXMP : 0;
  SyncString(XMP_NS_TIFF, "Make", exif.fMake, options + removal);
  SyncString(XMP_NS_TIFF, "Model", exif.fModel, options + removal);
  SyncApproximateFocusDistance(exif, options);
}
