/*
 * Carries out the engine's C-style calls, handing the work to profiles, transforms, strings and
 * the profile database and turning exceptions into statuses. The usual path refuses a null result
 * pointer, clears the result, then runs a lambda through Entry, which holds the context's
 * recursive lock for the whole of the work. Creating and terminating a context stay outside Entry,
 * because the lock lives in the context itself. Options given when a transform is made, optimised
 * or applied are laid over a copy of the context's defaults and last for that call alone; options
 * given at creation change the defaults themselves.
 */
#include "color/engine/interface/ZelvEngine.h"

#include <cstring>
#include <mutex>
#include <string>

#include "color/engine/external/ZelvEngineList.h"
#include "color/engine/interface/ZelvSourceHelpers.h"
#include "color/engine/interface/ZelvUtilities.h"
#include "color/engine/profiles/ZelvBuiltinProfiles.h"
#include "color/engine/profiles/ZelvDatabase.h"
#include "color/engine/profiles/ZelvProfile.h"
#include "color/engine/profiles/ZelvString.h"
#include "color/engine/steps/ZelvEngineTransform.h"
#include "color/engine/transforms/ZelvDisplayProfile.h"
#include "color/engine/transforms/ZelvProfileAnalysis.h"
#include "color/engine/transforms/ZelvTransform.h"
#include "color/kernels/ZelvKernelTable.h"

using namespace zelv_status;

// A const at namespace scope has internal linkage in C++ unless it is declared extern, so both
// declarations need the word to name data defined elsewhere.
extern const uint32_t kZelvDefaultCMYKProfileSize;
extern const uint8_t kZelvDefaultCMYKProfile[];

const void* ZelvDefaultCMYKProfileData() { return kZelvDefaultCMYKProfile; }
uint32_t ZelvDefaultCMYKProfileSize() { return kZelvDefaultCMYKProfileSize; }

namespace {
using zelv_source::F;

// The common frame of an entry point: the context is checked, the work runs
// under its lock, and every exception becomes a status.
template <typename Work>
ZelvStatus Entry(ZelvGlobals* context, Work&& work) {
  try {
    // The check must come before the lock: Mutex() reads the context, and a null or stale handle
    // has to be refused before that.
    ZelvCheckGlobals(context);
    // The mutex is recursive because entry points nest: ZelvGetStandardProfile calls
    // ZelvGetMonitorProfile from inside its own Entry, on the same thread.
    std::lock_guard<std::recursive_mutex> lock(context->Mutex());
    work();
    return kOK;
  } catch (...) {
    return ZelvStatusOfCurrentException();
  }
}
}  // namespace

// Sends one exception through throw and catch. It carries kOK, so a working round trip reads as
// success, while an exception that arrives as another type, or does not arrive, ends at kGeneral.
ZelvStatus ZelvExceptionSelfTest() {
  try {
    ThrowZelvException(kOK);
  } catch (const ZelvException& e) {
    return e.code;
  } catch (...) {
  }
  return kGeneral;
}

ZelvStatus ZelvCreate(const ZelvCreateOptions* record, ZelvGlobals** out, bool selfTest,
                      const ZelvOptionList* options) {
  if (!out) return kParm;
  *out = nullptr;
  // Runs before anything is allocated, so a failure here leaves nothing to undo.
  if (selfTest && ZelvExceptionSelfTest() != 0) return kGeneral;
  ZelvCreateOptions working{};
  if (record) {
    // Versions 1 and 2 are accepted. Whatever a version 1 record holds in reserveMemory is
    // ignored, and the working copy goes on as version 2, so the context sees one form only.
    if (record->version != 1 && record->version != 2) return kVersion;
    working = *record;
    if (record->version == 1) working.reserveMemory = nullptr;
    working.version = 2;
  }
  ZelvGlobals* context = nullptr;
  try {
    // The context's own block comes from the same allocator that its constructor takes from
    // `working`, so one pair of callbacks serves the context and its later allocations.
    context = ZelvNew<ZelvGlobals>(ZelvGlobals::AllocatorFor(working), working);
    *out = context;
    std::lock_guard<std::recursive_mutex> lock(context->Mutex());
    // Only allows threads ('MPS ' 0 among the options takes that back): the
    // pool itself starts at the first threaded run, under the options set
    // here, so 'mThr' bounds it.
    context->StartThreads();
    // This changes the context's lasting defaults, which later calls copy. An option that throws
    // here discards the whole context in the handler below.
    context->Defaults().Apply(context, options);
    ZelvGlobalSetUpOnce();
    return kOK;
  } catch (...) {
    // The status is taken before the clean-up. The lock guard belongs to the try block, so the
    // mutex is already released when Terminate frees the context that contains it. If the
    // constructor itself threw, `context` is still null and there is nothing to terminate.
    const ZelvStatus s = ZelvStatusOfCurrentException();
    if (context) ZelvGlobals::Terminate(context);
    *out = nullptr;
    return s;
  }
}

