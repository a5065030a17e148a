/*
 * Reads the metadata segments of a JPEG file, merges them into one XMP object and writes them
 * back. CacheFileData copies segment contents into strings, ProcessXMP parses those strings into
 * the EXIF, resource and IPTC managers and reconciles them into xmpObj, and UpdateFile or
 * WriteFile pushes xmpObj back through ExportLegacy. An update overwrites the old packet when the
 * new one fits and no legacy value changed; otherwise the whole file goes through WriteFile's
 * segment-by-segment copy. The exifContents and gvirContents strings carry the bytes between these
 * stages, so an EXIF block that fails to parse is still written back as it was read.
 */
#include "xmp/handlers/JPEG_Handler.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "xmp/MD5.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/handlers/ReconcileLegacy.h"
#include "xmp/XMP_Error.h"

namespace {

constexpr XMP_Uns8 kSOI = 0xD8, kEOI = 0xD9, kSOS = 0xDA, kTEM = 0x01, kAPP0 = 0xE0, kAPP1 = 0xE1,
                   kAPP13 = 0xED;
// Four letters, a zero byte and a sixth byte that IsExifId accepts in two forms.
constexpr std::size_t kExifIdLength = 6;
// An MD5 digest written as hexadecimal digits, two for each of its 16 bytes.
constexpr XMP_Uns32 kGUIDLength = 32;

// Restart markers stand alone without a length field, so they cannot be stepped over the way a
// segment can.
bool IsRST(XMP_Uns8 m) { return m >= 0xD0 && m <= 0xD7; }

// Segment lengths and extended-XMP fields are big-endian on every host. The EXIF stream has a byte
// order of its own, which the TIFF manager handles.
XMP_Uns16 Big16(const XMP_Uns8* p) { return XMP_Uns16((p[0] << 8) | p[1]); }
XMP_Uns32 Big32(const XMP_Uns8* p) {
  return (XMP_Uns32(p[0]) << 24) | (XMP_Uns32(p[1]) << 16) | (XMP_Uns32(p[2]) << 8) | p[3];
}

bool StartsWith(const XMP_Uns8* p, std::size_t available, const std::string& sig) {
  return available >= sig.size() && std::memcmp(p, sig.data(), sig.size()) == 0;
}

// Accepts 0xFF as well as zero in the last byte. WriteFile uses the same test to drop old EXIF
// segments, so whatever is read here is also replaced there.
bool IsExifId(const XMP_Uns8* p, std::size_t available) {
  return available >= kExifIdLength && std::memcmp(p, "Exif\0", 5) == 0 &&
         (p[5] == 0x00 || p[5] == 0xFF);
}

// Extended segments of one GUID, collected while scanning.
struct ExtendedXMPInfo {
  // Taken from the first segment seen for the GUID; the totals in later segments are not compared
  // with it.
  XMP_Uns32 fullLength = 0;
  std::map<XMP_Uns32, std::string> portions;  // offset -> bytes (ExtendedXMPPortion)
};

// The length field counts its own two bytes but not the marker. Content of 65533 bytes gives
// 65535, the largest value that fits; callers must stay within that, since only the low 16 bits
// are written.
void PutSegmentHead(XMPStream* out, XMP_Uns8 marker, std::size_t contentLength) {
  const std::size_t length = contentLength + 2;
  const XMP_Uns8 head[4] = {0xFF, marker, XMP_Uns8(length >> 8), XMP_Uns8(length)};
  out->Write(head, 4);
}

void PutBig32(XMPStream* out, XMP_Uns32 v) {
  const XMP_Uns8 bytes[4] = {XMP_Uns8(v >> 24), XMP_Uns8(v >> 16), XMP_Uns8(v >> 8), XMP_Uns8(v)};
  out->Write(bytes, 4);
}

void Put(XMPStream* out, const std::string& bytes) {
  if (!bytes.empty()) out->Write(bytes.data(), XMP_Uns32(bytes.size()));
}

}  // namespace

