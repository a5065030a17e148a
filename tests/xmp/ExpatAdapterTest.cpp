// The XML layer: tree building, name mapping, encoding detection, repair of
// broken UTF-8 across buffer boundaries, and refusal of hostile XML.

#include <gtest/gtest.h>

#include <string>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/ExpatAdapter.h"
#include "xmp/XMP.hpp"

namespace {

class ExpatAdapterTest : public XMPToolkitTest {
 protected:
  // Parses text in pieces of the given size into a fresh adapter.
  static void Feed(ExpatAdapter& a, const std::string& text, std::size_t piece) {
    if (piece == 0) piece = text.size();
    std::size_t pos = 0;
    do {
      const std::size_t n = std::min(piece, text.size() - pos);
      ProcessXMLBuffer(a, text.data() + pos, n, pos + n == text.size());
      pos += n;
    } while (pos < text.size());
  }

  // The value of the simple property xmp:V in a packet whose text is `value`.
  static std::string ParsedValue(const std::string& value, std::size_t piece = 0) {
    const std::string packet =
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
        "<rdf:Description xmlns:xmp='http://ns.kelbo.com/xap/1.0/'><xmp:V>" +
        value + "</xmp:V></rdf:Description></rdf:RDF>";
    XMPMeta meta;
    if (piece == 0) {
      meta.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()), 0);
    } else {
      for (std::size_t pos = 0; pos < packet.size(); pos += piece) {
        const std::size_t n = std::min(piece, packet.size() - pos);
        meta.ParseFromBuffer(packet.data() + pos, static_cast<XMP_StringLen>(n),
                             pos + n < packet.size() ? XMP_OptionBits(kXMP_ParseMoreToCome) : 0u);
      }
    }
    XMP_StringPtr v = nullptr;
    XMP_StringLen len = 0;
    if (!meta.GetProperty(kXMP_NS_XMP, "V", &v, &len, nullptr)) return "<missing>";
    return std::string(v, len);
  }
};

TEST_F(ExpatAdapterTest, BuildsTreeWithRegisteredPrefixes) {
  ExpatAdapter a;
  Feed(a,
       "<?xml version='1.0'?><!-- c --><x:xmpmeta xmlns:x='kelbo:ns:meta/'>"
       "<?other data?><?xpacket begin=''?>"
       "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
       "xmlns:d='http://purl.org/dc/1.1/'>"
       "<rdf:Description about='u' ID='i' d:title='t' xml:lang='EN-gb'/>"
       "<Plain about='keep'/></rdf:RDF></x:xmpmeta>",
       0);
  ASSERT_EQ(a.rootCount, 1u);
  ASSERT_NE(a.rootNode, nullptr);
  EXPECT_EQ(a.rootNode->name, "rdf:RDF");
  EXPECT_EQ(a.rootNode->prefixLength, 4u);

  const XML_Node* xmpmeta = a.rootNode->parent;
  ASSERT_EQ(xmpmeta->content.size(), 2u);  // the xpacket PI and rdf:RDF; no comment, no other PI
  EXPECT_EQ(xmpmeta->content[0]->kind, kPINode);
  EXPECT_EQ(xmpmeta->content[0]->name, "xpacket");
  EXPECT_EQ(xmpmeta->content[0]->value, "begin=''");

  const XML_Node* desc = a.rootNode->content[0];
  ASSERT_EQ(desc->attributes.size(), 4u);
  EXPECT_EQ(desc->attributes[0]->name, "rdf:about");
  EXPECT_EQ(desc->attributes[0]->namespaceURI, kXMP_NS_RDF);
  EXPECT_EQ(desc->attributes[1]->name, "rdf:ID");
  // The legacy Dublin Core URI maps to the published one and its prefix.
  EXPECT_EQ(desc->attributes[2]->name, "dc:title");
  EXPECT_EQ(desc->attributes[2]->namespaceURI, kXMP_NS_DC);
  EXPECT_EQ(desc->attributes[3]->value, "en-GB");

  const XML_Node* plain = a.rootNode->content[1];
  EXPECT_EQ(plain->name, "Plain");
  EXPECT_EQ(plain->attributes[0]->name, "about");  // only on rdf:Description
  EXPECT_TRUE(plain->attributes[0]->namespaceURI.empty());
}

