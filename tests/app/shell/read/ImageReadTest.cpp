// Reading through the raw engine: read hosts, the read-outcome and metadata
// caches, the failure memory and the error codes of the metadata reader.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/shell/PathUtilities.h"
#include "app/shell/read/FilterCache.h"
#include "app/shell/read/ImageMetadata.h"
#include "app/shell/read/MetadataCache.h"
#include "app/shell/read/ProjectImageReader.h"
#include "app/shell/read/ReadParams.h"
#include "app/shell/read/WZLibGetDataGlue.h"
#include "dng/foundation/dng_abort_sniffer.h"
#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/app/shell/read/ReadEnvironment.h"

namespace {

using kestrin_test::ReadEnvironment;

// Setting the last byte keeps the key from being null even when first is 0. Tests compare
// separately built keys, so equal arguments must give equal digests in every byte.
dng_digest16 Key(uint8_t first) {
  dng_digest16 key;
  key.data[0] = first;
  key.data[15] = 0x5A;
  return key;
}

// Runs metadata reads against real files and checks their results, error codes and what they leave
// in the two process-wide caches. The engine and caches live as long as the suite, so entries
// carry over from test to test; tests of failure and cancel therefore work on files of their own.
// The fixture does not check that the images were made, so each test that needs them asserts
// Made() first.
class ImageRead : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sEnv = new ReadEnvironment(); }
  static void TearDownTestSuite() {
    delete sEnv;
    sEnv = nullptr;
  }
  // Static because googletest builds a new fixture object for each test, while the engine is
  // started once.
  static ReadEnvironment* sEnv;

  // The error code of a metadata read with the filter cache, 0 when none.
  static int32_t ReadCode(const std::string& path,
                          uint32_t request = kst::kRequestFilterCache | kst::kRequestMetadata) {
    // Each call builds a new glue, so only the caches can carry anything from one call to the
    // next. Exceptions of other types are not caught and fail the test.
    try {
      kst::WZLib_GetData_Glue glue(kst::FolderOf(path), kst::FileNameOf(path));
      glue.Read(request);
      return 0;
    } catch (const dng_exception& e) {
      return e.ErrorCode();
    }
  }
};
ReadEnvironment* ImageRead::sEnv = nullptr;

// Works on a cache of its own, not on Instance(). The odd starting values 77 and Key(9) make any
// write on a miss visible.
TEST_F(ImageRead, FilterCacheKeepsStatusAndTail) {
  kst::FilterCache cache;
  uint8_t status = 77;
  dng_digest16 tail = Key(9);
  EXPECT_FALSE(cache.Get(Key(1), status, tail));
  EXPECT_EQ(status, 77);  // untouched on a miss
  EXPECT_EQ(tail, Key(9));
  cache.Put(Key(1), 3 | kst::FilterCache::kCMYK, Key(2));
  ASSERT_TRUE(cache.Get(Key(1), status, tail));
  // The CMYK flag is the top bit and shares the byte with the status: 3 | 0x80 is 0x83, and both
  // parts must come back.
  EXPECT_EQ(status, 3 | 0x80);
  EXPECT_EQ(tail, Key(2));
}

// All fields must survive storage, but the crop factor loses precision on the way. Callers that
// compare a cached factor with a freshly computed double must allow for that.
TEST_F(ImageRead, MetadataCacheNarrowsTheCropFactorToFloat) {
  kst::MetadataCache cache;
  kst::MetadataCacheEntry entry{Key(3), Key(4), 0xDEADBEEF, 0.9, 0x81, 3000, 2000}, out;
  EXPECT_FALSE(cache.Get(Key(5), out));
  cache.Put(Key(5), entry);
  ASSERT_TRUE(cache.Get(Key(5), out));
  // 0.9f widened back to double is about 0.89999998, so a comparison with 0.9 itself would fail.
  EXPECT_EQ(out.cropFactor, double(0.9f));
  EXPECT_EQ(out.xmpDigest, Key(3));
  EXPECT_EQ(out.settingsDigest, Key(4));
  EXPECT_EQ(out.renderKey, 0xDEADBEEFu);
  EXPECT_EQ(out.flags, 0x81u);
  EXPECT_EQ(out.croppedRows, 3000);
  EXPECT_EQ(out.croppedColumns, 2000);
}

