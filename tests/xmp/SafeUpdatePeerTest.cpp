// JPEG and layered-image files as other programs write them (cjpeg, PIL and
// exiftool's EXIF, IPTC, XMP, extended XMP, ICC and comment segments; the
// layered files resource by resource), updated on disk through
// XMP_SafeFileUpdate with packets that fit their padding or must grow past
// it. exiftool reads the edits back and finds every other value as it was;
// djpeg decodes the same pixels; a failure half way leaves the file whole.

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/xmp/FilesPeerFixture.h"
#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMP.hpp"
#include "xmp/XMPFiles.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_NamespaceTable.h"

using kestrin_test::Slurp;

namespace {

constexpr int kJPEGFiles = 36;
constexpr int kLayeredFiles = 14;
const std::string kGenerator = std::string(KESTRIN_TEST_DATA) + "/xmp/make_update_files.py";

std::string Name(const char* stem, int i, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%s_%02d.%s", stem, i, extension);
  return name;
}

// What the update writes into file i: a small change everywhere, a packet
// that outgrows any padding in two files of three, and one too large for a
// JPEG segment now and then.
void Edit(SXMPMeta& xmp, int i) {
  xmp.SetProperty(kXMP_NS_XMP, "Nickname", "Kestrin update " + std::to_string(i));
  xmp.SetProperty(kXMP_NS_XMP, "Label", "edited");
  if (i % 3 != 0) xmp.SetProperty(kXMP_NS_DC, "source", std::string(6000, 's'));
  if (i % 12 == 5) xmp.SetProperty(kXMP_NS_PDF, "Keywords", std::string(80000, 'k'));
}

class SafeUpdatePeerTest : public FilesPeerFixture {
 protected:
  // The generator's files are made once for the suite's process; each test
  // edits copies of them in its own folder.
  static std::string& Made() {
    static std::string folder;
    return folder;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!Made().empty()) std::filesystem::remove_all(Made(), ignored);
    Made().clear();
  }

  void SetUp() override {
    FilesPeerFixture::SetUp();
    KESTRIN_NEED_PEERS("python3:PIL", "cjpeg", "djpeg", "exiftool");
    if (Made().empty()) {
      char pattern[] = "/tmp/kestrin-update-files-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      const std::string root = pattern, files = root + "/files";
      std::filesystem::create_directory(files);
      const int rc = kestrin_test::RunProgram({"/usr/bin/python3", kGenerator, files}, root + "/made.txt");
      if (rc != 0) {
        const std::string said = kestrin_test::Slurp(root + "/made.txt");
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
        FAIL() << said;
      }
      Made() = root;
    }
    std::filesystem::copy(Made() + "/files", dir, std::filesystem::copy_options::recursive);
  }

  // The handler of `format` updates `path` on disk; `edit` changes its XMP.
  static void Update(const std::string& path, XMP_FileFormat format, const std::function<void(SXMPMeta&)>& edit,
                     XMP_AbortProc abort = nullptr, void* abortArg = nullptr) {
    XMP_SafeFileUpdate(path, [&](XMPStream* stream) {
      const HandlerEntry& entry = XMPFiles::Handlers()->at(format);
      XMPFiles files;
      files.stream = stream;
      files.openFlags = kXMPFiles_OpenForUpdate;
      if (!entry.checkFormat(format, path.c_str(), stream, &files)) XMP_Throw("Not that format", kXMPErr_BadParam);
      const std::unique_ptr<XMPFileHandler> handler(entry.construct(&files));
      handler->CacheFileData();
      handler->ProcessXMP();
      edit(handler->xmpObj);
      files.abortProc = abort;
      files.abortArg = abortArg;
      handler->UpdateFile(false);
    });
  }

  // Our own reading of a property of the file's XMP ("<none>" when absent).
  static std::string ReadBack(const std::string& path, XMP_FileFormat format, XMP_StringPtr ns, XMP_StringPtr name) {
    XMPMemoryStream stream(Slurp(path));
    XMPFiles files;
    files.stream = &stream;
    const std::unique_ptr<XMPFileHandler> handler(XMPFiles::Handlers()->at(format).construct(&files));
    handler->CacheFileData();
    handler->ProcessXMP();
    std::string value;
    return handler->xmpObj.GetProperty(ns, name, &value) ? value : "<none>";
  }