// Looks at the first marker after SOI, past any 0xFF fill bytes. At least four bytes are needed,
// the size of a file holding only SOI and EOI.
bool CheckJPEGFormat(XMP_FileFormat, XMP_StringPtr, XMPStream* stream, XMPFiles*) {
  ReadBuffer buffer;
  stream->Seek(0, XMPStream::kSeekFromStart);
  buffer.Fill(stream);
  if (buffer.Available() < 4) return false;
  if (buffer.current[0] != 0xFF || buffer.current[1] != kSOI) return false;
  const XMP_Uns8* p = buffer.current + 2;
  while (p < buffer.limit && *p == 0xFF) ++p;
  if (p == buffer.limit) return false;
  const XMP_Uns8 m = *p;
  // From 0xDD upward lie the APPn segments (0xE0 to 0xEF) that usually come first, so the common
  // case is settled here. Below that, codes under 0xC0 and those that cannot directly follow SOI
  // are refused.
  if (m >= 0xDD) return true;
  if (m < 0xC0) return false;
  return !(IsRST(m) || m == kSOI || m == kSOS || m == 0xDC);
}

XMPFileHandler* CreateJPEGHandler(XMPFiles* owner) { return new JPEG_MetaHandler(owner); }

JPEG_MetaHandler::JPEG_MetaHandler(XMPFiles* owner) : XMPFileHandler(owner) {
  capabilities = kXMPFiles_BuiltInCapabilities;
  standardCharForm = 0;
}

