// Writes a metadata object as an XMP packet: header, x:xmpmeta, rdf:RDF with
// its rdf:Description elements, padding and trailer, in a fixed layout.

#include <set>
#include <string>

#include "xmp/UnicodeConversions.h"
#include "xmp/XMPMeta.h"

namespace {

// Turns the property tree into packet text: SerializeToBuffer settles the options, a PacketWriter
// appends the RDF to a UTF-8 head string, and encoding and padding follow. The writer has a full
// form, with one rdf:Description per schema, and a compact form, with a single rdf:Description
// that carries simple properties as attributes. Both append to the same string through shared
// helpers, so the order of calls is the order of the output. Padding comes last because it is
// counted in bytes of the output encoding, which are known only once the head is converted.
constexpr const char* kPacketHeader =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>";
constexpr const char* kPacketTrailer = "<?xpacket end=\"w\"?>";
// Ends inside the open x:xmptk attribute; the caller appends the version message and then the
// closing quote and bracket.
constexpr const char* kXMPMetaStart = "<x:xmpmeta xmlns:x=\"kelbo:ns:meta/\" x:xmptk=\"";
constexpr const char* kXMPMetaEnd = "</x:xmpmeta>";
constexpr const char* kRDFStart =
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">";
constexpr const char* kRDFEnd = "</rdf:RDF>";
constexpr const char* kDescriptionStart = "<rdf:Description rdf:about=";
constexpr const char* kDescriptionEnd = "</rdf:Description>";

// Splits qualifiers in two: these names are written as attributes of the property's own element,
// while a qualifier with another name forces the rdf:value form. StartTag and QualifiedProperty
// must agree on the split, or a qualifier would be written twice or lost.
bool IsAttrQualifier(const std::string& name) {
  return name == "xml:lang" || name == "rdf:resource" || name == "rdf:ID" || name == "rdf:bagID" ||
         name == "rdf:nodeID";
}

// True for a simple, unqualified, non-URI property that is not an array item; an empty value still
// qualifies. In the compact form CompactAttrProps writes the nodes that pass and
// CompactElementProps skips them, so sharing this one test is what gets each property written
// exactly once.
bool CanBeRDFAttrProp(const XMP_Node* node) {
  return !node->name.empty() && node->name[0] != '[' && node->qualifiers.empty() &&
         !(node->options & kXMP_PropValueIsURI) && !(node->options & kXMP_PropCompositeMask);
}

const char* ArrayKind(XMP_OptionBits options) {
  // The alternate flag is tested before the ordered one, so an array with both set becomes Alt,
  // not Seq. An array with neither is a Bag.
  if (options & kXMP_PropArrayIsAlternate) return "Alt";
  if (options & kXMP_PropArrayIsOrdered) return "Seq";
  return "Bag";
}

class PacketWriter {
 public:
  PacketWriter(std::string& out, const std::string& newline, const std::string& indent, bool nested)
      : out(out), nl(newline), indentStr(indent), nested(nested) {}

  void Indent(std::size_t levels) {
    for (std::size_t i = 0; i < levels; ++i) out += indentStr;
  }

  // Copies the value in runs, replacing only what XML needs replaced.
  void AppendValue(const std::string& value, bool forAttribute) {
    // runStart marks the first byte not yet copied. For a&b<c the '&' at index 1 flushes "a", adds
    // its entity and moves runStart to 2; the '<' at index 3 flushes "b" and moves it to 4; the
    // final append copies "c".
    std::size_t runStart = 0;
    const std::size_t n = value.size();
    for (std::size_t i = 0; i < n; ++i) {
      // The cast matters: where char is signed, the bytes of a multi-byte UTF-8 character would be
      // negative, pass the test below 0x20 and be replaced by spaces.
      const auto c = static_cast<unsigned char>(value[i]);
      const char* rep = nullptr;
      switch (c) {
        case '&': rep = "&amp;"; break;
        case '<': rep = "&lt;"; break;
        case '>': rep = "&gt;"; break;
        // A quote would end an attribute value early but is ordinary text in element content, so
        // only attributes escape it.
        case '"': rep = forAttribute ? "&quot;" : nullptr; break;
        // Tab, newline and return go out as character references because an XML parser turns the
        // raw characters into spaces inside attributes and changes a raw return into a newline in
        // text.
        case '\t': rep = "&#x9;"; break;
        case '\n': rep = "&#xA;"; break;
        case '\r': rep = "&#xD;"; break;
        default:
          // XML cannot carry other control characters at all; values are
          // cleaned when set, so this only guards against a stray one.
          if (c < 0x20) rep = " ";
          break;
      }
      if (rep == nullptr) continue;
      out.append(value, runStart, i - runStart);
      out += rep;
      runStart = i + 1;
    }
    out.append(value, runStart, n - runStart);
  }