  // exiftool's listing of each file ("[group] tag : value" lines), in one
  // run over all of them.
  std::map<std::string, std::vector<std::string>> Listings(const std::vector<std::string>& files) {
    std::vector<std::string> args = {"exiftool", "-a", "-G1", "-s", "-n"};
    args.insert(args.end(), files.begin(), files.end());
    int rc = 0;
    std::istringstream lines(Run(args, &rc));
    std::map<std::string, std::vector<std::string>> listings;
    std::string current = files.size() == 1 ? files[0] : "";
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("======== ", 0) == 0) {
        current = line.substr(9);
      } else if (!current.empty()) {
        listings[current].push_back(line);
      }
    }
    return listings;
  }

  // The lines of a listing that an update must leave alone: all but the
  // toolkit's own packet, which exiftool files under a group of its making,
  // its warning about that packet's header, and the file's own record.
  static std::vector<std::string> Kept(const std::vector<std::string>& listing) {
    std::vector<std::string> kept;
    for (const std::string& line : listing) {
      bool skip = false;
      for (const char* group : {"[ExifTool]", "[System]", "[File]", "[XMP-tmp", "[Composite]"})
        skip = skip || line.rfind(group, 0) == 0;
      if (!skip) kept.push_back(line);
    }
    return kept;
  }

  // The lines only one of two listings holds, marked + and -.
  static std::string Difference(const std::vector<std::string>& after, const std::vector<std::string>& before) {
    std::string text;
    for (const std::string& line : after)
      if (std::find(before.begin(), before.end(), line) == before.end()) text += "+ " + line.substr(0, 120) + "\n";
    for (const std::string& line : before)
      if (std::find(after.begin(), after.end(), line) == after.end()) text += "- " + line.substr(0, 120) + "\n";
    return text;
  }

  static bool Has(const std::vector<std::string>& listing, const std::string& tag, const std::string& value) {
    for (const std::string& line : listing) {
      const auto colon = line.find(": ");
      if (colon != std::string::npos && line.substr(colon + 2) == value && line.find(tag + " ") != std::string::npos &&
          line.rfind("[XMP-tmp", 0) == 0)
        return true;
    }
    return false;
  }

  std::string Pixels(const std::string& jpeg) {
    int rc = 0;
    Run({"djpeg", "-pnm", "-outfile", Path("pixels.pnm"), jpeg}, &rc);
    return rc == 0 ? Slurp(Path("pixels.pnm")) : "djpeg failed";
  }

  std::vector<std::string> LeftoverTemporaries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(".", 0) == 0) names.push_back(name);
    }
    return names;
  }
};

TEST_F(SafeUpdatePeerTest, JPEGFilesTakeTheEditsInPlaceOrRewritten) {
  std::vector<std::string> files;
  std::map<std::string, std::string> bytesBefore, pixelsBefore;
  for (int i = 0; i < kJPEGFiles; ++i) {
    files.push_back(Path(Name("jpeg", i, "jpg").c_str()));
    bytesBefore[files.back()] = Slurp(files.back());
    pixelsBefore[files.back()] = Pixels(files.back());
  }
  const auto before = Listings(files);

  int inPlace = 0, rewritten = 0;
  for (int i = 0; i < kJPEGFiles; ++i) {
    SCOPED_TRACE(files[i]);
    ASSERT_NO_THROW(Update(files[i], kXMP_JPEGFile, [i](SXMPMeta& xmp) { Edit(xmp, i); }));
    const std::string after = Slurp(files[i]);
    (after.size() == bytesBefore[files[i]].size() ? inPlace : rewritten) += 1;
    EXPECT_EQ(Pixels(files[i]), pixelsBefore[files[i]]);

    EXPECT_EQ(ReadBack(files[i], kXMP_JPEGFile, kXMP_NS_XMP, "Nickname"), "Kestrin update " + std::to_string(i));
    if (i % 12 == 5) {
      EXPECT_EQ(ReadBack(files[i], kXMP_JPEGFile, kXMP_NS_PDF, "Keywords"), std::string(80000, 'k'))
          << "the extended packet is read back";
    }
  }
  EXPECT_GT(inPlace, 0);
  EXPECT_GT(rewritten, 20);
  EXPECT_TRUE(LeftoverTemporaries().empty());

  const auto after = Listings(files);
  for (int i = 0; i < kJPEGFiles; ++i) {
    SCOPED_TRACE(files[i]);
    const std::vector<std::string>& listing = after.at(files[i]);
    EXPECT_TRUE(Has(listing, "Nickname", "Kestrin update " + std::to_string(i)));
    EXPECT_TRUE(Has(listing, "Label", "edited"));
    if (i % 3 != 0) {
      EXPECT_TRUE(Has(listing, "Source", std::string(6000, 's')));
    }
    for (const std::string& line : listing) EXPECT_NE(line.rfind("[ExifTool]      Error", 0), 0u) << line;
    EXPECT_EQ(Difference(Kept(listing), Kept(before.at(files[i]))), "");
  }
}