// Walks the segments from just after SOI up to SOS or EOI and keeps the EXIF, resource and XMP
// contents; nothing is parsed yet. Extended XMP is gathered per GUID and joined after the loop,
// because its portions may be spread over many segments and arrive out of order.
void JPEG_MetaHandler::CacheFileData() {
  XMPStream* stream = owner->stream;
  ReadBuffer buffer;
  stream->Seek(2, XMPStream::kSeekFromStart);
  // Must agree with the seek above: the packet offset stored for an in-place update is computed
  // from the buffer's position.
  buffer.windowPosition = 2;
  buffer.Fill(stream);

  std::map<std::string, ExtendedXMPInfo> extended;
  auto skip = [&](XMP_Int64 count) {
    // Stays inside the buffered bytes when it can, and moves the stream only when the segment
    // reaches beyond them.
    if (count <= XMP_Int64(buffer.Available())) {
      buffer.current += count;
    } else {
      buffer.MoveTo(stream, buffer.Position() + count);
    }
  };
  // Reads a segment length; false when it is missing or below 2.
  auto readLength = [&](XMP_Uns32* contentLength) {
    if (!buffer.Ensure(stream, 2)) return false;
    const XMP_Uns16 length = Big16(buffer.current);
    if (length < 2) return false;
    buffer.current += 2;
    *contentLength = length - 2u;
    return true;
  };
  // Takes the next n bytes into out; false when the file ends first.
  auto take = [&](XMP_Uns32 n, std::string* out) {
    if (!buffer.Ensure(stream, n)) return false;
    out->assign(reinterpret_cast<const char*>(buffer.current), n);
    buffer.current += n;
    return true;
  };

  bool reachedImage = false;
  while (true) {
    owner->PollAbort("JPEG_MetaHandler::CacheFileData - User abort");
    // Leaving the loop here, or at any later break except the one for SOS and EOI, keeps
    // reachedImage false.
    if (!buffer.Ensure(stream, 2) || buffer.current[0] != 0xFF) break;
    ++buffer.current;
    bool haveMarker = true;
    // Any number of 0xFF fill bytes may stand before the marker code, so FF FF FF E1 reads as
    // marker E1.
    while (true) {
      if (!buffer.Ensure(stream, 1)) {
        haveMarker = false;
        break;
      }
      if (*buffer.current != 0xFF) break;
      ++buffer.current;
    }
    if (!haveMarker) break;
    const XMP_Uns8 marker = *buffer.current++;
    // After SOS comes compressed image data, which is not divided into segments with lengths, so
    // the scan has to end here.
    if (marker == kSOS || marker == kEOI) {
      reachedImage = true;
      break;
    }
    if (marker == kTEM || IsRST(marker)) break;

    XMP_Uns32 content = 0;
    if (!readLength(&content)) break;
    if (marker == kAPP13) {
      const XMP_Uns32 idLength = XMP_Uns32(kJPEG_GVIRSignature.size());
      // The content length is compared first, so that the signature cannot be matched against
      // bytes of the following segment.
      if (content >= idLength && buffer.Ensure(stream, idLength) &&
          StartsWith(buffer.current, buffer.Available(), kJPEG_GVIRSignature)) {
        buffer.current += idLength;
        if (!take(content - idLength, &gvirContents)) break;
      } else {
        skip(content);
      }
      continue;
    }
    if (marker != kAPP1) {
      skip(content);
      continue;
    }

    const XMP_Uns32 mainLength = XMP_Uns32(kJPEG_MainSignature.size());
    const XMP_Uns32 extLength = XMP_Uns32(kJPEG_ExtendedSignature.size());
    // The three kinds of APP1 segment are told apart by their leading signature; an APP1 segment
    // with none of them is skipped like any other.
    if (content >= kExifIdLength && buffer.Ensure(stream, kExifIdLength) &&
        IsExifId(buffer.current, buffer.Available())) {
      buffer.current += kExifIdLength;
      if (!take(content - XMP_Uns32(kExifIdLength), &exifContents)) break;
    } else if (content >= mainLength && buffer.Ensure(stream, mainLength) &&
               StartsWith(buffer.current, buffer.Available(), kJPEG_MainSignature)) {
      buffer.current += mainLength;
      // Has to be read before take() moves the buffer on: this is the file offset of the packet's
      // first byte, where UpdateFile may later write.
      const XMP_Int64 packetOffset = buffer.Position();
      if (!take(content - mainLength, &xmpPacket)) break;
      packetInfo.offset = packetOffset;
      packetInfo.length = XMP_Int32(content - mainLength);
      packetInfo.padSize = 0;
      packetInfo.charForm = kXMP_CharUnknown;
      packetInfo.writeable = 1;
      containsXMP = true;
    } else if (content >= extLength + 40 && buffer.Ensure(stream, extLength + 40) &&
               StartsWith(buffer.current, buffer.Available(), kJPEG_ExtendedSignature)) {
      // The 40 bytes after the signature are the 32-digit GUID, the 4-byte length of the whole
      // packet and the 4-byte offset of this portion.
      const XMP_Uns8* head = buffer.current + extLength;
      const std::string guid(reinterpret_cast<const char*>(head), kGUIDLength);
      const XMP_Uns32 fullLength = Big32(head + kGUIDLength);
      const XMP_Uns32 offset = Big32(head + kGUIDLength + 4);
      buffer.current += extLength + 40;
      const XMP_Uns32 portionSize = content - extLength - 40;

      ExtendedXMPInfo& info =
          extended.try_emplace(guid, ExtendedXMPInfo{fullLength, {}}).first->second;
      // The first portion exists from the first segment on; its room is not
      // reserved ahead, since the announced length comes from the file.
      if (info.portions.empty()) info.portions.emplace(0, std::string());
      std::string* target = &info.portions.begin()->second;
      // Portions that continue an earlier one are joined to it, others open a new entry. With
      // bytes 0 to 64999 held, offset 65000 extends the first entry, while offset 130000 starts
      // its own until the gap is closed after the loop. The entry at 0 exists already, so
      // std::prev always has an element to return.
      if (offset != 0) {
        auto below = info.portions.lower_bound(offset);
        auto previous = std::prev(below);
        if (below != info.portions.end() && below->first == offset) {
          target = &below->second;
        } else if (previous->first + previous->second.size() == offset) {
          target = &previous->second;
        } else {
          target = &info.portions[offset];
        }
      }
      if (!buffer.Ensure(stream, portionSize)) break;
      // A repeated offset appends a second copy; the length test after the loop then rejects the
      // packet.
      target->append(reinterpret_cast<const char*>(buffer.current), portionSize);
      buffer.current += portionSize;
    } else {
      skip(content);
    }
  }
  // Without SOS or EOI the extended portions are dropped, while the contents already copied into
  // the members stay.
  if (!reachedImage) return;

  for (auto& [guid, info] : extended) {
    auto first = info.portions.begin();
    std::string& whole = first->second;
    auto next = std::next(first);
    // Joins entries while each begins exactly where the joined bytes end. A gap or an overlap
    // stops the loop with an entry left over, and the packet is then discarded.
    while (next != info.portions.end() && next->first == whole.size()) {
      whole += next->second;
      ++next;
    }
    if (next != info.portions.end() || whole.size() != info.fullLength) continue;
    // The GUID is the digest of the whole packet; anything else is not the
    // packet the main XMP names and is never merged.
    if (XMP_MD5Hex(whole.data(), whole.size()) != guid) continue;
    extendedXMP[guid] = std::move(whole);
  }
}

