// The parse entry of a metadata object: bytes in one or more buffers, through
// the XML layer and the RDF recogniser, into the object's property tree.

#include <cstring>
#include <string>
#include <string_view>

#include "xmp/ExpatAdapter.h"
#include "xmp/ParseRDF.h"
#include "xmp/XMPMeta.h"

namespace {

bool IsXMPMetaElement(const XML_Node* node) {
  return node != nullptr && node->kind == kElemNode &&
         (node->name == "x:xmpmeta" || node->name == "x:xapmeta");
}

// With several rdf:RDF elements in the document, the one inside x:xmpmeta
// wins; else, unless x:xmpmeta is required, the first one found.
const XML_Node* PickBestRoot(const XML_Node& xmlParent, XMP_OptionBits options) {
  for (const XML_Node* child : xmlParent.content) {
    if (IsXMPMetaElement(child)) return PickBestRoot(*child, 0);
  }
  if (!(options & kXMP_ParseNeedXMPMeta)) {
    for (const XML_Node* child : xmlParent.content) {
      if (child->kind == kElemNode && child->name == "rdf:RDF") return child;
    }
  }
  for (const XML_Node* child : xmlParent.content) {
    if (const XML_Node* found = PickBestRoot(*child, options)) return found;
  }
  return nullptr;
}

// "4.1.2-15" -> 40102015: major, minor and micro up to 99, build up to 999.
XMP_Uns32 ParseToolkitVersion(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto isDigit = [&](std::size_t k) { return k < n && text[k] >= '0' && text[k] <= '9'; };
  auto readPart = [&](XMP_Uns32 limit) {
    XMP_Uns32 v = 0;
    while (isDigit(i)) {
      v = v * 10 + static_cast<XMP_Uns32>(text[i] - '0');
      if (v > limit) v = limit;
      ++i;
    }
    return v;
  };
  auto skip = [&](char c) {
    if (i < n && text[i] == c) ++i;
  };
  while (i < n && !isDigit(i)) ++i;
  const XMP_Uns32 major = readPart(99);
  skip('.');
  const XMP_Uns32 minor = readPart(99);
  skip('.');
  const XMP_Uns32 micro = readPart(99);
  skip('-');
  const XMP_Uns32 build = readPart(999);
  return major * 10000000 + minor * 100000 + micro * 1000 + build;
}

const XML_Node* FindRootNode(XMPMeta* xmp, const XMLParserAdapter& adapter,
                             XMP_OptionBits options) {
  const XML_Node* root = adapter.rootNode;
  if (adapter.rootCount > 1) root = PickBestRoot(adapter.tree, options);
  if (root == nullptr) return nullptr;
  if (root->name == "txmp:XMP_Packet") {
    XMP_Throw("TransformXMP parsing is not enabled", kXMPErr_BadXMP);
  }
  const XML_Node* parent = root->parent;
  if ((options & kXMP_ParseNeedXMPMeta) && !IsXMPMetaElement(parent)) return nullptr;

  xmp->writerToolkitVersion = 0;
  if (parent != nullptr) {
    for (const XML_Node* attr : parent->attributes) {
      if (attr->name == "x:xmptk" || attr->name == "x:xaptk") {
        xmp->writerToolkitVersion = ParseToolkitVersion(attr->value);
        break;
      }
    }
  }
  return root;
}

// The tree recognised while the XML was parsed, where the root the tree
// path would pick is the one it recognised; false when there is none.
bool TakeStreamedTree(XMPMeta* xmp, XMLParserAdapter& adapter, XMP_OptionBits options) {
  if (adapter.rootCount == 0) return false;
  if ((options & kXMP_ParseNeedXMPMeta) && !adapter.rootInXMPMeta) return false;
  xmp->writerToolkitVersion = adapter.rootHasToolkit ? ParseToolkitVersion(adapter.rootToolkit) : 0;
  adapter.stream->MoveTreeTo(&xmp->tree);
  return true;
}

void DeleteAdapter(XMLParserAdapter* adapter) { delete adapter; }

}  // namespace

void XMPMeta::ParseFromBuffer(XMP_StringPtr buffer, XMP_StringLen bufferSize,
                              XMP_OptionBits options) {
  if (buffer == nullptr && bufferSize != 0) XMP_Throw("Null parse buffer", kXMPErr_BadParam);
  std::size_t length = bufferSize;
  if (bufferSize == kXMP_UseNullTermination) length = std::strlen(buffer);
  const bool lastClientCall = !(options & kXMP_ParseMoreToCome);

  try {
    tree.Reset();
    bool ownNames = false;
    if (!xmlParser) {
      if (length == 0 && lastClientCall) return;
      // A document in one buffer can be read again whole: its names are
      // resolved by the adapter, which leaves any it cannot vouch for to a
      // second parse.
      ownNames = !parseThroughXMLTree && lastClientCall;
      xmlParser = XMLParserHolder(new ExpatAdapter(!parseThroughXMLTree, ownNames), DeleteAdapter);
    }
    if (lastClientCall && length == 0 && xmlParser->charEncoding == kXMLEnc_Unknown &&
        xmlParser->pendingCount == 0) {
      // Only empty buffers arrived: the same empty object as one empty buffer.
      xmlParser.reset();
      return;
    }
    if (!lastClientCall && xmlParser->stream && length > 0) {
      xmlParser->earlierInput.append(buffer, length);
    }
    if (ownNames) {
      bool failed = false;
      try {
        ProcessXMLBuffer(*xmlParser, buffer, length, lastClientCall);
      } catch (...) {
        failed = true;
      }
      if (failed) {
        xmlParser = XMLParserHolder(new ExpatAdapter(!parseThroughXMLTree), DeleteAdapter);
        ProcessXMLBuffer(*xmlParser, buffer, length, lastClientCall);
      }
    } else {
      ProcessXMLBuffer(*xmlParser, buffer, length, lastClientCall);
    }
    if (!lastClientCall) return;

    if (xmlParser->stream && xmlParser->stream->GaveUp()) {
      // A form left to the tree: the same input again, through one.
      const std::string earlier = std::move(xmlParser->earlierInput);
      xmlParser = XMLParserHolder(new ExpatAdapter(false), DeleteAdapter);
      if (!earlier.empty()) ProcessXMLBuffer(*xmlParser, earlier.data(), earlier.size(), false);
      ProcessXMLBuffer(*xmlParser, buffer, length, true);
    }
    bool parsed = false;
    if (xmlParser->stream) {
      parsed = TakeStreamedTree(this, *xmlParser, options);
    } else if (const XML_Node* root = FindRootNode(this, *xmlParser, options)) {
      ParseRDF(&tree, *root, options);
      parsed = true;
    }
    if (parsed) {
      NormaliseDublinCoreArrays(&tree);
      if (tree.options & kXMP_PropHasAliases) {
        MoveAliasedProperties(&tree, options);
        // An alias such as xmp:Title may have brought a simple value to a
        // Dublin Core property that must be an array; without this the tree
        // would change again on the next parse of what we write.
        NormaliseDublinCoreArrays(&tree);
      }
      ApplyModelRepairs(this);
      XMP_NodeOffspring& schemas = tree.children;
      for (std::size_t i = 0; i < schemas.size();) {
        if (schemas[i]->children.empty()) {
          delete schemas[i];
          schemas.erase(schemas.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
          ++i;
        }
      }
    }
    xmlParser.reset();
  } catch (...) {
    xmlParser.reset();
    writerToolkitVersion = 0;
    tree.Reset();
    throw;
  }
}