// Runs the exception self-test and takes no options; ZelvInitializeWithOptions does the reverse.
ZelvStatus ZelvInitialize(ZelvGlobals** out, const ZelvCreateOptions* record) {
  return ZelvCreate(record, out, true, nullptr);
}

ZelvStatus ZelvInitializeWithOptions(ZelvGlobals** out, const ZelvCreateOptions* record,
                                     const ZelvOptionList* options) {
  return ZelvCreate(record, out, false, options);
}

// Entry cannot be used here: its guard would unlock a mutex inside the freed context. The caller
// must therefore see to it that no other thread is still working in this context.
ZelvStatus ZelvTerminate(ZelvGlobals* context) {
  try {
    ZelvCheckGlobals(context);
    ZelvGlobals::Terminate(context);
    return kOK;
  } catch (...) {
    return ZelvStatusOfCurrentException();
  }
}

ZelvStatus ZelvMakeProfileFromMemory(ZelvGlobals* context, ZelvProfile** out, const void* bytes, uint32_t length) {
  if (!out || !bytes) return kParm;
  *out = nullptr;
  // An ICC header takes 128 bytes, so 127 are refused at once, before the context is looked at,
  // and 128 go on to MakeCopy.
  if (length < 128) return kBadProfile;
  return Entry(context, [&] {
    ZelvHold<ZelvProfile> made(ZelvMemoryProfile::MakeCopy(context, bytes, length));
    // A large embedded profile is shared with an installed copy of it, so
    // that its transforms and analysis are reused; any failure here keeps
    // the new profile.
    if (made->Header().size > 8192) {
      // The inner try keeps a failed search from failing the call: control falls through to
      // handing out `made`.
      try {
        ZelvHold<ZelvString> description(made->Description());
        ZelvHold<ZelvProfile> known(ZelvDatabase::Of(context).FindEquivalent(*description.Get()));
        // A matching description only finds a candidate; SameAs must confirm it. The pointer test
        // leaves out the case where the search returns the new profile itself.
        if (known.Get() && known.Get() != made.Get() && known->SameAs(*made.Get())) {
          *out = known.Take();
          return;
        }
      } catch (...) {
      }
    }
    *out = made.Take();
  });
}

ZelvStatus ZelvMakeProfileFromFile(ZelvGlobals* context, ZelvProfile** out, const char* path) {
  if (!out || !path) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    // Any length; a path that does not convert is refused rather than
    // opened as an empty (relative) name.
    std::u16string wide;
    if (!ZelvAnsiToUTF16(path, wide) || wide.empty()) ThrowZelvException(kParm);
    // Device-model profiles need the system colour module's conversion,
    // which this engine does not have: the conversion fails.
    ThrowZelvException(kUnsupportedProfile);
  });
}

ZelvStatus ZelvGetStandardProfile(ZelvGlobals* context, ZelvProfile** out, uint32_t code) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    // Three outcomes for codes without a profile: the 'w' codes are a parameter error, the 'sys'
    // codes have no standard profile, and a code unknown to ZelvStandardProfile gives that same
    // status through its null result.
    switch (code) {
      case F("wCMY"):
      case F("wGry"):
      case F("wRGB"): ThrowZelvException(kParm);
      case F("sysC"):
      case F("sysG"):
      case F("sysI"):
      case F("sysO"):
      case F("sysP"):
      case F("sysR"): ThrowZelvException(kNoStandardProfile);
      case F("mRGB"): {
        const ZelvStatus status = ZelvGetMonitorProfile(context, out);
        // The nested call returns a status, so it is thrown again for the outer Entry to report.
        if (status) ThrowZelvException(status);
        break;
      }
      default:
        *out = ZelvStandardProfile(context, code);
        if (!*out) ThrowZelvException(kNoStandardProfile);
    }
  });
}

