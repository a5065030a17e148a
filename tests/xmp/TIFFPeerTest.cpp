// TIFF files made by tiffcp and exiftool in both byte orders, with and
// without EXIF, GPS, IPTC and XMP: both managers find the tags tiffdump
// lists; an edit written back through the file writer re-reads in tiffdump,
// tiffinfo and exiftool with the edit and every other tag unchanged.
// Skipped where a program is not installed.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "xmp/TIFF_FileWriter.h"
#include "xmp/TIFF_MemoryReader.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles_IO.h"

using kestrin_test::RunProgram;
using kestrin_test::Slurp;

namespace {

using DumpedTags = std::map<XMP_Uns16, std::pair<XMP_Uns16, XMP_Uns32>>;  // id -> type, count

// The tags of tiffdump's first directory, and its lines by tag id.
DumpedTags ParseDump(const std::string& dump, std::map<XMP_Uns16, std::string>* lines) {
  // Gives back an empty map when no "Directory " line turns up, which the caller takes as a fatal
  // failure.
  DumpedTags tags;
  std::istringstream in(dump);
  std::string line;
  bool inFirst = false;
  while (std::getline(in, line)) {
    if (line.rfind("Directory ", 0) == 0) {
      // A second header ends the scan, so entries of a later directory cannot overwrite those of
      // the first under the same id.
      if (inFirst) break;
      inFirst = true;
      continue;
    }
    if (!inFirst) continue;
    // For "ImageWidth (256) SHORT (3) 1<8>" the first pair of parentheses holds the id and the
    // second the type, and the count follows. A search that starts at npos yields npos again, so
    // one failed find carries through to the test below and the line is skipped.
    const std::size_t a = line.find(" ("), b = line.find(')', a);
    const std::size_t c = line.find('(', b), d = line.find(')', c);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || d == std::string::npos) continue;
    // Named tags read "Name (id)", others "id (0xhex)".
    const std::string inParens = line.substr(a + 2, b - a - 2);
    // For "33434 (0x829a)" the decimal id stands before the parentheses, so the hex text is only
    // used to tell the two layouts apart.
    const auto id = XMP_Uns16(std::stoul(inParens.rfind("0x", 0) == 0 ? line.substr(0, a) : inParens));
    const auto type = XMP_Uns16(std::stoul(line.substr(c + 1, d - c - 1)));
    // stoul skips the leading space and stops at "<", so " 1<8>" gives 1.
    const auto count = XMP_Uns32(std::stoul(line.substr(d + 1)));
    tags[id] = {type, count};
    if (lines != nullptr) (*lines)[id] = line;
  }
  return tags;
}

// Builds the same id to type and count map as ParseDump, so the two compare with a plain
// EXPECT_EQ. Taking the base class lets the memory reader and the file writer share it.
DumpedTags OurTags(const TIFF_Manager& m) {
  DumpedTags tags;
  TagInfoMap map;
  m.GetIFD(kTIFF_PrimaryIFD, &map);
  for (const auto& [id, info] : map) tags[id] = {info.type, info.count};
  return tags;
}

class TIFFPeerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(SXMPMeta::Initialize());
    char pattern[] = "/tmp/kestrin-tiff-peers-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and is
    // copied to dir only afterwards.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // rmdir removes only an empty directory, so the files have to go first. Names that were never
    // created just make remove fail, and that result is ignored.
    for (const std::string& f : made) std::remove(f.c_str());
    std::remove((dir + "/out.txt").c_str());
    rmdir(dir.c_str());
    SXMPMeta::Terminate();
  }
  // Registers the name for removal before anything exists under it. The result is a copy, so later
  // growth of the vector does not affect it.
  std::string Path(const std::string& name) {
    made.push_back(dir + "/" + name);
    return made.back();
  }
  // Runs share one out.txt, so the text is read back here before another run can replace it.
  std::string Run(const std::vector<std::string>& args, int* rc) {
    *rc = RunProgram(args, dir + "/out.txt");
    return Slurp(dir + "/out.txt");
  }
  // The values exiftool reports for the tags we compare, one per line.
  std::string ExiftoolValues(const std::string& file) {
    // XMP is left out of the request because the test replaces it on purpose. The exit code is
    // checked with EXPECT, since ASSERT cannot be used in a function that returns a value.
    int rc = 0;
    const std::string out = Run({"exiftool", "-a", "-s", "-G1", "-EXIF:all", "-IPTC:all", "-GPS:all", file}, &rc);
    EXPECT_EQ(rc, 0) << out;
    return out;
  }

  std::string dir;
  std::vector<std::string> made;
};