namespace {

// The IPTC block of resource 1028 into iptcMgr; a block that is not IPTC is
// left in the resources as it is and not reconciled.
bool ParseIPTCResource(GVIR_Manager* gvir, std::unique_ptr<IPTC_Manager>* iptc) {
  // True means the caller may go on treating the IPTC as present, also when the manager already
  // holds a block. On damage the manager is released, so later code sees null and the caller
  // clears the IPTC option.
  ResourceInfo block;
  if (*iptc == nullptr) return false;
  if (!gvir->GetResource(kGVIR_IPTC, &block) || (*iptc)->BlockData() != nullptr) return true;
  try {
    (*iptc)->ParseMemory(block.data, block.dataLength, true);
  } catch (const XMP_Error&) {
    iptc->reset();
    return false;
  }
  return true;
}

}  // namespace

// Builds the managers, decides how the legacy blocks relate to the XMP and imports them. Opening
// for update selects managers that can write; otherwise the reading ones are enough.
void JPEG_MetaHandler::ProcessXMP() {
  processedXMP = true;
  const bool forUpdate = (owner->openFlags & kXMPFiles_OpenForUpdate) != 0;
  // With the 6-byte identifier and the 2-byte length this is a segment of length 65534.
  // ExportLegacy accepts at most 65527 bytes, so untrimmed the block could grow by a single byte.
  if (forUpdate && exifContents.size() == 65526) TrimFullExif(&exifContents);
  if (!exifMgr) {
    if (forUpdate)
      exifMgr = std::make_unique<TIFF_FileWriter>();
    else
      exifMgr = std::make_unique<TIFF_MemoryReader>();
  }
  if (forUpdate) {
    gvirMgr = std::make_unique<GVIR_FileWriter>();
    iptcMgr = std::make_unique<IPTC_Writer>();
  } else {
    gvirMgr = std::make_unique<GVIR_MemoryReader>();
    iptcMgr = std::make_unique<IPTC_Reader>();
  }
  bool haveExif = !exifContents.empty();
  if (haveExif) {
    try {
      exifMgr->ParseMemory(exifContents.data(), XMP_Uns32(exifContents.size()), true);
    } catch (const XMP_Error&) {
      // A damaged EXIF block is left as the file holds it and not reconciled.
      haveExif = false;
      exifMgr.reset();
    }
  }
  if (!gvirContents.empty())
    gvirMgr->ParseMemory(gvirContents.data(), XMP_Uns32(gvirContents.size()), true);

  bool haveIPTC = gvirMgr->GetResource(kGVIR_IPTC);
  int digestState = kDigestMatches;
  if (haveIPTC) {
    ResourceInfo iptcBlock, digest;
    gvirMgr->GetResource(kGVIR_IPTC, &iptcBlock);
    // A digest of any size other than 16 bytes, the size of an MD5 value, counts as missing.
    if (gvirMgr->GetResource(kGVIR_IPTCDigest, &digest) && digest.dataLength == 16) {
      digestState = CheckIPTCDigest(iptcBlock.data, iptcBlock.dataLength, digest.data);
    } else {
      digestState = kDigestMissing;
    }
  }
  XMP_OptionBits options = (containsXMP ? kLegacy_HasXMP : 0) | (haveExif ? kLegacy_HasTIFF : 0) |
                           (haveIPTC ? kLegacy_HasIPTC : 0);
  bool haveXMP = false;
  if (!xmpPacket.empty()) {
    try {
      xmpObj.ParseFromBuffer(xmpPacket.data(), XMP_StringLen(xmpPacket.size()));
      haveXMP = true;
    } catch (const XMP_Error&) {
      // The packet is unreadable, so the legacy blocks are imported without it before the error is
      // passed on; xmpObj then still holds what they supplied.
      options &= ~kLegacy_HasXMP;
      if (haveIPTC && !ParseIPTCResource(gvirMgr.get(), &iptcMgr)) options &= ~kLegacy_HasIPTC;
      // A matching digest describes agreement with an XMP packet that could not be read, so it no
      // longer counts.
      if (digestState == kDigestMatches) digestState = kDigestMissing;
      ImportLegacyMetadata(&xmpObj, exifMgr.get(), iptcMgr.get(), gvirMgr.get(), digestState,
                           options);
      throw;
    }
  }
  if (!extendedXMP.empty()) {
    std::string digest;
    if (xmpObj.GetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", &digest) &&
        digest.size() == kGUIDLength) {
      // The property only links the main packet to the extended one. It is removed even when no
      // packet with that digest was kept, so that it does not stay in the merged object.
      xmpObj.DeleteProperty(kXMP_NS_XMP_Note, "HasExtendedXMP");
      auto found = extendedXMP.find(digest);
      if (found != extendedXMP.end()) {
        try {
          TXMPMeta<std::string> extendedObj(found->second.data(),
                                            XMP_StringLen(found->second.size()));
          TXMPMeta<std::string>::MergeFromJPEG(&xmpObj, extendedObj);
        } catch (const XMP_Error&) {
          // An extended packet that does not parse or merge is left out.
        }
      }
    }
  }
  // With no XMP to agree with, the digest is treated as missing, which also makes the next test
  // parse the block in a read-only open.
  if (haveIPTC && !haveXMP && digestState == kDigestMatches) digestState = kDigestMissing;
  // The block is parsed when its values may have to be imported, or when an update will need the
  // manager for export. A matching digest in a read-only open needs neither.
  if ((digestState != kDigestMatches || forUpdate) && haveIPTC &&
      !ParseIPTCResource(gvirMgr.get(), &iptcMgr))
    options &= ~kLegacy_HasIPTC;
  ImportLegacyMetadata(&xmpObj, exifMgr.get(), iptcMgr.get(), gvirMgr.get(), digestState, options);
  // Set even when the file had no packet, since xmpObj now holds whatever the legacy blocks
  // supplied.
  containsXMP = true;
}

