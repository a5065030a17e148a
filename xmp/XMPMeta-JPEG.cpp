/*
 * Splits one metadata object into a standard packet that fits the size limit and, when needed, an
 * extended packet, and merges an extended object back. Packaging works on a clone: it serialises,
 * and while the text is too long it drops the thumbnails, then moves whole schemas or properties
 * into a second object, measuring again after changes. The extended text must be final before its
 * MD5 digest is written into the standard packet, and padding comes last. Moved nodes change owner
 * by pointer, so they must leave the old list as they join the new one.
 */
#include "xmp/XMPMeta-JPEG.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string_view>
#include <utility>

#include "xmp/MD5.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMPUtils-ArraysSubtrees.h"
#include "xmp/XMP_Error.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

constexpr std::string_view kTrailer = "<?xpacket end=\"w\"?>";
// Has 32 characters, the length of an MD5 digest in hex, so putting the real digest in its place
// does not change the measured size.
constexpr XMP_StringPtr kPlaceholderDigest = "123456789-123456789-123456789-12";

std::size_t Serialize(XMPMeta& xmp, std::string* out, XMP_OptionBits options,
                      XMP_StringLen padding) {
  xmp.SerializeToBuffer(out, options, padding, "");
  return out->size();
}

// No colon is added here: the prefix is joined to the name just as the table gives it. An
// unregistered namespace gives an empty string, which then matches no named property.
std::string QualifiedName(XMP_StringPtr schemaNS, XMP_StringPtr localName) {
  XMP_StringPtr prefix = nullptr;
  XMP_StringLen prefixLen = 0;
  if (!sNamespaceTable->PrefixOf(schemaNS, &prefix, &prefixLen)) return std::string();
  return std::string(prefix, prefixLen) + localName;
}

// Moves one top-level property from the standard copy into the extended
// object; nothing happens when the schema or the property is missing.
bool MoveProperty(XMPMeta* standard, XMPMeta* extended, const std::string& schemaURI,
                  const std::string& propName) {
  XMP_NodePtrPos schemaPos;
  XMP_Node* stdSchema = FindSchema(&standard->tree, schemaURI.c_str(), false, &schemaPos);
  if (stdSchema == nullptr) return false;
  auto found = std::find_if(stdSchema->children.begin(), stdSchema->children.end(),
                            [&](const XMP_Node* n) { return n->name == propName; });
  if (found == stdSchema->children.end()) return false;

  XMP_Node* extSchema = FindSchema(&extended->tree, schemaURI.c_str(), false);
  // The stored value of the schema node is carried over along with its URI, so the new schema node
  // matches the old one.
  if (extSchema == nullptr) {
    extSchema = new XMP_Node(&extended->tree, schemaURI, stdSchema->value, kXMP_SchemaNode);
    extended->tree.children.push_back(extSchema);
  }
  extSchema->options &= ~kXMP_PropIsNewImplicit;
  XMP_Node* prop = *found;
  // The node itself moves, with its whole subtree. It must leave this list, or both trees would
  // own it.
  stdSchema->children.erase(found);
  prop->parent = extSchema;
  extSchema->children.push_back(prop);
  // An emptied schema is removed as well, so it takes no room in the standard packet.
  if (stdSchema->children.empty()) {
    schemaPos.list->erase(schemaPos.list->begin() + std::ptrdiff_t(schemaPos.index));
    delete stdSchema;
  }
  return true;
}

}  // namespace

// A rough count from name and value lengths; qualifiers are left out. An array named "dc:subject"
// with two 5-byte items gives 2*10+5, plus 17*2+19, plus 2*(3+5), which is 94. It only ranks
// candidates and predicts progress; the limit is tested against serialised text.
std::size_t XMPJPEGPackaging::EstimateSize(const XMP_Node* node) {
  const bool inArray = node->parent != nullptr && (node->parent->options & kXMP_PropValueIsArray);
  const std::size_t n = inArray ? 0 : node->name.size();
  if (!(node->options & kXMP_PropCompositeMask)) return (n + 3) + node->value.size();
  std::size_t size = 2 * n + 5;
  if (node->options & kXMP_PropValueIsArray) {
    size += 17 * node->children.size() + 19;
  } else {
    size += 25;
  }
  for (const XMP_Node* child : node->children) size += EstimateSize(child);
  return size;
}