// The lines of the generator's listing of a layered file's resources that an
// update of its XMP may change: the packet, and the EXIF, IPTC and digest
// that are reconciled with it.
bool Reconciled(const std::string& line) {
  for (const char* id : {"1060 ", "1058 ", "1028 ", "1061 "})
    if (line.rfind(id, 0) == 0) return true;
  return false;
}

TEST_F(SafeUpdatePeerTest, LayeredFilesTakeTheEditsAndKeepEverythingElse) {
  std::vector<std::string> exifBefore, exifAfter, packetsAfter;
  int inPlace = 0, rewritten = 0;
  for (int i = 0; i < kLayeredFiles; ++i) {
    const std::string file = Path(Name("layered", i, "gvd").c_str());
    SCOPED_TRACE(file);
    const std::string before = Path(Name("before", i, "d").c_str()), after = Path(Name("after", i, "d").c_str());
    std::filesystem::create_directory(before);
    std::filesystem::create_directory(after);
    int rc = 0;
    const std::string listingBefore = Run({"/usr/bin/python3", kGenerator, "--dump", file, before}, &rc);
    ASSERT_EQ(rc, 0) << listingBefore;
    const std::size_t sizeBefore = Slurp(file).size();

    ASSERT_NO_THROW(Update(file, kXMP_GVDFile, [i](SXMPMeta& xmp) { Edit(xmp, i); }));
    (Slurp(file).size() == sizeBefore ? inPlace : rewritten) += 1;
    const std::string listingAfter = Run({"/usr/bin/python3", kGenerator, "--dump", file, after}, &rc);
    ASSERT_EQ(rc, 0) << "the resource section holds together: " << listingAfter;

    // Every resource the update has no business with, and the layer and
    // pixel data after the section, byte for byte.
    std::vector<std::string> keptBefore, keptAfter;
    std::istringstream linesBefore(listingBefore), linesAfter(listingAfter);
    for (std::string line; std::getline(linesBefore, line);)
      if (!Reconciled(line)) keptBefore.push_back(line);
    for (std::string line; std::getline(linesAfter, line);)
      if (!Reconciled(line)) keptAfter.push_back(line);
    std::sort(keptBefore.begin(), keptBefore.end());
    std::sort(keptAfter.begin(), keptAfter.end());
    EXPECT_EQ(keptAfter, keptBefore);
    EXPECT_NE(listingAfter.find("1060 "), std::string::npos);

    EXPECT_EQ(ReadBack(file, kXMP_GVDFile, kXMP_NS_XMP, "Nickname"), "Kestrin update " + std::to_string(i));
    if (std::filesystem::exists(before + "/exif.tif")) {
      exifBefore.push_back(before + "/exif.tif");
      exifAfter.push_back(after + "/exif.tif");
    }
    packetsAfter.push_back(after + "/xmp.xmp");
  }
  EXPECT_GT(inPlace, 0);
  EXPECT_GT(rewritten, 5);
  EXPECT_TRUE(LeftoverTemporaries().empty());

  // exiftool reads the packets we wrote, and the EXIF resources as before.
  const auto packets = Listings(packetsAfter);
  for (int i = 0; i < kLayeredFiles; ++i) {
    const std::vector<std::string>& listing = packets.at(packetsAfter[std::size_t(i)]);
    SCOPED_TRACE(packetsAfter[std::size_t(i)]);
    EXPECT_TRUE(Has(listing, "Nickname", "Kestrin update " + std::to_string(i)));
    EXPECT_TRUE(Has(listing, "Label", "edited"));
    if (i % 3 != 0) {
      EXPECT_TRUE(Has(listing, "Source", std::string(6000, 's')));
    }
  }
  ASSERT_FALSE(exifBefore.empty());
  const auto exifListingsBefore = Listings(exifBefore), exifListingsAfter = Listings(exifAfter);
  for (std::size_t k = 0; k < exifBefore.size(); ++k) {
    SCOPED_TRACE(exifBefore[k]);
    // Nothing lost or changed; IPTC text that the EXIF lacked may join it.
    std::istringstream lines(
        Difference(Kept(exifListingsAfter.at(exifAfter[k])), Kept(exifListingsBefore.at(exifBefore[k]))));
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.rfind("+ [IFD0]          ImageDescription ", 0) == 0 ||
                  line.rfind("+ [IFD0]          Artist                          : Kestrin tests", 0) == 0)
          << line;
    }
  }
}

