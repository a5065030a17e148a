/*
 * Merges, removes and copies property subtrees between metadata objects, and converts the creator
 * array to and from one line of text. Joining puts "; " between items and quotes those that
 * splitting would alter; splitting decodes the text one character at a time, sorts each into a
 * CharKind and cuts by kind. Both directions share the decoder and the classifier, so a change to
 * the character classes affects both. Nodes are owned through raw pointers in their parent's child
 * list, which is why new array items sit in a unique_ptr until the list holds them.
 */
#include "xmp/XMPUtils-ArraysSubtrees.h"

#include <memory>
#include <vector>

#include "xmp/XMP_ExpandedPath.h"

namespace {

// Semicolons and controls end an unquoted item. A comma does not: it is skipped between items but
// kept inside one.
enum CharKind { kSpace, kComma, kSemicolon, kQuote, kControl, kNormal };

// Decodes one character at pos without validating its value; never reads
// past len. A sequence cut short (by the end of the text or by a byte that
// is no continuation byte) ends there, so that a stray lead byte cannot
// swallow the quote or separator after it.
XMP_Uns32 DecodeChar(const char* text, size_t len, size_t pos, size_t* charLen) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  // The number of leading one bits gives the sequence length in UTF-8: E3 (1110 0011) gives 3, an
  // ASCII byte gives 0.
  size_t n = 0;
  while (n < 8 && (lead & (0x80u >> n)) != 0) ++n;
  if (n <= 1) {
    *charLen = 1;
    return lead;
  }
  // Keeps the announced length while n shrinks to the bytes that are really there. For E3 80 22,
  // wanted is 3 and n becomes 2, so the quote 22 is left for the next call.
  const size_t wanted = n;
  if (n > len - pos) n = len - pos;
  for (size_t i = 1; i < n; ++i) {
    if ((static_cast<unsigned char>(text[pos + i]) & 0xC0u) != 0x80u) {
      n = i;
      break;
    }
  }
  if (n < wanted) {
    *charLen = n;
    return 0xFFFD;  // an ordinary character
  }
  // The mask strips the length bits from the lead byte, and each continuation byte adds six bits.
  // E3 80 81 starts as 3, becomes 0xC0 and ends as 0x3001, the ideographic comma.
  XMP_Uns32 cp = lead & (0x7Fu >> n);
  for (size_t i = 1; i < n; ++i)
    cp = (cp << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3Fu);
  *charLen = n;
  // An overlong form (C0 A2 for '"'), a surrogate or a value past U+10FFFF is
  // no character: taken as a quote or separator it would split differently
  // once joined, where the real ASCII character gets doubled or quoted.
  static constexpr XMP_Uns32 kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The test for n > 4 must stay first, because kSmallest has entries only up to index 4.
  if (n > 4 || cp < kSmallest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  return cp;
}

// Code points in none of the lists are kNormal. That includes the 0xFFFD DecodeChar returns for
// malformed sequences, so those bytes stay part of an item instead of splitting it.
CharKind ClassifyChar(XMP_Uns32 cp) {
  if (cp < 0x80) {
    if (cp == 0x20) return kSpace;
    if (cp == ',') return kComma;
    if (cp == ';') return kSemicolon;
    if (cp == 0x22) return kQuote;
    if (cp < 0x20) return kControl;
    return kNormal;
  }
  if ((cp >= 0x2000 && cp <= 0x200B) || cp == 0x3000 || cp == 0x303F) return kSpace;
  switch (cp) {
    case 0xFF0C:
    case 0xFF64:
    case 0xFE50:
    case 0xFE51:
    case 0x055D:
    case 0x060C:
    case 0x3001: return kComma;
    case 0xFF1B:
    case 0xFE54:
    case 0x037E:
    case 0x061B: return kSemicolon;
    case 0x00AB:
    case 0x00BB:
    case 0x2015:
    case 0x2039:
    case 0x203A: return kQuote;
    case 0x2028:
    case 0x2029: return kControl;
    default: break;
  }
  if ((cp >= 0x2018 && cp <= 0x201F) || (cp >= 0x3008 && cp <= 0x300F) ||
      (cp >= 0x301D && cp <= 0x301F)) {
    return kQuote;
  }
  return kNormal;
}

// The closing quote of an opening quote; 0 when it opens no pair.
XMP_Uns32 ClosingQuote(XMP_Uns32 open) {
  switch (open) {
    case 0x0022: return 0x0022;
    // These angle quotes pair in both directions, since either one can open.
    case 0x00AB: return 0x00BB;
    case 0x00BB: return 0x00AB;
    case 0x2015: return 0x2015;
    case 0x2018: return 0x2019;
    case 0x201A: return 0x201B;
    case 0x201C: return 0x201D;
    case 0x201E: return 0x201F;
    case 0x2039: return 0x203A;
    case 0x203A: return 0x2039;
    case 0x3008: return 0x3009;
    case 0x300A: return 0x300B;
    case 0x300C: return 0x300D;
    case 0x300E: return 0x300F;
    case 0x301D: return 0x301F;
    default: return 0;
  }
}

// U+301D can be closed by two different characters, while ClosingQuote can name only one.
bool IsCJKAltClose(XMP_Uns32 open, XMP_Uns32 ch) {
  return open == 0x301D && (ch == 0x301E || ch == 0x301F);
}

// The opening quote is included because, inside a quoted item, doubling it also stands for a
// single one. SplitItems tests separately whether the character really ends the item.
bool CountsAsClosing(XMP_Uns32 ch, XMP_Uns32 open, XMP_Uns32 close) {
  return ch == open || (close != 0 && ch == close) || IsCJKAltClose(open, ch);
}

// A composite is judged by its children and a simple node by its text; qualifiers are not
// considered.
bool IsEmptyValue(const XMP_Node* node) {
  if (node->options & kXMP_PropCompositeMask) return node->children.empty();
  return node->value.empty();
}

XMP_Node* DeepCopy(const XMP_Node* from, XMP_Node* newParent) {
  // The unique_ptr owns the copy until push_back has succeeded, so a throw on the way frees it.
  // Only then does release leave it to the parent.
  auto copy = std::make_unique<XMP_Node>(newParent, from->name, from->value, from->options);
  CopyOffspring(from, copy.get(), false);
  newParent->children.push_back(copy.get());
  return copy.release();
}

// Compares pointers, not names, to find the index RemoveSubtree needs. It returns right after the
// removal because the list being walked has changed.
void DeleteChild(XMP_Node* parent, XMP_Node* child) {
  for (size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i] == child) {
      RemoveSubtree(XMP_NodePtrPos{&parent->children, i});
      return;
    }
  }
}

