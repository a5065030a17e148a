#include "xmp/handlers/TIFF_Handler.h"

#include <vector>

#include "xmp/XMP_Error.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/ReconcileLegacy.h"

XMPFileHandler* CreateTIFFHandler(XMPFiles* owner) { return new TIFF_MetaHandler(owner); }

TIFF_MetaHandler::TIFF_MetaHandler(XMPFiles* owner) : XMPFileHandler(owner) {
  capabilities = kXMPFiles_BuiltInCapabilities;
  standardCharForm = 0;
}

void TIFF_MetaHandler::CacheFileData() {
  owner->PollAbort("TIFF_MetaHandler::CacheFileData - User abort");
  tiffMgr.ParseFile(owner->stream);

  TagInfo version;
  if (tiffMgr.GetTag(kTIFF_PrimaryIFD, 50706, &version)) {
    TagInfo backward;
    const TagInfo& judged = tiffMgr.GetTag(kTIFF_PrimaryIFD, 50707, &backward) ? backward : version;
    if (judged.dataLen == 0 || *static_cast<const XMP_Uns8*>(judged.dataPtr) > 1)
      XMP_Throw("DNG version beyond 1.x", kXMPErr_BadTIFF);
  }

  TagInfo packet;
  if (!tiffMgr.GetTag(kTIFF_PrimaryIFD, kTIFF_XMP, &packet)) return;
  packetInfo.offset = tiffMgr.GetValueOffset(kTIFF_PrimaryIFD, kTIFF_XMP);
  packetInfo.length = XMP_Int32(packet.dataLen);
  packetInfo.padSize = 0;
  packetInfo.charForm = kXMP_Char8Bit;
  packetInfo.writeable = 1;
  xmpPacket.assign(static_cast<const char*>(packet.dataPtr), packet.dataLen);
  containsXMP = true;
}

void TIFF_MetaHandler::ProcessXMP() {
  processedXMP = true;
  TagInfo iptc;
  const bool haveIPTC = tiffMgr.GetTag(kTIFF_PrimaryIFD, 33723, &iptc);
  // Without the image-resource digest the IPTC block counts as unknown to
  // the XMP; it is not read yet, so this only affects the options.
  int digestState = haveIPTC ? kDigestMissing : kDigestMatches;
  XMP_OptionBits options = kLegacy_HasTIFF | (haveIPTC ? kLegacy_HasIPTC : 0) | (containsXMP ? kLegacy_HasXMP : 0);
  if (!xmpPacket.empty()) {
    try {
      xmpObj.ParseFromBuffer(xmpPacket.data(), XMP_StringLen(xmpPacket.size()));
    } catch (const XMP_Error&) {
      options &= ~kLegacy_HasXMP;
      ImportLegacyMetadata(&xmpObj, &tiffMgr, digestState, options);
      throw;
    }
  }
  ImportLegacyMetadata(&xmpObj, &tiffMgr, digestState, options);
  containsXMP = true;
}

void TIFF_MetaHandler::UpdateFile(bool /*doSafeUpdate*/) {
  const XMP_Int64 oldOffset = packetInfo.offset == -1 ? 0 : packetInfo.offset;
  const XMP_Int32 oldLength = packetInfo.length == -1 ? 0 : packetInfo.length;
  const bool hadXMP = oldOffset != 0 && oldLength != 0;

  ExportLegacyMetadata(&tiffMgr, kXMP_TIFFFile, &xmpObj);

  bool serialized = false;
  if (hadXMP) {
    try {
      xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact | kXMP_SerializeExactSize,
                               XMP_StringLen(oldLength));
      serialized = true;
    } catch (const XMP_Error&) {
      // Does not fit the old place: written through the TIFF writer.
    }
  }
  if (!serialized) xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact, 0);

  XMPStream* stream = owner->stream;
  if (hadXMP && xmpPacket.size() <= std::size_t(oldLength) && !tiffMgr.IsLegacyChanged()) {
    xmpPacket.append(std::size_t(oldLength) - xmpPacket.size(), ' ');
    stream->Seek(oldOffset, XMPStream::kSeekFromStart);
    stream->Write(xmpPacket.data(), XMP_Uns32(xmpPacket.size()));
  } else {
    tiffMgr.SetTag(kTIFF_PrimaryIFD, kTIFF_XMP, kTIFF_UndefinedType, XMP_Uns32(xmpPacket.size()),
                   xmpPacket.data());
    tiffMgr.UpdateFile(stream);
  }
  needsUpdate = false;
}

void TIFF_MetaHandler::WriteFile(XMPStream* destination) {
  XMPStream* source = owner->stream;
  const XMP_Int64 length = source->Length();
  if (length >= (XMP_Int64(1) << 32)) XMP_Throw("TIFF fles can't exceed 4GB", kXMPErr_BadTIFF);
  source->Seek(0, XMPStream::kSeekFromStart);
  destination->Truncate(0);
  destination->Seek(0, XMPStream::kSeekFromStart);
  std::vector<char> buffer(64 * 1024);
  for (XMP_Int64 left = length; left > 0;) {
    owner->PollAbort("TIFF_MetaHandler::WriteFile - User abort");
    const XMP_Uns32 n = source->Read(buffer.data(), XMP_Uns32(std::min<XMP_Int64>(left, XMP_Int64(buffer.size()))), true);
    destination->Write(buffer.data(), n);
    left -= n;
  }
  owner->stream = destination;
  try {
    UpdateFile(false);
  } catch (...) {
    owner->stream = source;
    throw;
  }
  owner->stream = source;
}