// Finds the end of the data the tags refer to and cuts the zeros after it. When the block does not
// parse, comes from another maker or has unexpected bytes past that end, it is left at full
// length.
void JPEG_MetaHandler::TrimFullExif(std::string* exif) {
  // Only one maker's blocks are known to be padded this way.
  const std::size_t length = exif->size();
  if (length < 8) return;
  TIFF_MemoryReader probe;
  try {
    probe.ParseMemory(exif->data(), XMP_Uns32(length), true);
  } catch (const XMP_Error&) {
    return;
  }
  TagInfo make;
  if (!probe.GetTag(kTIFF_PrimaryIFD, 271, &make) || make.dataLen < 5 ||
      std::memcmp(make.dataPtr, "NIKON", 5) != 0)
    return;
  // Becomes the highest offset just past any tag value, over all the IFDs present.
  std::size_t end = 0;
  for (XMP_Uns8 ifd = 0; ifd <= kTIFF_LastRealIFD; ++ifd) {
    TagInfoMap tags;
    if (!probe.GetIFD(ifd, &tags)) continue;
    for (const auto& [id, info] : tags)
      end = std::max<std::size_t>(end, std::size_t(probe.GetValueOffset(ifd, id)) + info.dataLen);
  }
  TagInfo thumb, thumbLength;
  // The thumbnail's bytes are not a tag value: one tag gives their offset and another their
  // length, so they have to be added separately. An offset without a usable length leaves the end
  // unknown, and nothing is cut.
  if (probe.GetTag(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormat, &thumb) && thumb.dataLen >= 4) {
    if (!probe.GetTag(kTIFF_TNailIFD, kTIFF_JPEGInterchangeFormatLength, &thumbLength) ||
        thumbLength.dataLen < 4)
      return;
    end = std::max<std::size_t>(
        end, std::size_t(probe.GetUns32(thumb.dataPtr)) + probe.GetUns32(thumbLength.dataPtr));
  }
  if (end >= length) return;
  std::size_t i = length;
  while (i > end && (*exif)[i - 1] == 0) --i;
  // Only zeros follow the known data.
  if (i == end) {
    exif->resize(end);
    return;
  }
  const std::size_t last = i - 1;  // the last non-zero byte
  // A few stray bytes past the end are tolerated when they span fewer than 64 bytes and at least
  // 65 zeros follow. With end 1000 and the last non-zero byte at 1009, the block is cut to 1073
  // bytes, which keeps 63 zeros.
  if (last - end + 1 >= 64 || length - 1 - last < 65) return;
  exif->resize(last + 64);
}