// Besides a leading quote, doubled spaces, semicolons and controls, an
// empty value, one that starts with anything but a normal character and one
// that ends in a space are quoted too: unquoted, splitting the text again
// would drop or trim them.
bool ItemNeedsQuotes(const std::string& value) {
  const char* text = value.data();
  const size_t len = value.size();
  if (len == 0) return true;
  bool prevSpace = false;
  for (size_t pos = 0; pos < len;) {
    size_t n = 1;
    const CharKind kind = ClassifyChar(DecodeChar(text, len, pos, &n));
    if (pos == 0 && kind != kNormal) return true;
    if (pos + n >= len && kind == kSpace) return true;
    if (kind == kSpace) {
      if (prevSpace) return true;
      prevSpace = true;
    } else {
      prevSpace = false;
      // Commas and inner quotes pass, as SplitItems keeps both within an unquoted item: "Doe,
      // John" is written without quotes.
      if (kind == kSemicolon || kind == kControl) return true;
    }
    pos += n;
  }
  return false;
}

void AppendQuoted(const std::string& value, std::string* out) {
  if (!ItemNeedsQuotes(value)) {
    *out += value;
    return;
  }
  *out += '"';
  // Only the ASCII quote is doubled, since that is the one put around the value: a;"b" becomes
  // "a;""b""". Going byte by byte works because 0x22 does not occur inside a multi-byte UTF-8
  // character.
  for (char c : value) {
    if (c == '"') *out += '"';
    *out += c;
  }
  *out += '"';
}

