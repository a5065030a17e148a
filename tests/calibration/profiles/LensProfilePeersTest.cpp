// Lens-profile files read by independent readers: xmllint must find them
// well-formed, and rapper and rdflib must find the profiles' triples.
// Skipped where a reader is not installed.

#include <gtest/gtest.h>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "calibration/profiles/LensProfileWriter.h"
#include "calibration/profiles/TDiduRavaver.h"
#include "tests/xmp/RdfTriples.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPMeta.h"

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

// Overlapping matches count too, since the search resumes one character after each hit: "aa"
// occurs twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LensProfilePeersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SXMPMeta::Initialize());
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kestrin-lcp-peers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    // Both profiles go to the same packet, which the readers must see as one list of two items.
    // The second make carries characters that XML text has to escape.
    for (const char* make : {"Kelbo", "Other & <Sons>"}) {
      TDiduRavaver p;
      p.SetMake(make);
      p.SetLens("24mm");
      p.SetImageSize(4000, 3000);
      auto* g = new TRadialDistortCameraModel;
      g->fRadial1 = -0.05f;
      p.SetGeometricModel(g);
      ASSERT_TRUE(p.WriteToPacket(packet));
    }
    lcp = dir + "/profiles.lcp";
    std::string error;
    ASSERT_TRUE(LensProfileWriter::WriteFileAtomically(lcp, packet, &error)) << error;
    // RDF readers take the rdf:RDF element, not the packet wrapper.
    const size_t from = packet.find("<rdf:RDF");
    const size_t to = packet.find("</rdf:RDF>");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos);
    rdf = dir + "/profiles.rdf";
    // The closing tag is 10 characters long, so the range ends just after it. The temporary stream
    // closes at the end of the statement, so the text is in the file before a reader opens it.
    std::ofstream(rdf, std::ios::binary) << packet.substr(from, to + 10 - from);
    output = dir + "/output.txt";
  }
  // gtest runs this after a skipped or failed test as well, when some files may not exist; their
  // failed removal is ignored. rmdir takes only an empty directory, so the files go first.
  void TearDown() override {
    for (const std::string& f : {lcp, rdf, output}) std::remove(f.c_str());
    rmdir(dir.c_str());
    SXMPMeta::Terminate();
  }

  std::string dir, packet, lcp, rdf, output;
};

TEST_F(LensProfilePeersTest, XmllintFindsTheFileWellFormed) {
  KESTRIN_NEED_PEERS("/usr/bin/xmllint");
  EXPECT_EQ(RunProgram({"/usr/bin/xmllint", "--noout", lcp}, output), 0) << Slurp(output);
}

TEST_F(LensProfilePeersTest, RapperFindsTheProfiles) {
  KESTRIN_NEED_PEERS("/usr/bin/rapper");
  // The base address given here becomes the subject that the first count looks for.
  ASSERT_EQ(
      RunProgram({"/usr/bin/rapper", "-q", "-i", "rdfxml", "-o", "ntriples", rdf, "http://example.com/doc"}, output), 0)
      << Slurp(output);
  const std::string triples = Slurp(output);
  const std::string camera = std::string("<") + kXMP_NS_CameraProfile;
  EXPECT_EQ(Count(triples, "<http://example.com/doc> <" + std::string(kXMP_NS_Gravenmor) + "CameraProfiles>"), 1u);
  EXPECT_EQ(Count(triples, "rdf-syntax-ns#Seq>"), 1u);
  // One _1 and one _2 show a single list of two; two lists of one would give _1 twice and no _2.
  EXPECT_EQ(Count(triples, "rdf-syntax-ns#_1>"), 1u);
  EXPECT_EQ(Count(triples, "rdf-syntax-ns#_2>"), 1u);
  EXPECT_EQ(Count(triples, camera + "Make> \"Kelbo\""), 1u);
  // N-Triples leaves these characters as they are, so the literal matches only if the writer
  // escaped them exactly once.
  EXPECT_EQ(Count(triples, camera + "Make> \"Other & <Sons>\""), 1u);
  EXPECT_EQ(Count(triples, camera + "ImageWidth> \"4000.000000\""), 2u);
  EXPECT_EQ(Count(triples, camera + "Version> \"2\""), 2u);
  // The float is near -0.0500000007, which six decimals round to -0.050000; both profiles carry
  // it.
  EXPECT_EQ(Count(triples, camera + "RadialDistortParam1> \"-0.050000\""), 2u);
}

