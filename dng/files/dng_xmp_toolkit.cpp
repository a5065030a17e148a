/*
 * Wraps the XMP toolkit's SXMPMeta tree in the SDK's own string, list, memory and exception types.
 * An object holds at most one tree: lookups without one report nothing found, while writers go
 * through GetMeta, which creates the tree and starts the toolkit on demand. The toolkit itself is
 * process-wide state, started and stopped under one mutex. Most toolkit calls run inside one of
 * two helpers that decide whether a failure becomes an SDK exception or a fallback value. Text
 * setters differ in whether they clean the text first: Set and SetStructField pass it on as given.
 */
#include "dng/files/dng_xmp_toolkit.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "dng/files/dng_xmp.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "dng/foundation/dng_memory.h"
#include "dng/foundation/dng_string.h"
#include "dng/foundation/dng_string_list.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_NamespaceTable.h"
#include "xmp/XMP_PacketOptions.h"

const char* const XMP_NS_TIFF = kXMP_NS_TIFF;
const char* const XMP_NS_EXIF = kXMP_NS_EXIF;
const char* const XMP_NS_AUX = kXMP_NS_EXIF_Aux;
const char* const XMP_NS_DC = kXMP_NS_DC;
const char* const XMP_NS_XAP = kXMP_NS_XMP;
const char* const XMP_NS_GRAVENMOR = kXMP_NS_Gravenmor;
const char* const XMP_NS_IPTC = kXMP_NS_IPTCCore;
// This and the three names below are joined to kXMP_NamespaceRoot by literal concatenation, so
// that macro must stay a string literal. They are the ones InitializeSDK registers itself; a new
// name of this kind needs an entry there too.
const char* const XMP_NS_WZX = kXMP_NamespaceRoot "/sabrel-settings-experimental/1.0/";
const char* const XMP_NS_WZSS = kXMP_NamespaceRoot "/brenvar-saved-settings/1.0/";
const char* const XMP_NS_CAMERA_PROFILE = kXMP_NamespaceRoot "/gravenmor/1.0/camera-profile";
const char* const XMP_NS_DNG = kXMP_NamespaceRoot "/dng/1.0/";

namespace {

// The toolkit starts lazily on whichever thread first needs it: the flag is
// read without the lock, set and cleared only under it.
std::atomic<bool> gInitialized{false};
std::mutex gInitializeMutex;

constexpr XMP_OptionBits kOmitPacketWrapper = 0x10;
constexpr XMP_OptionBits kCompact = 0x40;
// Shares the value 0x200 with kArray. This one is a serialization option, kArray a property
// option, so the two must not be mixed in one option word.
constexpr XMP_OptionBits kExactLength = 0x200;
constexpr XMP_OptionBits kStruct = 0x100;
constexpr XMP_OptionBits kArray = 0x200;
constexpr XMP_OptionBits kOrdered = 0x400;
// A mask over bits 0x100 to 0x1000, which takes in kStruct, kArray and kOrdered. A node with none
// of these bits is a simple value.
constexpr XMP_OptionBits kComposite = 0x1F00;
constexpr uint32 kJPEGPacketLimit = 65504;

// The three catch rules. Raise: memory full for the standard allocator's
// failure, our own exceptions unchanged, anything else a program error.
template <class F>
auto RaiseToolkitFailure(F&& f) -> decltype(f()) {
  // The handler for dng_exception has to precede the catch-all, or a user cancel raised inside f
  // would turn into a program error.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  } catch (const dng_exception&) {
    throw;
  } catch (...) {
    dng_throw_program_error("XMP toolkit failure");
  }
}

// Absorb: the toolkit's failures give the fallback; memory full still rises.
template <class R, class F>
R AbsorbToolkitFailure(R fallback, F&& f) {
  // A dng_exception also passes through unchanged, so the fallback stands only for other failures.
  // R is deduced from the fallback alone and f's result is converted to it, hence the typed
  // int32(0) in CountArrayItems.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    dng_throw_memory_full();
  } catch (const dng_exception&) {
    throw;
  } catch (...) {
    return fallback;
  }
}

}  // namespace

