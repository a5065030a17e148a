// The engines a client may choose (options 'CMS ' and 'CMM '), and the
// transform that hands a conversion to the system's colour-matching module.
// This platform has no such module: the list holds the engine alone, and
// every request resolves to it.
#pragma once

#include <cstdint>

#include "color/engine/interface/ZelvRoot.h"
#include "color/engine/transforms/ZelvTransform.h"

struct ZelvString;
class ZelvProfile;

inline constexpr uint32_t kZelvSystemEngine = ZelvFourCC("icm2");

class ZelvEngineListEntry : public ZelvRoot {
 public:
  // Takes the one reference of `name`.
  ZelvEngineListEntry(ZelvGlobals* context, uint32_t engine, uint32_t option, ZelvString* name)
      : ZelvRoot(context), engine(engine), option(option), name(name) {}
  ~ZelvEngineListEntry() override;
  uint32_t engine;
  uint32_t option;
  ZelvString* name;
  ZelvEngineListEntry* next = nullptr;
};

class ZelvEngineList : public ZelvRoot {
 public:
  explicit ZelvEngineList(ZelvGlobals* context) : ZelvRoot(context) {}
  ~ZelvEngineList() override;
  // The built-in engine first, then what the system adds.
  static ZelvEngineList* Make(ZelvGlobals* context);
  // The context's list, made on first need.
  static ZelvEngineList& Of(ZelvGlobals* context);

  void Append(ZelvEngineListEntry* entry);
  // Keeps the first `fixed` entries and inserts in name order after them.
  void InsertSorted(ZelvEngineListEntry* entry, uint32_t fixed);
  // True when (engine, option) is listed; an engine listed without that
  // option gives option 0, an engine not listed gives (0, 0).
  bool Find(uint32_t& engine, uint32_t& option) const;

  uint32_t Count() const { return count_; }
  ZelvEngineListEntry* First() const { return first_; }

 private:
  uint32_t count_ = 0;
  ZelvEngineListEntry* first_ = nullptr;
};

// Corrects a requested engine and option to what the context has.
void ZelvResolveEngine(ZelvGlobals* context, uint32_t& engine, uint32_t& option);

// Whether a version 2 Lab profile's forward ('A2B0') or reverse ('B2A0')
// table is the two-point identity lut8, which the system module is given
// as the built-in Lab profile instead.
bool ZelvIsIdentityLabProfile(ZelvProfile& profile, uint32_t engine, uint32_t option, bool forward);

// The external pixel record of a colour space ('null' for none).
uint32_t ZelvExternalLayout(uint32_t space);

class ZelvExternalTransform : public ZelvTransform {
 public:
  ZelvExternalTransform(ZelvGlobals* context, uint32_t sourceSpace, uint32_t destinationSpace, bool sourceFlat,
                        bool destinationFlat);
  // A shared transform for the request, or 'uCMS' when its engine is not
  // the system module or that module is not present.
  static ZelvTransform* Make(ZelvProfile* source, ZelvProfile* destination, int32_t intent, uint32_t engine,
                             uint32_t option, bool blackPoint);

  bool TryApplyBuffers(const ZelvBufferDescriptor&, const ZelvBufferDescriptor&, uint32_t, uint32_t) override {
    return false;
  }
  void ApplyNative(const void* source, void* destination, uint32_t count, uint32_t sourceLayout,
                   uint32_t destinationLayout, ZelvRunState& state) override;
  bool CanOptimize() const override;
  bool CanSplitAcrossThreads() const override { return false; }

  uint32_t engine = 0, option = 0, intent = 0;
  uint8_t blackPoint = 0;
  uint32_t sourceChecksum = 0, destinationChecksum = 0;
};
