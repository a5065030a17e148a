// The RDF parser: the RDF/XML forms XMP uses, strict errors for the rest,
// the parse entry's buffering and failure handling, and the repairs that
// follow a parse.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"

namespace {

// Both opening strings leave their elements unclosed, so a caller must append the matching end
// tags, or "/>" and the rest where it builds the Description itself. Attribute values use single
// quotes, which need no escaping in C++ literals.
const std::string kRDFOpen = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>";
// Binds dc, xmp, exif and ns for everything inside the Description. A body that uses another
// prefix, such as iX or xmpDM, has to declare it itself, because an unbound prefix makes the whole
// parse fail.
const std::string kDescOpen =
    "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' "
    "xmlns:xmp='http://ns.kelbo.com/xap/1.0/' xmlns:exif='http://ns.kelbo.com/exif/1.0/' "
    "xmlns:ns='http://example.com/ns/'>";

// The result is a bare rdf:RDF with no x:xmpmeta around it. A parse with kXMP_ParseNeedXMPMeta
// therefore ignores it unless the test adds a wrapper.
std::string Packet(const std::string& props) { return kRDFOpen + kDescOpen + props + "</rdf:Description></rdf:RDF>"; }

class RDFParserTest : public XMPToolkitTest {
 protected:
  // With the default options this is a complete parse, the final buffer included. Errors are not
  // caught here, so an XMP_Error reaches the test or the RaisesXMPError around the call.
  static void Parse(SXMPMeta& meta, const std::string& text, XMP_OptionBits options = 0) {
    meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()), options);
  }

  // The id and message of the error a whole parse ends in, empty for none.
  static std::string ParseError(XMPMeta& meta, const std::string& text, XMP_OptionBits options) {
    // Only XMP_Error becomes text; another exception type would escape and fail the test. Since
    // the string starts with the id, a reported error can't be mistaken for the empty string that
    // means success.
    try {
      meta.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()), options);
    } catch (const XMP_Error& e) {
      return std::to_string(e.GetID()) + " " + e.GetErrMsg();
    }
    return {};
  }

  // Takes the property by namespace and path, and passes on the option bits when asked. Several
  // tests call it for the bits alone and drop the returned value.
  static std::string Get(const SXMPMeta& meta, const char* ns, const char* path, XMP_OptionBits* options = nullptr) {
    std::string v;
    // A marker instead of an empty string keeps an absent property apart from one whose value is
    // empty, as with xmp:Empty, which must read back as "".
    if (!meta.GetProperty(ns, path, &v, options)) return "<missing>";
    return v;
  }
};

TEST_F(RDFParserTest, EmptyAndRootlessInput) {
  // One object goes through every parse here: an empty final buffer, an empty partial buffer
  // closed by an empty final one, then well-formed XML with no rdf:RDF in it. None of them may
  // raise.
  SXMPMeta meta;
  Parse(meta, "");
  Parse(meta, "", kXMP_ParseMoreToCome);
  Parse(meta, "");
  Parse(meta, "<x:xmpmeta xmlns:x='kelbo:ns:meta/'><other/></x:xmpmeta>");
  std::string out;
  meta.SerializeToBuffer(&out, kXMP_SerializeNoWrapper | kXMP_SerializeNoXMPMeta);
  // Even with nothing parsed, the serializer writes one empty Description, so its presence shows
  // that the object is empty but still usable.
  EXPECT_NE(out.find("<rdf:Description rdf:about=\"\"/>"), std::string::npos);

  // Under kXMP_ParseNeedXMPMeta a bare rdf:RDF is ignored.
  Parse(meta, Packet("<dc:format>f</dc:format>"), kXMP_ParseNeedXMPMeta);
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));
  // The same text without the option is accepted, which shows that the option, not the packet,
  // caused the miss above.
  Parse(meta, Packet("<dc:format>f</dc:format>"));
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));
}

TEST_F(RDFParserTest, AcceptsTheRdfForms) {
  SXMPMeta meta;
  // Four top-level Descriptions feed one tree. Each property uses a different RDF form and has its
  // own name, so the checks below can look at the forms one by one.
  Parse(meta, kRDFOpen + kDescOpen +
                  "<xmp:Simple xml:lang='FR-ca'>text</xmp:Simple>"
                  "<xmp:Empty/>"
                  "<xmp:Link rdf:resource='http://r/' xml:lang='en'/>"
                  "<xmp:Val rdf:value='v' ns:q='qv'/>"
                  "<xmp:Attrs ns:a='1' ns:b='2'/>"
                  "<xmp:Typed rdf:datatype='http://www.w3.org/2001/XMLSchema#int'>5</xmp:Typed>"
                  "<xmp:Struct rdf:parseType='Resource'><ns:f>1</ns:f></xmp:Struct>"
                  "<xmp:Desc><rdf:Description ns:g='2'><ns:h>3</ns:h></rdf:Description></xmp:Desc>"
                  "<xmp:TypedNode><ns:Kind ns:k='1'/></xmp:TypedNode>"
                  "<xmp:Qualified rdf:parseType='Resource'><rdf:value>main</rdf:value>"
                  "<ns:note>n</ns:note></xmp:Qualified>"
                  "<xmp:List><rdf:Seq><rdf:li>a</rdf:li>"
                  "<rdf:li rdf:parseType='Resource'><ns:f>s</ns:f></rdf:li></rdf:Seq></xmp:List>"
                  "</rdf:Description>"
                  "<rdf:Description xmlns:xmp='http://ns.kelbo.com/xap/1.0/' "
                  "xmlns:ns='http://example.com/ns/'>"
                  "<xmp:Ided rdf:ID='i1'>x</xmp:Ided>"
                  "<xmp:Node rdf:nodeID='n1' rdf:ID='i2'/>"
                  "<xmp:ResQ rdf:resource='http://q/' ns:extra='e'/>"
                  "</rdf:Description>"
                  // The same schema in a second description, with an unprefixed about.
                  "<rdf:Description about='' xmlns:xmp='http://ns.kelbo.com/xap/1.0/' "
                  "xmp:Extra='e'/>"
                  "<rdf:Description xmlns:iX='http://ns.kelbo.com/iX/1.0/'>"
                  "<iX:changes><rdf:Bag><rdf:li>skipped</rdf:li></rdf:Bag></iX:changes>"
                  "</rdf:Description>"
                  "</rdf:RDF>");

  // Shared by the checks below. A Get without &opts leaves the bits of an earlier call in it, so
  // each comparison of opts must directly follow a Get that fills it.
  XMP_OptionBits opts = 0;
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Simple", &opts), "text");
  // Option bits are compared for equality rather than masked, so an unexpected extra bit fails
  // too. A language sets two bits: the general qualifier bit and the one for xml:lang.
  EXPECT_EQ(opts, kXMP_PropHasQualifiers | kXMP_PropHasLang);
  // Language tags are normalised on the way in: the packet has "FR-ca", and the tree holds lower
  // case for the language and upper case for the region.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Simple/?xml:lang"), "fr-CA");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Empty", &opts), "");
  EXPECT_EQ(opts, 0u);
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Link", &opts), "http://r/");
  // rdf:resource supplies the value and marks it as a URI, while xml:lang on the same element is
  // still kept as a qualifier.
  EXPECT_EQ(opts, kXMP_PropValueIsURI | kXMP_PropHasQualifiers | kXMP_PropHasLang);
  // On an empty element the attributes decide the shape. With rdf:value, that attribute is the
  // value and ns:q becomes a qualifier. With neither rdf:value nor rdf:resource, as in xmp:Attrs,
  // the other attributes become struct fields, hence the path Attrs/ns:b.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Val", &opts), "v");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Val/?ns:q"), "qv");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Attrs/ns:b"), "2");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Typed"), "5");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Struct/ns:f"), "1");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Desc/ns:g"), "2");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Desc/ns:h"), "3");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "TypedNode/?rdf:type", &opts), "http://example.com/ns/Kind");
  EXPECT_EQ(opts, kXMP_PropIsQualifier | kXMP_PropValueIsURI);
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "TypedNode/ns:k"), "1");
  // A struct holding rdf:value collapses into that value, and its other fields turn into
  // qualifiers. So ns:note is reached with "/?ns:note", and the options no longer say struct.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Qualified", &opts), "main");
  EXPECT_EQ(opts, kXMP_PropHasQualifiers);
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Qualified/?ns:note"), "n");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "List[1]"), "a");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "List[2]/ns:f"), "s");
  // Comes from the third Description, whose about attribute has no prefix. It lands in the same
  // xmp schema as the properties of the first one.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Extra"), "e");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Ided"), "x");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Node", &opts), "");
  // rdf:nodeID and rdf:ID are accepted but leave nothing behind: the value is empty and no
  // qualifier bit is set.
  EXPECT_EQ(opts, 0u);
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "ResQ", &opts), "http://q/");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "ResQ/?ns:extra"), "e");
  // iX:changes is skipped with its content, without an error and without a property in the tree.
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_iX, "changes"));

  // The older wrapper names.
  SXMPMeta old;
  Parse(
      old,
      "<x:xapmeta xmlns:x='kelbo:ns:meta/' x:xaptk='3.1.1-112'>" + Packet("<dc:format>f</dc:format>") + "</x:xapmeta>",
      kXMP_ParseNeedXMPMeta);
  EXPECT_EQ(Get(old, kXMP_NS_DC, "format"), "f");
  // The version packs four numbers in decimal: major times 10000000, minor times 100000, micro
  // times 1000, then the build. For 3.1.1-112 that is 30000000 + 100000 + 1000 + 112 = 30101112.
  EXPECT_EQ(old.GetInternalRef()->writerToolkitVersion, 30101112u);
}

