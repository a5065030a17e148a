// Packets we write, read by independent readers: xmllint must find them
// well-formed, and rapper and rdflib must see exactly the triples of the tree
// we serialised. Skipped where a reader is not installed.

#include <gtest/gtest.h>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xmp/RdfTriples.h"
#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPMeta.h"

using kestrin_test::RunProgram;
using kestrin_test::kCompareScript;
using kestrin_test::Slurp;
using kestrin_test::TripleWriter;

namespace {

const char* kBase = "http://example.com/doc";

class TempDir {
 public:
  TempDir() {
    char pattern[] = "/tmp/kestrin-xmp-peers-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path = pattern;
  }
  ~TempDir() {
    for (const std::string& f : files) std::remove(f.c_str());
    if (!path.empty()) rmdir(path.c_str());
  }
  std::string File(const std::string& name, const std::string& content = "") {
    const std::string p = path + "/" + name;
    std::ofstream(p, std::ios::binary) << content;
    files.push_back(p);
    return p;
  }
  std::string path;
  std::vector<std::string> files;
};

class PeerReadersTest : public XMPToolkitTest {
 protected:
  // Simple values with markup, a URI, an empty text and qualifiers.
  static void BuildScalars(SXMPMeta& meta) {
    SXMPMeta::RegisterNamespace(kXMP_NS_CameraProfile, "stCamera");
    meta.SetProperty(kXMP_NS_XMP, "CreatorTool", "K & <co> \"q\" 'a' caf\xC3\xA9 \xF0\x9F\x98\x80");
    meta.SetProperty(kXMP_NS_XMP, "BaseURL", "http://example.com/?a=1&b=2", kXMP_PropValueIsURI);
    meta.SetProperty(kXMP_NS_XMP, "Nickname", "");
    meta.SetProperty(kXMP_NS_DC, "format", "image/x");
    meta.SetProperty(kXMP_NS_DC, "format/?xml:lang", "en");
    meta.SetProperty(kXMP_NS_DC, "format/?xmp:Label", "checked");
  }

  static void BuildSample(SXMPMeta& meta) {
    BuildScalars(meta);
    meta.SetLocalizedText(kXMP_NS_DC, "title", "x-default", "Title");
    meta.AppendArrayItem(kXMP_NS_DC, "title", 0, "Titel");
    meta.SetProperty(kXMP_NS_DC, "title[2]/?xml:lang", "de");
    meta.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, "one");
    // Never an attribute: rapper loses line breaks written in attributes.
    meta.AppendArrayItem(kXMP_NS_DC, "subject", 0, "two\n\tlines\r");
    meta.SetProperty(kXMP_NS_DC, "type", nullptr, kXMP_PropValueIsArray);
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles", kXMP_PropArrayIsOrdered, nullptr, kXMP_PropValueIsStruct);
    const char* item = "CameraProfiles[1]";
    meta.SetStructField(kXMP_NS_Gravenmor, item, kXMP_NS_CameraProfile, "Make", "Maker");
    meta.SetProperty_Float(kXMP_NS_Gravenmor, "CameraProfiles[1]/stCamera:FocalLength", 24.5);
    meta.SetProperty_Int(kXMP_NS_Gravenmor, "CameraProfiles[1]/stCamera:PerspectiveModel/stCamera:Version", 2);
    meta.AppendArrayItem(kXMP_NS_Gravenmor, "CameraProfiles[1]/stCamera:Piecewise", kXMP_PropArrayIsOrdered,
                         "0.1, 0.2");
    meta.SetProperty(kXMP_NS_Gravenmor, "CameraProfiles[1]/stCamera:Empty", nullptr, kXMP_PropValueIsStruct);
  }

  // Every serialised form of the sample, written into dir, with the
  // triples the tree stands for.
  struct Written {
    std::vector<std::string> packets;
    std::string expectedPath;
    std::size_t expectedCount = 0;
  };
  static Written WriteForms(TempDir& dir) {
    SXMPMeta meta;
    BuildSample(meta);
    const XMP_OptionBits forms[] = {
        0,
        kXMP_SerializeCompact,
        kXMP_SerializeNestedDescriptions,
        kXMP_SerializeCompact | kXMP_SerializeNoFormatting,
        kXMP_SerializeNoWrapper | kXMP_SerializeNoXMPMeta,
    };
    Written w;
    std::string expected;
    for (XMP_OptionBits options : forms) {
      std::string packet;
      meta.SerializeToBuffer(&packet, options);
      // Taken after the first write: alt-text arrays are put in order by the serialiser.
      if (expected.empty()) expected = TripleWriter().Triples(meta.GetInternalRef()->tree, kBase);
      w.packets.push_back(dir.File("packet-" + std::to_string(options) + ".xmp", packet));
    }
    for (char c : expected) w.expectedCount += c == '\n';
    w.expectedPath = dir.File("expected.nt", expected);
    return w;
  }

