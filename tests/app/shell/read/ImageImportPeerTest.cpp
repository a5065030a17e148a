// Adding images to a project: files made by cjpeg, tiffcp, exiftool and
// tifffile are read for their metadata and placed in the tree, refused with
// one alert, or refused as a batch.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "app/shell/ImageSetTree.h"
#include "app/shell/PendingImageList.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "platform/WinUser.h"
#include "app/shell/cache/CalibrationImageCache.h"
#include "tests/app/shell/read/ReadEnvironment.h"
#include "tests/support/TiffBytes.h"

namespace {

using kestrin_test::Le16;
using kestrin_test::Le32;
using kestrin_test::ReadEnvironment;
using kst::ImageSetTree;
using kst::ParentNode;
using kst::PendingImageList;

// Places image files in an ImageSetTree and checks the nodes, the returned text and the alerts.
// One ReadEnvironment serves the whole suite, so the image folder and the files that tests copy
// into it outlive each test, which is why copies are made with overwrite_existing. Each test
// builds its own tree, while alerts are kept outside the tree and are drained in SetUp and through
// Alerts().
class ImageImportPeer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The last argument replaces a value inherited from the calling shell, so the suite runs the
    // same way everywhere.
    setenv("KESTRIN_HEADLESS", "1", 1);
    sEnv = new ReadEnvironment();
  }
  static void TearDownTestSuite() {
    delete sEnv;
    sEnv = nullptr;
  }
  void SetUp() override {
    // A fatal failure in SetUp keeps googletest from running the test body, so the tests below can
    // take the generated images for granted.
    ASSERT_TRUE(sEnv->Made());
    // The result is dropped on purpose: boxes left by an earlier test would otherwise be counted
    // by this one's Alerts().
    KestrinHeadlessTakeMessageBoxes();
    Tarvo::GetHeadlessDesktopHost().Reset();
  }
  // The file need not exist yet: tests also use this to name the copies they are about to make.
  static std::string At(const std::string& name) { return *sEnv / name; }
  // The alert texts shown since the last call, by whichever host was
  // installed below the windowing layer's (the platform's records the
  // message box, the headless one keeps it).
  static std::vector<std::string> Alerts() {
    // Texts from both hosts go into one list, so comparing it with a one-element vector also
    // proves that no second alert was shown.
    std::vector<std::string> texts;
    for (const KestrinMessageBoxCall& box : KestrinHeadlessTakeMessageBoxes())
      texts.push_back(Tarvo::CString(box.text).ToUTF8String());
    for (const Tarvo::CHeadlessDesktopHost::Box& box : Tarvo::GetHeadlessDesktopHost().GetBoxes())
      texts.push_back(box.text.ToUTF8String());
    // The loop above only reads the headless host's list. Without this reset the next call would
    // return the same texts again.
    Tarvo::GetHeadlessDesktopHost().Reset();
    return texts;
  }
  static ReadEnvironment* sEnv;
};
ReadEnvironment* ImageImportPeer::sEnv = nullptr;

// Flat list of the image nodes below the root, so a test can count placed images without knowing
// which group they went to.
std::vector<ParentNode*> Images(const ImageSetTree& tree) {
  std::vector<ParentNode*> images;
  ParentNode::CollectImages(tree.GetRoot(), images, true);
  return images;
}

// One DNG must produce the whole chain root, profile, image set, group, image. The size checks are
// ASSERTs because the line after each indexes the first child.
TEST_F(ImageImportPeer, ImagesLandInProfileImageSetGroupAndImageNodes) {
  ImageSetTree tree;
  EXPECT_TRUE(tree.AddImages({At("camera.dng")}).IsEmpty());
  EXPECT_EQ(tree.ImageType, ImageSetTree::kDNG);
  ASSERT_EQ(tree.GetRoot()->Children.size(), 1u);
  const ParentNode* profile = tree.GetRoot()->Children[0];
  EXPECT_EQ(profile->Name.ToUTF8String(), "Profile");
  // The profile's name is the camera and the lens joined by " - ": "KX-120" and "Kestrin 50mm
  // F1.8" here.
  EXPECT_EQ(profile->Setting.ProfileName.ToUTF8String(), "KX-120 - Kestrin 50mm F1.8");
  EXPECT_EQ(profile->Setting.CameraName.ToUTF8String(), "KX-120");
  EXPECT_EQ(profile->Setting.LensName.ToUTF8String(), "Kestrin 50mm F1.8");
  ASSERT_EQ(profile->Children.size(), 1u);
  const ParentNode* imageSet = profile->Children[0];
  EXPECT_EQ(imageSet->Name.ToUTF8String(), "ImageSet");
  ASSERT_EQ(imageSet->Children.size(), 1u);
  const ParentNode* group = imageSet->Children[0];
  EXPECT_EQ(group->Name.ToUTF8String(), "Focus Distance Group - 1");
  ASSERT_EQ(group->Children.size(), 1u);
  const ParentNode* image = group->Children[0];
  EXPECT_EQ(image->Kind, ParentNode::kImage);
  // Profile, image set and group are levels 1 to 3 below the root, which puts the image at 4.
  EXPECT_EQ(image->Depth, 4);
  EXPECT_EQ(image->Name.ToUTF8String(), "camera.dng");
  EXPECT_EQ(image->Path.ToUTF8String(), At("camera.dng"));
  EXPECT_FLOAT_EQ(image->Exif.FNumber, 2.8f);
  EXPECT_TRUE(tree.AddedOnce());
  EXPECT_EQ(tree.LargestImageSet(), imageSet);
  EXPECT_TRUE(Alerts().empty());
}