// Goes from cheap to costly: same content, colour space, identity digest, cached answer, and only
// then a comparison by conversion. Just the last step's answer is cached, whether true or false.
ZelvStatus ZelvProfilesEquivalent(ZelvGlobals* context, ZelvProfile* a, ZelvProfile* b, uint32_t* equivalent) {
  if (!equivalent) return kParm;
  *equivalent = 0;
  uint32_t same = 0;
  // This call also checks both profile handles, so the lambda below can use them without checking
  // again.
  if (ZelvStatus s = ZelvProfilesSameContent(context, a, b, &same)) return s;
  if (same) {
    *equivalent = 1;
    return kOK;
  }
  return Entry(context, [&] {
    if (a->ColorSpace() != b->ColorSpace()) return;
    uint8_t da[16], db[16];
    // Digests count only when both profiles supply one; otherwise the comparison goes on.
    if (a->IdentityDigest(da) && b->IdentityDigest(db) && std::memcmp(da, db, 16) == 0) {
      *equivalent = 1;
      return;
    }
    bool answer = false;
    // The cache belongs to `b` and is looked up by `a`, so a call with the two swapped consults
    // the other profile's cache.
    if (b->EquivalenceCacheFind(*a, answer)) {
      *equivalent = answer;
      return;
    }
    switch (a->ColorSpace()) {
      case F("CMYK"):
      case F("Lab "):
      case F("XYZ "): answer = ProfilesConvertAlike(*a, *b); break;
      case F("GRAY"): {
        const uint32_t ca = a->DeviceClass(), cb = b->DeviceClass();
        // A grey display profile and a grey printer profile are never alike, in either order:
        // 'mntr' with 'prtr' sets `mixed`, and the conversion test is skipped.
        const bool mixed = (ca == F("mntr") && cb == F("prtr")) || (ca == F("prtr") && cb == F("mntr"));
        answer = !mixed && ProfilesConvertAlike(*a, *b);
        break;
      }
      case F("RGB "):
        // Two profiles that both pass the same likeness test are alike without further work; the
        // conversion comparison runs only when neither pair matches.
        answer = (IsColorMatchRGBLike(*a) && IsColorMatchRGBLike(*b)) || (IsSRGBLike(*a) && IsSRGBLike(*b)) ||
                 ProfilesConvertAlike(*a, *b);
        break;
      default: answer = false;
    }
    b->EquivalenceCacheAdd(*a, answer);
    *equivalent = answer;
  });
}

ZelvStatus ZelvGetRGBProfileInfo(ZelvGlobals* context, ZelvProfile* profile, ZelvRGBModel* model, uint32_t* ok) {
  if (ok) *ok = 0;
  ZelvStatus status = Entry(context, [&] {
    ZelvCheckObject(profile, context);
    if (!model) ThrowZelvException(kParm);
    const bool exact = EstimateRGBModel(*profile, *model);
    if (ok) *ok = exact;
  });
  // A parameter error and memory failures keep their status; any other failure is reported as a
  // bad profile.
  if (status && status != kParm && !ZelvIsMemoryClass(status)) status = kBadProfile;
  return status;
}

ZelvStatus ZelvFindEquivalentProfile(ZelvGlobals* context, ZelvProfile** out, ZelvString* description) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    ZelvCheckObject(description, context);
    *out = ZelvDatabase::Of(context).FindEquivalent(*description);
    if (!*out) ThrowZelvException(kMissingProfile);
  });
}

ZelvStatus ZelvGetDefaultMonitorProfile(ZelvGlobals* context, ZelvProfile** out) {
  if (!out) return kParm;
  try {
    *out = ZelvStandardProfile(context, F("sRGB"));
    return kOK;
  } catch (...) {
    return ZelvStatusOfCurrentException();
  }
}

ZelvStatus ZelvGetMonitorProfile(ZelvGlobals* context, ZelvProfile** out) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    try {
      // A null context argument aside, nothing here is final: a null result, a space other than
      // RGB or a failed usability check all lead to the default below. With verifyMonitor off, the
      // usability check is skipped.
      ZelvHold<ZelvProfile> display(ZelvLoadSystemMonitorProfile(context, nullptr));
      if (display.Get() && display->ColorSpace() == F("RGB ") &&
          (!context->Defaults().verifyMonitor || ZelvIsDisplayUsableCached(*display.Get()))) {
        *out = display.Take();
        return;
      }
    } catch (const ZelvException& e) {
      // Only memory failures are reported; any other leaves the default.
      if (ZelvIsMemoryClass(e.code)) throw;
    }
    const ZelvStatus status = ZelvGetDefaultMonitorProfile(context, out);
    if (status) ThrowZelvException(status);
  });
}

