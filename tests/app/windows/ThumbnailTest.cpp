// The thumbnail strip in a headless window over real chart files: the cell
// geometry and file-type pictures, cells read in the background and
// rendered once, groups of one subtree keeping their cells, another group
// cancelling and rebuilding, and the broadcasts it sends and hears.
#include "app/windows/Thumbnail.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ParentNode.h"
#include "app/windows/ThumbnailEntry.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/core/messaging/CBroadcaster.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPicture.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "raw/input/wz_negative.h"
#include "tests/app/windows/HeadlessHost.h"
#include "tests/app/windows/PreviewImages.h"

namespace thumbnail_test {

namespace {

using kst::ParentNode;
using kst::Thumbnail;
using kst::ThumbnailItem;
using Tarvo::CRectL;

TEST(ThumbnailItem, ImagesAreFittedIntoTheBoxAndNeverEnlarged) {
  // This cell's image box is 100 x 90, centred on (56, 50).
  const CRectL cell(0, 0, 112, 125);
  EXPECT_EQ(ThumbnailItem::GetImageBox(cell), CRectL(6, 5, 106, 95));
  EXPECT_EQ(ThumbnailItem::GetLabelRect(cell), CRectL(6, 101, 106, 123));
  const struct {
    int32_t width, height;
    CRectL fitted;
  } cases[] = {
      {300, 200, CRectL(6, 16, 106, 83)},  // scale 1/3: 100 wide, about 67 high
      {100, 300, CRectL(41, 5, 71, 95)},   // taller than the box: scale 0.3
      {40, 30, CRectL(36, 35, 76, 65)},    // smaller than the box: its own size
      {0, 0, CRectL(56, 50, 56, 50)},      // no size known: scale 1
      {200, 0, CRectL(6, 50, 106, 50)},    // one side unknown: no division by it
  };
  for (const auto& c : cases)
    EXPECT_EQ(ThumbnailItem::FitImage(cell, c.width, c.height), c.fitted) << c.width << " x " << c.height;
}

TEST(ThumbnailItem, FileTypePicturesByExtension) {
  const struct {
    const char* path;
    const char* picture;
    bool exists;
  } cases[] = {
      {"/charts/Ilsa 1.tiff", "FileTypeTIFF.png", true},
      {"/charts/a.dng", "FileTypeDNG.png", true},
      {"/charts/a.JPE", "FileTypeJPE.png", true},
      {"/charts/a.jpeg", "FileTypeJPEG.png", true},
      {"/charts/a.jpg", "FileTypeJPG.png", true},
      {"/charts/a.tif", "FileTypeTIF.png", true},
      {"/charts/a.nef", "FileTypeNEF.png", false},
      {"/char.ts/noextension", "", false},
      {"/charts/trailing.", "", false},
  };
  for (const auto& c : cases) {
    const std::string name = ThumbnailItem::FileTypePictureName(c.path);
    EXPECT_EQ(name, c.picture) << c.path;
    if (!name.empty()) {
      EXPECT_EQ(!Tarvo::CPicture(name.c_str()).IsEmpty(), c.exists) << name;
    }
  }
  // Names compare without regard to case.
  EXPECT_FALSE(Tarvo::CPicture("FILETYPEERROR.PNG").IsEmpty());
}

struct Heard {
  std::string what;
  ParentNode* node;
};

struct Recorder : Tarvo::CListener {
  std::vector<Heard> heard;
  void HandleBroadcast(const Tarvo::CBroadcast& b, Tarvo::CBroadcaster*) override {
    heard.push_back({b.GetWhat().GetName().ToUTF8String(), reinterpret_cast<ParentNode*>(b.GetValue())});
  }
};

class ThumbnailTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { images_ = new kestrin_test::PreviewImages(); }
  static void TearDownTestSuite() {
    delete images_;
    images_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(images_->Made());
    KestrinHeadlessReset();
    root_ = std::make_unique<ParentNode>(Tarvo::CString("Base"), ParentNode::kGroup, kst::ExifData());
    host_ = std::make_unique<kestrin_test::HeadlessHost>(CRectL{0, 0, 900, 200});
    strip_ = new Thumbnail(host_.get(), CRectL{0, 0, 880, 160});
    strip_->Initialize();
    host_->Show();
    strip_->AddListener(&recorder_);
  }
  void TearDown() override {
    host_.reset();
    root_.reset();
    KestrinHeadlessReset();
  }