TEST_F(LensProfilePeersTest, RdflibFindsTheProfiles) {
  // A graph has no order, so the makes are sorted before Python's list form is printed and
  // compared literally. With -c, sys.argv[1] is the first argument after the script.
  const std::string script =
      "import sys, rdflib\n"
      "g = rdflib.Graph()\n"
      "g.parse(sys.argv[1], format='xml', publicID='http://example.com/doc')\n"
      "make = rdflib.URIRef(sys.argv[2] + 'Make')\n"
      "print(sorted(str(o) for o in g.objects(None, make)))\n";
  KESTRIN_NEED_PEERS("python3:rdflib");
  ASSERT_EQ(RunProgram({kestrin_test::kSystemPython, "-c", script, rdf, kXMP_NS_CameraProfile}, output), 0)
      << Slurp(output);
  EXPECT_EQ(Slurp(output), "['Kelbo', 'Other & <Sons>']\n");
}

// A profile with every model the record writer knows, read by rdflib, is
// the same graph as the tree our parser builds from the file.
TEST_F(LensProfilePeersTest, RdflibReadsAFullProfileAsTheSameGraph) {
  KESTRIN_NEED_PEERS("python3:rdflib");
  TDiduRavaver p;
  p.SetMake("Kelbo");
  p.SetLens("24mm");
  p.SetImageSize(4000, 3000);
  auto radial = [](float k1, float scale) {
    auto* m = new TRadialDistortCameraModel;
    m->fRadial1 = k1;
    m->fRadial2 = 0.01f;
    m->fScale = scale;
    return m;
  };
  p.SetGeometricModel(radial(-0.05f, 1.0f));
  p.SetGreenModel(radial(-0.05f, 1.0f));
  p.SetRedGreenModel(radial(0.001f, 1.002f));
  p.SetBlueGreenModel(radial(-0.001f, 0.999f));
  auto* vignette = new TVignetteModel;
  vignette->fParam1 = -0.3;
  vignette->fParam2 = 0.05;
  p.SetVignetteModel(vignette);
  auto* piecewise = new TPiecewiseLinearVignetteModel;
  piecewise->fPoints = {0.0, 1.0, 0.5, 0.8, 1.0, 0.5};
  p.SetPiecewiseVignetteModel(piecewise);
  std::string full;
  ASSERT_TRUE(p.WriteToPacket(full));
  // Both graphs below come from this same text, so a model absent from it would be absent from
  // both and the comparison would still pass.
  for (const char* part : {"ChromaticRedGreenModel", "VignetteModel", "VignetteModelPiecewiseParam"}) {
    ASSERT_NE(full.find(part), std::string::npos) << part;
  }

  const std::string base = "http://example.com/doc";
  SXMPMeta meta(full.data(), static_cast<XMP_StringLen>(full.size()));
  const std::string expected = dir + "/expected.nt", written = dir + "/full.lcp";
  std::ofstream(expected, std::ios::binary) << kestrin_test::TripleWriter().Triples(meta.GetInternalRef()->tree, base);
  std::ofstream(written, std::ios::binary) << full;
  const int status = RunProgram(
      {kestrin_test::kSystemPython, "-c", kestrin_test::kCompareScript, base, expected, "xml", written}, output);
  EXPECT_EQ(status, 0) << Slurp(output) << Slurp(expected);
  EXPECT_EQ(Slurp(output), "");
  // TearDown does not know these two files, and rmdir would fail while they exist. The assertions
  // that can leave the test early come before they are written.
  std::remove(expected.c_str());
  std::remove(written.c_str());
}

}  // namespace