TEST_F(ExpatAdapterTest, DefaultNamespaceGetsSuggestedPrefix) {
  ExpatAdapter a;
  Feed(a, "<root xmlns='http://example.com/default-ns/'><child/></root>", 0);
  XMP_StringPtr prefix = nullptr;
  ASSERT_TRUE(sNamespaceTable->PrefixOf("http://example.com/default-ns/", &prefix));
  EXPECT_STREQ(prefix, "_dflt_:");
  EXPECT_EQ(a.tree.content[0]->name, "_dflt_:root");
}

// Neighbouring names in namespaces whose URIs start alike, one holding the
// separator expat puts between URI and local name: each keeps its own.
TEST_F(ExpatAdapterTest, NeighboursInLikeNamespacesKeepTheirOwn) {
  ExpatAdapter a;
  Feed(a,
       "<r xmlns:likeA='http://like.test/a' xmlns:likeB='http://like.test/a@b' "
       "xmlns:likeC='http://like.test/a@'><likeA:p likeA:x='1' "
       "likeB:y='2'/><likeB:p/><likeA:p/><likeC:p/><likeA:q/><likeB:q/>"
       "<likeA:b likeC:z='3' likeA:w='4'/></r>",
       0);
  const std::string uriA = "http://like.test/a";
  const std::string uriB = "http://like.test/a@b";
  const std::string uriC = "http://like.test/a@";
  const struct {
    std::string name, uri;
  } elements[] = {{"likeA:p", uriA}, {"likeB:p", uriB}, {"likeA:p", uriA}, {"likeC:p", uriC},
                  {"likeA:q", uriA}, {"likeB:q", uriB}, {"likeA:b", uriA}};
  const XML_Node* root = a.tree.content.at(0);
  ASSERT_EQ(root->content.size(), std::size(elements));
  for (std::size_t i = 0; i < std::size(elements); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(root->content[i]->name, elements[i].name);
    EXPECT_EQ(root->content[i]->namespaceURI, elements[i].uri);
    EXPECT_EQ(root->content[i]->prefixLength, 6u);
  }
  const XML_NodeVector& first = root->content[0]->attributes;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[0]->name, "likeA:x");
  EXPECT_EQ(first[1]->name, "likeB:y");
  EXPECT_EQ(first[1]->namespaceURI, uriB);
  const XML_NodeVector& last = root->content[6]->attributes;
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[0]->name, "likeC:z");
  EXPECT_EQ(last[0]->namespaceURI, uriC);
  EXPECT_EQ(last[1]->name, "likeA:w");
  EXPECT_EQ(last[1]->namespaceURI, uriA);
}

TEST_F(ExpatAdapterTest, DetectsEncodingFromFirstBytes) {
  const struct {
    std::string bytes;
    int encoding;
  } cases[] = {
      {"a", kXMLEnc_UTF8},
      {std::string("\0<\0?", 4), kXMLEnc_UTF16Big},
      {std::string("\0\0\0<", 4), kXMLEnc_UTF32Big},
      {std::string("<\0?\0", 4), kXMLEnc_UTF16Little},
      {std::string("<\0\0\0", 4), kXMLEnc_UTF32Little},
      {"\xEF\xBB\xBF<", kXMLEnc_UTF8},
      {"\xFE\xFF\0<", kXMLEnc_UTF16Big},
      {std::string("\xFF\xFE\0\0", 4), kXMLEnc_UTF32Little},
      {std::string("\xFF\xFE<\0", 4), kXMLEnc_UTF16Little},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DetectInputEncoding(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.encoding);
  }
}

TEST_F(ExpatAdapterTest, RepairsBrokenUtf8AndControls) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"caf\xE9s", "caf\xC3\xA9s"},  // Windows-1252 byte
      {"a\x80z",
       "a\xE2\x82\xAC"
       "z"},                                   // the euro sign of Windows-1252
      {"a\x81z", "a z"},                       // undefined in Windows-1252
      {"a\x01z", "a z"},                       // raw control character
      {"a&#x1;z&#x7F;", "a z "},               // control characters as references
      {"a&#xA;b&#x9;c", "a\nb\tc"},            // references that XML allows
      {"\xC3\xA9t\xC3", "\xC3\xA9t\xC3\x83"},  // a lead byte with nothing after it
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParsedValue(c.in), c.out) << c.in;
    // The same input split at every position gives the same result.
    for (std::size_t piece = 1; piece < 20; piece += 3) {
      EXPECT_EQ(ParsedValue(c.in, piece), c.out) << c.in << " in pieces of " << piece;
    }
  }
}