namespace {

// Pushes the XMP into the legacy blocks and takes the EXIF and resource
// blocks to write from their managers. True when a legacy value changed.
bool ExportLegacy(JPEG_MetaHandler* handler) {
  ExportLegacyMetadata(handler->exifMgr.get(), handler->iptcMgr.get(), kXMP_JPEGFile,
                       &handler->xmpObj, handler->gvirMgr.get());
  TIFF_Manager* exifMgr = handler->exifMgr.get();
  if (exifMgr != nullptr && exifMgr->IsChanged()) {
    const void* data = nullptr;
    XMP_Uns32 size = exifMgr->UpdateMemory(&data, false);
    // 65527 is 65535 less the 2-byte length and the 6-byte identifier. The second call passes true
    // to ask for a smaller form.
    if (size > 65527) size = exifMgr->UpdateMemory(&data, true);
    // Still too large for one segment: the block read from the file stays.
    if (size <= 65527) handler->exifContents.assign(static_cast<const char*>(data), size);
  }
  bool legacyChanged = exifMgr != nullptr && (exifMgr->IsLegacyChanged() || exifMgr->IsChanged());
  GVIR_Manager* gvirMgr = handler->gvirMgr.get();
  if (gvirMgr != nullptr && gvirMgr->IsLegacyChanged()) legacyChanged = true;
  if (gvirMgr != nullptr && gvirMgr->IsChanged()) {
    const void* block = nullptr;
    const XMP_Uns32 size = gvirMgr->UpdateMemory(&block);
    handler->gvirContents.assign(static_cast<const char*>(block), size);
  }
  return legacyChanged;
}

}  // namespace

// ExportLegacy runs first because it may alter xmpObj, which is serialized next, and because its
// result decides between the two ways of writing.
void JPEG_MetaHandler::UpdateFile(bool /*doSafeUpdate*/) {
  const bool legacyChanged = ExportLegacy(this);
  const OldPacketPlace place = SerializeForUpdate();
  const XMP_Int64 offset = place.offset;
  const XMP_Int32 length = place.length;
  const bool candidate = place.HadPacket();

  XMPStream* stream = owner->stream;
  // In-place writing touches only the main packet. Extended segments would stay behind with old
  // content, and changed EXIF or resource blocks would not reach the file, so either case forces a
  // rewrite.
  if (candidate && std::size_t(length) >= xmpPacket.size() && extendedXMP.empty() &&
      !legacyChanged) {
    // Filled with spaces to exactly the old length, so no byte after the packet moves and nothing
    // of the old packet remains.
    xmpPacket.append(std::size_t(length) - xmpPacket.size(), ' ');
    stream->Seek(offset, XMPStream::kSeekFromStart);
    Put(stream, xmpPacket);
  } else {
    RewriteThroughTemp(skipReconcile);
  }
  needsUpdate = false;
}