// A null fMeta means there is no XMP at all, which differs from a tree without properties:
// Serialize returns null for the former without asking the toolkit.
struct dng_xmp_toolkit::dng_xmp_private {
  std::unique_ptr<SXMPMeta> fMeta;
};

dng_xmp_toolkit::dng_xmp_toolkit() : fPrivate(std::make_unique<dng_xmp_private>()) {}

// Copying an SXMPMeta only adds a reference to the same tree, so Clone is needed to keep later
// edits of one object out of the other.
dng_xmp_toolkit::dng_xmp_toolkit(const dng_xmp_toolkit& sdk) : fPrivate(std::make_unique<dng_xmp_private>()) {
  if (sdk.HasMeta()) {
    RaiseToolkitFailure([&] { fPrivate->fMeta = std::make_unique<SXMPMeta>(sdk.fPrivate->fMeta->Clone()); });
  }
}

dng_xmp_toolkit::~dng_xmp_toolkit() = default;

// extraNamespaces is an array ended by an entry with a null fullName. Both arguments count only in
// the call that really starts the toolkit; later calls return at once and ignore them. Since
// MakeMeta calls this without arguments, a caller with its own namespaces or software text must
// get here before the first tree is made.
void dng_xmp_toolkit::InitializeSDK(const dng_xmp_namespace* extraNamespaces, const char* software) {
  if (gInitialized.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> guard(gInitializeMutex);
  // Another thread may have finished the start while this one waited for the lock. Relaxed order
  // is enough because the mutex already orders the accesses.
  if (gInitialized.load(std::memory_order_relaxed)) return;
  RaiseToolkitFailure([&] {
    if (!SXMPMeta::Initialize()) dng_throw_program_error("XMP toolkit did not start");
    const dng_xmp_namespace own[] = {
        {XMP_NS_WZX, "wzx"}, {XMP_NS_WZSS, "wzss"}, {XMP_NS_CAMERA_PROFILE, "stCamera"}, {XMP_NS_DNG, "dng"}};
    for (const auto& entry : own) SXMPMeta::RegisterNamespace(entry.fullName, entry.shortName, nullptr);
    if (extraNamespaces) {
      for (const dng_xmp_namespace* entry = extraNamespaces; entry->fullName; ++entry) {
        SXMPMeta::RegisterNamespace(entry->fullName, entry->shortName, nullptr);
      }
    }
    if (!SXMPFiles::Initialize()) dng_throw_program_error("XMP file handlers did not start");
    if (software) SXMPMeta::SetGlobalText(software);
  });
  // Set last, with release order, so a thread that reads true without the lock also sees the
  // finished registration. If a step above throws, the flag stays false and the next call runs the
  // whole start again.
  gInitialized.store(true, std::memory_order_release);
}

// Stops the two parts in reverse order of their start. Trees still held by objects are not tracked
// here, so they have to be cleared beforehand. A later InitializeSDK can start the toolkit again.
void dng_xmp_toolkit::TerminateSDK() {
  std::lock_guard<std::mutex> guard(gInitializeMutex);
  if (!gInitialized.load(std::memory_order_relaxed)) return;
  SXMPFiles::Terminate();
  SXMPMeta::Terminate();
  gInitialized.store(false, std::memory_order_release);
}

bool dng_xmp_toolkit::IsInitialized() { return gInitialized.load(std::memory_order_acquire); }

bool dng_xmp_toolkit::HasMeta() const { return fPrivate->fMeta != nullptr; }

void dng_xmp_toolkit::ClearMeta() { fPrivate->fMeta.reset(); }

// Discards the current tree first, so a failure afterwards leaves the object without one. The
// toolkit must be running before an SXMPMeta is constructed.
void dng_xmp_toolkit::MakeMeta() {
  ClearMeta();
  InitializeSDK();
  RaiseToolkitFailure([&] { fPrivate->fMeta = std::make_unique<SXMPMeta>(); });
}

// The reference is good only until ClearMeta, MakeMeta or Parse replaces the tree.
TXMPMeta<std::string>& dng_xmp_toolkit::GetMeta() {
  if (!HasMeta()) MakeMeta();
  return *fPrivate->fMeta;
}

// The old tree is gone even when parsing fails, and no half-read tree is left behind.
// RaiseToolkitFailure reports a toolkit error as a program error, which becomes bad format here
// unless the host counts the code as transient.
void dng_xmp_toolkit::Parse(dng_host& host, const char* buffer, uint32 count) {
  try {
    MakeMeta();
    RaiseToolkitFailure([&] { fPrivate->fMeta->ParseFromBuffer(buffer, count, 0); });
  } catch (const dng_exception& e) {
    ClearMeta();
    if (host.IsTransientError(e.ErrorCode())) throw;
    dng_throw_bad_format("XMP packet does not parse");
  }
}

std::unique_ptr<dng_memory_block> dng_xmp_toolkit::Serialize(dng_memory_allocator& allocator, bool asPacket,
                                                             uint32 targetBytes, uint32 padBytes, bool forJPEG,
                                                             bool compact) const {
  if (!HasMeta()) return nullptr;
  const SXMPMeta& meta = *fPrivate->fMeta;
  const XMP_OptionBits options = compact ? kCompact : 0;
  std::string result;
  bool done = false;
  // With kExactLength the size argument is the length of the whole packet; in the plain call below
  // it is only the padding. Without asPacket both sizes are ignored.
  if (asPacket && targetBytes != 0) {
    try {
      meta.SerializeToBuffer(&result, options | kExactLength, targetBytes, " ");
      done = true;
    } catch (const std::bad_alloc&) {
      dng_throw_memory_full();
    } catch (...) {
      // Too big for the requested size: an ordinary packet, as if no size
      // had been asked for.
      targetBytes = 0;
    }
  }
  if (!done) {
    RaiseToolkitFailure([&] {
      if (asPacket) {
        meta.SerializeToBuffer(&result, options, padBytes, " ");
      } else {
        meta.SerializeToBuffer(&result, options | kOmitPacketWrapper, 0, " ");
      }
    });
    // Only padding can be given up to meet the limit. With padBytes 4096 and a result of 67000
    // bytes the excess is 1496, so the second pass pads 2600 and lands on 65504. An excess of 5000
    // is more than the padding, which drops to 1, and the packet stays above the limit.
    if (forJPEG && asPacket && padBytes != 0 && targetBytes <= kJPEGPacketLimit && result.size() > kJPEGPacketLimit) {
      const uint64 excess = result.size() - kJPEGPacketLimit;
      // The toolkit reads a padding of 0 as its default of 2048 bytes: the
      // smallest padding it writes is one line end.
      const uint32 padding = excess >= padBytes ? 1 : padBytes - static_cast<uint32>(excess);
      RaiseToolkitFailure([&] { meta.SerializeToBuffer(&result, options, padding, " "); });
    }
  }
  if (result.empty()) return nullptr;
  // The block holds exactly the serialized bytes with no terminating zero, so readers must use its
  // size.
  std::unique_ptr<dng_memory_block> block = allocator.Allocate(result.size());
  std::memcpy(block->Buffer(), result.data(), result.size());
  return block;
}

void dng_xmp_toolkit::MergeFromJPEG(const dng_xmp_toolkit& xmp) {
  if (!xmp.HasMeta()) return;
  SXMPMeta& meta = GetMeta();
  RaiseToolkitFailure([&] { SXMPMeta::MergeFromJPEG(&meta, *xmp.fPrivate->fMeta); });
}

// s is written only on success, so a caller can preload it with a default.
bool dng_xmp_toolkit::GetString(const char* ns, const char* path, dng_utf8_string& s) const {
  if (!HasMeta()) return false;
  return AbsorbToolkitFailure(false, [&] {
    std::string value;
    if (!fPrivate->fMeta->GetProperty(ns, path, &value, nullptr)) return false;
    s.Set(value.c_str());
    return true;
  });
}

// The first failure is swallowed and the second is raised. By then the old node has been removed,
// so an exception from here can leave the property missing.
void dng_xmp_toolkit::Set(const char* ns, const char* path, const char* text) {
  SXMPMeta& meta = GetMeta();
  const bool first = AbsorbToolkitFailure(false, [&] {
    meta.SetProperty(ns, path, text, 0);
    return true;
  });
  if (first) return;
  // A node of another kind may stand in the way: replace it.
  Remove(ns, path);
  RaiseToolkitFailure([&] { meta.SetProperty(ns, path, text, 0); });
}

// Line endings are unified first, then the control characters below 0x20 other than line breaks
// are dropped. Tabs go too: "A\tB" becomes "AB".
dng_utf8_string dng_xmp_toolkit::CleanText(const dng_utf8_string& s) {
  dng_utf8_string clean(s);
  clean.SetLineEndings('\n');
  const char* in = clean.Get();
  std::string out;
  out.reserve(std::strlen(in));
  for (; *in; ++in) {
    // The unsigned cast keeps UTF-8 text intact: where char is signed, a byte such as 0xC3 would
    // be negative and fail the test below.
    const unsigned char c = static_cast<unsigned char>(*in);
    if (c >= 0x20 || c == '\n' || c == '\r') out.push_back(*in);
  }
  clean.Set(out.c_str());
  return clean;
}

void dng_xmp_toolkit::SetCleanString(const char* ns, const char* path, const dng_utf8_string& s) {
  Set(ns, path, CleanText(s).Get());
}

// Unlike the lookups built on AbsorbToolkitFailure, this one reports every exception, exhausted
// memory included, as absent.
bool dng_xmp_toolkit::Exists(const char* ns, const char* path) const {
  if (!HasMeta()) return false;
  try {
    return fPrivate->fMeta->DoesPropertyExist(ns, path);
  } catch (...) {
    return false;
  }
}

// Deleting a property that does not exist is no error for the toolkit, so setters can call this
// without asking Exists first.
void dng_xmp_toolkit::Remove(const char* ns, const char* path) {
  if (!HasMeta()) return;
  RaiseToolkitFailure([&] { fPrivate->fMeta->DeleteProperty(ns, path); });
}

void dng_xmp_toolkit::RemoveProperties(const char* ns) {
  if (!HasMeta()) return;
  RaiseToolkitFailure([&] { XMPTreeUtils::RemoveProperties(fPrivate->fMeta.get(), ns); });
}

bool dng_xmp_toolkit::HasNameSpace(const char* ns) const {
  if (!HasMeta()) return false;
  // The iterator is confined to ns, so a single successful step proves the namespace has content.
  // A toolkit failure is raised here, not read as false.
  return RaiseToolkitFailure([&] {
    SXMPIterator iter(*fPrivate->fMeta, ns);
    std::string nsOut, path;
    return iter.Next(&nsOut, &path);
  });
}

bool dng_xmp_toolkit::IsEmptyString(const char* ns, const char* path) const {
  if (!HasMeta()) return false;
  return AbsorbToolkitFailure(false, [&] {
    std::string value;
    XMP_OptionBits options = 0;
    if (!fPrivate->fMeta->GetProperty(ns, path, &value, &options)) return false;
    // Arrays and structs also come back with an empty value, so the option bits must be checked
    // before the text. A missing property does not count as empty.
    return (options & kComposite) == 0 && value.empty();
  });
}

bool dng_xmp_toolkit::IsEmptyArray(const char* ns, const char* path) const {
  if (!HasMeta()) return false;
  return AbsorbToolkitFailure(false, [&] {
    std::string value;
    XMP_OptionBits options = 0;
    if (!fPrivate->fMeta->GetProperty(ns, path, &value, &options)) return false;
    if ((options & kArray) == 0) return false;
    // Array items count from 1. No items, or a single simple item with empty text, counts as
    // empty; two empty items, or one struct item, do not.
    if (!fPrivate->fMeta->GetArrayItem(ns, path, 1, &value, &options)) return true;
    if ((options & kComposite) != 0 || !value.empty()) return false;
    return !fPrivate->fMeta->GetArrayItem(ns, path, 2, &value, &options);
  });
}

void dng_xmp_toolkit::IteratePaths(dng_xmp& xmp, const char* ns) {
  if (!HasMeta()) return;
  RaiseToolkitFailure([&] {
    // Collected first: removing nodes under a live iterator is not allowed.
    std::vector<std::pair<std::string, std::string>> nodes;
    {
      SXMPIterator iter(*fPrivate->fMeta, ns);
      std::string nsOut, path;
      while (iter.Next(&nsOut, &path)) nodes.emplace_back(nsOut, path);
    }
    // The list is a snapshot, so RemoveEmptyStringOrArray may be given the path of an item whose
    // array was removed a step earlier.
    for (const auto& node : nodes) xmp.RemoveEmptyStringOrArray(node.first.c_str(), node.second.c_str());
  });
}

int32 dng_xmp_toolkit::CountArrayItems(const char* ns, const char* path) const {
  if (!HasMeta()) return 0;
  return AbsorbToolkitFailure(int32(0), [&] { return static_cast<int32>(fPrivate->fMeta->CountArrayItems(ns, path)); });
}

// The bag or ordered form tells the toolkit what to create when the array does not exist yet.
void dng_xmp_toolkit::AppendArrayItem(const char* ns, const char* arrayName, const char* itemValue, bool isBag,
                                      bool propIsStruct) {
  SXMPMeta& meta = GetMeta();
  RaiseToolkitFailure(
      [&] { meta.AppendArrayItem(ns, arrayName, isBag ? kArray : kOrdered, itemValue, propIsStruct ? kStruct : 0); });
}

// Items are appended to whatever list already holds. The result is true once at least one item was
// read: if the third item fails, the first two stay in the list and the call still succeeds.
bool dng_xmp_toolkit::GetStringList(const char* ns, const char* path, dng_string_list& list) const {
  if (!HasMeta()) return false;
  bool any = false;
  return AbsorbToolkitFailure(false, [&] {
    try {
      std::string value;
      for (XMP_Index index = 1; fPrivate->fMeta->GetArrayItem(ns, path, index, &value, nullptr); ++index) {
        list.Append(dng_utf8_string(value.c_str()));
        any = true;
      }
    } catch (const XMP_Error&) {
      // Items read before the failure are kept.
    }
    return any;
  });
}

// Replaces the property instead of extending it. An empty list just removes it, and returns before
// GetMeta would create a tree.
void dng_xmp_toolkit::SetStringList(const char* ns, const char* path, const dng_string_list& list, bool isBag) {
  Remove(ns, path);
  if (list.Count() == 0) return;
  SXMPMeta& meta = GetMeta();
  RaiseToolkitFailure([&] {
    for (uint32 i = 0; i < list.Count(); ++i) {
      meta.AppendArrayItem(ns, path, isBag ? kArray : kOrdered, CleanText(list[i]).Get(), 0);
    }
  });
}

// A dry run of the loop in GetStringList: if reading any item throws, the whole property is
// dropped. The Exists test also guarantees the tree that the lambda dereferences.
void dng_xmp_toolkit::ValidateStringList(const char* ns, const char* path) {
  if (!Exists(ns, path)) return;
  const bool readable = AbsorbToolkitFailure(false, [&] {
    std::string value;
    for (XMP_Index index = 1; fPrivate->fMeta->GetArrayItem(ns, path, index, &value, nullptr); ++index) {
    }
    return true;
  });
  if (!readable) Remove(ns, path);
}

bool dng_xmp_toolkit::GetAltLangDefault(const char* ns, const char* path, dng_utf8_string& s) const {
  if (!HasMeta()) return false;
  return AbsorbToolkitFailure(false, [&] {
    std::string value;
    if (fPrivate->fMeta->GetLocalizedText(ns, path, "x-default", &value)) {
      s.Set(value.c_str());
      return true;
    }
    // No default text was found, but a property that exists with an empty value still counts as
    // present. In that case s keeps what it held.
    XMP_OptionBits options = 0;
    return fPrivate->fMeta->GetProperty(ns, path, &value, &options) && value.empty();
  });
}

// Removing first drops every other language along with any node of another kind, leaving only the
// x-default entry. An empty s still writes an entry.
void dng_xmp_toolkit::SetAltLangDefault(const char* ns, const char* path, const dng_utf8_string& s) {
  Remove(ns, path);
  SXMPMeta& meta = GetMeta();
  RaiseToolkitFailure([&] { meta.SetLocalizedText(ns, path, "x-default", CleanText(s).Get()); });
}

bool dng_xmp_toolkit::GetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                                     dng_utf8_string& s) const {
  if (!HasMeta()) return false;
  return AbsorbToolkitFailure(false, [&] {
    std::string value;
    if (!fPrivate->fMeta->GetStructField(ns, path, fieldNS, fieldName, &value, nullptr)) return false;
    s.Set(value.c_str());
    return true;
  });
}