// Splits catedStr into item values in text order.
std::vector<std::string> SplitItems(const char* text, size_t len) {
  std::vector<std::string> items;
  size_t pos = 0;
  while (pos < len) {
    size_t n = 1;
    const XMP_Uns32 ch = DecodeChar(text, len, pos, &n);
    const CharKind kind = ClassifyChar(ch);
    // Runs of separators between items are skipped and give no empty items. An empty value
    // survives only as an explicit pair of quotes.
    if (kind != kNormal && kind != kQuote) {
      pos += n;
      continue;
    }
    if (kind == kQuote) {
      const XMP_Uns32 open = ch;
      // Zero for a quote that opens no pair, such as U+2019; the item then runs to the end of the
      // text.
      const XMP_Uns32 close = ClosingQuote(open);
      pos += n;
      std::string item;
      while (pos < len) {
        size_t m = 1;
        const XMP_Uns32 c = DecodeChar(text, len, pos, &m);
        if (CountsAsClosing(c, open, close)) {
          size_t m2 = 1;
          // A doubled quote is stored once and both are skipped, so "a""b" gives a"b. This test
          // must precede the one for the end, or the first quote of the pair would close the item.
          if (pos + m < len && DecodeChar(text, len, pos + m, &m2) == c) {
            item.append(text + pos, m);
            pos += m + m2;
            continue;
          }
          // A single opening quote that differs from the closing one falls through and is kept as
          // text.
          if ((close != 0 && c == close) || IsCJKAltClose(open, c)) {
            pos += m;
            break;
          }
        }
        item.append(text + pos, m);
        pos += m;
      }
      items.push_back(std::move(item));
      continue;
    }
    const size_t start = pos;
    while (pos < len) {
      size_t m = 1;
      const CharKind k = ClassifyChar(DecodeChar(text, len, pos, &m));
      if (k == kNormal || k == kComma || k == kQuote) {
        pos += m;
        continue;
      }
      // A space is kept only when the next character can continue the item, so trailing and
      // doubled spaces end it. In "Doe, John; Roe" the space before John is kept, the semicolon
      // stops the loop, and the first item is the nine bytes "Doe, John". The outer loop then
      // skips the semicolon and the space after it.
      if (k == kSpace && pos + m < len) {
        size_t m2 = 1;
        const CharKind next = ClassifyChar(DecodeChar(text, len, pos + m, &m2));
        if (next == kNormal || next == kComma || next == kQuote) {
          pos += m;
          continue;
        }
      }
      break;
    }
    items.emplace_back(text + start, pos - start);
  }
  return items;
}

XMP_Node* FindCreatorArray(const XMPMeta& xmpObj) {
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_DC, "creator", &path);
  // The cast only satisfies FindPathNode's signature; passing false asks it to create nothing, so
  // the const object is not changed.
  return FindPathNode(const_cast<XMP_Node*>(&xmpObj.tree), path, false);
}

}  // namespace

void XMPTreeUtils::MergeProperty(const XMP_Node* sourceNode, XMP_Node* destParent) {
  // An empty source value is ignored, so merging cannot blank out a value the destination already
  // has.
  if (IsEmptyValue(sourceNode)) return;
  XMP_Node* destNode = FindChild(destParent, sourceNode->name.c_str(), false);
  if (destNode == nullptr) {
    DeepCopy(sourceNode, destParent);
    return;
  }
  // The existing node keeps its name and its place among its siblings. Its old children and
  // qualifiers are cleared before the source's are copied in, so the two sets do not mix.
  destNode->value = sourceNode->value;
  destNode->options = sourceNode->options;
  destNode->ClearChildren();
  destNode->ClearQualifiers();
  CopyOffspring(sourceNode, destNode, true);
  // A composite left without children by the copy is removed instead of staying behind as an empty
  // container.
  if ((destNode->options & kXMP_PropCompositeMask) && destNode->children.empty()) {
    DeleteChild(destParent, destNode);
  }
}