  // Runs the graph comparison; its report is empty when every graph matches.
  static void ExpectSameGraphs(TempDir& dir, const Written& w, const std::vector<std::string>& kindsAndFiles) {
    std::vector<std::string> args{kestrin_test::kSystemPython, "-c", kCompareScript, kBase, w.expectedPath};
    args.insert(args.end(), kindsAndFiles.begin(), kindsAndFiles.end());
    const std::string report = dir.File("diff.txt");
    EXPECT_EQ(RunProgram(args, report), 0) << Slurp(w.expectedPath);
    EXPECT_EQ(Slurp(report), "");
  }
};

// Each reader has its own skip: a missing one never hides the others' checks.
TEST_F(PeerReadersTest, XmllintFindsEveryFormWellFormed) {
  const char* xmllint = "/usr/bin/xmllint";
  KESTRIN_NEED_PEERS(xmllint);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  for (const std::string& packet : WriteForms(dir).packets) {
    EXPECT_EQ(RunProgram({xmllint, "--noout", packet}), 0) << Slurp(packet);
  }
}

TEST_F(PeerReadersTest, RapperSeesTheTriplesOfTheTree) {
  const char* rapper = "/usr/bin/rapper";
  KESTRIN_NEED_PEERS(rapper);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const Written w = WriteForms(dir);
  std::vector<std::string> kindsAndFiles;
  for (std::size_t i = 0; i < w.packets.size(); ++i) {
    const std::string nt = dir.File("rapper-" + std::to_string(i) + ".nt");
    ASSERT_EQ(RunProgram({rapper, "-q", "-f", "scanForRDF", "-i", "rdfxml", "-o", "ntriples", w.packets[i], kBase}, nt),
              0)
        << Slurp(w.packets[i]);
    // Without rdflib the count of triples is still checked.
    const std::string triples = Slurp(nt);
    EXPECT_EQ(std::size_t(std::count(triples.begin(), triples.end(), '\n')), w.expectedCount) << triples;
    kindsAndFiles.insert(kindsAndFiles.end(), {"nt", nt});
  }
  KESTRIN_NEED_PEERS("python3:rdflib");
  ExpectSameGraphs(dir, w, kindsAndFiles);
}

TEST_F(PeerReadersTest, RdflibSeesTheTriplesOfTheTree) {
  KESTRIN_NEED_PEERS("python3:rdflib");
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const Written w = WriteForms(dir);
  std::vector<std::string> kindsAndFiles;
  for (const std::string& packet : w.packets) kindsAndFiles.insert(kindsAndFiles.end(), {"xml", packet});
  ExpectSameGraphs(dir, w, kindsAndFiles);
}

// The other direction: RDF/XML that the peers write from our triples, read
// by our parser, must give a tree of the same graph. Arrays are left out of
// this sample: both peers write container items as rdf:_n, which the XMP
// subset of RDF refuses (checked below). So is an xml:base on rdf:RDF:
// rapper is told to write absolute URIs without one.
class PeerWrittenPacketsTest : public PeerReadersTest {
 protected:
  static void BuildArraylessSample(SXMPMeta& meta) {
    BuildScalars(meta);
    meta.SetProperty(kXMP_NS_DC, "source", "two\n\tlines\r");
    meta.SetStructField(kXMP_NS_Gravenmor, "Profile", kXMP_NS_CameraProfile, "Make", "Maker");
    meta.SetProperty_Float(kXMP_NS_Gravenmor, "Profile/stCamera:FocalLength", 24.5);
    meta.SetProperty_Int(kXMP_NS_Gravenmor, "Profile/stCamera:PerspectiveModel/stCamera:Version", 2);
    meta.SetStructField(kXMP_NS_Gravenmor, "Profile", kXMP_NS_CameraProfile, "Model", "Mod\xC3\xA8le");
    meta.SetProperty(kXMP_NS_Gravenmor, "Profile/stCamera:Model/?xml:lang", "fr");
  }