  ParentNode* Group(ParentNode* parent, const char* name) {
    auto* node = new ParentNode(Tarvo::CString(name), ParentNode::kGroup, kst::ExifData());
    parent->AddChild(node);
    return node;
  }
  ParentNode* Image(ParentNode* group, const std::string& file, int32_t width = 300, int32_t height = 200) {
    kst::ExifData exif;
    exif.FilePath = Tarvo::CString((*images_ / file).c_str());
    exif.ImageWidth = width;
    exif.ImageLength = height;
    auto* node = new ParentNode(Tarvo::CString(file.c_str()), ParentNode::kImage, exif);
    node->Path = exif.FilePath;
    group->AddChild(node);
    return node;
  }
  // Waits for the strip's reads, then hands them back as the main window's
  // timer does.
  void HandBack() {
    for (int i = 0; i < 20000; ++i) {
      strip_->GetThread().HandBackFinishedTasks();
      bool pending = false;
      for (int32_t c = 0; c < strip_->GetItemCount(); ++c)
        pending |= strip_->GetThumbnailItem(c)->GetState() == ThumbnailItem::kReadQueued;
      if (!pending) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::vector<int32_t> States() const {
    std::vector<int32_t> states;
    for (int32_t c = 0; c < strip_->GetItemCount(); ++c) states.push_back(strip_->GetThumbnailItem(c)->GetState());
    return states;
  }
  std::vector<ThumbnailItem*> Cells() const {
    std::vector<ThumbnailItem*> cells;
    for (int32_t c = 0; c < strip_->GetItemCount(); ++c) cells.push_back(strip_->GetThumbnailItem(c));
    return cells;
  }

  static kestrin_test::PreviewImages* images_;
  std::unique_ptr<ParentNode> root_;
  std::unique_ptr<kestrin_test::HeadlessHost> host_;
  Thumbnail* strip_ = nullptr;
  Recorder recorder_;
};
kestrin_test::PreviewImages* ThumbnailTest::images_ = nullptr;

TEST_F(ThumbnailTest, AnEmptyGroupShowsNoCellsAndBroadcastsNone) {
  ParentNode* group = Group(root_.get(), "Focus Distance Group - 1");
  strip_->ShowGroup(group, nullptr);
  EXPECT_EQ(strip_->GetItemCount(), 0);
  EXPECT_EQ(strip_->GetCurrentIndex(), -1);
  ASSERT_EQ(recorder_.heard.size(), 1u);
  EXPECT_EQ(recorder_.heard[0].what, "Project/Messaging/ThumbnailActiveImageInitialized");
  EXPECT_EQ(recorder_.heard[0].node, nullptr);
  // A null group changes nothing.
  strip_->ShowGroup(nullptr, nullptr);
  EXPECT_EQ(recorder_.heard.size(), 1u);
}

TEST_F(ThumbnailTest, CellsAreReadInTheBackgroundAndRenderedOnce) {
  ParentNode* group = Group(root_.get(), "Focus Distance Group - 1");
  ParentNode* chart = Image(group, "chart.tif");
  Image(group, "broken.nef");
  Image(group, "gone.tif");
  strip_->ShowGroup(group, nullptr);
  ASSERT_EQ(strip_->GetItemCount(), 3);
  EXPECT_EQ(States(), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(strip_->GetCurrentIndex(), 0);
  ASSERT_FALSE(recorder_.heard.empty());
  EXPECT_EQ(recorder_.heard.back().what, "Project/Messaging/ThumbnailActiveImageInitialized");
  EXPECT_EQ(recorder_.heard.back().node, chart);

  HandBack();
  // Read; unreadable; missing (no error of the read, but a failed cell).
  EXPECT_EQ(States(), (std::vector<int32_t>{2, 3, 3}));
  ThumbnailItem* first = strip_->GetThumbnailItem(0);
  EXPECT_NE(first->Entry().GetImage(), nullptr);
  EXPECT_EQ(strip_->GetThumbnailItem(1)->Entry().GetImage(), nullptr);

  // The first draw renders the read image at the size of its rectangle.
  EXPECT_EQ(first->Pixmap(), nullptr);
  strip_->DrawSelfNow();
  ASSERT_NE(first->Pixmap(), nullptr);
  const Tarvo::CMemoryPixmap* pixmap = first->Pixmap();
  CRectL cell;
  strip_->GetCellRect(cell, Tarvo::CPointL{0, 0});
  const CRectL fitted = first->GetImageRect(cell);
  EXPECT_EQ(pixmap->GetWidth(), fitted.right - fitted.left);
  EXPECT_EQ(pixmap->GetHeight(), fitted.bottom - fitted.top);
  // The chart's first square is black, the second light (230, 220, 200).
  const auto sample = [&](int plane, int x) {
    return pixmap->GetBaseAddress()[int64_t(plane) * pixmap->GetPlaneBytes() + x];
  };
  EXPECT_EQ(sample(0, 1), 0);
  const int second = pixmap->GetWidth() * 3 / 24;
  EXPECT_EQ(sample(0, second), 230);
  EXPECT_EQ(sample(2, second), 200);
  strip_->DrawSelfNow();
  EXPECT_EQ(first->Pixmap(), pixmap);  // rendered once

  // A result for a path without a cell is let go of; a failure ignored.
  strip_->OnReadDone(kestrin_test::PreviewImages::Read(*images_ / "chart.tif"), Tarvo::CString("/nowhere.tif"));
  strip_->OnReadFailed(Tarvo::CString("/nowhere.tif"));
  EXPECT_EQ(States(), (std::vector<int32_t>{2, 3, 3}));
}

TEST_F(ThumbnailTest, GroupsOfOneSubtreeKeepTheirCellsAndAnotherGroupRebuilds) {
  ParentNode* set = Group(root_.get(), "ImageSet 24mm");
  ParentNode* near = Group(set, "Focus Distance Group - 1");
  ParentNode* a = Image(near, "chart.dng");
  ParentNode* b = Image(near, "chart.tif");
  ParentNode* far = Group(set, "Focus Distance Group - 2");
  Image(far, "broken.nef");
  strip_->ShowGroup(set, nullptr);
  HandBack();
  ASSERT_EQ(strip_->GetItemCount(), 3);
  const std::vector<ThumbnailItem*> before = Cells();
  const std::vector<int32_t> states = States();

  // An image of a group below the shown set: same cells, the current one moves.
  recorder_.heard.clear();
  strip_->ShowGroup(near, b);
  EXPECT_EQ(Cells(), before);
  EXPECT_EQ(strip_->GetShownGroup(), set);
  EXPECT_EQ(strip_->GetCurrentIndex(), 1);
  ASSERT_EQ(recorder_.heard.size(), 1u);
  EXPECT_EQ(recorder_.heard[0].what, "Project/Messaging/ActiveImageChanged");
  EXPECT_EQ(recorder_.heard[0].node, b);
  // The same image again: nothing moves, nothing is broadcast.
  strip_->ShowGroup(near, b);
  EXPECT_EQ(recorder_.heard.size(), 1u);

  // The group below without an image: rebuilt without a cancel, the cells
  // of images still shown kept with their results.
  strip_->ShowGroup(near, nullptr);
  EXPECT_EQ(Cells(), (std::vector<ThumbnailItem*>{before[0], before[1]}));
  EXPECT_EQ(States(), (std::vector<int32_t>{states[0], states[1]}));
  EXPECT_EQ(strip_->GetCurrentIndex(), 1);  // the current image stays current
  EXPECT_EQ(strip_->GetShownGroup(), near);

  // A group of another set: every read cancelled, the cells made anew.
  ParentNode* other = Group(Group(root_.get(), "ImageSet 50mm"), "Focus Distance Group - 1");
  ParentNode* c = Image(other, "chart.tif");
  strip_->ShowGroup(other, nullptr);
  ASSERT_EQ(strip_->GetItemCount(), 1);
  EXPECT_EQ(States(), std::vector<int32_t>{ThumbnailItem::kReadQueued});
  EXPECT_EQ(strip_->GetThumbnailItem(0)->Entry().GetNode(), c);
  EXPECT_EQ(recorder_.heard.back().node, c);
  EXPECT_NE(a, c);
}

TEST_F(ThumbnailTest, OnlyTheGroupPaneIsHeardAndLosingTheTargetDeselects) {
  ParentNode* group = Group(root_.get(), "Focus Distance Group - 1");
  ParentNode* a = Image(group, "chart.tif");
  ParentNode* b = Image(group, "chart.dng");
  auto say = [&](const char* from, ParentNode* node) {
    strip_->HandleBroadcast(Tarvo::CBroadcast(Tarvo::CObjID("Project/Messaging/ActiveImageChanged"),
                                              Tarvo::CObjID(from), reinterpret_cast<std::intptr_t>(node)),
                            nullptr);
  };
  say("Project/BrowserWindow/ImageSet", group);  // the image-set list: ignored
  EXPECT_EQ(strip_->GetItemCount(), 0);
  say("Project/BrowserWindow/CustomSet", group);
  EXPECT_EQ(strip_->GetItemCount(), 2);
  say("Project/BrowserWindow/CustomSet", b);
  EXPECT_EQ(strip_->GetCurrentIndex(), 1);
  ParentNode orphan(Tarvo::CString("orphan"), ParentNode::kImage, kst::ExifData());
  say("Project/BrowserWindow/CustomSet", &orphan);  // an image without a parent
  EXPECT_EQ(strip_->GetItemCount(), 2);
  EXPECT_EQ(strip_->GetCurrentIndex(), 1);

  // The sheet's selection makes its cell current and broadcasts it, even
  // when it already was.
  recorder_.heard.clear();
  strip_->SelectCell(0, false, false, 2, false);
  EXPECT_EQ(strip_->GetCurrentIndex(), 0);
  strip_->SelectNone(2, false);
  strip_->SelectCell(0, false, false, 2, false);
  ASSERT_EQ(recorder_.heard.size(), 2u);
  EXPECT_EQ(recorder_.heard[1].node, a);
  strip_->ResignTarget(true);
  EXPECT_FALSE(strip_->GetThumbnailItem(0)->IsSelected());
  EXPECT_EQ(strip_->GetCurrentIndex(), 0);

  say("Project/BrowserWindow/CustomSet", nullptr);  // cleared
  EXPECT_EQ(strip_->GetItemCount(), 0);
  EXPECT_EQ(strip_->GetCurrentIndex(), -1);
  EXPECT_EQ(recorder_.heard.back().node, nullptr);
  HandBack();
}

}  // namespace

namespace {

TEST_F(ThumbnailTest, TheSavedStripComesBackWithItsCurrentCellAndQuietly) {
  ParentNode* group = Group(root_.get(), "Focus Distance Group - 1");
  Image(group, "chart.dng");
  Image(group, "chart.tif");
  kst::ThumbnailWorkSpace saved;
  saved.Attach(strip_);
  EXPECT_TRUE(saved.IsEmpty());
  strip_->ShowGroup(group, nullptr);
  strip_->SelectCell(1, false, false, 2, false);
  saved.Collect();
  EXPECT_EQ(saved.Node, group);
  EXPECT_EQ(saved.SelectedIndex, 1);
  EXPECT_FALSE(saved.IsModified());

  strip_->Clear();
  EXPECT_TRUE(saved.IsModified());
  recorder_.heard.clear();
  saved.Apply();
  EXPECT_EQ(strip_->GetItemCount(), 2);
  EXPECT_EQ(strip_->GetCurrentIndex(), 1);
  EXPECT_TRUE(recorder_.heard.empty());  // restored without broadcasting
  // A saved index the cells no longer reach falls back to the first cell.
  strip_->ShowGroup(group, 7);
  EXPECT_EQ(strip_->GetCurrentIndex(), 0);
  HandBack();
}

}  // namespace

}  // namespace thumbnail_test
