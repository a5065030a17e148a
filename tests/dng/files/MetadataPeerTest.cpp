// EXIF, XMP and IPTC exchange against exiftool: EXIF written by exiftool
// and read by us gives the XMP exiftool's own mapping gives, and IPTC blocks
// go both ways. Packets are read back with an independent XML reader.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "DngFilesTestSupport.h"
#include "dng/files/dng_metadata.h"
#include "dng/files/dng_shared.h"
#include "dng/files/dng_tag_codes.h"
#include "dng/files/dng_xmp.h"
#include "tests/support/Peers.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

namespace metadata_peer_test {

using namespace dng_test;

namespace {

// Script that ReadPacket runs under python3 to turn an XMP packet into lines of property names and
// values. Our packets and exiftool's both pass through it, so they are compared in one form and
// our own XMP code does not judge its own output.
const std::string kReader = std::string(KESTRIN_TEST_DATA) + "/dng/xmp_values.py";

std::string TempPath(const std::string& name) {
  // One folder serves the whole process, created on the first call. File names in it are fixed, so
  // a later step reuses the path of an earlier one and the tests remove files as they finish with
  // them.
  static const kestrin_test::TempFolder folder("dng-metadata-peer");
  return folder / name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // an external tool opens the file.
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Runs a program and returns its captured output. A non-zero exit records a test failure but does
// not stop the test; the caller gets an empty string, which ReadPacket turns into an empty map.
std::string RunTool(const std::vector<std::string>& args) {
  const std::string out = TempPath("out.txt");
  const int rc = kestrin_test::RunProgram(args, out);
  std::string text = kestrin_test::Slurp(out);
  std::remove(out.c_str());
  EXPECT_EQ(rc, 0) << args[0] << ": " << text;
  return rc == 0 ? text : std::string();
}

// A one-pixel grey TIFF, optionally carrying an IPTC block.
std::string TinyTiff(const std::string& iptc = "") {
  TiffBuilder builder(false);
  Dir dir;
  dir.entries = {Short(tcImageWidth, {1}),
                 Short(tcImageLength, {1}),
                 Short(tcBitsPerSample, {8}),
                 Short(tcCompression, {1}),
                 Short(tcPhotometricInterpretation, {1}),
                 Long(tcStripOffsets, {8}),
                 Short(tcSamplesPerPixel, {1}),
                 Long(tcRowsPerStrip, {1}),
                 Long(tcStripByteCounts, {1})};
  // The IPTC tag has a higher number than the entries above, so appending it keeps the ascending
  // order TIFF asks for.
  if (!iptc.empty()) dir.entries.push_back(Bytes(tcIPTC, ttUndefined, iptc));
  return builder.Build({dir});
}

// Property name -> values (array items joined by '|') as the reader sees them.
std::map<std::string, std::string> ReadPacket(const std::string& path) {
  std::map<std::string, std::string> props;
  std::istringstream in(RunTool({"python3", kReader, path}));
  for (std::string line; std::getline(in, line);) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::string values = line.substr(tab + 1);
    // The first tab ends the name and later ones separate array items: "dc:creator", tab, "A",
    // tab, "B" is stored as "A|B". Lines without a tab are skipped, and a repeated name keeps its
    // last value.
    for (char& c : values) {
      if (c == '\t') c = '|';
    }
    props[line.substr(0, tab)] = values;
  }
  return props;
}

// Accepts "28/10" and "2.8" alike, both giving 2.8. Text that is not a fraction, or has a zero
// denominator, goes to atof instead of being divided.
double RationalValue(const std::string& text) {
  unsigned n = 0, d = 0;
  if (std::sscanf(text.c_str(), "%u/%u", &n, &d) == 2 && d != 0) return double(n) / d;
  return std::atof(text.c_str());
}

// Signed decimal degrees of "DDD,MM.mmmmL" or "DDD,MM,SSL".
double Coordinate(const std::string& text) {
  if (text.empty()) return NAN;
  double d = 0, m = 0, s = 0;
  const int n = std::sscanf(text.c_str(), "%lf,%lf,%lf", &d, &m, &s);
  // Fewer than two numbers is no coordinate. NAN then makes EXPECT_NEAR fail, since no comparison
  // with it holds.
  if (n < 2) return NAN;
  // "122,5.04W" reads two numbers, 122 + 5.04 / 60 = 122.084, and the W makes it -122.084. With
  // three numbers the last is seconds: "37,25,19N" gives about 37.4219.
  const double v = d + m / 60 + (n == 3 ? s / 3600 : 0);
  const char ref = text.back();
  return ref == 'S' || ref == 'W' ? -v : v;
}

// Picks the unsigned numbers out of free text. A hyphen is skipped like any other character, so
// "24-70mm f/2.8" gives 24, 70 and 2.8, not -70. Each stod call starts on a digit and uses at
// least one character, so the loop moves on.
std::vector<double> NumbersIn(const std::string& text) {
  std::vector<double> v;
  for (size_t i = 0; i < text.size();) {
    if (std::isdigit(static_cast<unsigned char>(text[i]))) {
      size_t used = 0;
      v.push_back(std::stod(text.substr(i), &used));
      i += used;
    } else {
      ++i;
    }
  }
  return v;
}

// Keeps the metadata object beside the packet map, so that a test can check both the properties
// and the record they came from.
struct ReadResult {
  std::unique_ptr<dng_metadata> metadata;
  std::map<std::string, std::string> ours;
};

// Our read of a file: the EXIF record and IPTC block of its first
// directory synchronised the way a negative's read does.
ReadResult ReadOurs(dng_host& host, const std::string& path) {
  const std::string bytes = kestrin_test::Slurp(path);
  Parsed parsed = ParseBytes(bytes);
  EXPECT_EQ(parsed.error, 0);
  ReadResult r;
  r.metadata = std::make_unique<dng_metadata>(host);
  // Cloned because the parsed info goes away when this function returns, while the metadata is
  // handed to the caller.
  if (parsed.info->fExif) r.metadata->SetExif(parsed.info->fExif->Clone());
  const dng_shared& shared = *parsed.info->fShared;
  if (shared.fIPTC_NAA_Count) {
    auto block = gDefaultDNGAllocator.Allocate(shared.fIPTC_NAA_Count);
    // The offset counts from the start of the file, so it indexes the same bytes that were parsed.
    // A count of zero means that there is no block to hand over.
    std::memcpy(block->Buffer(), bytes.data() + shared.fIPTC_NAA_Offset, shared.fIPTC_NAA_Count);
    r.metadata->SetIPTC(std::move(block), shared.fIPTC_NAA_Offset);
  }
  // Comes after SetExif and SetIPTC, so that both sources are in place before the packet is
  // serialized.
  r.metadata->KeepOriginalExif();
  auto packet = r.metadata->GetXMP()->Serialize(true);
  const std::string xmpPath = TempPath("ours.xmp");
  WriteFile(xmpPath, std::string(packet->Buffer_T<char>(), packet->LogicalSize()));
  r.ours = ReadPacket(xmpPath);
  std::remove(xmpPath.c_str());
  return r;
}

}  // namespace

// For each fixture exiftool writes the EXIF tags into a tiny TIFF and maps them to XMP by itself;
// ReadOurs then reads the same TIFF. The peer's packet decides what is compared: a property it
// lacks is skipped, but one it has and ours lacks ends the test.
TEST(MetadataPeerTest, ExifReadAgreesWithExifToolsXMPMapping) {
  KESTRIN_NEED_PEERS("exiftool", "python3");
  const struct {
    std::vector<std::string> tags;
  } fixtures[] = {
      {{"-Make=Kelbo", "-Model=K1", "-ExposureTime=1/60", "-FNumber=2.8", "-ISO=200", "-FocalLength=35",
        "-LensInfo=24 70 2.8 2.8", "-GPSLatitude=37 25 19.07", "-GPSLatitudeRef=N", "-GPSLongitude=122 5 2.4",
        "-GPSLongitudeRef=W", "-GPSTimeStamp=14:05:03", "-GPSDateStamp=2010:06:30",
        "-DateTimeOriginal=2010:06:30 14:05:03", "-ModifyDate=2011:01:02 03:04:05"}},
      {{"-Make=Kelbo Systems", "-Model=K2 Pro", "-ExposureTime=1/8000", "-FNumber=1.4", "-ISO=6400",
        "-LensInfo=50 50 1.4 1.4", "-GPSLatitude=33.8688", "-GPSLatitudeRef=S", "-GPSLongitude=151.2093",
        "-GPSLongitudeRef=E", "-GPSAltitude=12.5", "-GPSAltitudeRef=1", "-DateTimeOriginal=2020:02:29 23:59:59",
        "-ExposureProgram=3", "-MeteringMode=5", "-Flash=16"}},
      {{"-Make=Kelbo", "-ExposureTime=2", "-FNumber=11", "-ISO=100", "-LensInfo=18 55 3.5 5.6", "-FocalLength=18",
        "-SubjectDistance=1.5", "-ExposureCompensation=-0.7", "-CreateDate=1999:12:31 12:00:00"}},
  };
  dng_host host;
  for (const auto& fixture : fixtures) {
    const std::string tiff = TempPath("exif.tif");
    const std::string peerXMP = TempPath("peer.xmp");
    WriteFile(tiff, TinyTiff());
    // Without -overwrite_original exiftool would leave a backup copy of the TIFF in the folder.
    std::vector<std::string> write = {"exiftool", "-q", "-overwrite_original"};
    write.insert(write.end(), fixture.tags.begin(), fixture.tags.end());
    write.push_back(tiff);
    RunTool(write);
    // exiftool's -o does not write over an existing file, so a packet left from an earlier fixture
    // has to go first.
    std::remove(peerXMP.c_str());
    RunTool({"exiftool", "-q", "-o", peerXMP, "-tagsfromfile", tiff, "-xmp:all<all", tiff});
    const std::map<std::string, std::string> peer = ReadPacket(peerXMP);
    // With an empty peer map every comparison below would be skipped, so stop here.
    ASSERT_FALSE(peer.empty()) << fixture.tags[0];
    const ReadResult r = ReadOurs(host, tiff);
    const std::map<std::string, std::string>& ours = r.ours;
    // Printed before the TIFF is removed. The -s3 option gives the bare value without the tag
    // name.
    const std::string lensPrint = RunTool({"exiftool", "-s3", "-LensInfo", tiff});
    std::remove(tiff.c_str());
    std::remove(peerXMP.c_str());
    SCOPED_TRACE(fixture.tags[0] + " " + fixture.tags[2]);

    // Counts the comparisons really made, because the loops pass over properties the peer did not
    // write. The third fixture sets no GPS tags, for example. The minimum checked at the end keeps
    // a nearly empty packet from passing.
    int compared = 0;
    // Texts the two mappings write alike.
    for (const char* name :
         {"tiff:Make", "tiff:Model", "exif:ExposureTime", "exif:ISOSpeedRatings", "exif:GPSTimeStamp",
          "exif:GPSVersionID", "exif:DateTimeOriginal", "exif:DateTimeDigitized", "exif:ExposureProgram",
          "exif:MeteringMode", "exif:GPSAltitudeRef"}) {
      const auto p = peer.find(name);
      if (p == peer.end()) continue;
      ASSERT_TRUE(ours.count(name)) << name;
      EXPECT_EQ(ours.at(name), p->second) << name;
      ++compared;
    }
    // Rationals that each side may reduce differently.
    for (const char* name :
         {"exif:FNumber", "exif:FocalLength", "exif:GPSAltitude", "exif:SubjectDistance", "exif:ExposureBiasValue"}) {
      const auto p = peer.find(name);
      if (p == peer.end()) continue;
      ASSERT_TRUE(ours.count(name)) << name;
      // Compared as numbers because 28/10 and 14/5 are the same value in different text.
      EXPECT_NEAR(RationalValue(ours.at(name)), RationalValue(p->second), 1e-6) << name;
      ++compared;
    }
    // Coordinates: ours to 1/10000 minute.
    for (const char* name : {"exif:GPSLatitude", "exif:GPSLongitude"}) {
      const auto p = peer.find(name);
      if (p == peer.end()) continue;
      ASSERT_TRUE(ours.count(name)) << name;
      // The hemisphere letter is compared by itself, since Coordinate only turns S and W into a
      // minus sign and would not tell N from E.
      EXPECT_EQ(ours.at(name).back(), p->second.back()) << name;
      // 1e-4 / 60 is one ten-thousandth of a minute in degrees, about 1.7e-6; the 1e-12 leaves
      // room for floating-point rounding.
      EXPECT_NEAR(Coordinate(ours.at(name)), Coordinate(p->second), 1e-4 / 60 + 1e-12) << name;
      ++compared;
    }
    // Lens data: our LensInfo and lens name against the peer's
    // LensSpecification and its printed form of the same tag.
    if (peer.count("exifEX:LensSpecification")) {
      std::vector<double> theirs;
      std::istringstream items(peer.at("exifEX:LensSpecification"));
      // The peer's four values are array items, joined by '|' in ReadPacket, while ours are one
      // text with spaces between the rationals. Both become plain lists of numbers.
      for (std::string item; std::getline(items, item, '|');) theirs.push_back(RationalValue(item));
      std::vector<double> mine;
      std::istringstream words(ours.at("aux:LensInfo"));
      for (std::string word; words >> word;) mine.push_back(RationalValue(word));
      // The loop below indexes both lists by the length of ours, so the lengths must agree first.
      ASSERT_EQ(mine.size(), theirs.size());
      for (size_t i = 0; i < mine.size(); ++i) EXPECT_NEAR(mine[i], theirs[i], 1e-6);
      std::vector<double> printed = NumbersIn(lensPrint);
      std::vector<double> named = NumbersIn(ours.at("aux:Lens"));
      // Only the numbers and their order count, not the wording. A lens such as 50 50 1.4 1.4
      // prints as one focal length and one aperture, so our name has to merge equal ends in the
      // same way.
      EXPECT_EQ(named, printed) << ours.at("aux:Lens") << " / " << lensPrint;
      compared += 2;
    }
    EXPECT_GE(compared, 8);
    // What the lens-profile program takes from the file.
    const dng_exif& exif = *r.metadata->GetExif();
    EXPECT_FALSE(exif.fMake.IsEmpty());
    // A zero denominator marks an unknown value in EXIF lens data, so this shows that the shortest
    // focal length was really read.
    EXPECT_GT(exif.fLensInfo[0].d, 0u);
  }
}

// Follows one IPTC block through three steps: read into XMP, read again on top of that XMP, and
// rebuilt from XMP into a new TIFF. The original TIFF stays until the end because exiftool reads
// it once more for the final comparison.
TEST(MetadataPeerTest, IPTCWrittenByExifToolIngestsOnceAndRebuildsForIt) {
  KESTRIN_NEED_PEERS("exiftool", "python3");
  const std::string tiff = TempPath("iptc.tif");
  WriteFile(tiff, TinyTiff());
  // The character set is declared as UTF-8 so that the two-byte letter in the city name is stored
  // and read back as such. Giving Keywords twice makes two list entries.
  RunTool({"exiftool", "-q", "-overwrite_original", "-IPTC:CodedCharacterSet=UTF8", "-IPTC:Keywords=alpha",
           "-IPTC:Keywords=beta", "-IPTC:By-line=Ann Author", "-IPTC:Headline=A headline",
           "-IPTC:Caption-Abstract=Line one", "-IPTC:City=Z\xC3\xBCrich",
           "-IPTC:Country-PrimaryLocationName=Switzerland", "-IPTC:Urgency=3", "-IPTC:DateCreated=2010:06:30",
           "-IPTC:TimeCreated=14:05:03+02:00", "-IPTC:CopyrightNotice=(c) Kelbo", "-IPTC:ObjectName=Chart", tiff});
  dng_host host;
  ReadResult first = ReadOurs(host, tiff);
  const std::map<std::string, std::string>& xmp = first.ours;
  // A missing property compares as an empty string and fails here with both values shown, where
  // at() alone would throw.
  EXPECT_EQ(xmp.count("dc:title") ? xmp.at("dc:title") : "", "Chart");
  EXPECT_EQ(xmp.count("dc:creator") ? xmp.at("dc:creator") : "", "Ann Author");
  EXPECT_EQ(xmp.count("dc:rights") ? xmp.at("dc:rights") : "", "(c) Kelbo");
  EXPECT_EQ(xmp.count("dc:description") ? xmp.at("dc:description") : "", "Line one");
  // Once its values are in the XMP, the metadata no longer holds the block itself.
  EXPECT_EQ(first.metadata->IPTCLength(), 0u);
  dng_string_list keywords;
  first.metadata->GetXMP()->GetStringList(XMP_NS_GRAVENMOR, "Keywords", keywords);
  ASSERT_EQ(keywords.Count(), 2u);

  // Met again with the XMP it produced: no second copy of anything.
  const std::string bytes = kestrin_test::Slurp(tiff);
  Parsed parsed = ParseBytes(bytes);
  const dng_shared& shared = *parsed.info->fShared;
  ASSERT_GT(shared.fIPTC_NAA_Count, 0u);
  dng_metadata second(host);
  // The earlier XMP goes in before the block and before KeepOriginalExif, so the second read meets
  // values that are already there. A clone leaves the first result untouched.
  second.ResetXMP(first.metadata->GetXMP()->Clone());
  auto block = gDefaultDNGAllocator.Allocate(shared.fIPTC_NAA_Count);
  std::memcpy(block->Buffer(), bytes.data() + shared.fIPTC_NAA_Offset, shared.fIPTC_NAA_Count);
  second.SetIPTC(std::move(block), shared.fIPTC_NAA_Offset);
  second.KeepOriginalExif();
  EXPECT_EQ(second.IPTCOffset(), shared.fIPTC_NAA_Offset);
  // Emptied so that the two keywords of the first read cannot stand in for those of the second.
  keywords.Clear();
  second.GetXMP()->GetStringList(XMP_NS_GRAVENMOR, "Keywords", keywords);
  EXPECT_EQ(keywords.Count(), 2u);
  // Appending the same author again would make this 2.
  EXPECT_EQ(second.GetXMP()->CountArrayItems(XMP_NS_DC, "creator"), 1);

  // Rebuilt from the XMP into a new file: exiftool reads the same values.
  second.RebuildIPTC(gDefaultDNGAllocator, true);
  ASSERT_GT(second.IPTCLength(), 0u);
  // TIFF files may store this block as 4-byte LONG values, which needs a length divisible by four.
  // TinyTiff itself writes it as undefined bytes.
  EXPECT_EQ(second.IPTCLength() % 4, 0u);
  const std::string rebuilt = TempPath("rebuilt.tif");
  // The length is passed explicitly because IPTC data is binary and may contain zero bytes.
  WriteFile(rebuilt, TinyTiff(std::string(static_cast<const char*>(second.IPTCData()), second.IPTCLength())));
  for (const char* tag :
       {"Keywords", "By-line", "Headline", "Caption-Abstract", "City", "Country-PrimaryLocationName", "Urgency",
        "DateCreated", "TimeCreated", "CopyrightNotice", "ObjectName", "CodedCharacterSet"}) {
    // exiftool prints both sides, so its own formatting cancels out. The separator joins the
    // keywords into one line, which makes their order part of the comparison.
    const std::string want = RunTool({"exiftool", "-s3", "-sep", "|", std::string("-IPTC:") + tag, tiff});
    const std::string got = RunTool({"exiftool", "-s3", "-sep", "|", std::string("-IPTC:") + tag, rebuilt});
    // Two empty outputs would be equal, so the original must have a value before the match means
    // anything.
    EXPECT_FALSE(want.empty()) << tag;
    EXPECT_EQ(got, want) << tag;
  }
  // Checked against a fixed value, not against the original file; the newline is the one exiftool
  // prints after a value.
  EXPECT_EQ(RunTool({"exiftool", "-s3", "-IPTC:ApplicationRecordVersion", rebuilt}), "4\n");
  std::remove(tiff.c_str());
  std::remove(rebuilt.c_str());
}

}  // namespace metadata_peer_test
