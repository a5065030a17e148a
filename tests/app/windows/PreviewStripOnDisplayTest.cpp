// The thumbnail strip under the image preview in a framed window on a
// display (a virtual X server with openbox): a chart read in full in the
// preview, the strip's cells rendered, failed and pending, kept as a
// picture among the build's artifacts/x11. Runs as the "x11" test
// app_windows_x11; elsewhere it is skipped.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "app/shell/ParentNode.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "app/windows/Thumbnail.h"
#include "app/windows/ThumbnailItem.h"
#include "framework/core/process/CProcess.h"
#include "framework/windows/CWindow.h"
#include "tests/app/windows/PreviewImages.h"
#include "tests/x11/X11Programs.h"

namespace kst {
namespace preview_strip_on_display_test {
namespace {

TEST(PreviewStripOnDisplay, AChartInThePreviewAboveItsStrip) {
  if (!getenv("KESTRIN_APP_X11_TEST")) GTEST_SKIP() << "runs under Xvfb as app_windows_x11";
  ASSERT_FALSE(KestrinIsHeadless());
  kestrin_test::PreviewImages images(1200, 900);
  ASSERT_TRUE(images.Made());
  Tarvo::CProcess process;
  DrawThread draws;

  // The tree's levels down to a group, whose images keep their names' order.
  ParentNode root(Tarvo::CString("Base"), ParentNode::kGroup, ExifData());
  ParentNode* level = &root;
  for (const char* name : {"Kestrin KX-120", "50 mm f/2.8", "Focus Distance Group - 1"}) {
    auto* node = new ParentNode(Tarvo::CString(name), ParentNode::kGroup, ExifData());
    level->AddChild(node);
    level = node;
  }
  ParentNode& group = *level;
  const struct {
    const char *name, *file;
    int32_t width, height;
  } files[] = {{"1", "chart.dng", 1200, 900},
               {"2", "chart.tif", 300, 200},
               {"3", "broken.nef", 0, 0},
               {"4", "gone.tif", 300, 200}};
  for (const auto& f : files) {
    ExifData exif;
    exif.ImageWidth = f.width;
    exif.ImageLength = f.height;
    auto* node = new ParentNode(Tarvo::CString(f.name), ParentNode::kImage, exif);
    node->Path = Tarvo::CString((images / f.file).c_str());
    group.AddChild(node);
  }

  Tarvo::CWindowDescription d;
  d.kind = Tarvo::kWin_Document;
  d.features = Tarvo::kWin_CanTarget | Tarvo::kWin_CanClose | Tarvo::kWin_CanMove;
  d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, Tarvo::CRectL{40, 60, 760, 640});
  Tarvo::CWindow window(d);
  auto* preview = new ImagePreview(&window, Tarvo::CRectL{0, 0, 720, 420});
  auto* strip = new Thumbnail(&window, Tarvo::CRectL{0, 420, 720, 580});
  preview->Initialize();
  strip->Initialize();
  strip->AddListener(preview);
  window.BeginExecution();
  window.SetTitle(Tarvo::CString("Kestrin preview and thumbnails"));
  ASSERT_TRUE(x11_test::ActivateByTitle("Kestrin preview and thumbnails", window.GetHandle()));

  // The strip's first image becomes the preview's; the full read follows
  // half a second later, fired by the program's own loop.
  strip->ShowGroup(&group, nullptr);
  ASSERT_EQ(strip->GetItemCount(), 4);
  x11_test::PumpUntil(
      [&] {
        process.Pump(Tarvo::CProcess::kNeverBlock);
        strip->GetThread().HandBackFinishedTasks();
        preview->GetThread().HandBackFinishedTasks();
        return preview->FullReadsQueued() == 1 && preview->ReadsFinished() == 2 &&
               strip->GetThumbnailItem(3)->GetState() == ThumbnailItem::kReadFailed;
      },
      20);
  EXPECT_EQ(preview->ReadsFinished(), 2);
  EXPECT_EQ(preview->GetState(), kReadStateDone);
  window.RefreshAll();
  for (int i = 0; i < 20; ++i) {
    process.Pump(Tarvo::CProcess::kNeverBlock);
    x11_test::PumpFor(15);
  }
  EXPECT_TRUE(preview->IsToolBarEnabled());
  EXPECT_NE(strip->GetThumbnailItem(0)->Pixmap(), nullptr);
  EXPECT_NE(strip->GetThumbnailItem(1)->Pixmap(), nullptr);
  EXPECT_TRUE(x11_test::WriteFramedWindowPng(window.GetHandle(), "preview_and_thumbnails.png"));
  window.EndExecution();
  x11_test::PumpFor(50);
}

}  // namespace
}  // namespace preview_strip_on_display_test
}  // namespace kst
