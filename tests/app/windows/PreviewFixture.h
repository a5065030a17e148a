// Test support: an image preview in a headless window over the chart files
// of PreviewImages, with the application's draw thread.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "app/shell/ParentNode.h"
#include "app/windows/DrawThread.h"
#include "app/windows/ImagePreview.h"
#include "framework/core/process/CTimer.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"
#include "tests/app/windows/HeadlessHost.h"
#include "tests/app/windows/PreviewImages.h"

namespace kestrin_test {

using kst::ImagePreview;
using kst::ParentNode;
using Tarvo::CRectL;

// Hosts one ImagePreview and lets a test step it by hand: Image adds nodes to a group,
// WaitForReads collects finished reads in real time, and Advance moves the headless clock and
// fires timers. The two kinds of time are separate, so waiting for a read does not bring a timer
// closer. The PreviewImages is only borrowed and must outlive the fixture.
class PreviewFixture {
 public:
  PreviewFixture(PreviewImages& images, const CRectL& frame) : fImages(images) {
    KestrinHeadlessReset();
    KestrinHeadlessSetClock(100000);
    fGroup =
        std::make_unique<ParentNode>(Tarvo::CString("Focus Distance Group - 1"), ParentNode::kGroup, kst::ExifData());
    // Leaves a margin around the preview: a frame ending at 720, 420 gets a host of 740 by 460.
    fHost = std::make_unique<HeadlessHost>(CRectL{0, 0, frame.right + 20, frame.bottom + 40});
    // The host window owns the preview; fPreview is a plain pointer that dies with fHost.
    fPreview = new ImagePreview(fHost.get(), frame);
    fPreview->Initialize();
    fHost->Show();
  }
  ~PreviewFixture() {
    // The host goes first, so the preview is gone before the nodes it may be showing.
    fHost.reset();
    fGroup.reset();
    KestrinHeadlessReset();
  }
  ParentNode* Image(const std::string& file, int32_t width, int32_t height) {
    kst::ExifData exif;
    exif.ImageWidth = width;
    exif.ImageLength = height;
    auto* node = new ParentNode(Tarvo::CString(file.c_str()), ParentNode::kImage, exif);
    node->Path = Tarvo::CString((fImages / file).c_str());
    fGroup->AddChild(node);
    return node;
  }
  // Waits until `count` reads have been handed back, as the main window's
  // timer hands them back.
  bool WaitForReads(int32_t count) {
    // Gives up after 20000 sleeps of 1 ms, at least 20 seconds.
    for (int i = 0; i < 20000; ++i) {
      fPreview->GetThread().HandBackFinishedTasks();
      if (fPreview->ReadsFinished() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Advance(ULONGLONG milliseconds) {
    // The clock moves first, so that Now() below already includes the step.
    KestrinHeadlessAdvanceClock(milliseconds);
    Tarvo::FireDueTimers(Tarvo::CTimeStamp::Now());
  }
  ImagePreview& Preview() { return *fPreview; }
  Tarvo::CWindow& Window() { return *fHost; }
  ParentNode* Group() { return fGroup.get(); }

 private:
  PreviewImages& fImages;
  // Declared before the host so that it exists when the preview is made and outlasts it.
  kst::DrawThread fDraws;
  std::unique_ptr<ParentNode> fGroup;
  std::unique_ptr<HeadlessHost> fHost;
  ImagePreview* fPreview = nullptr;
};

}  // namespace kestrin_test