  // Our triples of the sample, in expected.nt.
  static Written WriteExpected(TempDir& dir, void (*build)(SXMPMeta&)) {
    SXMPMeta meta;
    build(meta);
    Written w;
    const std::string expected = TripleWriter().Triples(meta.GetInternalRef()->tree, kBase);
    w.expectedCount = std::size_t(std::count(expected.begin(), expected.end(), '\n'));
    w.expectedPath = dir.File("expected.nt", expected);
    return w;
  }

  // Parses a peer's RDF/XML and writes the triples of the tree we built.
  static std::string ReparsedTriples(TempDir& dir, const std::string& written, const std::string& name) {
    SXMPMeta meta;
    const std::string xml = Slurp(written);
    meta.ParseFromBuffer(xml.data(), static_cast<XMP_StringLen>(xml.size()));
    return dir.File(name + ".nt", TripleWriter().Triples(meta.GetInternalRef()->tree, kBase));
  }
};

// rdflib's own serialisers, from N-Triples to RDF/XML.
const char* kRdflibWrite = R"PY(
import sys, rdflib
g = rdflib.Graph().parse(sys.argv[1], format='nt')
sys.stdout.write(g.serialize(format=sys.argv[2]))
)PY";

TEST_F(PeerWrittenPacketsTest, RapperWrittenFormsParseToTheSameGraph) {
  const char* rapper = "/usr/bin/rapper";
  KESTRIN_NEED_PEERS(rapper);
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const Written w = WriteExpected(dir, &BuildArraylessSample);
  std::vector<std::string> kindsAndFiles;
  for (const char* form : {"rdfxml-abbrev", "rdfxml-xmp"}) {
    SCOPED_TRACE(form);
    const std::string xml = dir.File(std::string(form) + ".rdf");
    ASSERT_EQ(RunProgram({rapper, "-q", "-i", "ntriples", "-o", form, "-f", "relativeURIs=0", "-f", "writeBaseURI=0",
                          w.expectedPath, kBase},
                         xml),
              0);
    std::string ours;
    ASSERT_NO_THROW(ours = ReparsedTriples(dir, xml, form)) << Slurp(xml);
    const std::string triples = Slurp(ours);
    EXPECT_EQ(std::size_t(std::count(triples.begin(), triples.end(), '\n')), w.expectedCount) << Slurp(xml);
    kindsAndFiles.insert(kindsAndFiles.end(), {"nt", ours});
  }
  KESTRIN_NEED_PEERS("python3:rdflib");
  ExpectSameGraphs(dir, w, kindsAndFiles);

  // Containers come back as rdf:_n items: refused as bad RDF, not read as
  // something else.
  const Written arrays = WriteExpected(dir, &BuildSample);
  const std::string xml = dir.File("arrays.rdf");
  ASSERT_EQ(RunProgram({rapper, "-q", "-i", "ntriples", "-o", "rdfxml-abbrev", "-f", "relativeURIs=0", "-f",
                        "writeBaseURI=0", arrays.expectedPath, kBase},
                       xml),
            0);
  try {
    ReparsedTriples(dir, xml, "arrays");
    ADD_FAILURE() << "rdf:_n items were accepted";
  } catch (const XMP_Error& e) {
    EXPECT_EQ(e.GetID(), kXMPErr_BadRDF);
  }
}

TEST_F(PeerWrittenPacketsTest, RdflibWrittenPacketParsesToTheSameGraph) {
  KESTRIN_NEED_PEERS("python3:rdflib");
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  const Written w = WriteExpected(dir, &BuildArraylessSample);
  const std::string xml = dir.File("pretty.rdf");
  ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, "-c", kRdflibWrite, w.expectedPath, "pretty-xml"}, xml), 0);
  std::string ours;
  ASSERT_NO_THROW(ours = ReparsedTriples(dir, xml, "pretty")) << Slurp(xml);
  ExpectSameGraphs(dir, w, {"nt", ours});
}

TEST_F(PeerReadersTest, ExiftoolReadsThePacket) {
  const char* exiftool = "/usr/bin/exiftool";
  KESTRIN_NEED_PEERS(exiftool);
  SXMPMeta meta;
  BuildSample(meta);
  // Exiftool knows x:xmpmeta only under another namespace; without it the
  // rdf:RDF element is read directly.
  std::string packet;
  meta.SerializeToBuffer(&packet, kXMP_SerializeNoXMPMeta);
  TempDir dir;
  const std::string path = dir.File("sample.xmp", packet);
  const std::string out = dir.File("exif.txt");
  ASSERT_EQ(RunProgram({exiftool, "-s3", "-XMP-dc:Title", "-XMP-dc:Format", path}, out), 0);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "Title\nimage/x\n");
}

}  // namespace