// Plain text is passed over many bytes at a time: a byte that needs
// attention is found at whatever place it takes in a run of plain ones.
TEST_F(ExpatAdapterTest, RepairsAtEveryPlaceInALongRun) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"\x01", " "}, {"\x7F", " "}, {"\xE9", "\xC3\xA9"}, {"\xC3\xA9", "\xC3\xA9"},      {"&amp;", "&"},
      {"\t", "\t"},  {"\n", "\n"},  {"&#x1;", " "},       {"\x1F\x80", " \xE2\x82\xAC"},
  };
  for (const auto& c : cases) {
    for (std::size_t before = 0; before < 34; ++before) {
      const std::string head(before, 'a'), tail(20, 'b');
      EXPECT_EQ(ParsedValue(head + c.in + tail), head + c.out + tail) << c.in << " after " << before;
    }
  }
}

TEST_F(ExpatAdapterTest, ParsesUtf16Input) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "V", "\xC3\xA9t\xC3\xA9");
  for (XMP_OptionBits enc : {kXMP_EncodeUTF16Big, kXMP_EncodeUTF16Little}) {
    std::string packet;
    meta.SerializeToBuffer(&packet, enc);
    SXMPMeta back;
    // In two pieces, the second empty and final.
    back.ParseFromBuffer(packet.data(), static_cast<XMP_StringLen>(packet.size()), kXMP_ParseMoreToCome);
    back.ParseFromBuffer(nullptr, 0);
    std::string v;
    ASSERT_TRUE(back.GetProperty(kXMP_NS_XMP, "V", &v));
    EXPECT_EQ(v, "\xC3\xA9t\xC3\xA9");
  }
}

// UTF-16 and UTF-32 are read as UTF-8, so a name is judged the same in every
// encoding and whatever parses can be written back and read again.
TEST_F(ExpatAdapterTest, WideInputFollowsTheUtf8Rules) {
  auto utf16le = [](const std::u16string& text) {
    return std::string("\xFF\xFE") + std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  };
  const std::u16string good =
      u"<?xml version='1.0' encoding='UTF-16'?>"
      u"<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      u"<rdf:Description xmlns:xmp='http://ns.kelbo.com/xap/1.0/' xmp:V='\U0001F600 ok'/>"
      u"</rdf:RDF>";
  const std::string bytes = utf16le(good);
  for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(7), bytes.size()}) {
    XMPMeta meta;
    for (std::size_t pos = 0; pos < bytes.size(); pos += piece) {
      const std::size_t n = std::min(piece, bytes.size() - pos);
      meta.ParseFromBuffer(bytes.data() + pos, static_cast<XMP_StringLen>(n),
                           pos + n < bytes.size() ? XMP_OptionBits(kXMP_ParseMoreToCome) : 0u);
    }
    XMP_StringPtr v = nullptr;
    XMP_StringLen len = 0;
    ASSERT_TRUE(meta.GetProperty(kXMP_NS_XMP, "V", &v, &len, nullptr)) << piece;
    EXPECT_EQ(std::string(v, len), "\xF0\x9F\x98\x80 ok");
  }

  const std::string badName = utf16le(u"<r xmlns:p='http://p/'><p:f\u00B5t/></r>");
  XMPMeta meta;
  EXPECT_TRUE(
      RaisesXMPError([&] { meta.ParseFromBuffer(badName.data(), static_cast<XMP_StringLen>(badName.size()), 0); },
                     kXMPErr_BadXML, "XML parsing failure"));
  const std::string oddLength = bytes.substr(0, bytes.size() - 1);
  EXPECT_TRUE(
      RaisesXMPError([&] { meta.ParseFromBuffer(oddLength.data(), static_cast<XMP_StringLen>(oddLength.size()), 0); },
                     kXMPErr_BadXML, "XML parsing failure"));
}

