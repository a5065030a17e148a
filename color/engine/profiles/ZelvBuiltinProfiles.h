// Profiles the engine carries or makes itself: RGB display profiles from a
// matrix-and-gamma model, the video camera profiles, and the standard
// profiles handed out by four-character code.
#pragma once

#include <cstdint>

#include "color/engine/profiles/ZelvRGBModel.h"

class ZelvGlobals;
class ZelvProfile;
struct ZelvString;

// A version 2.1 display profile; 'parm' when the white does not adapt or
// the colorants are singular. `date` (year, month, day, hour, minute,
// second) may be null for the current UTC time.
ZelvProfile* ZelvMakeRGBDisplayProfile(ZelvGlobals* context, const ZelvRGBModel& description, uint32_t intent,
                                       const ZelvString* string, const uint16_t* date);
// One of the nine video codes ('r6nf' ...); null for any other code.
ZelvProfile* ZelvMakeVideoProfile(ZelvGlobals* context, uint32_t code);
bool ZelvIsVideoCode(uint32_t code);

// A built-in profile with one more reference, or null for an unknown code.
ZelvProfile* ZelvStandardProfile(ZelvGlobals* context, uint32_t code);

// Whether a profile is the engine's reference (flat) XYZ space: an 'XYZ '
// profile with the content of the built-in 'fXYZ'.
bool ZelvIsReferenceXYZ(ZelvProfile& profile);

// The lists the profile database offers.
uint32_t ZelvStandardCodeCount();
uint32_t ZelvStandardCode(uint32_t index);
uint32_t ZelvExtraCodeCount();
uint32_t ZelvExtraCode(uint32_t index);