// Writes a complete new file: SOI, leading fill and APP0 segments, the new metadata, then the
// remaining source segments without their old metadata.
void JPEG_MetaHandler::WriteFile(XMPStream* destination) {
  XMPStream* source = owner->stream;
  if (source->Length() == 0) return;
  source->Seek(0, XMPStream::kSeekFromStart);
  destination->Truncate(0);
  destination->Seek(0, XMPStream::kSeekFromStart);
  // When reconciling is skipped, the legacy blocks go out as the strings already hold them.
  if (!skipReconcile) {
    ExportLegacy(this);
    xmpObj.SerializeToBuffer(&xmpPacket, kXMP_SerializeCompact, 0);
  }

  ReadBuffer buffer;
  buffer.Fill(source);
  if (buffer.Available() < 4)
    XMP_Throw("JPEG must have at least SOI and EOI markers", kXMPErr_BadJPEG);
  if (buffer.current[0] != 0xFF || buffer.current[1] != kSOI)
    XMP_Throw("Missing SOI marker", kXMPErr_BadJPEG);
  destination->Write(buffer.current, 2);
  buffer.current += 2;

  auto needBytes = [&](XMP_Uns32 n) {
    if (!buffer.Ensure(source, n)) XMP_Throw("Unexpected end to JPEG", kXMPErr_BadJPEG);
  };
  // Peeks at the marker without consuming it, so that a copied segment keeps its own marker bytes.
  auto nextMarker = [&]() {
    owner->PollAbort("JPEG_MetaHandler::WriteFile - User abort");
    needBytes(2);
    // A byte that starts no marker would be copied as a segment of
    // arbitrary length.
    if (buffer.current[0] != 0xFF) XMP_Throw("Invalid JPEG segment marker", kXMPErr_BadJPEG);
    return buffer.current[1];
  };
  // The whole segment at current (marker, length, content), or an error.
  auto segmentSize = [&]() {
    needBytes(4);
    // The stored length leaves out the two marker bytes, hence the 2 added here.
    const XMP_Uns32 size = Big16(buffer.current + 2) + 2u;
    needBytes(size);
    return size;
  };
  auto copyBytes = [&](XMP_Uns32 n) {
    destination->Write(buffer.current, n);
    buffer.current += n;
  };

  while (true) {
    const XMP_Uns8 marker = nextMarker();
    // A fill byte: one byte is copied, and the second 0xFF is looked at again as the start of the
    // next marker.
    if (marker == 0xFF) {
      copyBytes(1);
    } else if (marker == kAPP0) {
      copyBytes(segmentSize());
    } else {
      break;
    }
  }

  if (!exifContents.empty()) {
    PutSegmentHead(destination, kAPP1, exifContents.size() + kExifIdLength);
    destination->Write("Exif\0\0", 6);
    Put(destination, exifContents);
  }

  // The object is split into a standard part for one segment and, when needed, an extended part
  // named by its digest.
  std::string standard, extendedPacket, digest;
  TXMPMeta<std::string>::PackageForJPEG(xmpObj, &standard, &extendedPacket, &digest);
  PutSegmentHead(destination, kAPP1, kJPEG_MainSignature.size() + standard.size());
  Put(destination, kJPEG_MainSignature);
  Put(destination, standard);
  // An extended packet of 150000 bytes goes out as portions at 0, 65000 and 130000, the last
  // holding 20000 bytes. Each repeats the digest and the full length, which is what CacheFileData
  // uses to rejoin them.
  for (std::size_t at = 0; at < extendedPacket.size(); at += kJPEG_ExtendedPortion) {
    const std::size_t portion = std::min(kJPEG_ExtendedPortion, extendedPacket.size() - at);
    PutSegmentHead(destination, kAPP1, kJPEG_ExtendedSignature.size() + 40 + portion);
    Put(destination, kJPEG_ExtendedSignature);
    Put(destination, digest);
    PutBig32(destination, XMP_Uns32(extendedPacket.size()));
    PutBig32(destination, XMP_Uns32(at));
    destination->Write(extendedPacket.data() + at, XMP_Uns32(portion));
  }

  if (!gvirContents.empty()) {
    // 65535 less the 2-byte length and the 14-byte signature.
    if (gvirContents.size() > 65519) XMP_Throw("Overflow of GVIR APP13 data", kXMPErr_BadJPEG);
    PutSegmentHead(destination, kAPP13, kJPEG_GVIRSignature.size() + gvirContents.size());
    Put(destination, kJPEG_GVIRSignature);
    Put(destination, gvirContents);
  }

  while (true) {
    const XMP_Uns8 marker = nextMarker();
    if (marker == 0xFF) {
      copyBytes(1);
      continue;
    }
    // From here on the source is copied unread to its end, marker included, because image data is
    // not made of segments.
    if (marker == kSOS || marker == kEOI) {
      while (buffer.Available() != 0) {
        copyBytes(buffer.Available());
        buffer.Fill(source);
      }
      needsUpdate = false;
      return;
    }
    if (marker == kTEM || IsRST(marker))
      XMP_Throw("Unexpected TEM or RSTn marker", kXMPErr_BadJPEG);
    const XMP_Uns32 size = segmentSize();
    const XMP_Uns8* content = buffer.current + 4;
    const std::size_t contentLength = size - 4;
    bool drop = false;
    if (marker == kAPP13) {
      // Old metadata is dropped because its replacement has been written above; copying it too
      // would leave two versions in the file. APP1 and APP13 segments with other signatures are
      // kept.
      drop = StartsWith(content, contentLength, kJPEG_GVIRSignature);
    } else if (marker == kAPP1) {
      drop = IsExifId(content, contentLength) ||
             StartsWith(content, contentLength, kJPEG_MainSignature) ||
             (contentLength >= kJPEG_ExtendedSignature.size() + 40 &&
              StartsWith(content, contentLength, kJPEG_ExtendedSignature));
    }
    if (drop) {
      buffer.current += size;
    } else {
      copyBytes(size);
    }
  }
}
