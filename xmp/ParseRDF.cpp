// The RDF/XML subset that XMP uses, recognised over the XML tree. RDF features
// that the data model cannot hold are strict errors.

#include "xmp/ParseRDF.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xmp/XMP_Error.h"
#include "xmp/XMP_ExpandedPath.h"
#include "xmp/XMP_PacketOptions.h"

namespace {

enum RDFTermKind {
  kRDFTerm_Other = 0,
  kRDFTerm_RDF,
  kRDFTerm_ID,
  kRDFTerm_about,
  kRDFTerm_parseType,
  kRDFTerm_resource,
  kRDFTerm_nodeID,
  kRDFTerm_datatype,
  kRDFTerm_Description,
  kRDFTerm_li,
  kRDFTerm_aboutEach,
  kRDFTerm_aboutEachPrefix,
  kRDFTerm_bagID,
};

[[gnu::noinline]] RDFTermKind RDFTermOf(std::string_view local) {
  static const struct {
    const char* local;
    RDFTermKind kind;
  } kTerms[] = {
      {"RDF", kRDFTerm_RDF},
      {"ID", kRDFTerm_ID},
      {"about", kRDFTerm_about},
      {"parseType", kRDFTerm_parseType},
      {"resource", kRDFTerm_resource},
      {"nodeID", kRDFTerm_nodeID},
      {"datatype", kRDFTerm_datatype},
      {"Description", kRDFTerm_Description},
      {"li", kRDFTerm_li},
      {"aboutEach", kRDFTerm_aboutEach},
      {"aboutEachPrefix", kRDFTerm_aboutEachPrefix},
      {"bagID", kRDFTerm_bagID},
  };
  for (const auto& t : kTerms) {
    if (local == t.local) return t.kind;
  }
  return kRDFTerm_Other;
}

// A name is its namespace's registered prefix and its local part, and "rdf:"
// is the RDF namespace's: only a name with a prefix of that length needs its
// text read, which, written by the XML layer a moment ago, stalls if read
// this soon.
inline RDFTermKind GetRDFTermKind(const XML_Node& node) {
  const std::string_view name = node.name;
  if (node.prefixLength != 4 || name.size() <= 4 || name.compare(0, 4, "rdf:") != 0)
    return kRDFTerm_Other;
  return RDFTermOf(name.substr(4));
}

// Names of one parent's named children: an open-addressing table of the
// names' 64-bit hashes (0 marks a free slot, so a hash of 0 is kept as 1).
// Exact, a set keeps each name's view (into the property nodes' own names,
// which stay put while the parse runs) beside its slot and compares names
// whose hashes match. Hashed only, it takes a matching hash for the same
// name: it may call two names the same, never two same names different.
// That serves a recognition that gives up on any fault and leaves the
// verdict to an exact parse, and it reads nothing but the table: a parent of
// many children makes a table larger than the caches, and the fewer bytes a
// name costs, the more of the XML parser's own tables stay in them.
class NameSet {
 public:
  bool empty() const { return count == 0; }
  std::size_t size() const { return count; }
  void reserve(std::size_t n, bool exact) {
    if (n * 4 > slots.size() * 3) Rehash(n, exact);
  }
  bool contains(std::string_view name, bool exact) const {
    return count != 0 && slots[Probe(name, Hash(name), exact)] != 0;
  }
  // Adds name, which must stay put; false when it is there already.
  bool insert(std::string_view name, std::size_t hash, bool exact) {
    if ((count + 1) * 4 > slots.size() * 3) Rehash(count + 1, exact);
    const std::size_t at = Probe(name, hash, exact);
    if (slots[at] != 0) return false;
    slots[at] = Kept(hash);
    if (exact) names[at] = name;
    ++count;
    return true;
  }
  // Asks for the slot where a name would be looked up, ahead of the lookup,
  // when the table outgrows the first-level cache.
  void Prefetch(std::string_view name) const { PrefetchHash(Hash(name)); }
  void PrefetchHash(std::size_t hash) const {
    if (slots.size() >= kPrefetchSlots) __builtin_prefetch(&slots[Kept(hash) & (slots.size() - 1)]);
  }
  void swap(NameSet& other) noexcept {
    slots.swap(other.slots);
    names.swap(other.names);
    waiting.swap(other.waiting);
    std::swap(count, other.count);
  }

  // Hashed only: a name that waits, to be looked up with the others that
  // wait in one pass once their number is known.
  void Defer(std::size_t hash) { waiting.push_back(Kept(hash)); }
  bool HasWaiting() const { return !waiting.empty(); }
  // Puts the waiting names in, the table sized once for all of them and
  // each slot fetched a few names ahead of its lookup; false when a name
  // is there already.
  bool Settle() {
    constexpr std::size_t kAhead = 8;
    reserve(count + waiting.size(), false);
    const std::size_t mask = slots.size() - 1;
    const std::size_t n = waiting.size();
    std::uint64_t* const table = slots.data();
    const std::uint64_t* const names = waiting.data();
    const bool prefetch = slots.size() >= kPrefetchSlots;
    std::size_t k = 0;
    for (; k < n; ++k) {
      if (k + kAhead < n && prefetch) __builtin_prefetch(&table[names[k + kAhead] & mask]);
      const std::uint64_t kept = names[k];
      std::size_t i = kept & mask;
      while (table[i] != 0 && table[i] != kept) i = (i + 1) & mask;
      if (table[i] != 0) break;
      table[i] = kept;
    }
    count += k;
    waiting.clear();
    return k == n;
  }