TEST_F(TIFFPeerTest, PeerFilesParseAndEditsReadBack) {
  KESTRIN_NEED_PEERS("ppm2tiff", "tiffcp", "tiffdump", "tiffinfo", "exiftool");
  std::string ppm = "P6\n8 6\n255\n";
  // 8 by 6 pixels need 48 triples. The largest product is 47 * 5 = 235, so each sample fits in a
  // byte.
  for (int i = 0; i < 48; ++i) ppm += {char(i * 5), char(255 - i * 5), char(i * 3)};
  const std::string source = Path("source.ppm");
  // The temporary stream closes at the end of this statement, so the pixels are on disk before
  // ppm2tiff opens the file.
  std::ofstream(source, std::ios::binary) << ppm;
  const std::string base = Path("base.tif");
  int rc = 0;
  Run({"ppm2tiff", source, base}, &rc);
  ASSERT_EQ(rc, 0);

  for (const char* order : {"-B", "-L"}) {
    for (bool metadata : {false, true}) {
      const std::string file = Path(std::string("file") + order + (metadata ? "m" : "p") + ".tif");
      Run({"tiffcp", order, base, file}, &rc);
      ASSERT_EQ(rc, 0);
      if (metadata) {
        // Without -overwrite_original exiftool would leave a backup copy that Path does not know
        // of, and the rmdir in TearDown would fail.
        Run({"exiftool", "-q", "-overwrite_original", "-Make=Kelbo", "-ExposureTime=0.01", "-UserComment=chart",
             "-GPSLatitude=10", "-GPSLatitudeRef=N", "-XMP-dc:Title=hello", "-IPTC:Keywords=kw", file},
            &rc);
        ASSERT_EQ(rc, 0);
      }
      SCOPED_TRACE(file);
      std::map<XMP_Uns16, std::string> linesBefore;
      const DumpedTags dumped = ParseDump(Run({"tiffdump", file}, &rc), &linesBefore);
      ASSERT_FALSE(dumped.empty());

      const std::string bytes = Slurp(file);
      TIFF_MemoryReader reader;
      reader.ParseMemory(bytes.data(), XMP_Uns32(bytes.size()));
      EXPECT_EQ(OurTags(reader), dumped);
      EXPECT_EQ(reader.bigEndian, std::string(order) == "-B");
      if (metadata) {
        XMP_Uns32 num = 0, denom = 0;
        ASSERT_TRUE(reader.GetTagRational(kTIFF_ExifIFD, 33434, &num, &denom));
        // Exact comparison works because a fraction such as 1/100 divides to the same double as
        // the literal 0.01.
        EXPECT_EQ(double(num) / denom, 0.01);
        std::string comment;
        EXPECT_TRUE(reader.GetTagEncodedString(kTIFF_ExifIFD, 37510, &comment));
        // EXIF stores this value behind an eight-byte character code, and the expected string is
        // the text without it.
        EXPECT_EQ(comment, "chart");
        EXPECT_TRUE(reader.HasGPSIFD());
        EXPECT_TRUE(reader.GetTag(kTIFF_PrimaryIFD, kTIFF_XMP, nullptr));
        EXPECT_TRUE(reader.GetTag(kTIFF_PrimaryIFD, 33723, nullptr));
      }

      const std::string valuesBefore = ExiftoolValues(file);
      SXMPMeta xmp;
      xmp.SetProperty(kXMP_NS_XMP, "CreatorTool", "Kestrin");
      // A packet of over 3000 bytes cannot fit in the four value bytes of a directory entry, so
      // the writer has to store it elsewhere in the file and point to it.
      xmp.SetProperty(kXMP_NS_DC, "source", std::string(3000, 's'));
      std::string packet;
      xmp.SerializeToBuffer(&packet, kXMP_SerializeCompact);
      XMP_SafeFileUpdate(file, [&](XMPStream* stream) {
        TIFF_FileWriter writer;
        // Parsing comes first so that the edits apply to the tags already in the file, and
        // UpdateFile comes last so that it covers both edits.
        writer.ParseFile(stream);
        EXPECT_EQ(OurTags(writer), dumped);
        writer.SetTagASCII(kTIFF_PrimaryIFD, 305, "Kestrin edit");
        writer.SetTag(kTIFF_PrimaryIFD, kTIFF_XMP, kTIFF_ByteType, XMP_Uns32(packet.size()), packet.data());
        writer.UpdateFile(stream);
      });

      std::map<XMP_Uns16, std::string> linesAfter;
      const std::string dumpAfter = Run({"tiffdump", file}, &rc);
      const DumpedTags after = ParseDump(dumpAfter, &linesAfter);
      // Fatal, because the at() call further down would throw if the tag were absent.
      ASSERT_EQ(after.count(kTIFF_XMP), 1u) << dumpAfter;
      for (const auto& [id, line] : linesBefore) {
        if (id == 305 || id == kTIFF_XMP) continue;
        // The whole line is compared, values included, so strips or an Exif directory that had
        // moved would show up as a changed offset. A lost tag gives an empty string from
        // operator[] and fails here too.
        EXPECT_EQ(linesAfter[id], line);
      }
      EXPECT_NE(linesAfter[305].find("Kestrin edit"), std::string::npos) << linesAfter[305];
      EXPECT_EQ(after.at(kTIFF_XMP).second, packet.size());

      const std::string info = Run({"tiffinfo", file}, &rc);
      EXPECT_EQ(rc, 0) << info;
      EXPECT_EQ(info.find("Error"), std::string::npos) << info;

      std::string valuesAfter = ExiftoolValues(file);
      // Every EXIF, GPS and IPTC value as before, plus the software line.
      const std::size_t software = valuesAfter.find("Software");
      ASSERT_NE(software, std::string::npos) << valuesAfter;
      // If Software is on the first line, rfind returns npos, and adding 1 wraps it to 0, the
      // start of the text.
      const std::size_t lineStart = valuesAfter.rfind('\n', software) + 1;
      const std::string softwareLine = valuesAfter.substr(lineStart, valuesAfter.find('\n', software) + 1 - lineStart);
      EXPECT_NE(softwareLine.find(": Kestrin edit"), std::string::npos) << softwareLine;
      // Once this line is cut out the reports can match only if the file had no Software value
      // before the edit.
      valuesAfter.erase(lineStart, softwareLine.size());
      EXPECT_EQ(valuesAfter, valuesBefore);
      if (metadata) {
        // Two reports that both lacked the metadata would also be equal, so its presence is
        // checked separately.
        EXPECT_NE(valuesBefore.find("ExposureTime"), std::string::npos) << valuesBefore;
        EXPECT_NE(valuesBefore.find("Keywords"), std::string::npos) << valuesBefore;
        EXPECT_NE(valuesBefore.find("GPSLatitude"), std::string::npos) << valuesBefore;
      }
      // Three -s options print bare values. Asking for XMP alone keeps the Software text "Kestrin
      // edit" from satisfying the search, so the match has to come from the new packet.
      const std::string creator = Run({"exiftool", "-s", "-s", "-s", "-XMP:all", file}, &rc);
      EXPECT_NE(creator.find("Kestrin"), std::string::npos) << creator;
    }
  }
}

}  // namespace