  void AppendAttr(const std::string& name, const std::string& value) {
    out += name;
    out += "=\"";
    AppendValue(value, true);
    out += '"';
  }

  void DescriptionStart(const std::string& about) {
    Indent(2);
    out += kDescriptionStart;
    out += '"';
    AppendValue(about, true);
    out += '"';
  }

  // ---- Namespace declarations ----------------------------------------------

  void DeclareNamespace(const std::string& prefix, const std::string& uri,
                        std::set<std::string>& used) {
    // A second xmlns attribute for the same prefix on one element is malformed XML, so the set
    // lets each prefix through once.
    if (!used.insert(prefix).second) return;
    out += nl;
    Indent(4);
    out += "xmlns:";
    // Prefixes are held with their colon, so the last character is dropped: "dc:" is declared as
    // xmlns:dc.
    out.append(prefix, 0, prefix.size() - 1);
    out += "=\"";
    AppendValue(uri, true);
    out += '"';
  }

  void DeclareElemNamespace(const std::string& name, std::set<std::string>& used) {
    const std::size_t colon = name.find(':');
    // Names without a colon, such as those of array items, need no declaration.
    if (colon == std::string::npos) return;
    const std::string prefix = name.substr(0, colon + 1);
    if (used.count(prefix) != 0) return;
    XMP_StringPtr uri = nullptr;
    XMP_StringLen uriLen = 0;
    // The tree keeps only the prefix in a field or qualifier name, so the URI has to come from the
    // namespace table. A prefix missing there cannot be declared, and the enforce below stops the
    // write.
    const bool nsFound = sNamespaceTable->URIOf(prefix.c_str(), &uri, &uriLen);
    XMP_Enforce(nsFound);
    DeclareNamespace(prefix, std::string(uri, uriLen), used);
  }

  void DeclareUsedNamespaces(const XMP_Node* node, std::set<std::string>& used) {
    // A schema node holds its URI as the name and its prefix as the value, and that one
    // declaration covers its top-level properties. Struct fields and qualifiers can use other
    // namespaces, so they are looked up one by one, at any depth through the recursion.
    if (node->options & kXMP_SchemaNode) {
      DeclareNamespace(node->value, node->name, used);
    } else if (node->options & kXMP_PropValueIsStruct) {
      for (const XMP_Node* field : node->children) DeclareElemNamespace(field->name, used);
    }
    for (const XMP_Node* child : node->children) DeclareUsedNamespaces(child, used);
    for (const XMP_Node* qual : node->qualifiers) {
      DeclareElemNamespace(qual->name, used);
      DeclareUsedNamespaces(qual, used);
    }
  }

  // ---- Pieces both forms share ------------------------------------------------

  // What the qualifiers of a property ask of its element.
  struct QualifierKinds {
    bool general = false;   // some must be written as elements beside an rdf:value
    bool resource = false;  // one is rdf:resource
  };

  // How an element is closed once its start tag and content are out.
  struct Closing {
    bool endTag = true;
    bool indent = true;
  };

  const std::string& ElementName(const XMP_Node* node) const {
    return (!node->name.empty() && node->name[0] == '[') ? kRDFLi : node->name;
  }