TEST_F(ExpatAdapterTest, RefusesHostileXml) {
  const char* cases[] = {
      // Entity expansion and external entities need a DOCTYPE, which is refused.
      "<!DOCTYPE r [<!ENTITY a 'aaaa'><!ENTITY b '&a;&a;&a;&a;'>]><r>&b;</r>",
      "<!DOCTYPE r SYSTEM 'file:///etc/passwd'><r/>",
      "<!DOCTYPE r [<!ENTITY x SYSTEM 'file:///etc/passwd'>]><r>&x;</r>",
      "<r><unclosed></r>",
      "<r xmlns:p='u'><q:x/></r>",  // undeclared prefix
  };
  for (const char* text : cases) {
    XMPMeta meta;
    EXPECT_TRUE(RaisesXMPError([&] { meta.ParseFromBuffer(text, kXMP_UseNullTermination, 0); }, kXMPErr_BadXML,
                               "XML parsing failure"))
        << text;
    EXPECT_TRUE(meta.tree.children.empty());
    EXPECT_FALSE(meta.xmlParser);
  }
}

TEST_F(ExpatAdapterTest, DeepNestingFailsCleanly) {
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  XMPMeta meta;
  EXPECT_TRUE(RaisesXMPError([&] { meta.ParseFromBuffer(deep.data(), static_cast<XMP_StringLen>(deep.size()), 0); },
                             kXMPErr_BadXML, "XML elements nested too deeply"));

  // Nesting below the bound still parses.
  std::string ok = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
  for (int i = 0; i < 100; ++i) ok += "<x>";
  for (int i = 0; i < 100; ++i) ok += "</x>";
  ok += "</rdf:RDF>";
  ExpatAdapter a;
  EXPECT_NO_THROW(Feed(a, ok, 7));
}

TEST_F(ExpatAdapterTest, ParserMemoryGoesWhereverAParseStops) {
  // The parser's memory goes with the adapter, whole: with its large pieces
  // (buffers grown for long texts, tables for many names) in use when a parse
  // fails, is left unfinished or is begun again through the tree, nothing
  // may stay behind (the leak checker watches) and the next parse is sound.
  const std::string longText(70000, 'v');
  std::string manyNames;
  for (int i = 0; i < 3000; ++i) manyNames += "<xmp:N" + std::to_string(i) + ">1</xmp:N" + std::to_string(i) + ">";
  const std::string head =
      "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>"
      "<rdf:Description xmlns:xmp='http://ns.kelbo.com/xap/1.0/'>" +
      manyNames + "<xmp:V>" + longText;
  const std::string tail = "</xmp:V></rdf:Description></rdf:RDF>";
  const struct {
    const char* what;
    std::string text;
    bool finished;  // the last buffer is given
    XMP_Int32 error;
  } cases[] = {
      {"whole", head + tail, true, 0},
      {"broken", head + "</xmp:W>" + tail, true, kXMPErr_BadXML},
      {"left unfinished", head, false, 0},
      // A comment inside rdf:RDF is no RDF form the streamed recognition
      // takes: the parse starts again through a tree.
      {"begun again", head + "</xmp:V><?xpacket end='w'?>" + tail.substr(8), true, kXMPErr_BadRDF},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{0}, std::size_t{4096}}) {
      XMPMeta meta;
      const std::size_t step = piece == 0 ? c.text.size() : piece;
      XMP_Int32 error = 0;
      try {
        for (std::size_t pos = 0; pos < c.text.size(); pos += step) {
          const std::size_t n = std::min(step, c.text.size() - pos);
          const bool last = c.finished && pos + n == c.text.size();
          meta.ParseFromBuffer(c.text.data() + pos, static_cast<XMP_StringLen>(n),
                               last ? 0u : XMP_OptionBits(kXMP_ParseMoreToCome));
        }
      } catch (const XMP_Error& e) {
        error = e.GetID();
      }
      EXPECT_EQ(error, c.error) << c.what << ", pieces of " << piece;
    }
    EXPECT_EQ(ParsedValue("after"), "after") << c.what;
  }
  EXPECT_EQ(ParsedValue(longText, 5000), longText);
}

}  // namespace