TEST_F(RDFParserTest, WrittenPacketsParseBackToTheSameTree) {
  SXMPMeta meta;
  // Gathers content that a written form could lose: an escaped ampersand, a newline and tab inside
  // text, a struct within a struct, an empty struct and an empty array.
  Parse(meta, kRDFOpen + kDescOpen +
                  "<xmp:Simple xml:lang='en'>a &amp; b\n\tc</xmp:Simple>"
                  "<xmp:Link rdf:resource='http://r/?a&amp;b'/>"
                  "<xmp:Qualified rdf:parseType='Resource'><rdf:value>main</rdf:value>"
                  "<ns:note>n</ns:note></xmp:Qualified>"
                  "<xmp:Struct rdf:parseType='Resource'><ns:f>1</ns:f>"
                  "<ns:inner rdf:parseType='Resource'><ns:g>2</ns:g></ns:inner></xmp:Struct>"
                  "<xmp:EmptyStruct rdf:parseType='Resource'/>"
                  "<xmp:Bag><rdf:Bag/></xmp:Bag>"
                  "<dc:title><rdf:Alt><rdf:li xml:lang='de'>T</rdf:li>"
                  "<rdf:li xml:lang='x-default'>T</rdf:li></rdf:Alt></dc:title>"
                  "</rdf:Description></rdf:RDF>");
  // The zero entry is the default form itself. The two encoding entries also make the parser
  // recognise UTF-16 and UTF-32 input, since Parse passes only bytes and a length.
  const XMP_OptionBits forms[] = {
      0,
      kXMP_SerializeCompact,
      kXMP_SerializeNestedDescriptions,
      kXMP_SerializeNoFormatting | kXMP_SerializeCompact,
      kXMP_EncodeUTF16Little,
      kXMP_EncodeUTF32Big,
  };
  std::string reference;
  // Trees are compared through their default serialization, so the packet written from each
  // reparsed object has to equal this text exactly.
  meta.SerializeToBuffer(&reference);
  for (XMP_OptionBits options : forms) {
    std::string packet;
    meta.SerializeToBuffer(&packet, options);
    SXMPMeta back;
    Parse(back, packet);
    std::string again;
    // Written with default options whatever form was parsed, as only then can it be compared with
    // the reference.
    back.SerializeToBuffer(&again);
    EXPECT_EQ(again, reference) << "options " << options;
  }
}

TEST_F(RDFParserTest, ParsesInPiecesAndRecordsWriterVersion) {
  const std::string text = "<x:xmpmeta xmlns:x='kelbo:ns:meta/' x:xmptk='Writer 4.1.2-15'>" +
                           Packet("<dc:format>f\xC3\xA9</dc:format>") + "</x:xmpmeta>";
  XMPMeta meta;
  // Cutting every five bytes ignores the markup: the first piece is "<x:xm", in the middle of a
  // tag name. The parser must carry unfinished input from one call to the next.
  for (std::size_t pos = 0; pos < text.size(); pos += 5) {
    // The last piece may be shorter than five bytes, and it is the one sent without
    // kXMP_ParseMoreToCome, which completes the parse.
    const std::size_t n = std::min<std::size_t>(5, text.size() - pos);
    meta.ParseFromBuffer(text.data() + pos, static_cast<XMP_StringLen>(n),
                         pos + n < text.size() ? XMP_OptionBits(kXMP_ParseMoreToCome) : 0u);
    if (pos + n < text.size()) {
      EXPECT_TRUE(meta.tree.children.empty());  // nothing until the final buffer
    }
  }
  // The word before the number is skipped: "Writer 4.1.2-15" gives 40000000 + 100000 + 2000 + 15.
  EXPECT_EQ(meta.writerToolkitVersion, 40102015u);
  EXPECT_TRUE(meta.DoesPropertyExist(kXMP_NS_DC, "format"));

  const struct {
    const char* tk;
    // Parts that are absent count as zero, so "abc 5.3" gives 50000000 + 300000. The major number
    // is capped at 99, so "123.4" gives 990000000 + 400000. The empty string comes last so that
    // its zero has to replace the large value left by the case before it.
    XMP_Uns32 version;
  } versions[] = {{"abc 5.3", 50300000u}, {"123.4", 990400000u}, {"", 0u}};
  for (const auto& v : versions) {
    const std::string p =
        std::string("<x:xmpmeta xmlns:x='kelbo:ns:meta/' x:xmptk='") + v.tk + "'>" + Packet("") + "</x:xmpmeta>";
    // Here the length argument is kXMP_UseNullTermination, so the parser finds the end of the text
    // itself.
    meta.ParseFromBuffer(p.c_str(), kXMP_UseNullTermination, 0);
    EXPECT_EQ(meta.writerToolkitVersion, v.version) << v.tk;
  }
}