  // Writes the start of the start tag and, if asked, the qualifiers that can
  // stand as its attributes.
  QualifierKinds StartTag(const XMP_Node* node, const std::string& elemName, std::size_t level,
                          bool withAttrQualifiers) {
    // The tag is left open, without its closing bracket, so that the caller can still add
    // rdf:resource, rdf:parseType or field attributes before ending it.
    Indent(level);
    out += '<';
    out += elemName;
    QualifierKinds kinds;
    for (const XMP_Node* qual : node->qualifiers) {
      if (!IsAttrQualifier(qual->name)) {
        // Recorded even when attribute qualifiers are not being written, since the caller chooses
        // the element's form from it.
        kinds.general = true;
        continue;
      }
      if (qual->name == "rdf:resource") kinds.resource = true;
      if (withAttrQualifiers) {
        out += ' ';
        AppendAttr(qual->name, qual->value);
      }
    }
    return kinds;
  }

  void EndTag(const std::string& elemName, std::size_t level, Closing closing) {
    if (!closing.endTag) return;
    if (closing.indent) Indent(level);
    out += "</";
    out += elemName;
    out += '>';
    out += nl;
  }

  // Finishes the element of a simple property: a URI as rdf:resource, an empty
  // element, or the text inline.
  Closing SimpleValue(const XMP_Node* node) {
    // Tested before the empty-value case, so an empty URI still gets an rdf:resource attribute and
    // keeps its kind.
    if (node->options & kXMP_PropValueIsURI) {
      out += " rdf:resource=\"";
      AppendValue(node->value, true);
      out += "\"/>";
      out += nl;
      // The element has already closed itself, so EndTag must write nothing.
      return {false, true};
    }
    if (node->value.empty()) {
      out += "/>";
      out += nl;
      return {false, true};
    }
    out += '>';
    AppendValue(node->value, false);
    // The end tag follows the text directly; indentation in front of it would become part of the
    // value.
    return {true, false};
  }

  // The rdf:Bag, rdf:Seq or rdf:Alt of an array element around its items.
  template <class WriteItems>
  void ArrayContent(XMP_Node* node, std::size_t level, WriteItems&& writeItems) {
    // Runs before the kind is read and before any item is written, and works on the node itself,
    // so the output shows the array as the call leaves it. This is why the writer takes non-const
    // nodes.
    if (node->options & kXMP_PropArrayIsAltText) NormaliseAltTextArray(node);
    const char* kind = ArrayKind(node->options);
    out += '>';
    out += nl;
    Indent(level + 1);
    out += "<rdf:";
    out += kind;
    // An empty array closes its container in the same tag; the item writer then has nothing to
    // write and the end tag below is skipped.
    if (node->children.empty()) out += '/';
    out += '>';
    out += nl;
    writeItems(level + 2);
    if (!node->children.empty()) {
      Indent(level + 1);
      out += "</rdf:";
      out += kind;
      out += '>';
      out += nl;
    }
  }

  // Element content in the form the options ask for: rdf:parseType="Resource"
  // on the element itself, or an rdf:Description one level in.
  template <class WriteContent>
  void ResourceContent(std::size_t level, WriteContent&& writeContent) {
    if (!nested) {
      out += " rdf:parseType=\"Resource\">";
      out += nl;
      writeContent(level + 1);
      return;
    }
    out += '>';
    out += nl;
    Indent(level + 1);
    out += "<rdf:Description>";
    out += nl;
    writeContent(level + 2);
    Indent(level + 1);
    out += kDescriptionEnd;
    out += nl;
  }

  // A property with general qualifiers: its value as rdf:value beside them.
  void QualifiedProperty(XMP_Node* node, std::size_t level, const QualifierKinds& kinds) {
    // Written together the result could not be read back.
    if (kinds.resource) {
      XMP_Throw("Can't mix rdf:resource and general qualifiers", kXMPErr_BadRDF);
    }
    ResourceContent(level, [&](std::size_t inner) {
      // Passing true writes the node again under the name rdf:value and ignores its general
      // qualifiers. Without that flag the call would come straight back here and recurse without
      // end. Attribute qualifiers are left out too, because the outer element already carries
      // them.
      CanonicalProperty(node, inner, true);
      for (XMP_Node* qual : node->qualifiers) {
        if (!IsAttrQualifier(qual->name)) CanonicalProperty(qual, inner, false);
      }
    });
  }