  // Names are short: eight bytes at a time, each mixed in with a multiply,
  // and a final mix so that the low bits that pick the slot depend on all.
  static std::size_t Hash(std::string_view name) {
    const char* p = name.data();
    std::size_t left = name.size();
    std::uint64_t h = std::uint64_t(left) * 0x9E3779B97F4A7C15ull;
    for (; left >= 8; left -= 8, p += 8) {
      std::uint64_t word;
      std::memcpy(&word, p, 8);
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    }
    if (left > 0) {
      // Whole loads, overlapping where need be: bytes copied one by one
      // into a word would stall the load that reads the word back.
      std::uint64_t word;
      if (name.size() >= 8) {
        std::memcpy(&word, p + left - 8, 8);
        word >>= (8 - left) * 8;
      } else if (left >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, p, 4);
        std::memcpy(&high, p + left - 4, 4);
        word = low | std::uint64_t(high) << 32;
      } else {
        word = std::uint64_t(std::uint8_t(p[0])) | std::uint64_t(std::uint8_t(p[left / 2])) << 8 |
               std::uint64_t(std::uint8_t(p[left - 1])) << 16;
      }
      h = (h ^ word) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return std::size_t(h ^ (h >> 32));
  }

 private:
  static constexpr std::size_t kPrefetchSlots = std::size_t{1} << 12;

  static std::uint64_t Kept(std::size_t hash) { return hash != 0 ? std::uint64_t(hash) : 1; }

  // The slot that holds name, or the free one where it would go.
  std::size_t Probe(std::string_view name, std::size_t hash, bool exact) const {
    const std::size_t mask = slots.size() - 1;
    const std::uint64_t kept = Kept(hash);
    for (std::size_t i = kept & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots[i];
      if (slot == 0 || (slot == kept && (!exact || names[i] == name))) return i;
    }
  }
  void Rehash(std::size_t n, bool exact) {
    std::size_t size = 16;
    while (size * 3 < n * 4) size *= 2;
    if (size <= slots.size()) return;
    std::vector<std::uint64_t> oldSlots(size, 0);
    oldSlots.swap(slots);
    std::vector<std::string_view> oldNames;
    if (exact) {
      oldNames.resize(size);
      oldNames.swap(names);
    }
    const std::size_t mask = size - 1;
    for (std::size_t k = 0; k < oldSlots.size(); ++k) {
      if (oldSlots[k] == 0) continue;
      std::size_t i = oldSlots[k] & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = oldSlots[k];
      if (exact) names[i] = oldNames[k];
    }
  }

  std::vector<std::uint64_t> slots;     // a power of two in size, at most three quarters full
  std::vector<std::string_view> names;  // beside slots, when exact
  std::vector<std::uint64_t> waiting;   // hashed only, not yet in slots
  std::size_t count = 0;
};

// Lookups the parse makes once per element, kept in hash tables so that a
// description with many properties (or a value with many qualifiers) parses
// in linear time, with the last answer kept beside them: siblings nearly
// always share their parent and their namespace. The views point into the
// XML layer's namespace URIs, which outlive the parse, and into the names of
// property and schema nodes.
struct ParseState {
  XMP_Node* tree = nullptr;
  std::unordered_map<std::string_view, XMP_Node*> schemas;
  // Names of the named (non-array-item, non-rdf:value) children per parent.
  std::unordered_map<const XMP_Node*, NameSet> childNames;
  // Nodes in the element list being parsed, taken (and cleared) by the next
  // child added: the first child of a parent sizes its name set for all of
  // them at once instead of growing it through every doubling.
  std::size_t siblingHint = 0;
  // Where the nodes are made, when not on the heap.
  XMP_NodeArena* arena = nullptr;
  // Set for the recognition as the XML arrives, which gives up on any
  // fault: its name sets keep hashes only (see NameSet), and its names wait
  // until FlushNames, so that a set that grows by many names grows once.
  bool streamed = false;

  void AddName(NameSet& names, std::string_view name, std::size_t hash) {
    if (!streamed) {
      if (!names.insert(name, hash, true)) ThrowDuplicate();
      return;
    }
    if (!names.HasWaiting()) waitingSets.push_back(&names);
    names.Defer(hash);
  }

  // Puts every waiting name into its set.
  void FlushNames() {
    for (NameSet* names : waitingSets) {
      if (!names->Settle()) {
        waitingSets.clear();
        ThrowDuplicate();
      }
    }
    waitingSets.clear();
  }

  std::unique_ptr<XMP_Node> NewNode(XMP_Node* parent, std::string_view name, std::string_view value,
                                    XMP_OptionBits options) {
    // Most nodes start without a value: making the empty one costs a call.
    if (arena != nullptr) {
      return std::unique_ptr<XMP_Node>(value.empty() ? arena->Make(parent, name, options)
                                                     : arena->Make(parent, name, value, options));
    }
    return std::make_unique<XMP_Node>(parent, name, value, options);
  }