// Pins the whole table from read kind to host options. Kind 0 asks for neither metadata nor image
// and gets the small 4096 byte buffer, kinds 2 and 3 alone use the embedded preview, and kind 5
// alone goes without the negative cache.
TEST_F(ImageRead, ReadKindsSetHostOptionsAndStreamBuffers) {
  ASSERT_TRUE(sEnv->Made());
  const std::string path = *sEnv / "camera.dng";
  // Held in a variable so that the folder outlives the hosts built on it in the loop.
  const auto folder = wz_file_system::Get()->DirectoryForPath(kst::FolderOf(path));
  wz_host parent;
  struct Case {
    int32_t kind;
    bool meta, image, preview, embedded, negativeCache;
  };
  for (const Case& c : {Case{0, false, false, false, false, true}, Case{1, true, false, false, false, true},
                        Case{2, true, false, false, true, true}, Case{3, true, true, true, true, true},
                        Case{4, true, true, true, false, true}, Case{5, true, true, true, false, false},
                        Case{6, true, true, false, false, true}}) {
    SCOPED_TRACE(c.kind);
    kst::ReadParams host(parent, *folder, "camera.dng", c.kind, 0);
    EXPECT_EQ(host.NeedsMeta(), c.meta);
    EXPECT_EQ(host.NeedsImage(), c.image);
    EXPECT_EQ(host.ForPreview(), c.preview);
    EXPECT_EQ(host.UseEmbeddedPreview(), c.embedded);
    EXPECT_EQ(host.UsesNegativeCache(), c.negativeCache);
    EXPECT_EQ(kst::ReadParams::StreamBufferSize(c.kind), c.kind == 0 ? 4096u : 65536u);
    EXPECT_EQ(host.SourcePath(), "camera.dng");
    EXPECT_EQ(host.SourceStream().Length(), std::filesystem::file_size(path));
    // The host must share its parent's sniffer, since that is the path by which a cancel reaches
    // the read.
    EXPECT_EQ(host.Sniffer(), parent.Sniffer());
  }
}

// The key is taken before and after four events: a content change with the time restored must keep
// it, while a new time or a new sidecar must change it.
TEST_F(ImageRead, MetadataKeyFollowsTimesNotContents) {
  ASSERT_TRUE(sEnv->Made());
  const std::string path = *sEnv / "key.jpg";
  // Without an overwrite option copy_file throws when the target exists, so this name has to be
  // unused in the suite's folder.
  std::filesystem::copy_file(*sEnv / "plain.jpg", path);
  const auto folder = wz_file_system::Get()->DirectoryForPath(kst::FolderOf(path));
  // Sets access and modification time to a whole second, so the same stamp can be repeated
  // exactly. The lambda returns nothing because ASSERT needs a void function.
  const auto setTime = [&](const std::string& file, long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  };
  setTime(path, 1000000);
  const dng_digest16 first = kst::MetadataKeyOf(*folder, "key.jpg");
  {
    // Same length and time: the contents do not count.
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    // Overwrites one byte in place; opening with in and out does not truncate, so the length
    // stays.
    f.seekp(100);
    f.put('\x55');
  }
  // The write moved the time, so it is put back. This must come after the block has closed the
  // stream, because a late flush would move it again.
  setTime(path, 1000000);
  EXPECT_EQ(kst::MetadataKeyOf(*folder, "key.jpg"), first);
  // One second is enough to make a new key.
  setTime(path, 1000001);
  const dng_digest16 touched = kst::MetadataKeyOf(*folder, "key.jpg");
  EXPECT_NE(touched, first);
  // The image itself is not touched here. The key must change all the same, or metadata cached
  // before the sidecar appeared would still be served.
  std::ofstream(*sEnv / "key.xmp") << "<x/>";
  EXPECT_NE(kst::MetadataKeyOf(*folder, "key.jpg"), touched);
}