  // ---- Full form -------------------------------------------------------------

  void CanonicalProperty(XMP_Node* node, std::size_t level, bool asValue) {
    // Both choices are strings that outlive the call, a member or the node's own name, so the
    // reference binds without a copy.
    const std::string& elemName = asValue ? kRDFValue : ElementName(node);
    const QualifierKinds kinds = StartTag(node, elemName, level, !asValue);

    Closing closing;
    if (kinds.general && !asValue) {
      QualifiedProperty(node, level, kinds);
    } else if (!(node->options & kXMP_PropCompositeMask)) {
      closing = SimpleValue(node);
    } else if (node->options & kXMP_PropValueIsArray) {
      ArrayContent(node, level, [&](std::size_t inner) {
        for (XMP_Node* item : node->children) CanonicalProperty(item, inner, false);
      });
    } else if (kinds.resource) {
      // An element with rdf:resource cannot also have content, so the fields of such a struct must
      // all fit as attributes. They are all checked before the first one is written.
      for (const XMP_Node* field : node->children) {
        if (!CanBeRDFAttrProp(field)) {
          XMP_Throw("Can't mix rdf:resource and complex fields", kXMPErr_BadRDF);
        }
      }
      for (const XMP_Node* field : node->children) {
        out += nl;
        Indent(level + 1);
        out += ' ';
        AppendAttr(field->name, field->value);
      }
      out += "/>";
      out += nl;
      closing.endTag = false;
    } else if (node->children.empty()) {
      if (!nested) {
        out += " rdf:parseType=\"Resource\"/>";
        out += nl;
        closing.endTag = false;
      } else {
        out += '>';
        out += nl;
        Indent(level + 1);
        out += "<rdf:Description/>";
        out += nl;
      }
    } else {
      ResourceContent(level, [&](std::size_t inner) {
        for (XMP_Node* field : node->children) CanonicalProperty(field, inner, false);
      });
    }
    EndTag(elemName, level, closing);
  }

  void CanonicalSchemas(XMP_Node& tree) {
    if (tree.children.empty()) {
      DescriptionStart(tree.name);
      out += "/>";
      out += nl;
      return;
    }
    for (XMP_Node* schema : tree.children) {
      DescriptionStart(tree.name);
      // The set starts with xml:, which XML predefines, and rdf:, which the rdf:RDF element
      // declares. It is new for each schema because a declaration reaches no further than its own
      // rdf:Description.
      std::set<std::string> used{"xml:", "rdf:"};
      DeclareUsedNamespaces(schema, used);
      out += '>';
      out += nl;
      for (XMP_Node* prop : schema->children) CanonicalProperty(prop, 3, false);
      Indent(2);
      out += kDescriptionEnd;
      out += nl;
    }
  }

  // ---- Compact form ----------------------------------------------------------

  bool CompactAttrProps(const XMP_Node* parent, std::size_t level) {
    bool allAreAttrs = true;
    for (const XMP_Node* child : parent->children) {
      if (!CanBeRDFAttrProp(child)) {
        // Keeps going after a misfit, so the remaining attributes are still written; the false
        // result tells the caller that element content must follow.
        allAreAttrs = false;
        continue;
      }
      // The newline string doubles as the separator between attributes, so it must be white space
      // and never empty.
      out += nl;
      Indent(level);
      AppendAttr(child->name, child->value);
    }
    return allAreAttrs;
  }

