/*
 * Keeps the process-wide table of format handlers and gives handlers the shared steps for parsing
 * a packet and writing a file back. Start-up is counted: the first call starts the XMP core before
 * filling the table, and the last Terminate deletes the table before stopping the core. During an
 * update, SerializeForUpdate first tries to fit the packet into its old place; when it does not
 * fit, the file can be rewritten with RewriteThroughTemp.
 */
#include "xmp/XMPFiles.h"

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_Error.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/JPEG_Handler.h"

namespace {

// Set up and torn down by the first and last of nested start-ups, which the
// program runs on its start-up thread only.
XMP_Int32 sFilesInitCount = 0;
XMPFileHandlerTable* sHandlers = nullptr;

// Texts of the library's version record.
constexpr XMP_StringPtr kFilesBanner = "Kestrin XMP Files 1.0";
constexpr XMP_StringPtr kFilesBuild = "Kestrin XMP Files 1.0 (Linux x86-64)";

}  // namespace

bool XMPFiles::Initialize() {
  ++sFilesInitCount;
  if (sFilesInitCount > 1) return true;
  TXMPMeta<std::string>::Initialize();
  sHandlers = new XMPFileHandlerTable;
  InitUnicodeConverters();
  RegisterHandler(kXMP_JPEGFile, CheckJPEGFormat, CreateJPEGHandler);
  RegisterHandler(kXMP_GVDFile, CheckGVDFormat, CreateGVDHandler);
  RegisterHandler(kXMP_TIFFFile, CheckTIFFFormat, CreateTIFFHandler);
  return *kFilesBanner != 0 && *kFilesBuild != 0;
}

// Needs one call for each Initialize; a table pointer got from Handlers() dangles once the count
// reaches zero.
void XMPFiles::Terminate() noexcept {
  --sFilesInitCount;
  if (sFilesInitCount != 0) return;
  delete sHandlers;
  sHandlers = nullptr;
  TXMPMeta<std::string>::Terminate();
}

void XMPFiles::RegisterHandler(XMP_FileFormat format, CheckFormatProc checkFormat,
                               HandlerConstructor construct) {
  if (sHandlers == nullptr) XMP_Throw("XMPFiles is not initialized", kXMPErr_BadObject);
  sHandlers->emplace(format,
                     HandlerEntry{format, kXMPFiles_BuiltInCapabilities, checkFormat, construct});
}

const XMPFileHandlerTable* XMPFiles::Handlers() { return sHandlers; }

void XMPFiles::PollAbort(XMP_StringPtr message) const {
  if (abortProc != nullptr && abortProc(abortArg)) XMP_Throw(message, kXMPErr_UserAbort);
}

void XMPFileHandler::RewriteThroughTemp(bool& skipReconcile) {
  XMPStream* stream = owner->stream;
  // Runs before the flag is set, so a throw here leaves nothing to undo.
  XMPStream* temp = stream->DeriveTemp();
  skipReconcile = true;
  try {
    WriteFile(temp);
  } catch (...) {
    skipReconcile = false;
    stream->DeleteTemp();
    throw;
  }
  // Cleared before the swap, so the flag is down again even when AbsorbTemp throws.
  skipReconcile = false;
  stream->AbsorbTemp();
}

XMPFileHandler::OldPacketPlace XMPFileHandler::SerializeForUpdate() {
  // An offset or length of -1 becomes 0, which HadPacket reads as no packet. For an old packet of
  // 2048 bytes the first attempt asks for exactly 2048; if that throws, the packet is serialised
  // again with no size imposed.
  const OldPacketPlace place{packetInfo.offset == -1 ? 0 : packetInfo.offset,
                             packetInfo.length == -1 ? 0 : packetInfo.length};
  if (place.HadPacket()) {
    try {
      xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact | kXMP_SerializeExactSize,
                               XMP_StringLen(place.length));
      return place;
    } catch (const XMP_Error&) {
      // Too large for the old place: the caller rewrites.
    }
  }
  xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact, 0);
  return place;
}

void XMPFileHandler::ProcessXMP() {
  // A second call does nothing, so edits made to xmpObj since the first parse are kept.
  if (!containsXMP || processedXMP) return;
  if (capabilities & kXMPFiles_HandlerOwnsProcessXMP) {
    XMP_Throw("Reconciling file handlers must implement ProcessXMP", kXMPErr_InternalFailure);
  }
  XMPTreeUtils::RemoveProperties(&xmpObj, "");
  xmpObj.ParseFromBuffer(xmpPacket.data(), XMP_StringLen(xmpPacket.size()));
  processedXMP = true;
}

void xmpw_files_initialize(XMP_CallResult* wResult) {
  xmpw_call(wResult, [&] { wResult->valueResult = XMPFiles::Initialize() ? 1 : 0; });
}