// Abort procedure answering true from its n-th call on.
struct AbortAt {
  int calls = 0;
  int at = 0;
  static bool Ask(void* self) {
    auto* me = static_cast<AbortAt*>(self);
    return ++me->calls >= me->at;
  }
};

TEST_F(SafeUpdatePeerTest, AFailureHalfWayLeavesTheFileWhole) {
  struct Case {
    const char* name;
    const char* file;
    XMP_FileFormat format;
    int abortAt;  // 0: no abort; the caller fails after the update instead
    bool grow;    // the packet outgrows its place: a rewrite
    XMP_Int32 error;
  };
  const Case cases[] = {
      {"rewrite stopped after the first segments", "jpeg_01.jpg", kXMP_JPEGFile, 2, true, kXMPErr_UserAbort},
      {"rewrite stopped in the segments after the metadata", "jpeg_13.jpg", kXMP_JPEGFile, 6, true, kXMPErr_UserAbort},
      {"rewritten, then the caller fails", "jpeg_04.jpg", kXMP_JPEGFile, 0, true, kXMPErr_BadValue},
      {"written in place, then the caller fails", "jpeg_06.jpg", kXMP_JPEGFile, 0, false, kXMPErr_BadValue},
      {"layered file rewritten, then the caller fails", "layered_01.gvd", kXMP_GVDFile, 0, true, kXMPErr_BadValue},
      {"layered file written in place, then the caller fails", "layered_07.gvd", kXMP_GVDFile, 0, false,
       kXMPErr_BadValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Path(c.file);
    const std::string original = Slurp(file);
    AbortAt abort{0, c.abortAt};
    try {
      XMP_SafeFileUpdate(file, [&](XMPStream* stream) {
        XMPFiles files;
        files.stream = stream;
        files.openFlags = kXMPFiles_OpenForUpdate;
        const std::unique_ptr<XMPFileHandler> handler(XMPFiles::Handlers()->at(c.format).construct(&files));
        handler->CacheFileData();
        handler->ProcessXMP();
        handler->xmpObj.SetProperty(kXMP_NS_XMP, "Label", "never seen");
        if (c.grow) handler->xmpObj.SetProperty(kXMP_NS_DC, "source", std::string(70000, 'g'));
        if (c.abortAt != 0) {
          files.abortProc = AbortAt::Ask;
          files.abortArg = &abort;
        }
        const XMP_Int64 lengthBefore = stream->Length();
        handler->UpdateFile(false);
        EXPECT_EQ(stream->Length() == lengthBefore, !c.grow) << "the stream shows the update";
        XMP_Throw("The caller gives up", kXMPErr_BadValue);
      });
      ADD_FAILURE() << "nothing raised";
    } catch (const XMP_Error& e) {
      EXPECT_EQ(e.GetID(), c.error) << e.GetErrMsg();
    }
    EXPECT_TRUE(Slurp(file) == original) << "the file changed";
    EXPECT_EQ(LeftoverTemporaries(), std::vector<std::string>());
  }
}

}  // namespace
