/*
 * Reads and writes the XMP packet held in the resource section of a layered-image file and
 * reconciles it with the IPTC and EXIF resources beside it. CacheFileData locates the section and
 * copies the packet, ProcessXMP parses it and imports the legacy data, and UpdateFile or WriteFile
 * exports back and stores the result. The resource manager gvirMgr carries the section between
 * these steps. A legacy block that fails to parse loses its manager and its option bit, so the
 * import goes on without it.
 */
#include "xmp/handlers/GVD_Handler.h"

#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/UnicodeConversions.h"
#include "xmp/XMP_Error.h"
#include "xmp/handlers/FileFormatChecks.h"
#include "xmp/handlers/ReconcileLegacy.h"

namespace gvd_detail {

constexpr XMP_Int64 kFixedHeader = 26;  // signature, version and the rest of the header

XMP_Uns32 BigEndian32(const XMP_Uns8* p) {
  return (XMP_Uns32(p[0]) << 24) | (XMP_Uns32(p[1]) << 16) | (XMP_Uns32(p[2]) << 8) | p[3];
}

// Reads a big-endian length at the stream's position; false at the end.
bool ReadLength(XMPStream* stream, XMP_Uns32* value) {
  XMP_Uns8 bytes[4];
  if (stream->Read(bytes, 4) != 4) return false;
  *value = BigEndian32(bytes);
  return true;
}

// Parses the IPTC resource into iptc; a block that is not IPTC stays in the
// resources as it is and is not reconciled.
bool ParseIPTC(const GVIR_Manager& gvir, std::unique_ptr<IPTC_Manager>* iptc) {
  // A missing block counts as success. After a failure the manager is null, so a further call
  // returns false at once.
  ResourceInfo block;
  if (*iptc == nullptr) return false;
  if (!gvir.GetResource(kGVIR_IPTC, &block)) return true;
  try {
    (*iptc)->ParseMemory(block.data, block.dataLength, true);
  } catch (const XMP_Error&) {
    iptc->reset();
    return false;
  }
  return true;
}

}  // namespace gvd_detail

using namespace gvd_detail;

XMPFileHandler* CreateGVDHandler(XMPFiles* owner) { return new GVD_MetaHandler(owner); }

GVD_MetaHandler::GVD_MetaHandler(XMPFiles* owner) : XMPFileHandler(owner) {
  capabilities = kXMPFiles_BuiltInCapabilities;
  standardCharForm = 0;
}

void GVD_MetaHandler::CacheFileData() {
  owner->PollAbort("GVD_MetaHandler::CacheFileData - User abort");
  XMPStream* stream = owner->stream;
  const XMP_Int64 fileLength = stream->Length();
  XMP_Uns8 header[30];
  stream->Seek(0, XMPStream::kSeekFromStart);
  if (stream->Read(header, 30) != 30) return;
  // The 26-byte header is followed by a 4-byte length and that many bytes of colour data. A colour
  // length of 768 puts the section's length field at 30 + 768 = 798. The sum is made in 64 bits,
  // so a huge length cannot wrap round to a small offset.
  const XMP_Int64 sectionAt = 30 + XMP_Int64(BigEndian32(header + kFixedHeader));
  if (sectionAt + 4 > fileLength || stream->Seek(sectionAt, XMPStream::kSeekFromStart) != sectionAt)
    return;
  XMP_Uns32 sectionLength = 0;
  if (!ReadLength(stream, &sectionLength)) return;
  // A section reaching past the file is not trusted at all.
  if (sectionAt + 4 + XMP_Int64(sectionLength) > fileLength) return;
  // The stream now stands just past the section's length field.
  gvirMgr.ParseFile(stream, sectionLength);

  ResourceInfo packet;
  if (!gvirMgr.GetResource(kGVIR_XMP, &packet)) return;
  packetInfo.offset = packet.dataOffset;
  packetInfo.length = XMP_Int32(packet.dataLength);
  packetInfo.padSize = 0;
  packetInfo.charForm = kXMP_CharUnknown;
  packetInfo.writeable = 1;
  xmpPacket.assign(static_cast<const char*>(packet.data), packet.dataLength);
  containsXMP = true;
}