TEST_F(RDFParserTest, AboutValues) {
  SXMPMeta meta;
  // An empty about goes with any other value: the first Description says '' and the second 'doc',
  // and the tree takes 'doc'. Two different non-empty values are an error, as a case in the next
  // test shows.
  Parse(meta, kRDFOpen +
                  "<rdf:Description rdf:about='' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='a'/>"
                  "<rdf:Description rdf:about='doc' xmlns:xmp='http://ns.kelbo.com/xap/1.0/' xmp:Label='b'/>"
                  "</rdf:RDF>");
  std::string out;
  meta.SerializeToBuffer(&out, kXMP_SerializeNoWrapper);
  EXPECT_NE(out.find("rdf:about=\"doc\""), std::string::npos);

  // An about URI that is a UUID becomes the instance identifier.
  Parse(meta, kRDFOpen +
                  "<rdf:Description rdf:about='uuid:1234' xmlns:dc='http://purl.org/dc/elements/1.1/' dc:format='a'/>"
                  "</rdf:RDF>");
  // The identifier moves rather than being copied: it is now xmpMM:InstanceID, and the packet
  // written below has an empty about again.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP_MM, "InstanceID"), "uuid:1234");
  meta.SerializeToBuffer(&out, kXMP_SerializeNoWrapper);
  EXPECT_NE(out.find("rdf:about=\"\""), std::string::npos);
}

TEST_F(RDFParserTest, RejectsWhatTheModelCannotHold) {
  // Each body breaks one rule and is wrapped, in the loop, in an rdf:RDF that declares only rdf,
  // dc and ns. The expected text has to match the parser's own message, so rewording a message
  // there means changing it here as well. Some faults differ by position: an element without a
  // namespace gives one error as a node inside dc:x and another as a property of a Description.
  const struct {
    std::string body;  // inside rdf:RDF
    XMP_Int32 id;
    const char* message;
  } cases[] = {
      {"<rdf:li/>", kXMPErr_BadRDF, "Node element must be rdf:Description or typedNode"},
      {"<ns:Typed xmlns:ns='http://example.com/ns/'/>", kXMPErr_BadXMP, "Top level typedNode not allowed"},
      {"text", kXMPErr_BadXMP, "Top level typedNode not allowed"},
      {"<rdf:Description rdf:about='a' rdf:ID='b'/>", kXMPErr_BadRDF, "Mutally exclusive about, ID, nodeID attributes"},
      {"<rdf:Description rdf:about='a'/><rdf:Description rdf:about='b'/>", kXMPErr_BadXMP,
       "Mismatched top level rdf:about values"},
      {"<rdf:Description rdf:resource='a'/>", kXMPErr_BadRDF, "Invalid nodeElement attribute"},
      {"<rdf:Description>text</rdf:Description>", kXMPErr_BadRDF, "Expected property element node not found"},
      {"<rdf:Description><rdf:about/></rdf:Description>", kXMPErr_BadRDF, "Invalid property element name"},
      {"<rdf:Description>" + std::string("<dc:x rdf:parseType='Literal'/>") + "</rdf:Description>", kXMPErr_BadXMP,
       "ParseTypeLiteral property element not allowed"},
      {"<rdf:Description><dc:x rdf:parseType='Collection'/></rdf:Description>", kXMPErr_BadXMP,
       "ParseTypeCollection property element not allowed"},
      {"<rdf:Description><dc:x rdf:parseType='Other'/></rdf:Description>", kXMPErr_BadXMP,
       "ParseTypeOther property element not allowed"},
      {"<rdf:Description><dc:x rdf:resource='a' rdf:nodeID='n'/></rdf:Description>", kXMPErr_BadRDF,
       "Empty property element can't have both rdf:resource and rdf:nodeID"},
      {"<rdf:Description><dc:x rdf:value='v' rdf:resource='a'/></rdf:Description>", kXMPErr_BadXMP,
       "Empty property element can't have both rdf:value and rdf:resource"},
      {"<rdf:Description><dc:x rdf:bagID='a'/></rdf:Description>", kXMPErr_BadRDF,
       "Unrecognized attribute of empty property element"},
      {"<rdf:Description><dc:x rdf:resource='a'> </dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Nested content not allowed with rdf:resource or property attributes"},
      {"<rdf:Description><dc:x><rdf:Bag/><rdf:Bag/></dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Invalid child of resource property element"},
      {"<rdf:Description><dc:x>t<rdf:Bag/></dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Children of resource property element must be XML elements"},
      {"<rdf:Description><dc:x><Bare/></dc:x></rdf:Description>", kXMPErr_BadXMP,
       "All XML elements must be in a namespace"},
      {"<rdf:Description><dc:x rdf:datatype='d' ns:a='1'>t</dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Invalid attribute for literal property element"},
      {"<rdf:Description><dc:x rdf:parseType='Resource' ns:a='1'/></rdf:Description>", kXMPErr_BadRDF,
       "Invalid attribute for ParseTypeResource property element"},
      {"<rdf:Description><x/></rdf:Description>", kXMPErr_BadRDF,
       "XML namespace required for all elements and attributes"},
      {"<rdf:Description><dc:x>1</dc:x><dc:x>2</dc:x></rdf:Description>", kXMPErr_BadXMP,
       "Duplicate property or field node"},
      {"<rdf:Description><rdf:value>1</rdf:value></rdf:Description>", kXMPErr_BadRDF, "Misplaced rdf:value element"},
      {"<rdf:Description><dc:x><rdf:Bag><rdf:value>1</rdf:value></rdf:Bag></dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Misplaced rdf:value element"},
      {"<rdf:Description><rdf:li>1</rdf:li></rdf:Description>", kXMPErr_BadRDF, "Misplaced rdf:li element"},
      {"<rdf:Description><dc:x><rdf:Bag><dc:y>1</dc:y></rdf:Bag></dc:x></rdf:Description>", kXMPErr_BadRDF,
       "Array items must be rdf:li elements"},
      {"<rdf:Description><dc:x xml:lang='en' rdf:parseType='Resource'><rdf:value "
       "xml:lang='de'>v</rdf:value></dc:x></rdf:Description>",
       kXMPErr_BadXMP, "Redundant xml:lang for rdf:value element"},
      {"<rdf:Description><dc:x rdf:parseType='Resource'><rdf:value "
       "rdf:parseType='Resource'><rdf:value>v</rdf:value><ns:q>1</ns:q></rdf:value><ns:q>2</ns:q></dc:x></"
       "rdf:Description>",
       kXMPErr_BadXMP, "Duplicate qualifier node"},
      {"<rdf:Description><dc:x xml:lang='en' "
       "rdf:parseType='Resource'><rdf:value>v</rdf:value><xml:lang>de</xml:lang></dc:x></rdf:Description>",
       kXMPErr_BadXMP, "Duplicate xml:lang qualifier"},
  };
  for (const auto& c : cases) {
    const std::string text =
        "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' "
        "xmlns:dc='http://purl.org/dc/elements/1.1/' "
        "xmlns:ns='http://example.com/ns/'>" +
        c.body + "</rdf:RDF>";
    SXMPMeta meta;
    // Set before the parse so that the check after it can tell whether a failed parse drops the
    // earlier content instead of leaving it in place.
    meta.SetProperty(kXMP_NS_XMP, "Before", "x");
    EXPECT_TRUE(RaisesXMPError([&] { Parse(meta, text); }, c.id, c.message)) << c.body;
    EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP, "Before"));  // the object is emptied
  }

  // The same object takes one failing parse after another, so each failure must leave it ready for
  // the next call.
  XMPMeta raw;
  EXPECT_TRUE(RaisesXMPError([&] { raw.ParseFromBuffer(nullptr, 5, 0); }, kXMPErr_BadParam, "Null parse buffer"));
  EXPECT_TRUE(RaisesXMPError(
      [&] {
        // Two root elements are not well-formed XML, so the error comes from the XML layer and has
        // the id kXMPErr_BadXML, not one of the RDF ids.
        raw.ParseFromBuffer(
            "<rdf:RDF xmlns:rdf='x'/>"
            "<a/>",
            kXMP_UseNullTermination, 0);
      },
      kXMPErr_BadXML, "XML parsing failure"));
  // The namespace declaration on rdf:RDF does not count as an attribute; rdf:a does, and rdf:RDF
  // may not carry one.
  const std::string rdfWithAttr = "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#' rdf:a='1'/>";
  EXPECT_TRUE(RaisesXMPError([&] { raw.ParseFromBuffer(rdfWithAttr.c_str(), kXMP_UseNullTermination, 0); },
                             kXMPErr_BadRDF, "Invalid attributes of rdf:RDF element"));
  EXPECT_EQ(raw.writerToolkitVersion, 0u);
}