// Duplicates are judged by path, not by content: four paths are handed over in two calls and two
// images result. photo.jpg is skipped both within one call and when it comes again later, while
// second.jpg has the same bytes under another name and is placed.
TEST_F(ImageImportPeer, TheSameFileIsPlacedOnceAndEachAddMakesANewGroup) {
  ImageSetTree tree;
  tree.AddImages({At("photo.jpg"), At("photo.jpg")});
  EXPECT_EQ(Images(tree).size(), 1u);
  std::filesystem::copy_file(At("photo.jpg"), At("second.jpg"), std::filesystem::copy_options::overwrite_existing);
  tree.AddImages({At("photo.jpg"), At("second.jpg")});
  EXPECT_EQ(tree.AddCount, 2);
  EXPECT_EQ(Images(tree).size(), 2u);
  // at() throws on a missing child, which googletest reports as a failure, where indexing an empty
  // vector would be undefined.
  const ParentNode* imageSet = tree.GetRoot()->Children.at(0)->Children.at(0);
  ASSERT_EQ(imageSet->Children.size(), 2u);
  EXPECT_EQ(imageSet->Children[0]->Name.ToUTF8String(), "Focus Distance Group - 1");
  EXPECT_EQ(imageSet->Children[1]->Name.ToUTF8String(), "Focus Distance Group - 2");
  // The repeated photo.jpg leaves no trace in the second group, so its first child is the new
  // file.
  EXPECT_EQ(imageSet->Children[1]->Children.at(0)->Name.ToUTF8String(), "second.jpg");
}

// Seven refused files exceed the five that are named: a to e appear with their reasons, and f and
// g are only counted, 7 - 5 = 2.
TEST_F(ImageImportPeer, RefusalsNameAtMostFiveFilesWithTheirReasonsInOneAlert) {
  ImageSetTree tree;
  const std::string one = tree.AddImages({At("cmyk.jpg")}).ToUTF8String();
  EXPECT_EQ(one,
            "These files were not added, for the reasons given:\n'cmyk.jpg': it is a CMYK image: calibration reads "
            "grey, RGB or raw samples");
  // The text returned to the caller and the one shown to the user are the same string, shown once.
  EXPECT_EQ(Alerts(), std::vector<std::string>{one});
  std::vector<std::string> files;
  for (const char* name : {"a", "b", "c", "d", "e", "f", "g"}) {
    files.push_back(At(std::string(name) + ".jpg"));
    std::filesystem::copy_file(At("cmyk.jpg"), files.back(), std::filesystem::copy_options::overwrite_existing);
  }
  const std::string seven = tree.AddImages(files).ToUTF8String();
  // e.jpg is the fifth and last to be named; the next check makes sure that the sixth is not.
  EXPECT_NE(seven.find("\n'e.jpg': it is a CMYK image"), std::string::npos) << seven;
  EXPECT_EQ(seven.find("'f.jpg'"), std::string::npos) << seven;
  EXPECT_NE(seven.find("\n... (2 more)"), std::string::npos) << seven;
  EXPECT_TRUE(Images(tree).empty());
  // Calls that place nothing do not raise AddCount, even after two of them.
  EXPECT_EQ(tree.AddCount, 0);
  // A refused file among good ones stops none of them.
  const std::string mixed = tree.AddImages({At("photo.jpg"), At("cmyk.jpg")}).ToUTF8String();
  EXPECT_EQ(Images(tree).size(), 1u);
  EXPECT_NE(mixed.find("'cmyk.jpg': it is a CMYK"), std::string::npos);
}