void GVD_MetaHandler::ProcessXMP() {
  // Set before any work, so it stays set when the rethrow below leaves this method.
  processedXMP = true;
  const bool forUpdate = (owner->openFlags & kXMPFiles_OpenForUpdate) != 0;
  if (forUpdate) {
    iptcMgr = std::make_unique<IPTC_Writer>();
    exifMgr = std::make_unique<TIFF_FileWriter>();
  } else {
    iptcMgr = std::make_unique<IPTC_Reader>();
    exifMgr = std::make_unique<TIFF_MemoryReader>();
  }

  const bool haveIPTC = gvirMgr.GetResource(kGVIR_IPTC);
  ResourceInfo exif;
  bool haveExif = gvirMgr.GetResource(kGVIR_Exif, &exif);
  if (haveExif) {
    try {
      exifMgr->ParseMemory(exif.data, exif.dataLength, true);
    } catch (const XMP_Error&) {
      // A damaged EXIF stream stays in the resources as it is.
      haveExif = false;
      exifMgr.reset();
    }
  }
  int digestState = kDigestMatches;
  if (haveIPTC) {
    ResourceInfo block, digest;
    gvirMgr.GetResource(kGVIR_IPTC, &block);
    // A digest of any length other than 16 counts as missing.
    if (gvirMgr.GetResource(kGVIR_IPTCDigest, &digest) && digest.dataLength == 16) {
      digestState = CheckIPTCDigest(block.data, block.dataLength, digest.data);
    } else {
      digestState = kDigestMissing;
    }
  }
  XMP_OptionBits options = (containsXMP ? kLegacy_HasXMP : 0) | (haveIPTC ? kLegacy_HasIPTC : 0) |
                           (haveExif ? kLegacy_HasTIFF : 0);
  bool haveXMP = false;
  if (!xmpPacket.empty()) {
    try {
      xmpObj.ParseFromBuffer(xmpPacket.data(), XMP_StringLen(xmpPacket.size()));
      haveXMP = true;
    } catch (const XMP_Error&) {
      // An unparsable packet does not stop the import: the legacy blocks still fill xmpObj, and
      // then the parse error goes on to the caller.
      options &= ~kLegacy_HasXMP;
      if (haveIPTC && !ParseIPTC(gvirMgr, &iptcMgr)) options &= ~kLegacy_HasIPTC;
      // A match would vouch for XMP that could not be read, so it is lowered to missing before the
      // import.
      if (digestState == kDigestMatches) digestState = kDigestMissing;
      ImportLegacyMetadata(&xmpObj, exifMgr.get(), iptcMgr.get(), &gvirMgr, digestState, options);
      throw;
    }
  }
  if (haveIPTC && !haveXMP && digestState == kDigestMatches) digestState = kDigestMissing;
  // A file opened only for reading, with a matching digest, skips the IPTC parse. The order of the
  // tests matters, since ParseIPTC must not run without a block or a need.
  if ((digestState != kDigestMatches || forUpdate) && haveIPTC && !ParseIPTC(gvirMgr, &iptcMgr))
    options &= ~kLegacy_HasIPTC;
  ImportLegacyMetadata(&xmpObj, exifMgr.get(), iptcMgr.get(), &gvirMgr, digestState, options);
  containsXMP = true;
}

void GVD_MetaHandler::UpdateFile(bool /*doSafeUpdate*/) {
  // The export comes first because it works on xmpObj and gvirMgr: the packet serialised next and
  // the IsLegacyChanged test both have to see its outcome.
  ExportLegacyMetadata(exifMgr.get(), iptcMgr.get(), kXMP_GVDFile, &xmpObj, &gvirMgr);
  const OldPacketPlace place = SerializeForUpdate();
  const XMP_Int64 offset = place.offset;
  const XMP_Int32 length = place.length;
  const bool candidate = place.HadPacket();

  XMPStream* stream = owner->stream;
  // Writing in place needs an old packet at least as long as the new one and unchanged legacy
  // resources. With 4000 bytes available, a 3200-byte packet gets 800 spaces; one of 4100 bytes
  // forces the rewrite.
  if (candidate && std::size_t(length) >= xmpPacket.size() && !gvirMgr.IsLegacyChanged()) {
    // The resource keeps its length field: the packet is padded to it.
    xmpPacket.append(std::size_t(length) - xmpPacket.size(), ' ');
    stream->Seek(offset, XMPStream::kSeekFromStart);
    stream->Write(xmpPacket.data(), XMP_Uns32(xmpPacket.size()));
  } else {
    RewriteThroughTemp(skipReconcile);
  }
  needsUpdate = false;
}

void GVD_MetaHandler::WriteFile(XMPStream* destination) {
  XMPStream* source = owner->stream;
  const XMP_Int64 sourceLength = source->Length();
  // An empty source returns before the destination is touched.
  if (sourceLength == 0) return;
  if (!skipReconcile)
    ExportLegacyMetadata(exifMgr.get(), iptcMgr.get(), kXMP_GVDFile, &xmpObj, &gvirMgr);

  xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact, 0);
  // The new packet has no known place in a file yet, hence -1.
  packetInfo.offset = -1;
  packetInfo.length = XMP_Int32(xmpPacket.size());
  ReadPacketLayout(xmpPacket, &packetInfo);
  // The packet must enter the resources before gvirMgr writes the section out below.
  gvirMgr.SetResource(kGVIR_XMP, xmpPacket.data(), XMP_Uns32(xmpPacket.size()));

  source->Seek(0, XMPStream::kSeekFromStart);
  destination->Truncate(0);
  destination->Seek(0, XMPStream::kSeekFromStart);
  XIO::Copy(source, destination, kFixedHeader);
  XMP_Uns32 colourLength = 0, sectionLength = 0;
  if (!ReadLength(source, &colourLength))
    XMP_Throw("Layered-image file too short", kXMPErr_BadPSIR);
  const XMP_Uns8 colourBytes[4] = {XMP_Uns8(colourLength >> 24), XMP_Uns8(colourLength >> 16),
                                   XMP_Uns8(colourLength >> 8), XMP_Uns8(colourLength)};
  destination->Write(colourBytes, 4);
  // The first byte after both length fields and the colour data: 26 + 4 + 4 = 34, so a colour
  // length of 768 gives 802. With a section of 1000 bytes, the tail begins at 1802.
  const XMP_Int64 restAt = 34 + XMP_Int64(colourLength);
  if (restAt > sourceLength) XMP_Throw("Layered-image file too short", kXMPErr_BadPSIR);
  XIO::Copy(source, destination, colourLength);
  // The old section length serves only to find the tail and is not copied from here.
  if (!ReadLength(source, &sectionLength) || restAt + sectionLength > sourceLength)
    XMP_Throw("Layered-image file too short", kXMPErr_BadPSIR);

  gvirMgr.UpdateFile(source, destination);

  // Both positions are set afresh, so copying the tail does not depend on where gvirMgr left the
  // streams.
  source->Seek(restAt + sectionLength, XMPStream::kSeekFromStart);
  destination->Seek(0, XMPStream::kSeekFromEnd);
  XIO::Copy(source, destination, sourceLength - (restAt + sectionLength));
  needsUpdate = false;
}
