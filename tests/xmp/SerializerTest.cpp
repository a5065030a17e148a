// Packet layout of the serialiser: the exact bytes for the forms the program
// writes, padding and trailers, escaping, and the option errors.

#include <gtest/gtest.h>

#include <string>

#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"

namespace serializer_test {

namespace {

// The begin attribute holds EF BB BF, the UTF-8 form of U+FEFF. The text is compared byte for
// byte, so the line ends and the three spaces before rdf:RDF count as much as the names do.
const std::string kHeader =
    "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"kelbo:ns:meta/\" x:xmptk=\"Kestrin XMP Core 1.0\">\n"
    "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
const std::string kFooter = "   </rdf:RDF>\n</x:xmpmeta>\n";

// Twenty lines of 100 spaces and a newline make 2020 bytes, and the last line of 27 spaces and a
// newline adds 28, which gives 2048. Padding of another length or with other line breaks fails the
// whole-packet comparisons.
std::string DefaultPadding() {
  std::string pad;
  for (int i = 0; i < 20; ++i) pad += std::string(100, ' ') + "\n";
  pad += std::string(27, ' ') + "\n";
  return pad;
}

const std::string kTrailer = "<?xpacket end=\"w\"?>";
const std::string kDC = "http://purl.org/dc/elements/1.1/";

class SerializerTest : public XMPToolkitTest {};

TEST_F(SerializerTest, EmptyObjectWithDefaultOptions) {
  SXMPMeta meta;
  // The old text must be gone from the result: the call replaces what the buffer holds and does
  // not append to it.
  std::string packet = "old";
  meta.SerializeToBuffer(&packet);
  // An object without properties still gets one rdf:Description, closed in its start tag. With no
  // options the packet has its wrapper, the x:xmpmeta element, the default padding and the trailer
  // that marks it writable.
  EXPECT_EQ(packet, kHeader + "      <rdf:Description rdf:about=\"\"/>\n" + kFooter + DefaultPadding() + kTrailer);
  EXPECT_EQ(DefaultPadding().size(), 2048u);
}

// The layout the lens-profile writers rely on: options 0, padding 0.
TEST_F(SerializerTest, FullFormLayout) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "Kestrin");
  // The array does not exist yet, so the append creates it, and the ordered flag makes it an
  // rdf:Seq. The item is a struct and has no value of its own, hence the null; the paths below
  // reach it as [1], since indices count from one.
  meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
  // In element text the less-than sign and the ampersand are escaped while the double quotes stay
  // as they are. CompactForm covers quotes inside an attribute, where they must be escaped too.
  meta.SetStructField(kXMP_NS_Gravenmor, "CameraProfiles[1]", kXMP_NS_DC, "format", "a<b & \"c\"");
  // A struct without fields becomes an empty element that keeps rdf:parseType="Resource". Without
  // that attribute it would look just like the empty simple value of dc:source below.
  meta.SetProperty(kXMP_NS_Gravenmor, "CameraProfiles[1]/dc:title", nullptr, kXMP_PropValueIsStruct);
  // The plain array flag gives an rdf:Bag. The newline inside the value is written as the
  // reference &#xA;, so it can't be confused with the line breaks of the layout.
  meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "line1\nline2");
  meta.SetProperty(kXMP_NS_DC, "source", "");
  // The URI flag moves the value out of the element text into an rdf:resource attribute, where its
  // ampersand still has to be escaped.
  meta.SetProperty(kXMP_NS_DC, "relation", "http://x/?a=1&b=2", kXMP_PropValueIsURI);
  // An empty array keeps its rdf:Bag element, so a reader can still tell the array and its kind
  // from an empty simple value.
  meta.SetProperty(kXMP_NS_DC, "type", nullptr, kXMP_PropValueIsArray);

  std::string packet;
  // A padding of 0 asks for the default amount, not for none: the expected packet below still ends
  // with the 2048 bytes of DefaultPadding.
  meta.SerializeToBuffer(&packet, 0, 0);
  // There is one rdf:Description per schema, in the order in which the calls above first used
  // them. Each declares the namespaces its own content needs, so dc is declared twice: once for
  // the fields inside the camera profile and once for the dc schema itself.
  const std::string body =
      "      <rdf:Description rdf:about=\"\"\n"
      "            xmlns:xmp=\"http://ns.kelbo.com/xap/1.0/\">\n"
      "         <xmp:CreatorTool>Kestrin</xmp:CreatorTool>\n"
      "      </rdf:Description>\n"
      "      <rdf:Description rdf:about=\"\"\n"
      "            xmlns:gravenmor=\"http://ns.kelbo.com/gravenmor/1.0/\"\n"
      "            xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "         <gravenmor:CameraProfiles>\n"
      "            <rdf:Seq>\n"
      "               <rdf:li rdf:parseType=\"Resource\">\n"
      "                  <dc:format>a&lt;b &amp; \"c\"</dc:format>\n"
      "                  <dc:title rdf:parseType=\"Resource\"/>\n"
      "               </rdf:li>\n"
      "            </rdf:Seq>\n"
      "         </gravenmor:CameraProfiles>\n"
      "      </rdf:Description>\n"
      "      <rdf:Description rdf:about=\"\"\n"
      "            xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "         <dc:subject>\n"
      "            <rdf:Bag>\n"
      "               <rdf:li>line1&#xA;line2</rdf:li>\n"
      "            </rdf:Bag>\n"
      "         </dc:subject>\n"
      "         <dc:source/>\n"
      "         <dc:relation rdf:resource=\"http://x/?a=1&amp;b=2\"/>\n"
      "         <dc:type>\n"
      "            <rdf:Bag/>\n"
      "         </dc:type>\n"
      "      </rdf:Description>\n";
  EXPECT_EQ(packet, kHeader + body + kFooter + DefaultPadding() + kTrailer);
}