TEST_F(RDFParserTest, AltArraysAndDublinCoreNormalisation) {
  SXMPMeta meta;
  // Each property starts in a form that differs from its usual one, except dc:creator, which is
  // already a proper Seq and has to come through unchanged.
  Parse(meta, Packet("<dc:title>Plain title</dc:title>"
                     "<dc:subject></dc:subject>"
                     "<dc:creator><rdf:Seq><rdf:li>A</rdf:li></rdf:Seq></dc:creator>"
                     "<dc:description><rdf:Bag><rdf:li>d1</rdf:li><rdf:li></rdf:li>"
                     "<rdf:li xml:lang='en'>d2</rdf:li></rdf:Bag></dc:description>"
                     "<xmp:Langs><rdf:Alt><rdf:li xml:lang='fr'>f</rdf:li>"
                     "<rdf:li xml:lang='x-default'>d</rdf:li></rdf:Alt></xmp:Langs>"
                     "<xmp:Mixed><rdf:Alt><rdf:li xml:lang='fr'>f</rdf:li><rdf:li>n</rdf:li>"
                     "</rdf:Alt></xmp:Mixed>"));
  XMP_OptionBits opts = 0;
  ASSERT_EQ(Get(meta, kXMP_NS_DC, "title", &opts), "");
  // kXMP_PropArrayFormMask stands for all array bits together: array, ordered, alternate and
  // alt-text. The plain title has become a language alternative whose only item is marked
  // x-default.
  EXPECT_EQ(opts, kXMP_PropArrayFormMask);
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "title[1]"), "Plain title");
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "title[1]/?xml:lang"), "x-default");
  // An empty simple value for an array property becomes an array with no items, not an array with
  // one empty item.
  EXPECT_EQ(meta.CountArrayItems(kXMP_NS_DC, "subject"), 0);
  Get(meta, kXMP_NS_DC, "subject", &opts);
  EXPECT_EQ(opts, kXMP_PropValueIsArray);
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "creator[1]"), "A");

  // Bag with missing languages: repaired, empty items dropped, order kept.
  Get(meta, kXMP_NS_DC, "description", &opts);
  EXPECT_EQ(opts, kXMP_PropArrayFormMask);
  // Three items went in and the empty one is gone. "d1" had no language and is given "x-repair";
  // "d2" keeps its place after it.
  ASSERT_EQ(meta.CountArrayItems(kXMP_NS_DC, "description"), 2);
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "description[1]/?xml:lang"), "x-repair");
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "description[2]"), "d2");

  Get(meta, kXMP_NS_XMP, "Langs", &opts);
  EXPECT_EQ(opts, kXMP_PropArrayFormMask);
  // The x-default item is moved to the front. The second item then reads "d", the text the packet
  // gave to x-default, and not the "f" it gave to the French item.
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Langs[1]/?xml:lang"), "x-default");
  EXPECT_EQ(Get(meta, kXMP_NS_XMP, "Langs[2]"), "d");
  Get(meta, kXMP_NS_XMP, "Mixed", &opts);
  // One item has no xml:lang, so this array stays a plain alternative: the bits are those of the
  // mask above without the alt-text bit. Unlike dc:description, xmp:Mixed gets no repair for the
  // missing language.
  EXPECT_EQ(opts, kXMP_PropValueIsArray | kXMP_PropArrayIsOrdered | kXMP_PropArrayIsAlternate);
}