TEST_F(ImageRead, TailDigestCoversLengthAndLastBytes) {
  ASSERT_TRUE(sEnv->Made());
  const auto file = wz_file_system::Get()->FileForPath(*sEnv / "photo.jpg", false);
  const auto stream = file->OpenStream(wz_access_read_shared, 4096);
  // Starts away from 0 on purpose. The digest call leaves the stream at 0, so the second call
  // begins elsewhere than the first and must still give the same digest.
  stream->SeekForRead(10);
  const dng_digest16 digest = kst::TailDigestOf(*stream);
  EXPECT_EQ(stream->Position(), 0u);
  EXPECT_EQ(kst::TailDigestOf(*stream), digest);
  EXPECT_FALSE(digest.IsNull());
}

// Each kind of failure must surface as its own code, and the readable photo at the end shows that
// the helper does return 0 on success.
TEST_F(ImageRead, ErrorCodesOfTheMetadataReader) {
  ASSERT_TRUE(sEnv->Made());
  // Transparency (an alpha plane) is refused as such.
  EXPECT_EQ(ReadCode(*sEnv / "alpha.tif"), kst::kErrorUnsupportedTransparency);
  // No read rights: "Access denied" (root reads everything, so only then).
  const std::string locked = *sEnv / "locked.jpg";
  std::filesystem::copy_file(*sEnv / "photo.jpg", locked);
  chmod(locked.c_str(), 0);
  if (geteuid() != 0) {
    EXPECT_EQ(ReadCode(locked), kst::kErrorAccessDenied);
  }
  // A FIFO or a device is never opened for reading.
  const std::string fifo = *sEnv / "pipe.jpg";
  // Mode 0600 grants the owner access, so the refusal is due to the kind of file and not to its
  // rights. Opening a FIFO that has no writer would block the test.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(ReadCode(fifo), 200011);
  EXPECT_EQ(ReadCode("/dev/zero"), 200011);
  // A missing file has a code apart from the one for files that are not regular.
  EXPECT_EQ(ReadCode(*sEnv / "gone.jpg"), 200009);
  // Text is no image: bad format, reported, not swallowed.
  std::ofstream(*sEnv / "text.tif") << "this is not an image";
  EXPECT_EQ(ReadCode(*sEnv / "text.tif"), dng_error_bad_format);
  EXPECT_EQ(ReadCode(*sEnv / "photo.jpg"), 0);
}

// Follows one path through three reads: a failure that is remembered, the same failure reported
// again, and a success once the contents are replaced. The cache is looked up in between, because
// the error code alone cannot show where the answer came from.
TEST_F(ImageRead, FailureMemorySkipsAnUnchangedFileAndRereadsAChangedTail) {
  ASSERT_TRUE(sEnv->Made());
  const std::string path = *sEnv / "broken.jpg";
  std::ofstream(path, std::ios::binary) << std::string(600, 'x');
  const auto setTime = [&](long seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  };
  // A fixed time that can be set again after the replacement, so the time stamp gives no hint that
  // the file changed.
  setTime(2000000);
  EXPECT_EQ(ReadCode(path), dng_error_bad_format);
  const auto file = wz_file_system::Get()->FileForPath(path, false);
  uint8_t status = 0;
  dng_digest16 tail;
  ASSERT_TRUE(kst::FilterCache::Instance()->Get(kst::FileFingerprintOf(*file), status, tail));
  // The failed read left an entry under the file's fingerprint, and this status marks it as
  // unreadable.
  EXPECT_EQ(status, kst::FilterCache::kUnreadable);
  // The caller sees the same code as on the first read, so a remembered failure looks no different
  // from a new one.
  EXPECT_EQ(ReadCode(path), dng_error_bad_format);
  // A good JPEG put in its place, with the same name, length class and
  // time: the tail changed, so it is read again and succeeds.
  std::filesystem::copy_file(*sEnv / "photo.jpg", path, std::filesystem::copy_options::overwrite_existing);
  setTime(2000000);
  EXPECT_EQ(ReadCode(path), 0);
  ASSERT_TRUE(kst::FilterCache::Instance()->Get(kst::FileFingerprintOf(*file), status, tail));
  // The successful read has replaced the unreadable mark; had the mark stayed, the good file would
  // go on being treated as broken.
  EXPECT_EQ(status, 2);
}