void XMPTreeUtils::AppendProperties(const XMPMeta& source, XMPMeta* dest,
                                    XMP_OptionBits /*options*/) {
  // Merging an object into itself would clear each composite before copying
  // it from itself.
  if (&source == dest) XMP_Throw("Source and destination XMP must differ", kXMPErr_BadParam);
  // The program always asks for all properties with replacement; other
  // option combinations are treated the same way.
  for (const XMP_Node* sourceSchema : source.tree.children) {
    XMP_Node* destSchema = FindSchema(&dest->tree, sourceSchema->name.c_str(), false);
    // Remembered so that a schema added just for this merge can be dropped again when all its
    // source properties were empty.
    const bool created = destSchema == nullptr;
    if (created) {
      destSchema =
          new XMP_Node(&dest->tree, sourceSchema->name, sourceSchema->value, kXMP_SchemaNode);
      dest->tree.children.push_back(destSchema);
    }
    for (const XMP_Node* prop : sourceSchema->children) MergeProperty(prop, destSchema);
    if (created && destSchema->children.empty()) RemoveSchemaIfEmpty(destSchema);
  }
}

// A schema name removes that schema alone, and does nothing if it is absent. A null or empty name
// removes every schema.
void XMPTreeUtils::RemoveProperties(XMPMeta* xmpObj, XMP_StringPtr schemaNS) {
  auto clearSchema = [&](size_t schemaIndex) {
    XMP_Node* schema = xmpObj->tree.children[schemaIndex];
    // Works from the last child backwards, so removing one does not shift the others. The loop
    // ends because RemoveSubtree takes the entry out of the list.
    while (!schema->children.empty()) {
      RemoveSubtree(XMP_NodePtrPos{&schema->children, schema->children.size() - 1});
    }
    RemoveSubtree(XMP_NodePtrPos{&xmpObj->tree.children, schemaIndex});
  };
  if (schemaNS != nullptr && *schemaNS != 0) {
    XMP_NodePtrPos pos;
    if (FindSchema(&xmpObj->tree, schemaNS, false, &pos) != nullptr) clearSchema(pos.index);
    return;
  }
  while (!xmpObj->tree.children.empty()) clearSchema(xmpObj->tree.children.size() - 1);
}

void XMPTreeUtils::DuplicateSubtree(const XMPMeta& source, XMPMeta* dest, XMP_StringPtr rootName) {
  XMP_ExpandedPath sourcePath, destPath;
  ExpandPath(kXMP_NS_EXIF, rootName, &sourcePath);
  ExpandPath(kXMP_NS_EXIF, rootName, &destPath);
  XMP_Node* sourceNode = FindPathNode(const_cast<XMP_Node*>(&source.tree), sourcePath, false);
  // The source lookup and the destination check both come before the creating call, so when either
  // throws, no node has been added.
  if (sourceNode == nullptr) XMP_Throw("Can't find source subtree", kXMPErr_BadXPath);
  if (FindPathNode(&dest->tree, destPath, false) != nullptr) {
    XMP_Throw("Destination subtree must not exist", kXMPErr_BadXPath);
  }
  XMP_Node* destNode = FindPathNode(&dest->tree, destPath, true);
  if (destNode == nullptr) XMP_Throw("Can't create destination root node", kXMPErr_BadXPath);
  if (&source == dest) {
    for (const XMP_Node* n = destNode; n != nullptr; n = n->parent) {
      if (n == sourceNode) {
        // The node just made must not stay behind.
        XMP_NodePtrPos pos;
        FindPathNode(&dest->tree, destPath, false, 0, &pos);
        XMP_Node* parent = destNode->parent;
        RemoveSubtree(pos);
        if (parent != nullptr) RemoveSchemaIfEmpty(parent);
        XMP_Throw("Destination subtree is within the source subtree", kXMPErr_BadXPath);
      }
    }
  }
  destNode->value = sourceNode->value;
  destNode->options = sourceNode->options;
  CopyOffspring(sourceNode, destNode, false);
}