void dng_xmp_toolkit::SetStructField(const char* ns, const char* path, const char* fieldNS, const char* fieldName,
                                     const char* text) {
  SXMPMeta& meta = GetMeta();
  RaiseToolkitFailure([&] { meta.SetStructField(ns, path, fieldNS, fieldName, text, 0); });
}

// Builds the path text only, such as "Name[3]" for item 3, and touches no tree. It does not start
// the toolkit either, as GetMeta would.
void dng_xmp_toolkit::ComposeArrayItemPath(const char* ns, const char* arrayName, int32 itemNumber,
                                           dng_utf8_string& s) {
  RaiseToolkitFailure([&] {
    std::string path;
    SXMPMeta::ComposeArrayItemPath(ns, arrayName, itemNumber, &path);
    s.Set(path.c_str());
  });
}

// The field part of the path uses the prefix registered for fieldNS, so that namespace must be
// registered beforehand.
void dng_xmp_toolkit::ComposeStructFieldPath(const char* ns, const char* structName, const char* fieldNS,
                                             const char* fieldName, dng_utf8_string& s) {
  RaiseToolkitFailure([&] {
    std::string path;
    SXMPMeta::ComposeStructFieldPath(ns, structName, fieldNS, fieldName, &path);
    s.Set(path.c_str());
  });
}