// Throws the user-cancel error from the first Sniff, so a read that polls its sniffer ends there.
class Cancelling : public dng_abort_sniffer {
 public:
  void Sniff() override { dng_throw_exception(dng_error_user_cancel); }
};

// A cancel says nothing about the file. If it were stored like a failure, a good file would be
// skipped from then on, so the test looks for an absent entry and then reads the file in full.
TEST_F(ImageRead, ACancelledReadLeavesNoFailureMemory) {
  ASSERT_TRUE(sEnv->Made());
  const std::string path = *sEnv / "cancelled.jpg";
  std::filesystem::copy_file(*sEnv / "photo.jpg", path);
  Cancelling cancel;
  // Built by hand because ReadCode passes no sniffer.
  kst::WZLib_GetData_Glue glue(kst::FolderOf(path), kst::FileNameOf(path), &cancel);
  try {
    glue.Read(kst::kRequestFilterCache | kst::kRequestMetadata);
    // Reached only if Read returns normally. It is not fatal, so the cache checks below still run.
    ADD_FAILURE() << "the cancel was not reported";
  } catch (const dng_exception& e) {
    EXPECT_EQ(e.ErrorCode(), dng_error_user_cancel);
  }
  const auto file = wz_file_system::Get()->FileForPath(path, false);
  uint8_t status = 0;
  dng_digest16 tail;
  EXPECT_FALSE(kst::FilterCache::Instance()->Get(kst::FileFingerprintOf(*file), status, tail));
  EXPECT_EQ(ReadCode(path), 0);
}

// The first glue does a real read and fills the metadata cache; the second asks for less and must
// get equal values from there. The order matters, since the second request has nothing to draw on
// until the first has finished.
TEST_F(ImageRead, MetadataReadFillsDigestsAndTheCache) {
  ASSERT_TRUE(sEnv->Made());
  const std::string path = *sEnv / "camera.dng";
  kst::WZLib_GetData_Glue glue(kst::FolderOf(path), kst::FileNameOf(path));
  glue.Read(kst::kRequestMetadata);
  ASSERT_NE(glue.Negative(), nullptr);
  EXPECT_EQ(glue.SourceKind(), 1);
  ASSERT_NE(glue.XMPBlock(), nullptr);
  EXPECT_FALSE(glue.XMPDigest().IsNull());
  EXPECT_EQ(glue.CroppedRows(), 48);
  EXPECT_EQ(glue.CroppedColumns(), 64);
  EXPECT_DOUBLE_EQ(glue.CropFactor(), 1.0);
  EXPECT_EQ(glue.Rating(), 0.0);
  // Digests only: answered from the metadata cache without a read.
  kst::WZLib_GetData_Glue again(kst::FolderOf(path), kst::FileNameOf(path));
  again.Read(0x04);
  // The null negative is the proof that no image was read, so the digests compared next can only
  // have come from the cache.
  EXPECT_EQ(again.Negative(), nullptr);
  EXPECT_EQ(again.XMPDigest(), glue.XMPDigest());
  EXPECT_EQ(again.SettingsDigest(), glue.SettingsDigest());
  EXPECT_EQ(again.RenderKey(), glue.RenderKey());
  EXPECT_EQ(again.CroppedColumns(), 64);
  // Packet text for the batch commands.
  EXPECT_NE(kst::ReadXMPPacket(path).find("KX-120"), std::string::npos);
  // A missing file gives an empty packet and no exception, so a batch can go on to its next file.
  EXPECT_EQ(kst::ReadXMPPacket(*sEnv / "gone.dng"), "");
}