// Sibling names are checked through a table that grows as they arrive: a
// repeated name is found wherever it falls, among top-level properties and
// among the fields of a struct, and distinct names all survive.
TEST_F(RDFParserTest, DuplicatesAmongManySiblings) {
  const char* const ns = "http://example.com/ns/";
  // Appended piece by piece: gcc 12 at -O3 warns falsely about text + string.
  const auto element = [](std::string& to, const char* name, const std::string& text) {
    to.append("<ns:").append(name).append(">").append(text).append("</ns:").append(name).append(">");
  };
  // Runs from a couple of siblings to a thousand, so that the name table is used both small and
  // after it has grown.
  for (int count : {2, 13, 1000}) {
    SCOPED_TRACE(count);
    std::string props, fields;
    // Properties written as attributes come one by one, with no count ahead.
    std::string attrDesc = kRDFOpen;
    attrDesc.append("<rdf:Description rdf:about='' xmlns:ns='").append(ns).append("'");
    // Builds three sets of names side by side: p0, p1 and so on as properties, f0 onward as struct
    // fields, a0 onward as attributes. Each value is its own index, so a mix-up between names
    // shows as a wrong value.
    for (int i = 0; i < count; ++i) {
      const std::string n = std::to_string(i);
      element(props, ("p" + n).c_str(), n);
      element(fields, ("f" + n).c_str(), n);
      attrDesc.append(" ns:a").append(n).append("='").append(n).append("'");
    }
    // The last name arrives when the table is fullest, so reading it back shows that it was not
    // taken for a repeat of an earlier one.
    const std::string last = std::to_string(count - 1);
    std::string structure = "<ns:s rdf:parseType='Resource'>";
    structure.append(fields).append("</ns:s>");
    SXMPMeta meta;
    Parse(meta, Packet(props + structure));
    EXPECT_EQ(Get(meta, ns, ("p" + last).c_str()), last);
    EXPECT_EQ(Get(meta, ns, ("s/ns:f" + last).c_str()), last);

    SXMPMeta fromAttrs;
    // attrDesc stops inside the start tag. It is closed here as an empty element, and further down
    // with ">" and a child element.
    Parse(fromAttrs, attrDesc + "/></rdf:RDF>");
    EXPECT_EQ(Get(fromAttrs, ns, ("a" + last).c_str()), last);

    // Repeats the first name, not the last, so the match lies as far back as it can and must still
    // be found after the table has grown.
    std::string repeatedField = "<ns:s rdf:parseType='Resource'>";
    repeatedField.append(fields).append("<ns:f0>again</ns:f0></ns:s>");
    // Covers three places for a repeat: two property elements, an attribute followed by an element
    // of the same name, and two fields of one struct. All have to give the same error.
    for (const std::string& text :
         {Packet(props + "<ns:p0>again</ns:p0>"), attrDesc + "><ns:a0>again</ns:a0></rdf:Description></rdf:RDF>",
          Packet(props + repeatedField)}) {
      SXMPMeta dup;
      EXPECT_TRUE(RaisesXMPError([&] { Parse(dup, text); }, kXMPErr_BadXMP, "Duplicate property or field node"));
    }
  }
}

TEST_F(RDFParserTest, Aliases) {
  // Holds the three kinds of alias at once: one for a whole array, one for a single array item and
  // one for a simple property. Only dc:title is present under its real name.
  const std::string text = Packet(
      "<dc:title><rdf:Alt><rdf:li xml:lang='x-default'>Real</rdf:li></rdf:Alt></dc:title>"
      "<xmp:Title>Other</xmp:Title>"
      "<xmp:Author>Someone</xmp:Author>"
      "<xmp:Format>image/x</xmp:Format>");
  SXMPMeta meta;
  Parse(meta, text);
  // xmp:Title names dc:title whole; it exists, so the alias is dropped.
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "title[1]"), "Real");
  std::string out;
  meta.SerializeToBuffer(&out);
  // The dropped alias must not come back in written output either, so the serialized packet is
  // searched for its name.
  EXPECT_EQ(out.find("xmp:Title"), std::string::npos);
  // xmp:Author is the first item of dc:creator, which did not exist.
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "creator[1]"), "Someone");
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "format"), "image/x");

  // A simple value moved in under an alias takes the Dublin Core array form.
  SXMPMeta alone;
  Parse(alone, Packet("<xmp:Title>Only</xmp:Title>"));
  XMP_OptionBits opts = 0;
  EXPECT_EQ(Get(alone, kXMP_NS_DC, "title[1]", &opts), "Only");
  Get(alone, kXMP_NS_DC, "title", &opts);
  EXPECT_EQ(opts, kXMP_PropArrayFormMask);

  SXMPMeta strict;
  // The text that parsed above raises here. With strict aliases, a base that disagrees with its
  // alias is an error instead of a reason to drop the alias.
  EXPECT_TRUE(RaisesXMPError([&] { Parse(strict, text, kXMP_ParseStrictAliases); }, kXMPErr_BadXMP,
                             "Mismatch between alias and base nodes"));
}

TEST_F(RDFParserTest, ModelRepairs) {
  SXMPMeta meta;
  // Each property triggers one repair made after the parse. xmpDM is not bound by kDescOpen, so
  // its property needs a Description of its own.
  Parse(meta, kRDFOpen + kDescOpen +
                  "<exif:GPSTimeStamp>T10:20:30Z</exif:GPSTimeStamp>"
                  "<exif:DateTimeOriginal>2010-06-10T01:02:03</exif:DateTimeOriginal>"
                  "<exif:UserComment>hello</exif:UserComment>"
                  "<dc:subject><rdf:Seq><rdf:li>k</rdf:li></rdf:Seq></dc:subject>"
                  "</rdf:Description>"
                  "<rdf:Description xmlns:xmpDM='http://ns.kelbo.com/xmp/1.0/DynamicMedia/'>"
                  "<xmpDM:copyright>M</xmpDM:copyright></rdf:Description></rdf:RDF>");
  // The packet gives a time without a date. The repair takes the date from exif:DateTimeOriginal,
  // and the first ten characters are that date.
  EXPECT_EQ(Get(meta, kXMP_NS_EXIF, "GPSTimeStamp").substr(0, 10), "2010-06-10");
  XMP_OptionBits opts = 0;
  Get(meta, kXMP_NS_EXIF, "UserComment", &opts);
  EXPECT_EQ(opts, kXMP_PropArrayFormMask);
  EXPECT_EQ(Get(meta, kXMP_NS_EXIF, "UserComment[1]"), "hello");
  EXPECT_EQ(Get(meta, kXMP_NS_EXIF, "UserComment[1]/?xml:lang"), "x-default");
  Get(meta, kXMP_NS_DC, "subject", &opts);
  // dc:subject arrives as a Seq but belongs in an unordered array, so the ordered bit has been
  // removed and only the array bit is left.
  EXPECT_EQ(opts, kXMP_PropValueIsArray);
  EXPECT_EQ(Get(meta, kXMP_NS_DC, "rights[1]"), "\n\nM");
  EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_DM, "copyright"));

  // Writing and parsing again changes nothing.
  std::string first, second;
  meta.SerializeToBuffer(&first);
  SXMPMeta back;
  Parse(back, first);
  back.SerializeToBuffer(&second);
  // The repairs must settle in one pass. If one of them applied again to its own result, such as
  // the newlines in dc:rights, the second packet would differ.
  EXPECT_EQ(first, second);
}

// Random packets over the RDF forms (and near misses of them): recognising RDF
// as the XML arrives and over a whole XML tree must give the same tree, the
// same writer version and the same error.
class RandomPacket {
 public:
  // The packet depends only on the seed, so a failing case can be run again from its number.
  explicit RandomPacket(unsigned seed) : rng(seed) {}