TEST_F(SerializerTest, QualifiersAndNestedDescriptions) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "Label", "v");
  meta.SetProperty(kXMP_NS_XMP, "Label/?dc:source", "q");
  // The language is set last and in odd case, but comes out as en-US and as an attribute of the
  // element. A general qualifier such as dc:source can't be an attribute there, so it forces the
  // form with rdf:value, in which value and qualifier are siblings.
  meta.SetProperty(kXMP_NS_XMP, "Label/?xml:lang", "EN-us");
  meta.SetProperty(kXMP_NS_XMP, "Rating", nullptr, kXMP_PropValueIsStruct);
  meta.SetStructField(kXMP_NS_XMP, "Rating", kXMP_NS_XMP, "Nick", "n");

  std::string packet;
  // Without the wrapper there are no xpacket lines and no padding, so the expected text stops
  // after rdf:RDF. Leaving out x:xmpmeta does not move rdf:RDF to the left: it keeps its three
  // spaces. The third flag writes the struct as an inner rdf:Description in place of
  // rdf:parseType="Resource".
  meta.SerializeToBuffer(&packet, kXMP_SerializeNoWrapper | kXMP_SerializeNoXMPMeta | kXMP_SerializeNestedDescriptions);
  EXPECT_EQ(packet,
            "   <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "      <rdf:Description rdf:about=\"\"\n"
            "            xmlns:xmp=\"http://ns.kelbo.com/xap/1.0/\"\n"
            "            xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
            "         <xmp:Label xml:lang=\"en-US\">\n"
            "            <rdf:Description>\n"
            "               <rdf:value>v</rdf:value>\n"
            "               <dc:source>q</dc:source>\n"
            "            </rdf:Description>\n"
            "         </xmp:Label>\n"
            "         <xmp:Rating>\n"
            "            <rdf:Description>\n"
            "               <xmp:Nick>n</xmp:Nick>\n"
            "            </rdf:Description>\n"
            "         </xmp:Rating>\n"
            "      </rdf:Description>\n"
            "   </rdf:RDF>\n");
}

TEST_F(SerializerTest, CompactForm) {
  SXMPMeta meta;
  // The compact form writes this simple property as an attribute, so the quotes become &quot; and
  // the newline &#xA;. An XML parser turns a raw newline in an attribute into a space, and the
  // value would not survive a round trip.
  meta.SetProperty(kXMP_NS_XMP, "Nickname", "say \"hi\"\n");
  // Three structs cover the three ways a struct is written. Dims has simple fields alone, so they
  // become attributes of its own element. Mixed has the simple field a and the struct field b, so
  // a becomes an attribute of an inner rdf:Description and b an element inside it. Empty has no
  // fields and falls back to rdf:parseType.
  meta.SetProperty(kXMP_NS_XMP, "Dims", nullptr, kXMP_PropValueIsStruct);
  meta.SetStructField(kXMP_NS_XMP, "Dims", kXMP_NS_XMP, "w", "1");
  meta.SetStructField(kXMP_NS_XMP, "Dims", kXMP_NS_XMP, "h", "2");
  meta.SetProperty(kXMP_NS_XMP, "Mixed", nullptr, kXMP_PropValueIsStruct);
  meta.SetStructField(kXMP_NS_XMP, "Mixed", kXMP_NS_XMP, "a", "1");
  meta.SetProperty(kXMP_NS_XMP, "Mixed/xmp:b", nullptr, kXMP_PropValueIsStruct);
  meta.SetProperty(kXMP_NS_XMP, "Empty", nullptr, kXMP_PropValueIsStruct);

  std::string packet;
  meta.SerializeToBuffer(&packet, kXMP_SerializeCompact | kXMP_SerializeNoWrapper);
  EXPECT_EQ(packet,
            "<x:xmpmeta xmlns:x=\"kelbo:ns:meta/\" x:xmptk=\"Kestrin XMP Core 1.0\">\n"
            " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
            "  <rdf:Description rdf:about=\"\"\n"
            "    xmlns:xmp=\"http://ns.kelbo.com/xap/1.0/\"\n"
            "   xmp:Nickname=\"say &quot;hi&quot;&#xA;\">\n"
            "   <xmp:Dims\n"
            "    xmp:w=\"1\"\n"
            "    xmp:h=\"2\"/>\n"
            "   <xmp:Mixed>\n"
            "    <rdf:Description\n"
            "     xmp:a=\"1\">\n"
            "    <xmp:b rdf:parseType=\"Resource\"/>\n"
            "    </rdf:Description>\n"
            "   </xmp:Mixed>\n"
            "   <xmp:Empty rdf:parseType=\"Resource\"/>\n"
            "  </rdf:Description>\n"
            " </rdf:RDF>\n"
            "</x:xmpmeta>\n");
}