  XMP_Node* Schema(std::string_view uri) {
    // The XML layer keeps one copy of each URI: the same text, the same view.
    if (uri.data() == lastURI.data() && uri.size() == lastURI.size()) return lastSchema;
    XMP_Node* schema = nullptr;
    if (auto it = schemas.find(uri); it != schemas.end()) {
      schema = it->second;
    } else {
      schema = AddSchemaNode(tree, std::string(uri).c_str());
      XMP_Enforce(schema != nullptr);
      schemas.emplace(schema->name, schema);
    }
    lastURI = uri;
    lastSchema = schema;
    return schema;
  }

  NameSet& Names(const XMP_Node* parent) {
    if (parent != lastParent) NamesAfresh(parent);
    return *lastNames;
  }
  // Whether any alias is named in the namespace of the node's name.
  bool NamespaceHasAliases(const XML_Node& node) {
    if (node.namespaceURI.data() != aliasURI.data() ||
        node.namespaceURI.size() != aliasURI.size()) {
      const std::string prefix(node.name.substr(0, node.prefixLength));
      const auto next = sAliasMap->lower_bound(prefix);
      aliasesInNamespace =
          next != sAliasMap->end() && next->first.compare(0, prefix.size(), prefix) == 0;
      aliasURI = node.namespaceURI;
    }
    return aliasesInNamespace;
  }

  // Siblings nearly always share their parent: the table the last one went
  // into is the one a later one will probe.
  void PrefetchName(std::string_view name) const {
    if (lastNames != nullptr) lastNames->Prefetch(name);
  }

  void ForgetNames(const XMP_Node* parent) {
    childNames.erase(parent);
    lastParent = nullptr;
  }

 private:
  std::string_view lastURI;
  XMP_Node* lastSchema = nullptr;
  const XMP_Node* lastParent = nullptr;
  NameSet* lastNames = nullptr;
  std::string_view aliasURI;
  bool aliasesInNamespace = false;
  [[gnu::noinline]] void NamesAfresh(const XMP_Node* parent) {
    lastNames = &childNames[parent];
    lastParent = parent;
  }
  [[noreturn]] static void ThrowDuplicate() {
    XMP_Throw("Duplicate property or field node", kXMPErr_BadXMP);
  }

  std::vector<NameSet*> waitingSets;  // those with names waiting, each once
};

void ParseNodeElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                      bool isTopLevel);
void BeginNodeElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                      bool isTopLevel);
void ParsePropertyElementList(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlParent,
                              bool isTopLevel);

XMP_Node* AddChildNode(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                       std::string_view value, bool isTopLevel) {
  const std::size_t siblingHint = std::exchange(st.siblingHint, 0);
  if (xmlNode.namespaceURI.empty()) {
    XMP_Throw("XML namespace required for all elements and attributes", kXMPErr_BadRDF);
  }
  XMP_OptionBits childOptions = 0;
  if (isTopLevel) {
    XMP_Node* tree = xmpParent;
    XMP_Node* schemaNode = st.Schema(xmlNode.namespaceURI);
    schemaNode->options &= ~kXMP_PropIsNewImplicit;
    xmpParent = schemaNode;
    if (sAliasMap != nullptr && st.NamespaceHasAliases(xmlNode) &&
        sAliasMap->count(std::string(xmlNode.name)) != 0) {
      childOptions |= kXMP_PropIsAlias;
      tree->options |= kXMP_PropHasAliases;
    }
  }

  const bool isRDFName = xmlNode.prefixLength == 4;
  const bool isArrayItem = isRDFName && IsXMLName(xmlNode.name, "rdf:li");
  const bool isValueNode = isRDFName && IsXMLName(xmlNode.name, "rdf:value");
  if (!isArrayItem && !isValueNode) {
    // A named child of an array could not be written back as RDF.
    if (xmpParent->options & kXMP_PropValueIsArray) {
      XMP_Throw("Array items must be rdf:li elements", kXMPErr_BadRDF);
    }
  }

  // Hashed where the XML layer wrote the name, not in the node's copy just
  // made: reading back a store that recent stalls.
  const bool isNamed = !isArrayItem && !isValueNode;
  const std::size_t nameHash = isNamed ? NameSet::Hash(xmlNode.name) : 0;
  std::unique_ptr<XMP_Node> owned = st.NewNode(xmpParent, xmlNode.name, value, childOptions);
  XMP_Node* newChild = owned.get();
  if (isNamed) {
    NameSet& siblingNames = st.Names(xmpParent);
    if (siblingHint != 0 && siblingNames.empty()) siblingNames.reserve(siblingHint, !st.streamed);
    st.AddName(siblingNames, newChild->name, nameHash);
  }
  if (isValueNode) {
    xmpParent->children.insert(xmpParent->children.begin(), newChild);
  } else {
    xmpParent->children.push_back(newChild);
  }
  owned.release();

  if (isValueNode) {
    if (isTopLevel || !(xmpParent->options & kXMP_PropValueIsStruct)) {
      XMP_Throw("Misplaced rdf:value element", kXMPErr_BadRDF);
    }
    xmpParent->options |= kXMP_PropHasValueField;
  }
  if (isArrayItem) {
    if (!(xmpParent->options & kXMP_PropValueIsArray)) {
      XMP_Throw("Misplaced rdf:li element", kXMPErr_BadRDF);
    }
    newChild->name = "[]";
  }
  return newChild;
}