ZelvStatus ZelvMakeRGBProfile(ZelvGlobals* context, ZelvProfile** out, const ZelvRGBChromaticities* record,
                              int32_t intent, ZelvString* description) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    if (description) ZelvCheckObject(description, context);
    if (!record) ThrowZelvException(kParm);
    ZelvRGBModel model;
    // Chromaticities that yield no model get the same status as a null record.
    if (!ModelFromChromaticities(*record, model)) ThrowZelvException(kParm);
    *out = ZelvMakeRGBDisplayProfile(context, model, intent == -1 ? 1u : uint32_t(intent), description, nullptr);
  });
}

ZelvStatus ZelvGetProfileDataSize(ZelvGlobals* context, ZelvProfile* profile, uint32_t* size) {
  if (!size) return kParm;
  *size = 0;
  return Entry(context, [&] {
    ZelvCheckObject(profile, context);
    *size = profile->Size();
  });
}

ZelvStatus ZelvGetProfileData(ZelvGlobals* context, ZelvProfile* profile, void* buffer) {
  return Entry(context, [&] {
    ZelvCheckObject(profile, context);
    if (!buffer) ThrowZelvException(kParm);
    // Writes the whole profile and has no capacity to check against, so the buffer must hold at
    // least the size that ZelvGetProfileDataSize reports.
    profile->ReadBytes(0, profile->Size(), buffer);
  });
}

ZelvStatus ZelvGetProfileColorSpace(ZelvGlobals* context, ZelvProfile* profile, uint32_t* space) {
  if (!space) return kParm;
  *space = 0;
  return Entry(context, [&] {
    ZelvCheckObject(profile, context);
    *space = profile->ColorSpace();
  });
}

ZelvStatus ZelvGetProfileDescription(ZelvGlobals* context, ZelvProfile* profile, ZelvString** out) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    ZelvCheckObject(profile, context);
    *out = profile->Description();
  });
}

ZelvStatus ZelvGetStringUnicode(ZelvGlobals* context, ZelvString* string, char16_t* buffer, uint32_t* length,
                                uint32_t capacity) {
  ZelvStatus s = Entry(context, [&] {
    ZelvCheckObject(string, context);
    // Either pointer may be null, but not both, as the call would then have nowhere to put a
    // result.
    if (!buffer && !length) ThrowZelvException(kParm);
    // No room for even the terminator.
    if (buffer && capacity == 0) ThrowZelvException(kParm);
    string->CopyUnicode(buffer, capacity, length);
  });
  // On overflow, what CopyUnicode left in the outputs is kept. Any other failure leaves length 0
  // and an empty string, written only if the buffer has room.
  if (s != kOK && s != kStringOverflow) {
    if (length) *length = 0;
    if (buffer && capacity) buffer[0] = 0;
  }
  return s;
}

ZelvStatus ZelvProfilesSameContent(ZelvGlobals* context, ZelvProfile* a, ZelvProfile* b, uint32_t* same) {
  if (!same) return kParm;
  *same = 0;
  return Entry(context, [&] {
    ZelvCheckObject(a, context);
    ZelvCheckObject(b, context);
    *same = a->SameContent(*b);
  });
}

ZelvStatus ZelvRetain(ZelvGlobals* context, void* object) {
  return Entry(context, [&] {
    ZelvCheckObject(object, context);
    // A static_cast from void* adjusts no address, so a handle must point at the object's
    // ZelvPooled part.
    static_cast<ZelvPooled*>(object)->Retain();
  });
}

ZelvStatus ZelvRelease(ZelvGlobals* context, void* object) {
  return Entry(context, [&] {
    ZelvCheckObject(object, context);
    static_cast<ZelvPooled*>(object)->Release();
  });
}