  void CompactElementProps(XMP_Node* parent, std::size_t level) {
    for (XMP_Node* node : parent->children) {
      if (CanBeRDFAttrProp(node)) continue;
      const std::string& elemName = ElementName(node);
      const QualifierKinds kinds = StartTag(node, elemName, level, true);

      Closing closing;
      if (kinds.general) {
        // The qualified value is written as in the full form, never nested.
        const bool wasNested = nested;
        nested = false;
        // From here down the property is written by CanonicalProperty, so everything inside it,
        // including nested structs and arrays, takes the full form.
        QualifiedProperty(node, level, kinds);
        nested = wasNested;
      } else if (!(node->options & kXMP_PropCompositeMask)) {
        closing = SimpleValue(node);
      } else if (node->options & kXMP_PropValueIsArray) {
        ArrayContent(node, level, [&](std::size_t inner) { CompactElementProps(node, inner); });
      } else {
        // Whether the fields fit as attributes picks the shape: all of them gives one empty
        // element with attributes, none gives rdf:parseType="Resource" with child elements, and a
        // mix needs an inner rdf:Description, because rdf:parseType="Resource" does not allow
        // property attributes beside it.
        bool hasAttrFields = false;
        bool hasElemFields = false;
        for (const XMP_Node* field : node->children) {
          (CanBeRDFAttrProp(field) ? hasAttrFields : hasElemFields) = true;
        }
        if (kinds.resource && hasElemFields) {
          XMP_Throw("Can't mix rdf:resource qualifier and element fields", kXMPErr_BadRDF);
        }
        if (node->children.empty()) {
          out += " rdf:parseType=\"Resource\"/>";
          out += nl;
          closing.endTag = false;
        } else if (!hasElemFields) {
          CompactAttrProps(node, level + 1);
          out += "/>";
          out += nl;
          closing.endTag = false;
        } else if (!hasAttrFields) {
          out += " rdf:parseType=\"Resource\">";
          out += nl;
          CompactElementProps(node, level + 1);
        } else {
          out += '>';
          out += nl;
          Indent(level + 1);
          out += "<rdf:Description";
          CompactAttrProps(node, level + 2);
          out += '>';
          out += nl;
          CompactElementProps(node, level + 1);
          Indent(level + 1);
          out += kDescriptionEnd;
          out += nl;
        }
      }
      EndTag(elemName, level, closing);
    }
  }

  void CompactSchemas(XMP_Node& tree) {
    DescriptionStart(tree.name);
    std::set<std::string> used{"xml:", "rdf:"};
    // All schemas share one rdf:Description here, so their namespaces are collected in one set and
    // declared before any property attribute uses them.
    for (const XMP_Node* schema : tree.children) DeclareUsedNamespaces(schema, used);
    bool allAreAttrs = true;
    for (const XMP_Node* schema : tree.children) {
      // The call stands on the left of the && on purpose: the other way round, the first schema
      // with a complex property would stop the attributes of later schemas from being written, and
      // the element pass would skip them too.
      allAreAttrs = CompactAttrProps(schema, 3) && allAreAttrs;
    }
    if (allAreAttrs) {
      out += "/>";
      out += nl;
      return;
    }
    out += '>';
    out += nl;
    for (XMP_Node* schema : tree.children) CompactElementProps(schema, 3);
    Indent(2);
    out += kDescriptionEnd;
    out += nl;
  }