TEST_F(SerializerTest, AltTextIsWrittenWithDefaultFirstAndStaysSo) {
  SXMPMeta meta;
  meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropArrayIsAltText, "hello");
  meta.SetProperty(kXMP_NS_DC, "title[1]/?xml:lang", "en");
  // The x-default item is appended second on purpose, so that its first place in the packet can't
  // come from the order of the calls.
  meta.AppendArrayItem(kXMP_NS_DC, "title", kXMP_PropArrayIsAltText, "default");
  meta.SetProperty(kXMP_NS_DC, "title[2]/?xml:lang", "x-default");

  std::string packet;
  meta.SerializeToBuffer(&packet, kXMP_SerializeNoWrapper | kXMP_SerializeNoXMPMeta);
  // The en item was given the text hello, yet it is expected with the text of the default item, so
  // both the order and the text of this two-item array differ from what was set.
  EXPECT_NE(packet.find("<rdf:li xml:lang=\"x-default\">default</rdf:li>\n"
                        "               <rdf:li xml:lang=\"en\">default</rdf:li>"),
            std::string::npos)
      << packet;
  std::string value;
  // This reads the object itself after the call, not the packet. If the items had changed places
  // but kept their own texts, hello would stand at index 2.
  ASSERT_TRUE(meta.GetArrayItem(kXMP_NS_DC, "title", 2, &value));
  EXPECT_EQ(value, "default");
}

TEST_F(SerializerTest, PaddingAndSizes) {
  SXMPMeta meta;
  std::string bare;
  // A read-only packet gets no padding. The 20 bytes checked next are one newline and the 19 bytes
  // of the trailer, so the newline that ends the x:xmpmeta element stands right before the
  // trailer.
  meta.SerializeToBuffer(&bare, kXMP_SerializeReadOnly);
  EXPECT_EQ(bare.substr(bare.size() - 20), "\n<?xpacket end=\"r\"?>");

  // The trailers for r and w have the same length, so the size of the unpadded read-only packet is
  // also the smallest size a writable one can have.
  const std::size_t exact = bare.size();
  std::string packet;
  // With the exact-size flag the third argument is the size of the whole packet and not of the
  // padding. Asking for the smallest size leaves no room for padding and must still succeed.
  meta.SerializeToBuffer(&packet, kXMP_SerializeExactSize, static_cast<XMP_StringLen>(exact));
  EXPECT_EQ(packet.size(), exact);
  EXPECT_EQ(packet.substr(packet.size() - 20), "\n<?xpacket end=\"w\"?>");

  meta.SerializeToBuffer(&packet, kXMP_SerializeExactSize, static_cast<XMP_StringLen>(exact + 300));
  EXPECT_EQ(packet.size(), exact + 300);

  // The thumbnail flag adds 10000 bytes to the default 2048; it does not replace them.
  meta.SerializeToBuffer(&packet, kXMP_SerializeThumbnailPad);
  EXPECT_EQ(packet.size(), exact + 2048 + 10000);

  // The packet can't fit into 100 bytes. The call has to fail before it touches the caller's
  // buffer, so the marker text must still be there afterwards.
  packet = "kept";
  EXPECT_TRUE(RaisesXMPError([&] { meta.SerializeToBuffer(&packet, kXMP_SerializeExactSize, 100); },
                             kXMPErr_BadSerialize, "Can't fit into specified packet size"));
  EXPECT_EQ(packet, "kept");
}