ZelvStatus ZelvMakeTransform(ZelvGlobals* context, ZelvTransform** out, ZelvProfile* source, ZelvProfile* destination,
                             int32_t intent, const ZelvOptionList* options) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    ZelvCheckObject(source, context);
    if (destination) ZelvCheckObject(destination, context);
    ZelvOptions o = context->Defaults();
    o.Apply(context, options);
    if (intent == -1) intent = int32_t(source->Header().renderingIntent);
    // Must follow the line that resolves -1: a source whose header says 3 then loses black point
    // compensation just as an explicit 3 does.
    if (intent == 3) o.keepBlackPointCompensation = 0;
    ZelvTransformOptions t;
    t.kptc = o.keepBlackPointCompensation;
    t.kprs = o.keepPreserve;
    t.ppok = o.preservePureBlack;
    t.pall = o.preserveAllBlack;
    t.gr2k = o.grayToBlack;
    t.ovrn = o.overRange;
    t.fppf = o.floatPrecision;
    t.rndr = o.rendering;
    t.rle = o.runLength;
    t.engine = o.engine;
    t.engineOption = o.engineOption;
    // Comes before the build because the builder and the wrapper search both take these two
    // fields.
    ZelvResolveEngine(context, t.engine, t.engineOption);
    ZelvHold<ZelvTransform> built(ZelvMakeProfileTransform(source, destination, intent, t, 0));
    // A transform that does nothing is handed out bare, even when shared wrappers are on.
    if (o.sharedWrappers && !built->IsNOP()) {
      *out = ZelvBinaryWrapper::Find(built.Get(), source, destination, uint32_t(intent), t.kptc, t.engine,
                                     t.engineOption, 0);
    } else {
      *out = built.Take();
    }
  });
}

ZelvStatus ZelvOptimizeTransform(ZelvGlobals* context, ZelvTransform** out, ZelvTransform* transform,
                                 const ZelvOptionList* options) {
  if (!out) return kParm;
  *out = nullptr;
  return Entry(context, [&] {
    ZelvCheckObject(transform, context);
    ZelvOptions o = context->Defaults();
    o.Apply(context, options);
    if (!transform->CanOptimize()) {
      // The caller gets the same object with one more reference, so both handles need their own
      // release.
      transform->Retain();
      *out = transform;
      return;
    }
    // Level 100 selects quality, 99 does not.
    const bool quality = o.optimizeLevel >= 100;
    if (!o.sharedWrappers) {
      *out = transform->MakeOptimized(quality);
      return;
    }
    // Looking first saves building an optimised form that already exists. Entry's lock covers the
    // search, the build and the Find that follows.
    if ((*out = ZelvOptimizedWrapper::Lookup(transform, quality))) return;
    ZelvHold<ZelvTransform> optimized(transform->MakeOptimized(quality));
    *out = ZelvOptimizedWrapper::Find(optimized.Get(), transform, quality);
  });
}

namespace {
void ApplyCommon(ZelvGlobals* context, const ZelvOptionList* options, uint32_t& flags) {
  ZelvOptions o = context->Defaults();
  o.Apply(context, options);
  // Going back to seed 1, the value a new context starts with, makes dithered runs repeat. With
  // threads on, the seed is left alone.
  if (o.restartDither && o.dither && !context->HasThreads()) context->RunState().ditherSeed = 1;
  flags = o.ApplyFlags();
}
}  // namespace

ZelvStatus ZelvApplyTransformRun(ZelvGlobals* context, ZelvTransform* transform, const void* source, void* destination,
                                 uint32_t count, uint32_t sourceLayout, uint32_t destinationLayout,
                                 const ZelvOptionList* options) {
  if (!destination) return kParm;
  // A null source passes only with the 'null' layout; a null destination never does.
  if (!source && sourceLayout != F("null")) return kParm;
  return Entry(context, [&] {
    ZelvCheckObject(transform, context);
    uint32_t flags = 0;
    ApplyCommon(context, options, flags);
    transform->ApplyRun(source, destination, count, sourceLayout, destinationLayout, flags);
  });
}

ZelvStatus ZelvApplyTransform(ZelvGlobals* context, ZelvTransform* transform, const ZelvBufferDescriptor* source,
                              const ZelvBufferDescriptor* destination, uint32_t rows, uint32_t columns,
                              const ZelvOptionList* options) {
  if (!source || !destination) return kParm;
  // These checks run ahead of Entry and so need their own handler; a misaligned buffer is reported
  // before a bad context.
  try {
    ZelvCheckBufferAlignment(*source);
    ZelvCheckBufferAlignment(*destination);
  } catch (...) {
    return ZelvStatusOfCurrentException();
  }
  return Entry(context, [&] {
    ZelvCheckObject(transform, context);
    uint32_t flags = 0;
    ApplyCommon(context, options, flags);
    transform->Apply(*source, *destination, rows, columns, flags);
  });
}