// The first add fixes the project's kind as DNG. Of the four files handed over next only
// nolens.dng fits, so the tree ends with 1 + 1 = 2 images and the one alert covers the other
// three.
TEST_F(ImageImportPeer, FilesOfAnotherKindOrNoneAreNamedBesideTheOnesAdded) {
  ImageSetTree tree;
  tree.AddImages({At("camera.dng")});
  // Drops whatever the first add showed, so that the comparison further down sees the second add
  // alone.
  Alerts();
  // The bytes are a good JPEG, so a refusal can only come from the name's extension.
  std::filesystem::copy_file(At("photo.jpg"), At("photo.png"), std::filesystem::copy_options::overwrite_existing);
  const std::string text =
      tree.AddImages({At("photo.jpg"), At("nolens.dng"), At("photo.tif"), At("photo.png")}).ToUTF8String();
  EXPECT_NE(text.find("'photo.jpg': it is a JPEG photograph, and this project holds DNG photographs"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("'photo.tif': it is a TIFF photograph, and this project holds DNG"), std::string::npos) << text;
  EXPECT_NE(text.find("'photo.png': its name ends in none of .jpg"), std::string::npos) << text;
  EXPECT_EQ(Alerts(), std::vector<std::string>{text});
  EXPECT_EQ(Images(tree).size(), 2u);
  // No such file is made: the answer rests on the name, in either letter case.
  EXPECT_TRUE(tree.AcceptsFile("x.DNG"));
  EXPECT_FALSE(tree.AcceptsFile("x.tif"));
}

// With true as the second argument, successive calls extend the ticked group instead of opening
// one each. Three calls therefore give one group of three, and the plain call at the end gives a
// second group.
TEST_F(ImageImportPeer, PhotographsHandedOverOneAtATimeJoinTheLastTickedGroup) {
  ImageSetTree tree;
  std::vector<std::string> names;
  for (const char* name : {"one.jpg", "two.jpg", "three.jpg"}) {
    names.push_back(At(name));
    std::filesystem::copy_file(At("photo.jpg"), names.back(), std::filesystem::copy_options::overwrite_existing);
  }
  tree.AddImages({names[0]}, true);
  // This pointer is used after every later add, so the test also depends on the image set node
  // staying in place while the tree grows.
  ParentNode* imageSet = tree.GetRoot()->Children.at(0)->Children.at(0);
  // The first add ticks the group, as the Profiles list does.
  ParentNode::SetTickState(imageSet, ParentNode::kTicked, true);
  tree.AddImages({names[1]}, true);
  tree.AddImages({names[2]}, true);
  ASSERT_EQ(imageSet->Children.size(), 1u);
  const ParentNode* group = imageSet->Children[0];
  EXPECT_EQ(group->Name.ToUTF8String(), "Focus Distance Group - 1");
  EXPECT_EQ(group->Children.size(), 3u);
  EXPECT_EQ(group->CheckState, ParentNode::kTicked);
  // Images that join a ticked group must come in ticked, or the group's own state would no longer
  // match its children.
  for (const ParentNode* image : group->Children) EXPECT_EQ(image->CheckState, ParentNode::kTicked);
  // Add Images makes a group of its own, unticked.
  std::filesystem::copy_file(At("photo.jpg"), At("four.jpg"), std::filesystem::copy_options::overwrite_existing);
  tree.AddImages({At("four.jpg")});
  ASSERT_EQ(imageSet->Children.size(), 2u);
  EXPECT_EQ(imageSet->Children[1]->CheckState, ParentNode::kNotTicked);
}

// The bytes this process has read through system calls so far.
uint64_t BytesReadSoFar() {
  // Linux only. rchar counts what read calls return, including data served from the page cache, so
  // a cached file cannot hide a read. The result is 0 when the file cannot be opened.
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// An uncompressed 8-bit RGB TIFF of side x side in one strip whose data are
// left sparse: the file takes no disk, its reads cost what they read.
void WriteSparseRGBTiff(const std::string& path, uint32 side) {
  // Leaves room for the header and directory: 8 bytes, then 2 + 10 * 12 + 4 for ten entries, then
  // 6 for the three sample depths, 140 in all.
  constexpr uint32 kDataAt = 4096;
  // The product is 32-bit and fits up to a side of 37837; 16000 gives 768,000,000.
  const uint32 bytes = side * side * 3;
  const auto shortValue = [](uint32 v) { return Le16(v); };
  // Entries must stay in ascending tag order, as TIFF demands. Rows per strip equals the side,
  // which makes the image a single strip, so one offset and one byte count describe all the
  // pixels.
  const std::string ifd = kestrin_test::LittleEndianIfd({{256, 4, 1, Le32(side)},
                                                         {257, 4, 1, Le32(side)},
                                                         {258, 3, 3, shortValue(8) + shortValue(8) + shortValue(8)},
                                                         {259, 3, 1, shortValue(1)},
                                                         {262, 3, 1, shortValue(2)},
                                                         {273, 4, 1, Le32(kDataAt)},
                                                         {277, 3, 1, shortValue(3)},
                                                         {278, 4, 1, Le32(side)},
                                                         {279, 4, 1, Le32(bytes)},
                                                         {284, 3, 1, shortValue(1)}},
                                                        8, 0);
  // The explicit length 4 keeps the NUL that a plain literal would lose. The temporary stream
  // closes at the end of the statement, so its bytes are in the file before it is resized.
  std::ofstream(path, std::ios::binary) << std::string("II*\0", 4) + Le32(8) + ifd;
  // Growing the file adds zeros without writing them. The sum is widened first so that it cannot
  // wrap at 32 bits.
  std::filesystem::resize_file(path, uint64_t(kDataAt) + bytes);
}

// A frame within the window's bound on one decode is added from its
// directory: the add reads no pixels (the preview and the run decode it
// on their own threads), where it decoded the whole frame and held the
// window up for as long.
TEST_F(ImageImportPeer, AFrameWithinTheDecodeBoundIsAddedWithoutReadingItsPixels) {
  const std::string path = At("wide.tif");
  constexpr uint32 kSide = 16000;  // 768 MB of pixels
  WriteSparseRGBTiff(path, kSide);
  // Precondition of the test: an empty text means that the bound does not refuse the file, so the
  // add below takes the normal path.
  ASSERT_TRUE(kst::HeaderReadBoundRefusal(path, kst::SingleImageReadBound(kst::kDefaultImageMemory), "").empty());
  ImageSetTree tree;
  // Taken after the file is written and the bound is checked, so their reads are not counted. The
  // counter covers the whole process.
  const uint64_t before = BytesReadSoFar();
  EXPECT_TRUE(tree.AddImages({path}).IsEmpty());
  const uint64_t read = BytesReadSoFar() - before;
  // 16 << 20 is 16,777,216 bytes, about 2 percent of the pixels: ample for a header and directory,
  // far too little for a decode.
  EXPECT_LT(read, uint64_t(16) << 20) << "the add read " << (read >> 20) << " MB of a file of "
                                      << (uint64_t(kSide) * kSide * 3 >> 20) << " MB";
  ASSERT_EQ(Images(tree).size(), 1u);
  const kst::ExifData& record = Images(tree)[0]->Exif;
  // These values come from the directory, which shows that the low count is not due to the
  // metadata having been skipped.
  EXPECT_EQ(std::make_tuple(record.ColorMode, record.BitDepth, record.ImageWidth, record.ImageLength),
            std::make_tuple(3, 8, int32_t(kSide), int32_t(kSide)));
  std::filesystem::remove(path);
}

// Both rounds go through the shared pending list, which ends empty whether the question is
// answered or cancelled, so refused files cannot turn up in the next drop.
TEST_F(ImageImportPeer, AMixedDropAsksForTheKindAndAddsOnlyThatKind) {
  ImageSetTree tree;
  PendingImageList& list = PendingImageList::Get();
  // The list is a single shared instance and may hold entries from elsewhere in the process.
  list.Clear();
  for (const char* name : {"camera.dng", "photo.jpg", "notes.txt", "raw.cr2"}) list.Add(At(name));
  EXPECT_TRUE(list.HasSeveralKinds());
  // Kinds are bits in a mask. notes.txt adds none, and raw.cr2 brings in no bit beyond the two
  // expected here.
  EXPECT_EQ(list.Kinds(), PendingImageList::kDNG | PendingImageList::kJPEG);
  // Stays 0 if the callback never runs, so the later comparison also proves that the question was
  // asked.
  uint32_t asked = 0;
  tree.AddPendingImages(list, [&](uint32_t kinds) {
    asked = kinds;
    return PendingImageList::kJPEG;
  });
  EXPECT_EQ(asked, PendingImageList::kDNG | PendingImageList::kJPEG);
  EXPECT_FALSE(list.HasFiles());
  ASSERT_EQ(Images(tree).size(), 1u);
  EXPECT_EQ(Images(tree)[0]->Name.ToUTF8String(), "photo.jpg");
  EXPECT_EQ(tree.ImageType, ImageSetTree::kJPEG);
  // Cancelled: nothing is added.
  for (const char* name : {"camera.dng", "photo.tif"}) list.Add(At(name));
  // A mask of 0 chooses no kind, which is how the callback says cancel.
  tree.AddPendingImages(list, [](uint32_t) { return 0u; });
  EXPECT_EQ(Images(tree).size(), 1u);
  EXPECT_FALSE(list.HasFiles());
}

}  // namespace