 private:
  const std::string kRDFValue = "rdf:value";
  const std::string kRDFLi = "rdf:li";
  std::string& out;
  const std::string& nl;
  const std::string& indentStr;
  bool nested;
};

// A rough size of the head so that it is built without reallocation.
std::size_t EstimateSize(const XMP_Node* node, std::size_t level, std::size_t indentLen) {
  // Name, indentation and brackets count twice, for start and end tag. A value of 5 bytes with an
  // 8-byte name at level 3 and a 3-space indent gives 5 + 2 * (8 + 9 + 4) + 8 = 55.
  std::size_t size = node->value.size() + 2 * (node->name.size() + level * indentLen + 4) + 8;
  for (const XMP_Node* child : node->children) size += EstimateSize(child, level + 1, indentLen);
  for (const XMP_Node* qual : node->qualifiers) size += EstimateSize(qual, level + 1, indentLen);
  return size;
}

// Appends `count` space characters in the output encoding.
void AppendSpaces(std::string& out, std::size_t count, const std::string& space) {
  // A space is one byte in UTF-8 and can be appended in bulk; in UTF-16 or UTF-32 it is a sequence
  // of 2 or 4 bytes that has to be repeated whole.
  if (space.size() == 1) {
    out.append(count, space[0]);
    return;
  }
  for (std::size_t i = 0; i < count; ++i) out += space;
}

void ConvertText(const std::string& utf8, std::string* out, XMP_OptionBits encoding) {
  const auto* bytes = reinterpret_cast<const UTF8Unit*>(utf8.data());
  // Big-endian is the default; the little-endian bit only modifies a UTF-16 or UTF-32 choice,
  // which is why the caller refuses it alone.
  const bool bigEndian = !(encoding & _XMP_LittleEndian_Bit);
  if (encoding & _XMP_UTF16_Bit) {
    ConvertToUTF16(bytes, utf8.size(), out, bigEndian);
  } else {
    ConvertToUTF32(bytes, utf8.size(), out, bigEndian);
  }
}

}  // namespace