XMP_Node* AddQualifierFromAttr(ParseState& st, XMP_Node* xmpParent, const XML_Node& attr) {
  if (attr.namespaceURI.empty()) {
    XMP_Throw("XML namespace required for all elements and attributes", kXMPErr_BadRDF);
  }
  return AddQualifierNode(xmpParent, attr.name, attr.value, st.arena);
}

// Turns a struct with an rdf:value field into a simple (or composite) value
// carrying the other fields as qualifiers.
void FixupQualifiedNode(ParseState& st, XMP_Node* xmpParent) {
  XMP_Enforce((xmpParent->options & kXMP_PropValueIsStruct) && !xmpParent->children.empty());
  XMP_Node* valueNode = xmpParent->children[0];
  XMP_Enforce(valueNode->name == "rdf:value");

  // The value's own qualifiers move up, xml:lang first.
  XMP_NodeOffspring& valueQuals = valueNode->qualifiers;
  if (valueNode->options & kXMP_PropHasLang) {
    if (xmpParent->options & kXMP_PropHasLang) {
      XMP_Throw("Redundant xml:lang for rdf:value element", kXMPErr_BadXMP);
    }
    XMP_Node* langQual = valueQuals[0];
    valueQuals.erase(valueQuals.begin());
    langQual->parent = xmpParent;
    xmpParent->qualifiers.insert(xmpParent->qualifiers.begin(), langQual);
    xmpParent->options |= kXMP_PropHasLang;
  }
  // Everything is checked before anything moves, so a throw leaves each node
  // in exactly one list.
  const NameSet& fieldNames = st.Names(xmpParent);
  for (const XMP_Node* qual : valueQuals) {
    if (qual->name == "rdf:value" || fieldNames.contains(qual->name, !st.streamed)) {
      XMP_Throw("Duplicate qualifier node", kXMPErr_BadXMP);
    }
  }
  XMP_NodeOffspring& fields = xmpParent->children;
  XMP_Node* langField = nullptr;
  for (size_t i = 1; i < fields.size(); ++i) {
    if (fields[i]->name != "xml:lang") continue;
    if (langField != nullptr || (xmpParent->options & kXMP_PropHasLang)) {
      XMP_Throw("Duplicate xml:lang qualifier", kXMPErr_BadXMP);
    }
    langField = fields[i];
  }

  // The value's other qualifiers follow the parent's own; then the other
  // fields, an xml:lang field going first of all.
  XMP_NodeOffspring quals;
  quals.reserve(xmpParent->qualifiers.size() + valueQuals.size() + fields.size());
  if (langField != nullptr) {
    quals.push_back(langField);
    xmpParent->options |= kXMP_PropHasLang;
  }
  quals.insert(quals.end(), xmpParent->qualifiers.begin(), xmpParent->qualifiers.end());
  for (XMP_Node* qual : valueQuals) qual->parent = xmpParent;
  quals.insert(quals.end(), valueQuals.begin(), valueQuals.end());
  valueQuals.clear();
  for (size_t i = 1; i < fields.size(); ++i) {
    XMP_Node* field = fields[i];
    field->options |= kXMP_PropIsQualifier;
    if (field->name == "rdf:type") xmpParent->options |= kXMP_PropHasType;
    if (field != langField) quals.push_back(field);
  }
  fields.resize(1);
  xmpParent->qualifiers.swap(quals);

  if (!xmpParent->qualifiers.empty()) xmpParent->options |= kXMP_PropHasQualifiers;
  xmpParent->options &= ~(kXMP_PropValueIsStruct | kXMP_PropHasValueField);
  xmpParent->options |= valueNode->options;
  xmpParent->value.swap(valueNode->value);

  XMP_NodeOffspring grandchildren;
  grandchildren.swap(valueNode->children);
  fields.clear();
  // The value's children become the parent's, and so do their names; the
  // value node's entry goes before its address can be reused.
  NameSet grandchildNames;
  if (auto it = st.childNames.find(valueNode); it != st.childNames.end()) {
    grandchildNames.swap(it->second);
    st.ForgetNames(valueNode);
  }
  st.Names(xmpParent).swap(grandchildNames);
  delete valueNode;
  fields.swap(grandchildren);
  for (XMP_Node* child : fields) child->parent = xmpParent;
}

void ParseNodeElementAttrs(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                           bool isTopLevel) {
  int exclusiveAttrs = 0;
  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(*attr)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID:
      case kRDFTerm_about:
        if (exclusiveAttrs > 0) {
          XMP_Throw("Mutally exclusive about, ID, nodeID attributes", kXMPErr_BadRDF);
        }
        ++exclusiveAttrs;
        if (isTopLevel && attr->name == "rdf:about") {
          // xmpParent is the tree root here; its name is the about URI.
          if (xmpParent->name.empty()) {
            xmpParent->name = attr->value;
          } else if (!attr->value.empty() && xmpParent->name != attr->value) {
            XMP_Throw("Mismatched top level rdf:about values", kXMPErr_BadXMP);
          }
        }
        break;
      case kRDFTerm_Other: AddChildNode(st, xmpParent, *attr, attr->value, isTopLevel); break;
      default: XMP_Throw("Invalid nodeElement attribute", kXMPErr_BadRDF);
    }
  }
}