  std::string Make() {
    std::string text;
    // Four values in six give the real wrapper, one gives an unrelated outer element that also
    // carries a toolkit attribute, and the last gives a bare rdf:RDF. The mix matters because the
    // test parses each packet both with and without kXMP_ParseNeedXMPMeta.
    const int wrapper = Pick(6);
    if (wrapper < 4) {
      text += "<x:xmpmeta xmlns:x='kelbo:ns:meta/'";
      if (Pick(2) == 0) text += " x:xmptk='Writer 5." + std::to_string(Pick(12)) + ".1-7'";
      text += ">";
    } else if (wrapper == 4) {
      text += "<outer xmlns:x='kelbo:ns:meta/' x:xmptk='1.2'>";
    }
    // One packet in ten has two rdf:RDF elements. Without a wrapper these are two roots, so the
    // text is no longer well-formed XML.
    const int roots = Pick(10) == 0 ? 2 : 1;
    for (int r = 0; r < roots; ++r) {
      text += "<rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'";
      // From here on, rare choices plant errors or oddities at low odds. With higher odds most
      // packets would fail early and few would get past the first rule.
      if (Pick(30) == 0) text += " rdf:about=''";
      text += ">";
      for (int d = 1 + Pick(2); d > 0; --d) text += Space() + Description(0) + Space();
      if (Pick(25) == 0) text += "<?xpacket end='w'?>";
      if (Pick(25) == 0) text += "stray";
      text += "</rdf:RDF>";
    }
    if (wrapper < 4) text += "</x:xmpmeta>";
    if (wrapper == 4) text += "</outer>";
    return text;
  }

 private:
  // Returns 0 to n - 1, so n must be above zero. The table lookups below pass the table's length
  // as a literal, which has to change along with the table.
  int Pick(int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }

  std::string Space() {
    static const char* const kSpaces[] = {"", "", "\n  ", " ", "\t\r\n"};
    return kSpaces[Pick(5)];
  }

  std::string Name() {
    static const char* const kNames[] = {"ns:a",       "ns:b",   "ns:c",      "xmp:Title", "dc:title",
                                         "dc:subject", "rdf:li", "rdf:value", "rdf:type",  "iX:changes",
                                         "rdf:Bag",    "ns:d",   "xmp:Rating"};
    // Three times in four the name comes from the first seven entries, otherwise from all
    // thirteen. The short list makes repeated siblings common, and it leaves names such as
    // rdf:value and rdf:type to the rarer draw. The order of the table is therefore part of the
    // odds.
    return kNames[Pick(Pick(4) == 0 ? 13 : 7)];
  }

  std::string Text() {
    static const char* const kTexts[] = {"v", "", "a &amp; b", "  ", "x-default", "<![CDATA[c]]>"};
    return kTexts[Pick(6)];
  }

  std::string Attribute() {
    static const char* const kAttrs[] = {" xml:lang='en-gb'",
                                         " xml:lang='x-default'",
                                         " rdf:ID='i'",
                                         " rdf:resource='http://r/'",
                                         " rdf:value='w'",
                                         " ns:q='1'",
                                         " ns:r='2'",
                                         " rdf:nodeID='n'",
                                         " rdf:datatype='t'",
                                         " rdf:parseType='Resource'",
                                         " rdf:parseType='Literal'",
                                         " rdf:about=''",
                                         " rdf:type='http://t/'"};
    return kAttrs[Pick(13)];
  }

  std::string Description(int depth) {
    std::string text = "<rdf:Description";
    // A third of the Descriptions have no about attribute, and one in eight of the others uses the
    // form without a prefix.
    if (Pick(3) != 0) text += Pick(8) == 0 ? " about=''" : " rdf:about=''";
    text +=
        " xmlns:ns='http://example.com/ns/' xmlns:xmp='http://ns.kelbo.com/xap/1.0/'"
        " xmlns:dc='http://purl.org/dc/elements/1.1/' xmlns:iX='http://ns.kelbo.com/iX/1.0/'";
    if (Pick(6) == 0) text += " ns:attr='1'";
    if (Pick(20) == 0) text += " rdf:ID='d'";
    text += ">";
    for (int n = Pick(5); n > 0; --n) text += Space() + Property(depth);
    return text + Space() + "</rdf:Description>";
  }

  std::string Property(int depth) {
    const std::string name = Name();
    std::string attrs;
    // Two properties in three have no extra attributes; the rest draw up to three. Draws may
    // repeat, and an attribute given twice makes the XML itself malformed, so that kind of failure
    // is compared too.
    for (int n = Pick(3) == 0 ? Pick(4) : 0; n > 0; --n) attrs += Attribute();
    // The recursive forms pass depth + 1. Beyond depth 3 only forms 0 and 1 remain, text and empty
    // element, and this is what ends the recursion.
    const int form = depth > 3 ? Pick(2) : Pick(7);
    std::string open = "<" + name + attrs;
    switch (form) {
      case 0: return open + ">" + Text() + "</" + name + ">";
      case 1: return open + "/>";
      case 2: {
        // parseType is added after the random attributes, which may already include one. That
        // again gives malformed XML.
        std::string text = open + " rdf:parseType='Resource'>";
        for (int n = Pick(4); n > 0; --n) text += Space() + Property(depth + 1);
        return text + "</" + name + ">";
      }
      // Two values share this branch, so arrays turn up twice as often as any other form.
      case 3:
      case 4: {
        static const char* const kArrays[] = {"rdf:Bag", "rdf:Seq", "rdf:Alt"};
        const std::string array = kArrays[Pick(3)];
        std::string text = open + ">" + Space() + "<" + array + ">";
        for (int n = Pick(4); n > 0; --n) {
          const int item = Pick(5);
          // One item in five is a random property instead of an rdf:li, which is usually an error
          // inside an array.
          if (item == 0) {
            text += Space() + Property(depth + 1);
          } else {
            // Half of the items are x-default. Of the rest, those with item 1 have no language and
            // the others have 'de', so arrays come out complete, partly marked or with repeated
            // languages, which is what the language repairs depend on.
            text += "<rdf:li" +
                    std::string(Pick(2) == 0 ? " xml:lang='x-default'"
                                : item == 1  ? ""
                                             : " xml:lang='de'") +
                    ">" + Text() + "</rdf:li>";
          }
        }
        text += "</" + array + ">" + Space();
        // A second child next to the array breaks the rule that a resource property holds one
        // node.
        if (Pick(20) == 0) text += "<ns:extra/>";
        return text + "</" + name + ">";
      }
      case 5: {
        const std::string node = Pick(3) == 0 ? "ns:Kind" : "rdf:Description";
        // One time in ten, text stands before the node, which gives the mixed content the parser
        // refuses.
        std::string text = open + ">" + (Pick(10) == 0 ? "x" : Space()) + "<" + node + ">";
        for (int n = Pick(4); n > 0; --n) text += Space() + Property(depth + 1);
        return text + "</" + node + ">" + Space() + "</" + name + ">";
      }
      default: return open + " rdf:parseType='Resource'><rdf:value>m</rdf:value><ns:e>1</ns:e></" + name + ">";
    }
  }