TEST_F(SerializerTest, Utf16LittleEndian) {
  SXMPMeta meta;
  std::string packet;
  meta.SerializeToBuffer(&packet, kXMP_EncodeUTF16Little);
  ASSERT_GE(packet.size(), 40u);
  // The expected strings hold zero bytes, so their lengths are passed explicitly; built from the
  // literal alone, they would end at the first zero.
  EXPECT_EQ(packet.substr(0, 4), std::string("<\0?\0", 4));
  EXPECT_NE(packet.find(std::string("\"\0\xFF\xFE\"\0", 6)), std::string::npos);  // U+FEFF
  EXPECT_NE(packet.find(std::string(" \0 \0 \0 \0", 8)), std::string::npos);
  std::string utf8;
  // U+FEFF counts 3 bytes in the UTF-8 size, which doubles to 6, but it takes 2 bytes in UTF-16:
  // hence the 4 taken off below. The equation also shows that padding is counted in characters:
  // the default 2048 spaces and newlines fill 4096 bytes in UTF-16.
  meta.SerializeToBuffer(&utf8, 0);
  // Every character two bytes wide, but U+FEFF is three bytes in UTF-8.
  EXPECT_EQ(packet.size(), 2 * utf8.size() - 4);
}

TEST_F(SerializerTest, OptionErrors) {
  SXMPMeta meta;
  std::string packet;
  // Each row breaks one rule. In the exact-size rows the padding field is the packet size: 4001 is
  // odd, so it can't be filled with two-byte units. The thumbnail flag asks for padding, which
  // neither a read-only packet nor one without a wrapper has. The last row asks for 268435456
  // units of padding.
  const struct {
    XMP_OptionBits options;
    XMP_StringLen padding;
    const char* message;
  } cases[] = {
      {_XMP_UTF16_Bit | _XMP_UTF32_Bit, 0, "Can't use both _XMP_UTF16_Bit and _XMP_UTF32_Bit"},
      {_XMP_LittleEndian_Bit, 0, "Can't use _XMP_LittleEndian_Bit by itself"},
      {kXMP_SerializeExactSize | kXMP_SerializeNoWrapper, 4000, "Inconsistent options for exact size serialize"},
      {kXMP_SerializeExactSize | kXMP_EncodeUTF16Big, 4001, "Exact size must be a multiple of the Unicode element"},
      {kXMP_SerializeReadOnly | kXMP_SerializeThumbnailPad, 0, "Inconsistent options for read-only packet"},
      {kXMP_SerializeNoWrapper | kXMP_SerializeThumbnailPad, 0, "Inconsistent options for non-packet serialize"},
      {0, 0x10000000, "Outrageously large padding size"},
  };
  // The object stays empty, so the errors can come from nothing but the options and the size. Both
  // the error id and the text must match.
  for (const auto& c : cases) {
    EXPECT_TRUE(
        RaisesXMPError([&] { meta.SerializeToBuffer(&packet, c.options, c.padding); }, kXMPErr_BadOptions, c.message));
  }
}

TEST_F(SerializerTest, ResourceQualifierConflicts) {
  SXMPMeta meta;
  meta.SetProperty(kXMP_NS_XMP, "Link", "v");
  meta.SetProperty(kXMP_NS_XMP, "Link/?rdf:resource", "http://x");
  // In RDF an element with rdf:resource has to be empty, while a general qualifier needs content
  // to hold rdf:value and the qualifier. A property with both has no valid form, so the serialiser
  // must refuse it.
  meta.SetProperty(kXMP_NS_XMP, "Link/?dc:source", "q");
  std::string packet;
  // Both values are converted to XMP_OptionBits because the list in braces needs elements of one
  // type. The full and the compact form must fail with the same text here.
  for (XMP_OptionBits options : {XMP_OptionBits(0), XMP_OptionBits(kXMP_SerializeCompact)}) {
    EXPECT_TRUE(RaisesXMPError([&] { meta.SerializeToBuffer(&packet, options); }, kXMPErr_BadRDF,
                               "Can't mix rdf:resource and general qualifiers"));
  }

  SXMPMeta compact;
  // The path creates S as a struct whose field inner is a struct as well. Such a field can't be
  // written as an attribute, so S needs element content, which rdf:resource rules out.
  compact.SetProperty(kXMP_NS_XMP, "S/xmp:inner/xmp:deep", "1");
  compact.SetProperty(kXMP_NS_XMP, "S/?rdf:resource", "http://x");
  EXPECT_TRUE(RaisesXMPError([&] { compact.SerializeToBuffer(&packet, kXMP_SerializeCompact); }, kXMPErr_BadRDF,
                             "Can't mix rdf:resource qualifier and element fields"));
  // The full form also refuses this object, but with a text of its own, so the two messages are
  // checked separately.
  EXPECT_TRUE(RaisesXMPError([&] { compact.SerializeToBuffer(&packet); }, kXMPErr_BadRDF,
                             "Can't mix rdf:resource and complex fields"));
}

}  // namespace

}  // namespace serializer_test