void XMPTreeUtils::CatenateArrayItems(const XMPMeta& xmpObj, std::string* catedStr) {
  // The text is built in a local and swapped in at the end, so a throw leaves the caller's string
  // unchanged. Without a creator array the result is an empty string.
  std::string result;
  const XMP_Node* arrayNode = FindCreatorArray(xmpObj);
  if (arrayNode != nullptr) {
    if (!(arrayNode->options & kXMP_PropValueIsArray) ||
        (arrayNode->options & kXMP_PropArrayIsAlternate)) {
      XMP_Throw("Named property must be non-alternate array", kXMPErr_BadParam);
    }
    for (size_t i = 0; i < arrayNode->children.size(); ++i) {
      const XMP_Node* item = arrayNode->children[i];
      // An item with children or fields has no single text to join, so it is refused, not skipped.
      if (item->options & kXMP_PropCompositeMask)
        XMP_Throw("Array items must be simple", kXMPErr_BadParam);
      if (i > 0) result += "; ";
      AppendQuoted(item->value, &result);
    }
  }
  catedStr->swap(result);
}

void XMPTreeUtils::SeparateArrayItems(XMPMeta* xmpObj, XMP_StringPtr catedStr) {
  XMP_ExpandedPath path;
  ExpandPath(kXMP_NS_DC, "creator", &path);
  XMP_Node* arrayNode = FindPathNode(&xmpObj->tree, path, false);
  // An existing array must have exactly this form; an unordered one is refused, not converted. A
  // missing array is created with it.
  const XMP_OptionBits ordered = kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
  if (arrayNode != nullptr) {
    if (!(arrayNode->options & kXMP_PropValueIsArray) ||
        (arrayNode->options & kXMP_PropArrayIsAlternate)) {
      XMP_Throw("Named property must be non-alternate array", kXMPErr_BadXPath);
    }
    if ((arrayNode->options & kXMP_PropArrayFormMask) != ordered) {
      XMP_Throw("Mismatch of specified and existing array form", kXMPErr_BadXPath);
    }
  } else {
    arrayNode = FindPathNode(&xmpObj->tree, path, true, ordered);
    if (arrayNode == nullptr) XMP_Throw("Failed to create named array", kXMPErr_BadXPath);
  }

  // Takes over the old items so that one whose text appears again can be put back as the same
  // node, with its qualifiers. The child list is cleared at once, as it must not own them too.
  std::vector<std::unique_ptr<XMP_Node>> setAside;
  for (XMP_Node* item : arrayNode->children) setAside.emplace_back(item);
  arrayNode->children.clear();

  const std::string text(catedStr);
  for (std::string& value : SplitItems(text.data(), text.size())) {
    XMP_Node* reused = nullptr;
    for (auto& old : setAside) {
      // release leaves a null entry behind, so the test of old keeps a node from being used twice.
      // With old items A, B, A and the text "A; A; C", both A nodes are reused in turn, C is new
      // and B is left over.
      if (old && old->value == value) {
        reused = old.release();
        break;
      }
    }
    if (reused == nullptr) {
      auto item = std::make_unique<XMP_Node>(arrayNode, "[]", value, 0);
      arrayNode->children.push_back(item.get());
      item.release();
    } else {
      arrayNode->children.push_back(reused);
    }
  }
  // Unused set-aside items are deleted as setAside goes out of scope.
}