  std::mt19937 rng;
};

TEST_F(RDFParserTest, StreamedAndTreeRecognitionAgree) {
  int parsed = 0;
  int failed = 0;
  for (unsigned seed = 0; seed < 4000; ++seed) {
    const std::string text = RandomPacket(seed).Make();
    // Every packet is compared under both settings, so 4000 seeds give 8000 comparisons.
    for (XMP_OptionBits options : {XMP_OptionBits(0), XMP_OptionBits(kXMP_ParseNeedXMPMeta)}) {
      XMPMeta streamed;
      XMPMeta viaTree;
      // Sends this object through the route that builds the whole XML tree first. The flag has to
      // be set before the parse; the other object keeps the default streaming route.
      viaTree.parseThroughXMLTree = true;
      const std::string errors[2] = {ParseError(streamed, text, options), ParseError(viaTree, text, options)};
      // Errors are compared first, then the trees, also for packets that failed, so both routes
      // must leave the same state after an error.
      ASSERT_EQ(errors[0], errors[1]) << text;
      ASSERT_TRUE(SameSubtree(streamed.tree, viaTree.tree)) << text;
      ASSERT_EQ(streamed.writerToolkitVersion, viaTree.writerToolkitVersion) << text;
      // The conditional picks one of the two counters and increments it, so each comparison counts
      // once as parsed or failed.
      ++(errors[0].empty() ? parsed : failed);

      // The same in three pieces, which the streamed route keeps for a
      // parse through the tree should it leave the packet to one.
      XMPMeta pieces;
      std::string pieceError;
      try {
        // The division rounds down and the last piece takes the rest: 100 bytes split into 33, 33
        // and 34.
        const std::size_t third = text.size() / 3;
        // An error may surface at any of the three calls. The try block covers them all and skips
        // the remaining pieces, and only the id and message have to match, not the call that
        // raised them.
        pieces.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(third), options | kXMP_ParseMoreToCome);
        pieces.ParseFromBuffer(text.data() + third, static_cast<XMP_StringLen>(third), options | kXMP_ParseMoreToCome);
        pieces.ParseFromBuffer(text.data() + 2 * third, static_cast<XMP_StringLen>(text.size() - 2 * third), options);
      } catch (const XMP_Error& e) {
        pieceError = std::to_string(e.GetID()) + " " + e.GetErrMsg();
      }
      ASSERT_EQ(pieceError, errors[1]) << text;
      ASSERT_TRUE(SameSubtree(pieces.tree, viaTree.tree)) << text;
    }
  }
  // Both outcomes must be well represented for the comparison to mean much.
  EXPECT_GT(parsed, 2000);
  // The two limits guard the generator: changed odds that made nearly every packet parse, or
  // nearly every one fail, would be caught here.
  EXPECT_GT(failed, 1000);
}

// Names resolved while streaming against expat's own namespace processing,
// which the tree route keeps: the same verdict, message and tree for each
// rule of namespaces, valid or broken.
TEST_F(RDFParserTest, StreamedNamesFollowTheNamespaceRules) {
  // Left inside the start tag so that a case can add its own declarations and attributes before
  // closing it.
  const std::string description = "<rdf:Description rdf:about='' xmlns:ns='http://example.com/ns/' ";
  // Several cases come in pairs that differ in one point. ns:x and b:x clash when both prefixes
  // name the same URI and pass when the URIs differ, because attributes are compared by expanded
  // name. A default namespace reaches the child <f>, while xmlns='' takes it away. A prefix
  // rebound on one element is back to its old meaning for the next sibling. An unbound prefix
  // fails even on a wrapper outside rdf:RDF.
  const struct {
    std::string text;
    // The expected verdict is written down as well, since two routes that are wrong in the same
    // way would still agree with each other.
    bool parses;
  } cases[] = {
      {kRDFOpen + "<rdf:Description about='' xmlns='http://example.com/ns/'><p>1</p></rdf:Description></rdf:RDF>",
       true},
      {Packet("<ns:s rdf:parseType='Resource' xmlns='http://example.com/ns/'><f>1</f></ns:s>"), true},
      {Packet("<ns:s rdf:parseType='Resource' xmlns=''><f>1</f></ns:s>"), false},
      {Packet("<ns:a xmlns:ns='http://example.com/other/'>1</ns:a><ns:b>2</ns:b>"), true},
      {Packet("<ns:a>1</ns:a><ns:b xmlns:ns='http://example.com/other/'>2</ns:b><ns:c>3</ns:c>"), true},
      {Packet("<ns:c ns:q='1' rdf:value='v' xml:lang='en'/><ns:d zz:q='1' xmlns:zz='http://example.com/zz/'/>"), true},
      {kRDFOpen + description + "xmlns:b='http://example.com/ns/' ns:x='1' b:x='2'/></rdf:RDF>", false},
      {kRDFOpen + description + "xmlns:b='http://example.com/b/' ns:x='1' b:x='2'/></rdf:RDF>", true},
      {Packet("<zz:p>1</zz:p>"), false},
      {"<zz:w>" + Packet("<ns:p>1</ns:p>") + "</zz:w>", false},
      {"<w xmlns='http://example.com/w/'>" + Packet("<ns:p>1</ns:p>") + "</w>", true},
      {"<w zz:a='1'>" + Packet("<ns:p>1</ns:p>") + "</w>", false},
      {"<w xmlns:a='http://example.com/w/' xmlns:b='http://example.com/w/' a:x='1' b:x='2'>" +
           Packet("<ns:p>1</ns:p>") + "</w>",
       false},
      {Packet("<ns:p zz:q='1'>1</ns:p>"), false},
      {Packet("<xmlns:p>1</xmlns:p>"), false},
      {Packet("<ns:p:q>1</ns:p:q>"), false},
      {Packet("<ns:p xmlns:a:b='http://example.com/ab/'>1</ns:p>"), false},
      {Packet("<ns:1p>1</ns:1p>"), false},
      {Packet("<ns:-p>1</ns:-p>"), false},
      {Packet("<ns:_p>1</ns:_p>"), true},
      {Packet("<ns:\xC3\xA9p>1</ns:\xC3\xA9p>"), true},
      {Packet("<ns:p>1</ns:p><?a:b c?>"), false},
      {Packet("<ns:p xmlns:e=''>1</ns:p>"), false},
      {Packet("<ns:p xmlns:xml='http://www.w3.org/XML/1998/namespace' xml:lang='de'>1</ns:p>"), true},
      {Packet("<ns:p xmlns:xml='http://example.com/ns/'>1</ns:p>"), false},
      {Packet("<ns:p xmlns:e='http://www.w3.org/XML/1998/namespace'>1</ns:p>"), false},
      {Packet("<ns:p xmlns:xmlns='http://example.com/ns/'>1</ns:p>"), false},
      {Packet("<ns:p xmlns='http://www.w3.org/2000/xmlns/'>1</ns:p>"), false},
      {Packet("<ns:p xmlnsx='1'>1</ns:p>"), false},
      {Packet("<old:p xmlns:old='http://purl.org/dc/1.1/'>1</old:p>"), true},
      {Packet("<at:p xmlns:at='http://example.com/a@b/'>1</at:p>"), true},
  };
  for (const auto& c : cases) {
    XMPMeta streamed;
    XMPMeta viaTree;
    viaTree.parseThroughXMLTree = true;
    const std::string errors[2] = {ParseError(streamed, c.text, 0), ParseError(viaTree, c.text, 0)};
    EXPECT_EQ(errors[0], errors[1]) << c.text;
    EXPECT_EQ(errors[1].empty(), c.parses) << c.text << " " << errors[1];
    EXPECT_TRUE(SameSubtree(streamed.tree, viaTree.tree)) << c.text;
    // Fails when a case that should parse leaves an empty tree. Without it, a packet that both
    // routes silently ignored would pass the three checks above.
    EXPECT_FALSE(streamed.tree.children.empty() && c.parses) << c.text;
  }
}

