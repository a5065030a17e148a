// Packaging of XMP for JPEG files: a standard packet of at most 65000 bytes
// for the main APP1 segment and, when the whole does not fit, an extended
// packet tied to it by its MD5 digest; and the merge of the two after reading.
//
// Locking: the client entry holds the object's lock shared. The packaging
// never serialises the caller's object: serialising normalises alt-text
// arrays in place, which a shared lock does not allow. It deep-copies the tree
// once under the shared lock and serialises only that private copy (which is
// also the standard copy the reduction works on), so a concurrent reader can
// neither deadlock against it nor see the tree change.
#pragma once

#include <string>

#include "xmp/XMP_Const.h"

class XMPMeta;
class XMP_Node;

class XMPJPEGPackaging {
 public:
  static constexpr std::size_t kStandardLimit = 65000;
  static constexpr std::size_t kMaxPadding = 2047;
  static constexpr XMP_OptionBits kStandardOptions = 0x0840;
  static constexpr XMP_OptionBits kExtendedOptions = 0x0850;

  // Called with fullXMP's lock held (shared is enough). The outputs are
  // assigned only on success.
  static void PackageForJPEG(const XMPMeta& fullXMP, std::string* standardXMP,
                             std::string* extendedXMP, std::string* extendedDigest);

  // Called with fullXMP locked exclusively and extendedXMP at least shared.
  static void MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta& extendedXMP);

  // The size a property is expected to take in the packet; the reduction
  // moves the largest ones first.
  static std::size_t EstimateSize(const XMP_Node* node);
};
