// An ICC profile from memory through every reader of the profile object:
// the parser, tag types and checksums, text tags, identity, classification
// and editing. Malformed input must end in the bad-profile status (or the
// description status), never in a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "color/engine/interface/ZelvEngine.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"

namespace profile_fuzz {

namespace {
// Statuses a malformed profile may give.
bool Expected(ZelvStatus s) {
  return s == 0 || s == ZelvFourCC("bPro") || s == ZelvFourCC("bDes") || s == ZelvFourCC("gen ") ||
         s == ZelvFourCC("strO") || s == ZelvFourCC("noU ");
}

// Each reader runs in a Step of its own, so a throw in one does not keep the later ones from
// running. An unexpected code aborts, and an exception that is not a ZelvException passes straight
// through.
template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (const ZelvException& e) {
    if (!Expected(e.code)) std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // At most 1 MiB, so the cast of size to uint32_t below loses nothing.
  if (size > (1u << 20)) return 0;
  ZelvGlobals* context = nullptr;
  if (ZelvInitializeWithOptions(&context, nullptr, nullptr) != 0) std::abort();
  ZelvProfile* profile = nullptr;
  static const uint8_t kNothing[1] = {};
  // An empty input may come with a null pointer; kNothing then gives the call a real address with
  // length 0.
  const ZelvStatus made = ZelvMakeProfileFromMemory(context, &profile, data ? data : kNothing, uint32_t(size));
  // Making the profile is held to a narrower set than Expected: success or bPro.
  if (made != 0 && made != ZelvFourCC("bPro")) std::abort();
  if (profile) {
    ZelvString* description = nullptr;
    if (!Expected(ZelvGetProfileDescription(context, profile, &description))) std::abort();
    if (description) {
      char16_t text[64];
      uint32_t length = 0;
      // The capacity of 64 counts char16_t units, not bytes, and must match the array.
      if (!Expected(ZelvGetStringUnicode(context, description, text, &length, 64))) std::abort();
      ZelvRelease(context, description);
    }
    for (const ZelvTagEntry& e : profile->Tags()) {
      Step([&] { profile->TagType(e.signature); });
      Step([&] {
        ZelvTagData tag(*profile, e.signature);
        if (tag.Data()) {
          // If the reader throws, s was never set, so no string is left to release here.
          ZelvString* s =
              ZelvReadTextTag(context, tag.Data(), tag.Size(), profile->Header().platform, ZelvFourCC("desc"));
          s->Release();
        }
      });
    }
    Step([&] { profile->ContentChecksum(); });
    Step([&] { profile->ProfileID(); });
    Step([&] {
      uint8_t digest[16];
      profile->IdentityDigest(digest);
    });
    Step([&] { profile->ChannelCount(); });
    Step([&] { profile->CanBeSource(); });
    Step([&] { profile->CanBeDestination(); });
    Step([&] { profile->IsSceneReferredRGB(); });
    Step([&] { profile->Technology(); });
    Step([&] {
      uint16_t date[6];
      profile->CreationDate(date);
    });
    Step([&] { profile->RightsNotice()->Release(); });
    Step([&] {
      const uint32_t first = profile->Tags().front().signature;
      ZelvProfile* removed = profile->RemoveTag(first);
      // The length 4 leaves out the literal's closing NUL.
      ZelvProfile* added = removed->AddTag(first, 4, "abcd");
      added->Release();
      removed->Release();
    });
    // The profile goes before the context, which the release call still needs.
    ZelvRelease(context, profile);
  }
  ZelvTerminate(context);
  return 0;
}

}  // namespace profile_fuzz