TEST_F(RDFParserTest, LongTextsAndValues) {
  // Around and far past the sizes where the XML layer's pieces leave its
  // small-piece memory for the heap.
  for (std::size_t size : {std::size_t{4000}, std::size_t{4200}, std::size_t{70000}, std::size_t{300000}}) {
    std::string value(size, 'v');
    // Places a changing letter every 97 characters: 'a' at 0, 't' at 97, 'm' at 194. In a run of
    // equal letters, a piece that was swapped with another of the same size would go unnoticed.
    for (std::size_t i = 0; i < size; i += 97) value[i] = static_cast<char>('a' + i % 26);
    SXMPMeta meta;
    // The long string is used in the three places where size can matter: element text, an
    // attribute value and an element name, the last in both the start and the end tag.
    Parse(meta, Packet("<ns:text>" + value + "</ns:text><ns:link rdf:resource='" + value +
                       "'/><ns:" + std::string(size, 'n') + ">x</ns:" + std::string(size, 'n') + ">"));
    EXPECT_EQ(Get(meta, "http://example.com/ns/", "text"), value) << size;
    EXPECT_EQ(Get(meta, "http://example.com/ns/", "link"), value) << size;
    EXPECT_EQ(Get(meta, "http://example.com/ns/", std::string(size, 'n').c_str()), "x") << size;
  }
}

TEST_F(RDFParserTest, ParsesOnManyThreadsAtOnce) {
  // The XML layer keeps the memory of finished parses for later ones on any
  // thread: packets of many sizes at once, each read back whole.
  auto packet = [](int siblings, std::size_t textSize) {
    std::string props = "<ns:text>" + std::string(textSize, 't') + "</ns:text>";
    for (int i = 0; i < siblings; ++i)
      props += "<ns:p" + std::to_string(i) + ">" + std::to_string(i) + "</ns:p" + std::to_string(i) + ">";
    return Packet(props);
  };
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // t is captured by value because the loop variable changes while the threads run. packet and
    // wrong are captured by reference and stay alive until the joins below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 12; ++round) {
        // The remainder is taken before the multiplication, so the count is 1, 701 or 1401. With t
        // = 0 and round = 1, 13 % 3 is 1, which gives 701.
        const int siblings = 1 + (t * 7 + round * 13) % 3 * 700;
        // Doubles from 5000 up to 160000 bytes as the shift goes from 0 to 5. Threads start at
        // different shifts, so parses of different sizes overlap.
        const std::size_t textSize = std::size_t{5000} << ((t + round) % 6);
        SXMPMeta meta;
        Parse(meta, packet(siblings, textSize));
        // Threads only count mismatches, and the main thread checks the total once after the
        // joins. An exception leaving the lambda would end the whole program.
        if (Get(meta, "http://example.com/ns/", "text") != std::string(textSize, 't')) ++wrong;
        if (Get(meta, "http://example.com/ns/", ("p" + std::to_string(siblings - 1)).c_str()) !=
            std::to_string(siblings - 1))
          ++wrong;
        // Looks for the name just past the last one. Finding it would mean that content of a
        // larger parse had leaked into this one.
        if (meta.DoesPropertyExist("http://example.com/ns/", ("p" + std::to_string(siblings)).c_str())) ++wrong;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_F(RDFParserTest, ParsedNodesOutliveTheObjectThatParsedThem) {
  // Nodes of one parse may end in another object's tree (as a packet split
  // over two does) and be freed there, before or after the object that
  // parsed them.
  auto moved = std::make_unique<XMPMeta>();
  {
    XMPMeta parsed;
    const std::string text =
        Packet("<ns:a>1</ns:a><ns:b><rdf:Seq><rdf:li>x</rdf:li></rdf:Seq></ns:b><dc:format>f</dc:format>");
    parsed.ParseFromBuffer(text.data(), static_cast<XMP_StringLen>(text.size()), 0);
    XMP_NodeOffspring& schemas = parsed.tree.children;
    for (std::size_t i = 0; i < schemas.size(); ++i) {
      // Children of the root are schema nodes, and their name is the namespace URI rather than a
      // prefix.
      if (schemas[i]->name != "http://example.com/ns/") continue;
      XMP_Node* schema = schemas[i];
      // Removes only the pointer from the list. The node itself must stay alive, as it is used on
      // the next lines and then belongs to the other tree.
      schemas.erase(schemas.begin() + static_cast<std::ptrdiff_t>(i));
      // The parent link has to follow the move, or it would point into an object that is destroyed
      // at the end of this block.
      schema->parent = &moved->tree;
      moved->tree.children.push_back(schema);
      // The erase has shifted the later entries, so the loop stops here instead of going on with
      // its index.
      break;
    }
    ASSERT_EQ(moved->tree.children.size(), 1u);
    XMP_StringPtr value = nullptr;
    XMP_StringLen size = 0;
    // The object that gave a schema away must still answer for what it kept. It is destroyed right
    // after this, while the moved nodes live on.
    EXPECT_TRUE(parsed.GetProperty(kXMP_NS_DC, "format", &value, &size, nullptr));
  }
  XMP_StringPtr value = nullptr;
  XMP_StringLen size = 0;
  ASSERT_TRUE(moved->GetArrayItem("http://example.com/ns/", "b", 1, &value, &size, nullptr));
  // Copied into a string at once, before the deletion below changes the tree that the returned
  // pointer was read from.
  EXPECT_EQ(std::string(value, size), "x");
  // Frees a single parsed node after the object that parsed it is gone; the reset below then frees
  // the remaining ones with their new owner.
  moved->DeleteProperty("http://example.com/ns/", "a");
  EXPECT_FALSE(moved->DoesPropertyExist("http://example.com/ns/", "a"));
  moved.reset();
}

}  // namespace