// One list names what is read: each type's extensions give that type in
// either letter case, the makers' raw files are of the raw files' type
// beside DNG, ".TIF" stays a TIFF, and the refusal names every extension.
TEST(ProjectImageReader, EachTypesExtensionsGiveItAndTheRefusalNamesThemAll) {
  const std::string named = kst::ReadExtensionsText();
  for (const int32_t type : {kst::kImageTypeDNG, kst::kImageTypeJPEG, kst::kImageTypeTIFF})
    for (const std::string& extension : kst::ImageTypeExtensions(type)) {
      std::string lower = extension;
      // The cast is needed because tolower is undefined for negative values, which a plain char
      // can hold.
      for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
      // The folder a.b has a dot of its own, so a search that does not stop at the last path
      // component would be caught.
      EXPECT_EQ(kst::ImageTypeOfPath("/a.b/x." + extension), type) << extension;
      EXPECT_EQ(kst::ImageTypeOfPath("x." + lower), type) << extension;
      EXPECT_NE(named.find("." + lower), std::string::npos) << extension;
    }
  EXPECT_EQ(kst::ImageTypeExtensions(kst::kImageTypeDNG).front(), "DNG");
  // The last four names must give no type: .png is not read, a.orf.txt counts by its final
  // extension, the dot in dir.nef/a belongs to the folder, and "a." has an empty extension. A
  // plain .dng has the same type as the makers' raw files but is not one of them.
  for (const auto& [path, type, maker] :
       std::vector<std::tuple<std::string, int32_t, bool>>{{"a.ORF", kst::kImageTypeDNG, true},
                                                           {"a.nef", kst::kImageTypeDNG, true},
                                                           {"a.3fr", kst::kImageTypeDNG, true},
                                                           {"a.dng", kst::kImageTypeDNG, false},
                                                           {"a.tif", kst::kImageTypeTIFF, false},
                                                           {"a.jpe", kst::kImageTypeJPEG, false},
                                                           {"a.png", kst::kImageTypeUndefined, false},
                                                           {"a.orf.txt", kst::kImageTypeUndefined, false},
                                                           {"dir.nef/a", kst::kImageTypeUndefined, false},
                                                           {"a.", kst::kImageTypeUndefined, false}}) {
    EXPECT_EQ(kst::ImageTypeOfPath(path), type) << path;
    EXPECT_EQ(kst::IsMakerRawPath(path), maker) << path;
  }
  // rfind with position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(named.rfind(".jpg, .jpeg, .jpe, .tif, .tiff, .dng, ", 0), 0u) << named;
  // " and .srw" is 9 characters long, hence the 9: the last extension is joined by "and", not by a
  // comma.
  EXPECT_EQ(named.substr(named.size() - 9), " and .srw") << named;
}

// Only the extension's first letter counts, in either case: .dcr becomes "DNG" through its d,
// while .cr2 and a name without an extension give an empty kind.
TEST(ImageMetadata, FileKindByTheFirstLetter) {
  for (const auto& [name, kind] : std::vector<std::pair<std::string, std::string>>{{"a.dng", "DNG"},
                                                                                   {"a.jpeg", "JPEG"},
                                                                                   {"a.JPE", "JPEG"},
                                                                                   {"a.tif", "TIFF"},
                                                                                   {"a.cr2", ""},
                                                                                   {"a.dcr", "DNG"},
                                                                                   {"noext", ""}})
    EXPECT_EQ(kst::FileKindOfName(name), kind) << name;
}

}  // namespace