// An empty type returns before a tree is made. The toolkit's document bookkeeping is optional and
// its failure is ignored, but dc:format is written either way, and a failure there is raised.
void dng_xmp_toolkit::DocOpsOpenXMP(const char* srcMIME) {
  if (srcMIME == nullptr || srcMIME[0] == 0) return;
  SXMPMeta& meta = GetMeta();
  AbsorbToolkitFailure(false, [&] {
    SXMPDocOps docOps;
    docOps.OpenXMP(&meta, srcMIME);
    return true;
  });
  Set(XMP_NS_DC, "format", srcMIME);
}

// The three steps share one docOps object and must run in this order: open, note the change,
// prepare. A null dstMIME is treated as empty text, which then also replaces dc:format.
void dng_xmp_toolkit::DocOpsPrepareForSave(const char* srcMIME, const char* dstMIME) {
  SXMPMeta& meta = GetMeta();
  AbsorbToolkitFailure(false, [&] {
    SXMPDocOps docOps;
    docOps.OpenXMP(&meta, srcMIME ? srcMIME : "", "old path");
    docOps.NoteChange("/");
    docOps.PrepareForSave(dstMIME ? dstMIME : "", "new path");
    return true;
  });
  Set(XMP_NS_DC, "format", dstMIME ? dstMIME : "");
}
