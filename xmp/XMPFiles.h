// The file-handler library: the file object handlers work for, the handler
// base class, and the process-wide registry of handlers by format code.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "xmp/TXMPMeta.hpp"
#include "xmp/XMPStream.h"
#include "xmp/XMP_Const.h"

class XMPFiles;
class XMPFileHandler;

using XMP_FileFormat = XMP_Uns32;

// Four ASCII characters, the first in the most significant byte.
constexpr XMP_FileFormat XMP_FormatCode(const char (&text)[5]) {
  return (XMP_Uns32(XMP_Uns8(text[0])) << 24) | (XMP_Uns32(XMP_Uns8(text[1])) << 16) |
         (XMP_Uns32(XMP_Uns8(text[2])) << 8) | XMP_Uns32(XMP_Uns8(text[3]));
}
inline constexpr XMP_FileFormat kXMP_JPEGFile = XMP_FormatCode("JPEG");
inline constexpr XMP_FileFormat kXMP_GVDFile = XMP_FormatCode("GVD ");
inline constexpr XMP_FileFormat kXMP_TIFFFile = XMP_FormatCode("TIFF");

// Every built-in handler's capabilities; only 0x10 (the handler reconciles
// and supplies its own ProcessXMP) is read by the library.
inline constexpr XMP_OptionBits kXMPFiles_BuiltInCapabilities = 0x27F;
inline constexpr XMP_OptionBits kXMPFiles_HandlerOwnsProcessXMP = 0x10;
inline constexpr XMP_OptionBits kXMPFiles_OpenForUpdate = 0x2;

using CheckFormatProc = bool (*)(XMP_FileFormat format, XMP_StringPtr filePath, XMPStream* stream,
                                 XMPFiles* owner);
using HandlerConstructor = XMPFileHandler* (*)(XMPFiles* owner);

struct HandlerEntry {
  XMP_FileFormat format = 0;
  XMP_OptionBits capabilities = 0;
  CheckFormatProc checkFormat = nullptr;
  HandlerConstructor construct = nullptr;
};

using XMPFileHandlerTable = std::map<XMP_FileFormat, HandlerEntry>;

class XMPFiles {
 public:
  // Counted: the first call starts the core and fills the registry, later
  // ones only count.
  static bool Initialize();
  static void Terminate() noexcept;
  // A second registration of a code keeps the first entry.
  static void RegisterHandler(XMP_FileFormat format, CheckFormatProc checkFormat,
                              HandlerConstructor construct);
  // The registry while the library is initialised, else null.
  static const XMPFileHandlerTable* Handlers();

  XMPStream* stream = nullptr;
  XMP_OptionBits openFlags = 0;
  XMP_AbortProc abortProc = nullptr;
  void* abortArg = nullptr;

  // Raises 12 with message when the abort procedure asks to stop.
  void PollAbort(XMP_StringPtr message) const;
};

class XMPFileHandler {
 public:
  explicit XMPFileHandler(XMPFiles* owner) : owner(owner) {}
  virtual ~XMPFileHandler() = default;
  XMPFileHandler(const XMPFileHandler&) = delete;
  XMPFileHandler& operator=(const XMPFileHandler&) = delete;

  virtual void CacheFileData() = 0;
  virtual void ProcessXMP();
  virtual XMP_OptionBits GetSerializeOptions() { return kXMP_SerializeCompact; }
  virtual void UpdateFile(bool doSafeUpdate) = 0;
  virtual void WriteFile(XMPStream* destination) = 0;

  // Writes the whole file anew through WriteFile into a temporary that takes
  // the file's place only when that succeeds. `skipReconcile` is set while it
  // runs: the legacy blocks were already reconciled for this update.
  void RewriteThroughTemp(bool& skipReconcile);

  // The file's packet place (offset and length 0 when it had none), and
  // xmpPacket serialised to fill that place exactly when it fits there.
  struct OldPacketPlace {
    XMP_Int64 offset;
    XMP_Int32 length;
    bool HadPacket() const { return offset != 0 && length != 0; }
  };
  OldPacketPlace SerializeForUpdate();

  XMPFiles* owner;
  XMP_OptionBits capabilities = 0;
  XMP_Uns8 standardCharForm = 1;
  bool containsXMP = false;
  bool processedXMP = false;
  bool needsUpdate = false;
  XMP_PacketInfo packetInfo;
  std::string xmpPacket;
  TXMPMeta<std::string> xmpObj;
};

// Runs XMPFiles::Initialize inside the toolkit's error channel.
void xmpw_files_initialize(XMP_CallResult* wResult);

template <class tStringObj>
class TXMPFiles {
 public:
  static bool Initialize() {
    XMP_CallResult r;
    xmpw_files_initialize(&r);
    xmp_client::CheckResult(r);
    return r.valueResult != 0;
  }
  static void Terminate() noexcept {
    try {
      XMPFiles::Terminate();
    } catch (...) {
      // Shut-down never fails towards the caller.
    }
  }
};

using SXMPFiles = TXMPFiles<std::string>;
