/*
 * Reads a TIFF or DNG file's XMP packet, merges it with the legacy metadata in the same file, and
 * writes the result back. CacheFileData parses the tag structure into tiffMgr and copies out the
 * raw packet; ProcessXMP needs both, and builds xmpObj from them. UpdateFile pushes xmpObj back
 * into the legacy blocks and stores the packet, so it relies on the managers ProcessXMP created.
 * WriteFile copies the source stream to another and runs UpdateFile on the copy.
 */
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
    // Tag 50707, when present, decides instead of 50706: a file whose 50706 starts with 2 is still
    // accepted if its 50707 starts with 1.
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

namespace {

// Parses the IPTC tag into iptcMgr; a block that is not IPTC stays in the
// file as it is and is not reconciled.
bool ParseIPTCTag(const TagInfo& tag, std::unique_ptr<IPTC_Manager>* iptc) {
  if (*iptc == nullptr) return false;
  try {
    (*iptc)->ParseMemory(tag.dataPtr, tag.dataLen, true);
  } catch (const XMP_Error&) {
    // The reset reaches the handler's own iptcMgr, so import and a later export both receive null
    // for a damaged block.
    iptc->reset();
    return false;
  }
  return true;
}

}  // namespace

void TIFF_MetaHandler::ProcessXMP() {
  // Set before any work, so it stays true even when the packet parse below throws.
  processedXMP = true;
  const bool forUpdate = (owner->openFlags & kXMPFiles_OpenForUpdate) != 0;
  if (forUpdate) {
    gvirMgr = std::make_unique<GVIR_FileWriter>();
    iptcMgr = std::make_unique<IPTC_Writer>();
  } else {
    gvirMgr = std::make_unique<GVIR_MemoryReader>();
    iptcMgr = std::make_unique<IPTC_Reader>();
  }

  TagInfo resources;
  if (tiffMgr.GetTag(kTIFF_PrimaryIFD, 34377, &resources)) {
    gvirMgr->ParseMemory(resources.dataPtr, resources.dataLen, true);
    ResourceInfo exif;
    if (gvirMgr->GetResource(kGVIR_Exif, &exif)) {
      try {
        tiffMgr.MergeEmbeddedStream(exif.data, exif.dataLength);
      } catch (const XMP_Error&) {
        // A damaged embedded block adds nothing.
      }
      // Runs after the merge, once tiffMgr has had its chance to take the Exif values.
      if (forUpdate) gvirMgr->DeleteResource(kGVIR_Exif);
    }
  }

  TagInfo iptc;
  bool haveIPTC = tiffMgr.GetTag(kTIFF_PrimaryIFD, 33723, &iptc);
  // Without an IPTC block this value stays, so a read-only open skips the IPTC parse.
  int digestState = kDigestMatches;
  if (haveIPTC) {
    ResourceInfo digest;
    if (gvirMgr->GetResource(kGVIR_IPTCDigest, &digest) && digest.dataLength == 16) {
      digestState = CheckIPTCDigest(iptc.dataPtr, iptc.dataLen, digest.data);
      const XMP_Uns32 unit = TIFF_TypeSize(iptc.type);
      if (digestState == kDigestDiffers && unit > 1) {
        // Padded to whole values of a wider type by some writers.
        XMP_Uns32 length = iptc.dataLen;
        const auto* bytes = static_cast<const XMP_Uns8*>(iptc.dataPtr);
        // Drops at most one unit of trailing zeros before the second check. With unit 4, a 10-byte
        // block padded to 12 is checked again at 10.
        for (XMP_Uns32 dropped = 0; dropped < unit && length > 0 && bytes[length - 1] == 0;
             ++dropped)
          --length;
        digestState = CheckIPTCDigest(iptc.dataPtr, length, digest.data);
      }
    } else {
      digestState = kDigestMissing;
    }
  }

  XMP_OptionBits options =
      kLegacy_HasTIFF | (haveIPTC ? kLegacy_HasIPTC : 0) | (containsXMP ? kLegacy_HasXMP : 0);
  if (!xmpPacket.empty()) {
    try {
      xmpObj.ParseFromBuffer(xmpPacket.data(), XMP_StringLen(xmpPacket.size()));
    } catch (const XMP_Error&) {
      // Legacy values still fill xmpObj before the error goes on to the caller. A matching digest
      // can't vouch for an unreadable packet, so it is downgraded to missing.
      options &= ~kLegacy_HasXMP;
      if (haveIPTC && !ParseIPTCTag(iptc, &iptcMgr)) options &= ~kLegacy_HasIPTC;
      if (digestState == kDigestMatches) digestState = kDigestMissing;
      ImportLegacyMetadata(&xmpObj, &tiffMgr, iptcMgr.get(), gvirMgr.get(), digestState, options);
      throw;
    }
  }
  // With no packet to agree with, a match counts as missing, which also forces the parse below in
  // read-only mode.
  if (haveIPTC && xmpPacket.empty() && digestState == kDigestMatches) digestState = kDigestMissing;
  if (digestState != kDigestMatches || forUpdate) {
    if (haveIPTC) {
      if (!ParseIPTCTag(iptc, &iptcMgr)) options &= ~kLegacy_HasIPTC;
    }
  }
  ImportLegacyMetadata(&xmpObj, &tiffMgr, iptcMgr.get(), gvirMgr.get(), digestState, options);
  containsXMP = true;
}

void TIFF_MetaHandler::UpdateFile(bool /*doSafeUpdate*/) {
  // Export goes first so that the IsLegacyChanged test below sees the tags it altered.
  ExportLegacyMetadata(&tiffMgr, iptcMgr.get(), kXMP_TIFFFile, &xmpObj, gvirMgr.get());

  // A packet that does not fit its old place is written through the TIFF writer.
  const OldPacketPlace place = SerializeForUpdate();
  const XMP_Int64 oldOffset = place.offset;
  const XMP_Int32 oldLength = place.length;
  const bool hadXMP = place.HadPacket();

  XMPStream* stream = owner->stream;
  // In its old place only when no other value reads from there.
  if (hadXMP && xmpPacket.size() <= std::size_t(oldLength) && !tiffMgr.IsLegacyChanged() &&
      !tiffMgr.IsValueShared(kTIFF_PrimaryIFD, kTIFF_XMP)) {
    // Spaces fill the old length exactly, so the tag's offset and length stay valid: a 3000-byte
    // packet in a 4096-byte place gets 1096.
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
  // Checked before the destination is truncated, so a refused file leaves it untouched. 4294967295
  // bytes still pass.
  if (length >= (XMP_Int64(1) << 32)) XMP_Throw("TIFF fles can't exceed 4GB", kXMPErr_BadTIFF);
  source->Seek(0, XMPStream::kSeekFromStart);
  destination->Truncate(0);
  destination->Seek(0, XMPStream::kSeekFromStart);
  std::vector<char> buffer(64 * 1024);
  for (XMP_Int64 left = length; left > 0;) {
    owner->PollAbort("TIFF_MetaHandler::WriteFile - User abort");
    const XMP_Uns32 n = source->Read(
        buffer.data(), XMP_Uns32(std::min<XMP_Int64>(left, XMP_Int64(buffer.size()))), true);
    destination->Write(buffer.data(), n);
    left -= n;
  }
  // UpdateFile writes to owner->stream, so the destination takes its place for the call, and the
  // source returns on success and on failure. The offsets parsed from the source hold because the
  // copy is byte for byte.
  owner->stream = destination;
  try {
    UpdateFile(false);
  } catch (...) {
    owner->stream = source;
    throw;
  }
  owner->stream = source;
}
