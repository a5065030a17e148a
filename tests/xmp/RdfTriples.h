// Test support: the triples that an RDF/XML reader must find in a packet of
// an XMP tree, and a graph comparison run by rdflib, for the peer-reader
// tests of the toolkit and of the lens-profile files.
#pragma once

#include <unistd.h>

#include <string>

#include "tests/support/RunProgram.h"
#include "xmp/XMPMeta.h"
#include "xmp/XMP_NamespaceTable.h"

namespace kestrin_test {

inline const std::string kRDF = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// The triples that an RDF/XML reader must find in a packet of this tree.
class TripleWriter {
 public:
  std::string Triples(const XMP_Node& tree, const std::string& base) {
    for (const XMP_Node* schema : tree.children) {
      for (const XMP_Node* prop : schema->children) {
        Emit("<" + base + ">", Predicate(prop->name), Object(prop, ""));
      }
    }
    return out;
  }

 private:
  static std::string Literal(const std::string& v, const std::string& lang) {
    std::string s = "\"";
    for (char c : v) {
      switch (c) {
        case '\\': s += "\\\\"; break;
        case '"': s += "\\\""; break;
        case '\n': s += "\\n"; break;
        case '\r': s += "\\r"; break;
        case '\t': s += "\\t"; break;
        default: s += c;
      }
    }
    s += '"';
    if (!lang.empty()) s += "@" + lang;
    return s;
  }

  static std::string Predicate(const std::string& name) {
    const std::size_t colon = name.find(':');
    XMP_StringPtr uri = nullptr;
    XMP_StringLen len = 0;
    sNamespaceTable->URIOf(name.substr(0, colon + 1).c_str(), &uri, &len);
    std::string iri;
    iri.reserve(len + name.size() + 2);
    iri.push_back('<');
    iri.append(uri, len);
    iri.append(name, colon + 1, std::string::npos);
    iri.push_back('>');
    return iri;
  }

  std::string Blank() { return "_:b" + std::to_string(++blanks); }
  void Emit(const std::string& s, const std::string& p, const std::string& o) { out += s + " " + p + " " + o + " .\n"; }

  static bool IsAttrQualifier(const std::string& n) {
    return n == "xml:lang" || n == "rdf:resource" || n == "rdf:ID" || n == "rdf:nodeID";
  }

  // xml:lang is in scope for every literal written inside the element.
  std::string Object(const XMP_Node* node, std::string lang) {
    bool general = false;
    for (const XMP_Node* q : node->qualifiers) {
      if (q->name == "xml:lang") lang = q->value;
      if (!IsAttrQualifier(q->name)) general = true;
    }
    if (!general) return Value(node, lang);
    const std::string b = Blank();
    Emit(b, "<" + kRDF + "value>", Value(node, lang));
    for (const XMP_Node* q : node->qualifiers) {
      if (!IsAttrQualifier(q->name)) Emit(b, Predicate(q->name), Object(q, lang));
    }
    return b;
  }

  std::string Value(const XMP_Node* node, const std::string& lang) {
    if (node->options & kXMP_PropValueIsArray) {
      const std::string b = Blank();
      const char* kind = (node->options & kXMP_PropArrayIsAlternate) ? "Alt"
                         : (node->options & kXMP_PropArrayIsOrdered) ? "Seq"
                                                                     : "Bag";
      Emit(b, "<" + kRDF + "type>", "<" + kRDF + kind + ">");
      for (std::size_t i = 0; i < node->children.size(); ++i) {
        Emit(b, "<" + kRDF + "_" + std::to_string(i + 1) + ">", Object(node->children[i], lang));
      }
      return b;
    }
    if (node->options & kXMP_PropValueIsStruct) {
      const std::string b = Blank();
      for (const XMP_Node* f : node->children) Emit(b, Predicate(f->name), Object(f, lang));
      return b;
    }
    if (node->options & kXMP_PropValueIsURI) return "<" + node->value + ">";
    return Literal(node->value, lang);
  }

  std::string out;
  int blanks = 0;
};

// Compares graphs up to blank-node renaming. Arguments: the base URI, the
// expected N-Triples, then pairs of a kind and a file: "xml" for a packet
// whose rdf:RDF element rdflib reads itself, "nt" for N-Triples another
// reader wrote.
inline const char* kCompareScript = R"PY(
import sys, rdflib
from rdflib.compare import isomorphic, to_isomorphic, graph_diff
base, expected = sys.argv[1], sys.argv[2]
want = rdflib.Graph().parse(expected, format='nt')
ok = True
for kind, path in zip(sys.argv[3::2], sys.argv[4::2]):
    if kind == 'xml':
        text = open(path, encoding='utf-8').read()
        rdf = text[text.index('<rdf:RDF'):text.index('</rdf:RDF>') + len('</rdf:RDF>')]
        g = rdflib.Graph().parse(data=rdf, format='xml', publicID=base)
    else:
        g = rdflib.Graph().parse(path, format='nt')
    if not isomorphic(want, g):
        ok = False
        _, missing, extra = graph_diff(to_isomorphic(want), to_isomorphic(g))
        print(path, 'missing:', missing.serialize(format='nt'), 'extra:', extra.serialize(format='nt'))
sys.exit(0 if ok else 1)
)PY";

}  // namespace kestrin_test
