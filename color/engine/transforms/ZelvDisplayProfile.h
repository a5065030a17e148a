// The display's own profile: the _ICC_PROFILE property of the X server's
// root window, tested for usability before the engine trusts it.
#pragma once

#include <cstdint>
#include <vector>

class ZelvGlobals;
class ZelvProfile;

// The bytes of the display profile, or empty when there is no display
// (headless, no X server, or no property). `device` names an X display
// ("host:0"); null, "DISPLAY", "display" and "Display" mean the default.
std::vector<uint8_t> ZelvReadDisplayProfileBytes(const char* device);
// The display's profile in memory with one reference, or null.
ZelvProfile* ZelvLoadSystemMonitorProfile(ZelvGlobals* context, const char* device);
// Whether white and gray survive a round trip through the profile; a
// profile found unusable is remembered and refused again without a test.
bool ZelvIsDisplayUsable(ZelvProfile& profile);
// The same test answered once per profile and kept in it.
bool ZelvIsDisplayUsableCached(ZelvProfile& profile);
