#pragma once

// The camera profile record and XMP packets: filling the record from a chart
// image's metadata, and deciding whether it may be appended to an existing
// lens-profile file.

#include <cstddef>
#include <string>

#include "calibration/profiles/TCameraProfile.h"

namespace CameraProfileXMP {

// Fills identification and shot data from an image's serialised XMP packet.
// ImageWidth and ImageLength must be set first for the sensor size. Reports
// nothing: a failure leaves the members read so far.
void FillFromImageXmp(TCameraProfile& profile, const char* buffer, size_t length);

// Whether `profile` may be appended to the lens-profile file whose whole
// content is `packet`: every item must name the same camera, lens, image
// size, raw flag, crop factor (within 0.05) and kind. An empty file holds
// nothing to disagree with and accepts; an unreadable one refuses.
bool MatchesPacketProfiles(const TCameraProfile& profile, const std::string& packet, bool raw, bool fisheye);

// EXIF number texts: "n/d" with d non-zero gives n / d, a lone number gives
// itself, anything else 0. Signed rationals keep their sign.
double ParseUnsignedRational(const std::string& text);
double ParseSignedRational(const std::string& text);
unsigned long ParseUnsigned(const std::string& text);

}  // namespace CameraProfileXMP