// A property element whose content is one node element: the property node,
// before the content is known.
XMP_Node* BeginResourceProperty(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                                bool isTopLevel) {
  XMP_Node* newCompound = AddChildNode(st, xmpParent, xmlNode, "", isTopLevel);
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(st, newCompound, *attr);
    } else if (attr->name != "rdf:ID") {
      XMP_Throw("Invalid attribute for resource property element", kXMPErr_BadRDF);
    }
  }
  return newCompound;
}

// The node element inside a resource property element, up to its properties.
void BeginResourceInner(ParseState& st, XMP_Node* newCompound, const XML_Node& innerNode) {
  const XML_Node* inner = &innerNode;
  if (inner->name == "rdf:Bag") {
    newCompound->options |= kXMP_PropValueIsArray;
  } else if (inner->name == "rdf:Seq") {
    newCompound->options |= kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered;
  } else if (inner->name == "rdf:Alt") {
    newCompound->options |=
        kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate;
  } else {
    newCompound->options |= kXMP_PropValueIsStruct;
    if (inner->name != "rdf:Description") {
      // A typed node: its type is kept as an rdf:type qualifier.
      if (inner->name.find(':') == std::string_view::npos) {
        XMP_Throw("All XML elements must be in a namespace", kXMPErr_BadXMP);
      }
      std::string typeName(inner->namespaceURI);
      typeName.append(inner->name.substr(inner->prefixLength));
      XMP_Node* typeQual = AddQualifierNode(newCompound, "rdf:type", typeName, st.arena);
      typeQual->options |= kXMP_PropValueIsURI;
    }
  }
  BeginNodeElement(st, newCompound, *inner, false);
}

void EndResourceProperty(ParseState& st, XMP_Node* newCompound) {
  if (newCompound->options & kXMP_PropHasValueField) {
    FixupQualifiedNode(st, newCompound);
  } else if (newCompound->options & kXMP_PropArrayIsAlternate) {
    bool allLangItems = !newCompound->children.empty();
    for (const XMP_Node* item : newCompound->children) {
      if ((item->options & kXMP_PropCompositeMask) || !(item->options & kXMP_PropHasLang)) {
        allLangItems = false;
        break;
      }
    }
    if (allLangItems) {
      newCompound->options |= kXMP_PropArrayIsAltText;
      NormaliseAltTextArray(newCompound);
    }
  }
}

void ParseResourcePropertyElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                                  bool isTopLevel) {
  if (isTopLevel && xmlNode.name == "iX:changes") return;

  XMP_Node* newCompound = BeginResourceProperty(st, xmpParent, xmlNode, isTopLevel);
  const XML_NodeVector& content = xmlNode.content;
  std::size_t i = 0;
  while (i < content.size() && content[i]->IsWhitespaceNode()) ++i;
  if (i == content.size()) XMP_Throw("Missing child of resource property element", kXMPErr_BadRDF);
  const XML_Node* inner = content[i];
  if (inner->kind != kElemNode) {
    XMP_Throw("Children of resource property element must be XML elements", kXMPErr_BadRDF);
  }
  BeginResourceInner(st, newCompound, *inner);
  ParsePropertyElementList(st, newCompound, *inner, false);
  EndResourceProperty(st, newCompound);

  for (++i; i < content.size(); ++i) {
    if (!content[i]->IsWhitespaceNode()) {
      XMP_Throw("Invalid child of resource property element", kXMPErr_BadRDF);
    }
  }
}

// A property element of text only: the property node, before the text.
XMP_Node* BeginLiteralProperty(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                               bool isTopLevel) {
  XMP_Node* newChild = AddChildNode(st, xmpParent, xmlNode, "", isTopLevel);
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(st, newChild, *attr);
    } else if (attr->name != "rdf:ID" && attr->name != "rdf:datatype") {
      XMP_Throw("Invalid attribute for literal property element", kXMPErr_BadRDF);
    }
  }
  return newChild;
}

void ParseLiteralPropertyElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                                 bool isTopLevel) {
  XMP_Node* newChild = BeginLiteralProperty(st, xmpParent, xmlNode, isTopLevel);
  std::string text;
  for (const XML_Node* piece : xmlNode.content) {
    if (piece->kind != kCDataNode) {
      XMP_Throw("Invalid child of literal property element", kXMPErr_BadRDF);
    }
    text += piece->value;
  }
  newChild->value.swap(text);
}

// A struct written with rdf:parseType="Resource": the struct node, before
// its fields.
XMP_Node* BeginParseTypeResource(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                                 bool isTopLevel) {
  XMP_Node* newStruct = AddChildNode(st, xmpParent, xmlNode, "", isTopLevel);
  newStruct->options |= kXMP_PropValueIsStruct;
  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr->name == "rdf:parseType" || attr->name == "rdf:ID") continue;
    if (attr->name == "xml:lang") {
      AddQualifierFromAttr(st, newStruct, *attr);
    } else {
      XMP_Throw("Invalid attribute for ParseTypeResource property element", kXMPErr_BadRDF);
    }
  }
  return newStruct;
}

void EndParseTypeResource(ParseState& st, XMP_Node* newStruct) {
  if (newStruct->options & kXMP_PropHasValueField) FixupQualifiedNode(st, newStruct);
}

void ParseTypeResourcePropertyElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                                      bool isTopLevel) {
  XMP_Node* newStruct = BeginParseTypeResource(st, xmpParent, xmlNode, isTopLevel);
  ParsePropertyElementList(st, newStruct, xmlNode, false);
  EndParseTypeResource(st, newStruct);
}

void ParseEmptyPropertyElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                               bool isTopLevel) {
  if (!xmlNode.content.empty()) {
    XMP_Throw("Nested content not allowed with rdf:resource or property attributes",
              kXMPErr_BadRDF);
  }

  bool hasPropertyAttrs = false;
  bool hasResourceAttr = false;
  bool hasNodeIDAttr = false;
  bool hasValueAttr = false;
  const XML_Node* valueNode = nullptr;

  for (const XML_Node* attr : xmlNode.attributes) {
    switch (GetRDFTermKind(*attr)) {
      case kRDFTerm_ID: break;
      case kRDFTerm_resource:
        if (hasNodeIDAttr) {
          XMP_Throw("Empty property element can't have both rdf:resource and rdf:nodeID",
                    kXMPErr_BadRDF);
        }
        if (hasValueAttr) {
          XMP_Throw("Empty property element can't have both rdf:value and rdf:resource",
                    kXMPErr_BadXMP);
        }
        hasResourceAttr = true;
        valueNode = attr;
        break;
      case kRDFTerm_nodeID:
        if (hasResourceAttr) {
          XMP_Throw("Empty property element can't have both rdf:resource and rdf:nodeID",
                    kXMPErr_BadRDF);
        }
        hasNodeIDAttr = true;
        break;
      case kRDFTerm_Other:
        if (attr->name == "rdf:value") {
          if (hasResourceAttr) {
            XMP_Throw("Empty property element can't have both rdf:value and rdf:resource",
                      kXMPErr_BadXMP);
          }
          hasValueAttr = true;
          valueNode = attr;
        } else if (attr->name != "xml:lang") {
          hasPropertyAttrs = true;
        }
        break;
      default: XMP_Throw("Unrecognized attribute of empty property element", kXMPErr_BadRDF);
    }
  }

  XMP_Node* childNode = AddChildNode(st, xmpParent, xmlNode, "", isTopLevel);
  bool childIsStruct = false;
  if (hasValueAttr || hasResourceAttr) {
    childNode->value = valueNode->value;
    if (!hasValueAttr) childNode->options |= kXMP_PropValueIsURI;
  } else if (hasPropertyAttrs) {
    childNode->options |= kXMP_PropValueIsStruct;
    childIsStruct = true;
  }

  for (const XML_Node* attr : xmlNode.attributes) {
    if (attr == valueNode) continue;
    switch (GetRDFTermKind(*attr)) {
      case kRDFTerm_ID:
      case kRDFTerm_nodeID: break;
      case kRDFTerm_resource: AddQualifierFromAttr(st, childNode, *attr); break;
      case kRDFTerm_Other:
        if (childIsStruct && attr->name != "xml:lang") {
          AddChildNode(st, childNode, *attr, attr->value, false);
        } else {
          AddQualifierFromAttr(st, childNode, *attr);
        }
        break;
      default: XMP_Throw("Unrecognized attribute of empty property element", kXMPErr_BadRDF);
    }
  }
}

enum class PropertyForm { kEmpty, kLiteral, kParseTypeResource, kByContent };

// The form a property element takes by its name and attributes; kByContent
// when only its content can tell.
[[gnu::always_inline]] inline PropertyForm FormByAttributes(const XML_Node& xmlNode) {
  const RDFTermKind nodeTerm = GetRDFTermKind(xmlNode);
  if (nodeTerm != kRDFTerm_Other && nodeTerm != kRDFTerm_li) {
    XMP_Throw("Invalid property element name", kXMPErr_BadRDF);
  }
  const XML_NodeVector& attrs = xmlNode.attributes;
  if (attrs.size() > 3) return PropertyForm::kEmpty;
  for (const XML_Node* attr : attrs) {
    if (attr->name == "xml:lang" || attr->name == "rdf:ID") continue;
    if (attr->name == "rdf:datatype") return PropertyForm::kLiteral;
    if (attr->name != "rdf:parseType") return PropertyForm::kEmpty;
    if (attr->value == "Resource") return PropertyForm::kParseTypeResource;
    if (attr->value == "Literal") {
      XMP_Throw("ParseTypeLiteral property element not allowed", kXMPErr_BadXMP);
    } else if (attr->value == "Collection") {
      XMP_Throw("ParseTypeCollection property element not allowed", kXMPErr_BadXMP);
    } else {
      XMP_Throw("ParseTypeOther property element not allowed", kXMPErr_BadXMP);
    }
  }
  return PropertyForm::kByContent;
}

void ParsePropertyElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                          bool isTopLevel) {
  switch (FormByAttributes(xmlNode)) {
    case PropertyForm::kEmpty:
      ParseEmptyPropertyElement(st, xmpParent, xmlNode, isTopLevel);
      return;
    case PropertyForm::kLiteral:
      ParseLiteralPropertyElement(st, xmpParent, xmlNode, isTopLevel);
      return;
    case PropertyForm::kParseTypeResource:
      ParseTypeResourcePropertyElement(st, xmpParent, xmlNode, isTopLevel);
      return;
    case PropertyForm::kByContent: break;
  }

  if (xmlNode.content.empty()) {
    ParseEmptyPropertyElement(st, xmpParent, xmlNode, isTopLevel);
    return;
  }
  for (const XML_Node* piece : xmlNode.content) {
    if (piece->kind != kCDataNode) {
      ParseResourcePropertyElement(st, xmpParent, xmlNode, isTopLevel);
      return;
    }
  }
  ParseLiteralPropertyElement(st, xmpParent, xmlNode, isTopLevel);
}

void ParsePropertyElementList(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlParent,
                              bool isTopLevel) {
  const XML_NodeVector& content = xmlParent.content;
  // A parent of many children has a name table larger than the caches: its
  // slot for a sibling a few ahead is fetched while this one is parsed.
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < content.size(); ++i) {
    const XML_Node* child = content[i];
    if (i + kAhead < content.size() && content[i + kAhead]->kind == kElemNode) {
      st.PrefetchName(content[i + kAhead]->name);
    }
    st.siblingHint = content.size();
    if (child->IsWhitespaceNode()) continue;
    if (child->kind != kElemNode) {
      XMP_Throw("Expected property element node not found", kXMPErr_BadRDF);
    }
    ParsePropertyElement(st, xmpParent, *child, isTopLevel);
  }
}

void BeginNodeElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                      bool isTopLevel) {
  const RDFTermKind nodeTerm = GetRDFTermKind(xmlNode);
  if (nodeTerm != kRDFTerm_Description && nodeTerm != kRDFTerm_Other) {
    XMP_Throw("Node element must be rdf:Description or typedNode", kXMPErr_BadRDF);
  }
  if (isTopLevel && nodeTerm == kRDFTerm_Other) {
    XMP_Throw("Top level typedNode not allowed", kXMPErr_BadXMP);
  }
  ParseNodeElementAttrs(st, xmpParent, xmlNode, isTopLevel);
}

void ParseNodeElement(ParseState& st, XMP_Node* xmpParent, const XML_Node& xmlNode,
                      bool isTopLevel) {
  BeginNodeElement(st, xmpParent, xmlNode, isTopLevel);
  ParsePropertyElementList(st, xmpParent, xmlNode, isTopLevel);
}

}  // namespace

XMP_Node* AddQualifierNode(XMP_Node* xmpParent, std::string_view name, std::string_view value,
                           XMP_NodeArena* arena) {
  const bool isLang = name == "xml:lang";
  const bool isType = name == "rdf:type";
  std::unique_ptr<XMP_Node> owned(arena != nullptr
                                      ? arena->Make(xmpParent, name, value, kXMP_PropIsQualifier)
                                      : new XMP_Node(xmpParent, name, value, kXMP_PropIsQualifier));
  XMP_Node* qual = owned.get();
  XMP_NodeOffspring& quals = xmpParent->qualifiers;
  if (isLang) {
    quals.insert(quals.begin(), qual);
    xmpParent->options |= kXMP_PropHasLang;
  } else if (isType) {
    const bool afterLang = (xmpParent->options & kXMP_PropHasLang) && !quals.empty();
    quals.insert(quals.begin() + (afterLang ? 1 : 0), qual);
    xmpParent->options |= kXMP_PropHasType;
  } else {
    quals.push_back(qual);
  }
  owned.release();
  xmpParent->options |= kXMP_PropHasQualifiers;
  return qual;
}

void ParseRDF(XMP_Node* xmpTree, const XML_Node& rdfNode, XMP_OptionBits) {
  if (!rdfNode.attributes.empty()) {
    XMP_Throw("Invalid attributes of rdf:RDF element", kXMPErr_BadRDF);
  }
  ParseState st;
  st.tree = xmpTree;
  for (XMP_Node* schema : xmpTree->children) st.schemas.emplace(schema->name, schema);
  for (const XML_Node* child : rdfNode.content) {
    if (!child->IsWhitespaceNode()) ParseNodeElement(st, xmpTree, *child, true);
  }
}

// ---------------------------------------------------------------------------
// The same recognition, element by element.

namespace {

// The recognition's state between events.
struct StreamState {
  // What an open element is, as far as its start has told.
  enum class Kind : std::uint8_t {
    kRDF,
    kProperties,        // a node element: property elements follow
    kStructProperties,  // a parseType="Resource" struct: its fields follow
    kByContent,         // text makes it a literal, a node element a resource
    kResource,          // its node element has come
    kLiteral,
    kEmpty,
  };
  struct Level {
    Kind kind;
    bool isTopLevel;
    XMP_Node* node;  // the property, or the parent of the properties to come
  };

  StreamState() {
    st.tree = &root;
    st.arena = arena.get();
    st.streamed = true;
  }

  // Let go once the nodes below root have gone or moved to the caller's tree.
  struct ArenaRelease {
    void operator()(XMP_NodeArena* held) const { held->Close(); }
  };
  std::unique_ptr<XMP_NodeArena, ArenaRelease> arena{XMP_NodeArena::Open()};
  XMP_Node root{nullptr, "", 0};
  ParseState st;
  std::vector<Level> levels;