void XMPJPEGPackaging::PackageForJPEG(const XMPMeta& fullXMP, std::string* standardXMP,
                                      std::string* extendedXMP, std::string* extendedDigest) {
  // The private standard copy; see the header on locking.
  XMPMeta standard;
  fullXMP.Clone(&standard);
  std::string working;
  std::size_t size = Serialize(standard, &working, kStandardOptions, 1);

  XMPMeta extended;
  bool moved = false;
  std::string extendedText, digest;

  if (size > kStandardLimit) {
    // Thumbnails are dropped, not moved, so they appear in neither packet. The caller's object
    // keeps its own.
    if (standard.DoesPropertyExist(kXMP_NS_XMP, "Thumbnails")) {
      standard.DeleteProperty(kXMP_NS_XMP, "Thumbnails");
      size = Serialize(standard, &working, kStandardOptions, 1);
    }
  }
  if (size > kStandardLimit) {
    // Added before anything is moved, so that the later measurements already include this
    // property.
    standard.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", kPlaceholderDigest, 0);
    XMP_NodePtrPos pos;
    if (XMP_Node* wzs = FindSchema(&standard.tree, kXMP_NS_WZS, false, &pos)) {
      pos.list->erase(pos.list->begin() + std::ptrdiff_t(pos.index));
      wzs->parent = &extended.tree;
      wzs->options &= ~kXMP_PropIsNewImplicit;
      extended.tree.children.push_back(wzs);
      moved = true;
      size = Serialize(standard, &working, kStandardOptions, 1);
    }
  }
  if (size > kStandardLimit) {
    if (MoveProperty(&standard, &extended, kXMP_NS_Gravenmor,
                     QualifiedName(kXMP_NS_Gravenmor, "History"))) {
      moved = true;
      size = Serialize(standard, &working, kStandardOptions, 1);
    }
  }
  if (size > kStandardLimit) {
    // Candidates by estimate; visiting from last to first and inserting equal
    // estimates after the listed ones makes the earliest property of equal
    // size the first taken.
    const std::string marker = QualifiedName(kXMP_NS_XMP_Note, "HasExtendedXMP");
    std::multimap<std::size_t, std::pair<std::string, std::string>> candidates;
    for (auto s = standard.tree.children.rbegin(); s != standard.tree.children.rend(); ++s) {
      for (auto p = (*s)->children.rbegin(); p != (*s)->children.rend(); ++p) {
        // The digest property has to stay in the standard packet, since it is the link to the
        // extended one.
        if ((*s)->name == kXMP_NS_XMP_Note && (*p)->name == marker) continue;
        candidates.emplace(EstimateSize(*p), std::make_pair((*s)->name, (*p)->name));
      }
    }
    while (size > kStandardLimit && !candidates.empty()) {
      // Serialising after each move would be slow, so estimates are subtracted until the packet
      // should fit. From 90000, moving 20000 and 10000 predicts 60000, and one serialisation
      // checks it; if the result is still too long, the outer loop goes on.
      std::size_t remaining = size;
      while (remaining > kStandardLimit && !candidates.empty()) {
        auto largest = std::prev(candidates.end());
        if (MoveProperty(&standard, &extended, largest->second.first, largest->second.second)) {
          moved = true;
        }
        remaining -= std::min(largest->first, remaining);
        candidates.erase(largest);
      }
      size = Serialize(standard, &working, kStandardOptions, 1);
    }
  }
  if (size > kStandardLimit)
    XMP_Throw("Can't reduce XMP enough for JPEG file", kXMPErr_TooLargeForJPEG);

  if (moved) {
    // The digest covers exactly these bytes, so the extended object must not change or be
    // serialised differently afterwards.
    Serialize(extended, &extendedText, kExtendedOptions, 0);
    digest = XMP_MD5Hex(extendedText.data(), extendedText.size());
    standard.SetProperty(kXMP_NS_XMP_Note, "HasExtendedXMP", digest.c_str(), 0);
    size = Serialize(standard, &working, kStandardOptions, 1);
  }

  // Pad up to the limit, at most 2047 spaces, before the trailer.
  if (working.size() >= kTrailer.size() &&
      std::string_view(working).substr(working.size() - kTrailer.size()) == kTrailer &&
      size <= kStandardLimit) {
    // A size of 64000 gets 1000 spaces and ends at 65000; a size of 3000 gets the full 2047. The
    // subtraction cannot wrap because size was tested above.
    const std::size_t spaces = std::min(kStandardLimit - size, kMaxPadding);
    working.resize(working.size() - kTrailer.size());
    working.append(spaces, ' ');
    working.append(kTrailer);
  }

  // Nothing after this point can fail, so a throw earlier leaves the caller's strings as they
  // were.
  standardXMP->swap(working);
  extendedXMP->swap(extendedText);
  extendedDigest->swap(digest);
}

void XMPJPEGPackaging::MergeFromJPEG(XMPMeta* fullXMP, const XMPMeta& extendedXMP) {
  for (const XMP_Node* extSchema : extendedXMP.tree.children) {
    XMP_Node* destSchema = FindSchema(&fullXMP->tree, extSchema->name.c_str(), false);
    if (destSchema == nullptr) {
      destSchema = new XMP_Node(&fullXMP->tree, extSchema->name, extSchema->value, kXMP_SchemaNode);
      fullXMP->tree.children.push_back(destSchema);
    }
    for (const XMP_Node* prop : extSchema->children) XMPTreeUtils::MergeProperty(prop, destSchema);
    // A destination schema may have been created just above and received nothing, in which case it
    // should not stay behind.
    if (destSchema->children.empty()) RemoveSchemaIfEmpty(destSchema);
  }
  // The digest property describes the split packets and has no meaning in the merged object.
  fullXMP->DeleteProperty(kXMP_NS_XMP_Note, "HasExtendedXMP");
}
