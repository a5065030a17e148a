// The colour engine's C-style interface: every entry point takes the context
// first, returns 0 or a four-character status, and never lets an exception
// escape. Handles are reference-counted engine objects of that context.
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvGlobals.h"
#include "color/engine/interface/ZelvOptions.h"
#include "color/engine/interface/ZelvStatus.h"

class ZelvProfile;
class ZelvTransform;
struct ZelvString;
struct ZelvBufferDescriptor;
struct ZelvRGBChromaticities;
struct ZelvRGBModel;

// Contexts.
ZelvStatus ZelvCreate(const ZelvCreateOptions* record, ZelvGlobals** out, bool selfTest, const ZelvOptionList* options);
ZelvStatus ZelvInitialize(ZelvGlobals** out, const ZelvCreateOptions* record);
ZelvStatus ZelvInitializeWithOptions(ZelvGlobals** out, const ZelvCreateOptions* record, const ZelvOptionList* options);
ZelvStatus ZelvTerminate(ZelvGlobals* context);
ZelvStatus ZelvExceptionSelfTest();

// Making profiles.
ZelvStatus ZelvMakeProfileFromMemory(ZelvGlobals* context, ZelvProfile** out, const void* bytes, uint32_t length);
ZelvStatus ZelvMakeProfileFromFile(ZelvGlobals* context, ZelvProfile** out, const char* path);
ZelvStatus ZelvGetStandardProfile(ZelvGlobals* context, ZelvProfile** out, uint32_t code);
// 1 when the two profiles convert colours alike (same content, same
// identity, sampled likeness); answers are cached in `b`.
ZelvStatus ZelvProfilesEquivalent(ZelvGlobals* context, ZelvProfile* a, ZelvProfile* b, uint32_t* equivalent);
// The matrix-and-gamma model of an RGB profile; `ok` (may be null) is 1 when
// the model describes the profile exactly. Failures other than memory give
// 'bPro'.
ZelvStatus ZelvGetRGBProfileInfo(ZelvGlobals* context, ZelvProfile* profile, ZelvRGBModel* model, uint32_t* ok);
// The installed or built-in profile with the same description; 'misP' when
// none has it.
ZelvStatus ZelvFindEquivalentProfile(ZelvGlobals* context, ZelvProfile** out, ZelvString* description);
// The display's profile (the X server's, when usable and RGB), else the
// built-in sRGB profile.
ZelvStatus ZelvGetMonitorProfile(ZelvGlobals* context, ZelvProfile** out);
ZelvStatus ZelvGetDefaultMonitorProfile(ZelvGlobals* context, ZelvProfile** out);
// A version 2.1 display profile from chromaticities and one gamma; intent -1
// stands for 1; `description` may be null.
ZelvStatus ZelvMakeRGBProfile(ZelvGlobals* context, ZelvProfile** out, const ZelvRGBChromaticities* record,
                              int32_t intent, ZelvString* description);

// The built-in ICC profile of a CMYK printing process (version 2.1, class
// 'prtr', PCS 'Lab '), for clients that want a default CMYK space.
const void* ZelvDefaultCMYKProfileData();
uint32_t ZelvDefaultCMYKProfileSize();

// Reading profiles and strings.
ZelvStatus ZelvGetProfileDataSize(ZelvGlobals* context, ZelvProfile* profile, uint32_t* size);
ZelvStatus ZelvGetProfileData(ZelvGlobals* context, ZelvProfile* profile, void* buffer);
ZelvStatus ZelvGetProfileColorSpace(ZelvGlobals* context, ZelvProfile* profile, uint32_t* space);
ZelvStatus ZelvGetProfileDescription(ZelvGlobals* context, ZelvProfile* profile, ZelvString** out);
ZelvStatus ZelvGetStringUnicode(ZelvGlobals* context, ZelvString* string, char16_t* buffer, uint32_t* length,
                                uint32_t capacity);
ZelvStatus ZelvProfilesSameContent(ZelvGlobals* context, ZelvProfile* a, ZelvProfile* b, uint32_t* same);

// Reference counts of profiles, transforms and strings.
ZelvStatus ZelvRetain(ZelvGlobals* context, void* object);
ZelvStatus ZelvRelease(ZelvGlobals* context, void* object);

// Transforms. `intent` is 0 to 3, or -1 for the source profile's header
// intent; `destination` is null for device links and abstract profiles.
ZelvStatus ZelvMakeTransform(ZelvGlobals* context, ZelvTransform** out, ZelvProfile* source, ZelvProfile* destination,
                             int32_t intent, const ZelvOptionList* options);
// The optimised form of a transform ('optL' 100 or more: the higher-quality
// interpolation), or the same transform with one more reference.
ZelvStatus ZelvOptimizeTransform(ZelvGlobals* context, ZelvTransform** out, ZelvTransform* transform,
                                 const ZelvOptionList* options);
// `count` pixels of one layout into another; a null source needs layout 'null'.
ZelvStatus ZelvApplyTransformRun(ZelvGlobals* context, ZelvTransform* transform, const void* source, void* destination,
                                 uint32_t count, uint32_t sourceLayout, uint32_t destinationLayout,
                                 const ZelvOptionList* options);
ZelvStatus ZelvApplyTransform(ZelvGlobals* context, ZelvTransform* transform, const ZelvBufferDescriptor* source,
                              const ZelvBufferDescriptor* destination, uint32_t rows, uint32_t columns,
                              const ZelvOptionList* options);