  // False when the form is one left to the tree.
  bool Start(const XML_Node& element) {
    if (levels.empty()) {
      if (!element.attributes.empty()) return false;
      levels.push_back({Kind::kRDF, true, &root});
      return true;
    }
    const Level top = levels.back();
    switch (top.kind) {
      case Kind::kRDF:
        BeginNodeElement(st, &root, element, true);
        levels.push_back({Kind::kProperties, true, &root});
        return true;
      case Kind::kProperties:
      case Kind::kStructProperties:
        // Most property elements have no attributes and a name outside the
        // RDF namespace: their form waits for their content, and their node
        // is made straight away.
        if (element.attributes.empty() && element.prefixLength != 4 &&
            !(top.isTopLevel && IsXMLName(element.name, "iX:changes"))) {
          levels.push_back({Kind::kByContent, top.isTopLevel,
                            AddChildNode(st, top.node, element, {}, top.isTopLevel)});
          return true;
        }
        return StartProperty(top.node, element, top.isTopLevel);
      case Kind::kByContent:
        if (!IsXMLWhitespace(top.node->value)) return false;
        top.node->value.clear();
        levels.back().kind = Kind::kResource;
        BeginResourceInner(st, top.node, element);
        levels.push_back({Kind::kProperties, false, top.node});
        return true;
      default: return false;
    }
  }

  bool StartProperty(XMP_Node* xmpParent, const XML_Node& element, bool isTopLevel) {
    switch (FormByAttributes(element)) {
      case PropertyForm::kEmpty:
        ParseEmptyPropertyElement(st, xmpParent, element, isTopLevel);
        levels.push_back({Kind::kEmpty, isTopLevel, nullptr});
        return true;
      case PropertyForm::kLiteral:
        levels.push_back(
            {Kind::kLiteral, isTopLevel, BeginLiteralProperty(st, xmpParent, element, isTopLevel)});
        return true;
      case PropertyForm::kParseTypeResource:
        levels.push_back({Kind::kStructProperties, false,
                          BeginParseTypeResource(st, xmpParent, element, isTopLevel)});
        return true;
      case PropertyForm::kByContent:
        // Skipped as a resource, kept as a literal: the tree tells which.
        if (isTopLevel && IsXMLName(element.name, "iX:changes")) return false;
        // Literal, empty or resource alike make the node and its qualifiers
        // from these attributes the same way.
        levels.push_back({Kind::kByContent, isTopLevel,
                          BeginResourceProperty(st, xmpParent, element, isTopLevel)});
        return true;
    }
    return false;
  }

  void End() {
    const Level level = levels.back();
    levels.pop_back();
    // Every name is in its set before a set is read or moved, and before
    // the recognition ends.
    if (level.kind != Kind::kByContent && level.kind != Kind::kLiteral &&
        level.kind != Kind::kEmpty) {
      st.FlushNames();
    }
    switch (level.kind) {
      case Kind::kResource: EndResourceProperty(st, level.node); break;
      case Kind::kStructProperties: EndParseTypeResource(st, level.node); break;
      default: break;
    }
  }

  // The string the next text goes into whole, when the innermost element
  // takes any text as its value.
  std::string* TextTarget() const {
    if (levels.empty()) return nullptr;
    const Level& top = levels.back();
    return top.kind == Kind::kByContent || top.kind == Kind::kLiteral ? &top.node->value : nullptr;
  }

  bool AddText(std::string_view piece) {
    // The innermost element's text goes straight into its node.
    switch (levels.back().kind) {
      case Kind::kByContent:
      case Kind::kLiteral: levels.back().node->value.append(piece); return true;
      case Kind::kEmpty: return false;
      default: return IsXMLWhitespace(piece);
    }
  }
};

class StreamParser final : public RDFStreamParser {
 public:
  void GiveUp() override {
    gaveUp = true;
    textTarget = nullptr;
    state.reset();
  }

  // A fault here is the tree's to report: the recognition stops and leaves it.
  void StartElement(const XML_Node& element) override {
    if (gaveUp) return;
    try {
      if (!state->Start(element)) GiveUp();
    } catch (...) {
      GiveUp();
    }
    if (!gaveUp) textTarget = state->TextTarget();
  }

  void EndElement() override {
    if (gaveUp || state->levels.empty()) return;
    try {
      state->End();
    } catch (...) {
      GiveUp();
    }
    if (!gaveUp) textTarget = state->TextTarget();
  }

  void Text(std::string_view text) override {
    if (gaveUp || state->levels.empty()) return;
    try {
      if (!state->AddText(text)) GiveUp();
    } catch (...) {
      GiveUp();
    }
  }

  void MoveTreeTo(XMP_Node* xmpTree) override {
    XMP_Enforce(!gaveUp && xmpTree->children.empty());
    XMP_Node& root = state->root;
    xmpTree->name.swap(root.name);
    xmpTree->options = root.options;
    xmpTree->children.swap(root.children);
    for (XMP_Node* schema : xmpTree->children) schema->parent = xmpTree;
  }

 private:
  std::unique_ptr<StreamState> state = std::make_unique<StreamState>();
};

}  // namespace

std::unique_ptr<RDFStreamParser> MakeRDFStreamParser() { return std::make_unique<StreamParser>(); }