void XMPMeta::SerializeToBuffer(std::string* rdfString, XMP_OptionBits options,
                                XMP_StringLen padding, XMP_StringPtr indentIn) {
  const XMP_OptionBits encoding = options & kXMP_EncodingMask;
  if ((encoding & _XMP_UTF16_Bit) && (encoding & _XMP_UTF32_Bit)) {
    XMP_Throw("Can't use both _XMP_UTF16_Bit and _XMP_UTF32_Bit", kXMPErr_BadOptions);
  }
  if (encoding == _XMP_LittleEndian_Bit) {
    XMP_Throw("Can't use _XMP_LittleEndian_Bit by itself", kXMPErr_BadOptions);
  }
  const std::size_t unitSize = (encoding & _XMP_UTF16_Bit)   ? 2
                               : (encoding & _XMP_UTF32_Bit) ? 4
                                                             : 1;

  const bool noFormatting = (options & kXMP_SerializeNoFormatting) != 0;
  // Without formatting this is a space, not an empty string, since it still has to separate
  // attributes.
  const std::string newline(noFormatting ? " " : "\n");
  const char* indentText = (indentIn != nullptr && *indentIn != 0) ? indentIn
                           : (options & kXMP_SerializeCompact)     ? " "
                                                                   : "   ";
  const std::string indent(noFormatting ? "" : indentText);

  std::size_t pad = padding;
  // Exact size is tested first, and there the padding argument means the size of the whole packet;
  // the room left for padding is worked out once the head and trailer are encoded. Read-only and
  // unwrapped output get no padding at all.
  if (options & kXMP_SerializeExactSize) {
    if (options & (kXMP_SerializeNoWrapper | kXMP_SerializeThumbnailPad)) {
      XMP_Throw("Inconsistent options for exact size serialize", kXMPErr_BadOptions);
    }
    // Padding is made of whole characters, so a UTF-16 packet of 4001 bytes could never be filled
    // exactly.
    if (pad % unitSize != 0) {
      XMP_Throw("Exact size must be a multiple of the Unicode element", kXMPErr_BadOptions);
    }
  } else if (options & kXMP_SerializeReadOnly) {
    if (options & (kXMP_SerializeNoWrapper | kXMP_SerializeThumbnailPad)) {
      XMP_Throw("Inconsistent options for read-only packet", kXMPErr_BadOptions);
    }
    pad = 0;
  } else if (options & kXMP_SerializeNoWrapper) {
    if (options & kXMP_SerializeThumbnailPad) {
      XMP_Throw("Inconsistent options for non-packet serialize", kXMPErr_BadOptions);
    }
    pad = 0;
  } else {
    // Zero asks for the default of 2048 characters, which is 4096 bytes in UTF-16. The limit below
    // rejects a value with any of bits 28 to 31 set, so 268435456 already fails.
    if (pad == 0) pad = 2048 * unitSize;
    if (pad & 0xF0000000UL) XMP_Throw("Outrageously large padding size", kXMPErr_BadOptions);
    if ((options & kXMP_SerializeThumbnailPad) && !DoesPropertyExist(kXMP_NS_XMP, "Thumbnails")) {
      pad += 10000 * unitSize;
    }
  }

  // ---- Head and trailer, in UTF-8 ----
  std::string head;
  const std::size_t estimate = 2 * (std::char_traits<char>::length(kPacketHeader) + 200) +
                               EstimateSize(&tree, 0, indent.size()) +
                               tree.children.size() * (tree.name.size() + 4 * indent.size() + 48);
  head.reserve(estimate + estimate / 4);

  // The writer keeps references to head, newline and indent, so all three must outlive it, and
  // what it writes lands directly in head.
  PacketWriter writer(head, newline, indent, (options & kXMP_SerializeNestedDescriptions) != 0);
  if (!(options & kXMP_SerializeNoWrapper)) {
    head += kPacketHeader;
    head += newline;
  }
  if (!(options & kXMP_SerializeNoXMPMeta)) {
    head += kXMPMetaStart;
    head += kXMPCore_VersionMessage;
    head += "\">";
    head += newline;
  }
  writer.Indent(1);
  head += kRDFStart;
  head += newline;
  if (options & kXMP_SerializeCompact) {
    writer.CompactSchemas(tree);
  } else {
    writer.CanonicalSchemas(tree);
  }
  writer.Indent(1);
  head += kRDFEnd;
  head += newline;
  if (!(options & kXMP_SerializeNoXMPMeta)) {
    head += kXMPMetaEnd;
    head += newline;
  }

  // Built, not assigned from the literal: gcc 12 at -O3 warns falsely on that.
  std::string trailer((options & kXMP_SerializeNoWrapper) ? "" : kPacketTrailer);
  // Index 15 is the w in the trailer literal, so this edit and the literal must change together.
  // It is made while the trailer is still UTF-8, where one character is one byte.
  if (!trailer.empty() && (options & kXMP_SerializeReadOnly)) trailer[15] = 'r';

  // ---- Padding and encoding ----
  // Sizes and padding count in bytes of the output encoding.
  std::string headOut, trailerOut, nlOut, spaceOut;
  if (encoding == 0) {
    headOut.swap(head);
    trailerOut.swap(trailer);
    nlOut = newline;
    spaceOut.assign(1, ' ');
  } else {
    ConvertText(head, &headOut, encoding);
    ConvertText(trailer, &trailerOut, encoding);
    ConvertText(newline, &nlOut, encoding);
    ConvertText(" ", &spaceOut, encoding);
  }
  if (options & kXMP_SerializeExactSize) {
    const std::size_t used = headOut.size() + trailerOut.size();
    // A packet that fits to the byte is accepted and leaves a padding of zero.
    if (used > pad) XMP_Throw("Can't fit into specified packet size", kXMPErr_BadSerialize);
    pad -= used;
  }
  const std::size_t u = spaceOut.size();
  const std::size_t m = nlOut.size();
  std::string result;
  result.reserve(headOut.size() + pad + trailerOut.size());
  result = headOut;
  // Taken when there is no room for even one newline, as with zero padding; the trailer then
  // follows the head directly.
  if (pad < m) {
    AppendSpaces(result, pad / u, spaceOut);
  } else {
    // The final newline is reserved first. With 2048 bytes in UTF-8, 2047 remain; 20 rows of 100
    // spaces and a newline use 2020, the last row takes 27 spaces, and the reserved newline brings
    // the total back to 2048.
    pad -= m;
    while (pad >= 100 * u + m) {
      AppendSpaces(result, 100, spaceOut);
      result += nlOut;
      pad -= 100 * u + m;
    }
    AppendSpaces(result, pad / u, spaceOut);
    result += nlOut;
  }
  result += trailerOut;
  // The caller's string is touched only here, so an exception earlier leaves its old content in
  // place.
  rdfString->swap(result);
}
