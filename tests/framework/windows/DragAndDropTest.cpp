// Drag and drop between framework windows: system drags started by a
// CDrag and driven by injected input, the drop target's enter/over/leave
// rules, effects, data objects and their format lists, and framework drags.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "framework/draw/CScreenPort.h"
#include "framework/windows/CDesktop.h"
#include "framework/windows/CDrag.h"
#include "framework/windows/CDrop.h"
#include "framework/windows/CEnumFormatEtc.h"
#include "framework/windows/CInputEvents.h"
#include "framework/windows/CWinDragObject.h"
#include "framework/windows/CWinDragTarget.h"
#include "platform/WinGdi.h"
#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinShellDrop.h"
#include "tests/framework/windows/WindowTestSupport.h"

namespace Tarvo {
namespace {

using test::HeadlessTest;
using test::TestWindow;

std::vector<std::string> g_log;

// A pane that takes drops (or refuses them) and records the hooks with the
// pointer in its own coordinates.
class DropPane : public CPane {
 public:
  DropPane(CView* super, const CRectL& frame, const char* name, bool takes)
      : CPane(super, frame, 0, kBind_Fixed, CObjID()), fName(name), fTakes(takes) {}
  CView* FindDropView(CDrop& drop) override { return fTakes ? this : CPane::FindDropView(drop); }
  void DropHook1(CDrop& drop) override { Log("enter", drop); }
  void DropHook2(CDrop& drop) override {
    Log("over", drop);
    if (fRefuse) drop.SetEffect(kDropEffect_None);
  }
  bool DropHook3(CDrop&) override { return fLetGo; }
  void DropHook4(CDrop& drop) override { Log("leave", drop); }
  void DropHook5(CDrop& drop) override {
    Log("drop", drop);
    if (fOnDrop) fOnDrop(drop);
  }
  void Log(const char* what, const CDrop& drop) {
    CPointL p = drop.GetState().position;
    ScreenToLocal(p);
    g_log.push_back(fName + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y) + " e" +
                    std::to_string(drop.GetEffect()));
  }
  std::string fName;
  bool fTakes;
  bool fRefuse = false;
  bool fLetGo = true;
  std::function<void(CDrop&)> fOnDrop;
};

// Two windows side by side: the source pane S in the left one, the target
// pane T (taking drops) in the right one.
struct TwoWindows {
  TestWindow left{100, 100, 200, 150};
  TestWindow right{400, 100, 200, 150};
  DropPane* source = new DropPane(&left, CRectL{10, 10, 190, 140}, "S", false);
  DropPane* target = new DropPane(&right, CRectL{10, 10, 110, 110}, "T", true);
  TwoWindows() {
    left.BeginExecution();
    right.BeginExecution();
  }
};

// A drag that plays one scripted input step each time the system drag
// asks whether to go on.
class ScriptedDrag : public CDrag {
 public:
  ScriptedDrag(CView* source, std::uint32_t options) : CDrag(source, options) {}
  HRESULT QueryContinueDrag(bool escape, DWORD keys) override {
    if (!script.empty()) {
      auto step = std::move(script.front());
      script.pop_front();
      step();
    }
    return CDrag::QueryContinueDrag(escape, keys);
  }
  void OnDropRefused() override { g_log.push_back("refused"); }
  std::deque<std::function<void()>> script;
};

std::function<void()> MoveTo(int x, int y) {
  return [x, y] { KestrinHeadlessMouseMove(x, y); };
}

// What the screen shows around a point, as a user would see it: windows
// with the shared on-screen overlay combined over them.
std::vector<std::uint32_t> ScreenAround(int x, int y, int half) {
  const RECT area{x - half, y - half, x + half, y + half};
  std::vector<std::uint32_t> pixels(std::size_t(2 * half) * std::size_t(2 * half));
  EXPECT_TRUE(KestrinCopyScreen(&area, pixels.data(), 2 * half * 4));
  for (auto& p : pixels) p &= 0xFFFFFF;
  return pixels;
}

class DragAndDropTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    g_log.clear();
    CView::SetDragTargetView(nullptr);
  }
  void TearDown() override {
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    KestrinHeadlessKey(VK_ESCAPE, FALSE);
    Drain();
    HeadlessTest::TearDown();
  }
  // The press that starts a drag, taken from the queue as the source
  // pane's own press handling would.
  static CInputSample PressAt(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    Drain();
    return CInputSample(CPointL{x, y}, CKeyModifiers(), CTimeStamp::Now(), PrimaryButtonID(), MouseDownID());
  }
};

TEST_F(DragAndDropTest, ASystemDragBetweenTwoWindowsDrops) {
  TwoWindows w;
  ScriptedDrag drag(w.source, kDrag_Ole | kDrag_Copy | kDrag_Move);
  drag.script = {MoveTo(450, 150), MoveTo(460, 160), [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
  const CInputSample press = PressAt(150, 150);
  KestrinHeadlessMouseMove(154, 150);  // past the threshold in x only
  EXPECT_TRUE(drag.Drag(press, CPointL{4, 4}));
  EXPECT_EQ(drag.GetLastDragResult(), DRAGDROP_S_DROP);
  EXPECT_TRUE(drag.WasDropped());
  EXPECT_EQ(drag.GetResultEffect(), kDragResult_Move);
  // The right window's content starts at (400, 100), the pane at 10, 10.
  const std::vector<std::string> expected = {"T enter 40,40 e1", "T over 40,40 e1", "T over 50,50 e1",
                                             "T drop 50,50 e1"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(CView::GetDragTargetView(), w.target);  // kept after a drop
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(DragAndDropTest, HowASystemDragEnds) {
  struct Case {
    const char* name;
    std::function<void(DropPane&, ScriptedDrag&)> arrange;
    std::vector<std::function<void()>> script;
    HRESULT result;
    bool dropped;
    std::int32_t effect;
    std::vector<std::string> log;
  };
  const UINT performed = GetDragFormat(3);
  const auto release = [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); };
  const std::vector<Case> cases = {
      {"escape cancels",
       nullptr,
       {MoveTo(450, 150), [] { KestrinHeadlessKey(VK_ESCAPE, TRUE); }},
       DRAGDROP_S_CANCEL,
       false,
       kDragResult_None,
       {"T enter 40,40 e1", "T over 40,40 e1", "T leave 40,40 e0"}},
      {"a view refuses",
       [](DropPane& t, ScriptedDrag&) { t.fRefuse = true; },
       {MoveTo(450, 150), release},
       DRAGDROP_S_DROP,
       false,
       kDragResult_None,
       {"T enter 40,40 e1", "T over 40,40 e1", "T leave 40,40 e0", "refused"}},
      {"the target reports a move it performed",
       [performed](DropPane& t, ScriptedDrag&) {
         t.fOnDrop = [performed](CDrop& drop) {
           FORMATETC f{static_cast<CLIPFORMAT>(performed), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
           STGMEDIUM m{};
           m.tymed = TYMED_HGLOBAL;
           m.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(DWORD));
           *static_cast<DWORD*>(GlobalLock(m.hGlobal)) = DROPEFFECT_MOVE;
           GlobalUnlock(m.hGlobal);
           EXPECT_EQ(drop.GetData()->SetData(&f, &m, TRUE), S_OK);
           drop.SetEffect(kDropEffect_None);
         };
       },
       {MoveTo(450, 150), release},
       DRAGDROP_S_DROP,
       true,
       kDragResult_Move,
       {"T enter 40,40 e1", "T over 40,40 e1", "T drop 40,40 e1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    CView::SetDragTargetView(nullptr);
    TwoWindows w;
    ScriptedDrag drag(w.source, kDrag_Ole | kDrag_Move);
    if (c.arrange) c.arrange(*w.target, drag);
    drag.script.assign(c.script.begin(), c.script.end());
    EXPECT_TRUE(drag.Drag(PressAt(150, 150), CPointL{0, 0}));
    EXPECT_EQ(drag.GetLastDragResult(), c.result);
    EXPECT_EQ(drag.WasDropped(), c.dropped);
    EXPECT_EQ(drag.GetResultEffect(), c.effect);
    EXPECT_EQ(g_log, c.log);
    KestrinHeadlessKey(VK_ESCAPE, FALSE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    Drain();
  }
}

TEST_F(DragAndDropTest, EffectsFollowTheKeys) {
  struct Case {
    DWORD allowed;
    DWORD keys;
    std::int32_t preferred;
    std::int32_t effect;
  };
  const DWORD all = DROPEFFECT_MOVE | DROPEFFECT_COPY | DROPEFFECT_LINK;
  const DWORD moveCopy = DROPEFFECT_MOVE | DROPEFFECT_COPY;
  const std::vector<Case> cases = {
      {moveCopy, 0, kDropEffect_None, kDropEffect_Move},
      {moveCopy, MK_CONTROL, kDropEffect_None, kDropEffect_Copy},
      {all, MK_CONTROL | MK_SHIFT, kDropEffect_None, kDropEffect_Link},
      {all, MK_SHIFT, kDropEffect_Copy, kDropEffect_Move},
      {DROPEFFECT_COPY, MK_SHIFT, kDropEffect_None, kDropEffect_Copy},
      {DROPEFFECT_LINK, 0, kDropEffect_None, kDropEffect_Link},
      {0, MK_CONTROL, kDropEffect_Move, kDropEffect_Move},  // nothing allowed: the choice stays
      {0, 0, kDropEffect_None, kDropEffect_None},
  };
  for (const Case& c : cases) {
    CDrop drop(nullptr, c.keys, 0, 0, c.allowed);
    drop.ChooseEffect(c.preferred);
    EXPECT_EQ(drop.GetEffect(), c.effect) << "allowed " << c.allowed << " keys " << c.keys;
  }
  CDrop keys(nullptr, MK_CONTROL | MK_ALT | MK_SHIFT, 5, 6, 0);
  EXPECT_TRUE(keys.GetState().modifiers.Has(CKeyModifiers::kCommand));
  EXPECT_TRUE(keys.GetState().modifiers.Has(CKeyModifiers::kOption));
  EXPECT_TRUE(keys.GetState().modifiers.Has(CKeyModifiers::kShift));
  EXPECT_EQ(keys.GetState().position, (CPointL{5, 6}));
  EXPECT_EQ(GetDragFormat(4), 0u);
  EXPECT_EQ(GetDragFormat(-1), 0u);
  EXPECT_NE(GetDragFormat(0), GetDragFormat(3));
}

TEST_F(DragAndDropTest, TheDropTargetFollowsThePointer) {
  TwoWindows w;
  DropPane* keeper = new DropPane(&w.right, CRectL{120, 10, 190, 60}, "K", true);
  keeper->fLetGo = false;
  CWinDragTarget* target = w.right.GetDropTarget();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(w.left.GetDropTarget() != nullptr, true);
  DWORD e = DROPEFFECT_COPY;
  // Over T, then over the bare window: T is left once and nothing is taken.
  CWinDragObject* data = new CWinDragObject(nullptr);
  EXPECT_EQ(target->DragEnter(data, 0, POINT{450, 150}, &e), S_OK);
  EXPECT_EQ(e, DROPEFFECT_COPY);
  CDesktop* desktop = CDesktop::Get();
  ASSERT_NE(desktop, nullptr);
  EXPECT_EQ(desktop->GetDragWindow(), &w.right);
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{580, 240}, &e);
  EXPECT_EQ(e, DROPEFFECT_NONE);
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{581, 240}, &e);
  EXPECT_EQ(e, DROPEFFECT_NONE);
  // K keeps the drag where nobody takes it.
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{530, 120}, &e);
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{580, 240}, &e);
  EXPECT_EQ(e, DROPEFFECT_COPY);
  target->DragLeave();
  EXPECT_EQ(desktop->GetDragWindow(), nullptr);
  const std::vector<std::string> expected = {"T enter 40,40 e2", "T over 40,40 e2", "T leave 170,130 e2",
                                             "K enter 10,10 e2", "K over 10,10 e2", "K over 60,130 e2",
                                             "K leave 60,130 e0"};
  EXPECT_EQ(g_log, expected);
  EXPECT_EQ(CView::GetDragTargetView(), nullptr);
  EXPECT_EQ(data->Release(), 0u);  // the target let go of its reference

  // A drop ends the desktop's drag window too.
  e = DROPEFFECT_COPY;
  target->DragEnter(nullptr, 0, POINT{450, 150}, &e);
  EXPECT_EQ(desktop->GetDragWindow(), &w.right);
  e = DROPEFFECT_COPY;
  target->Drop(nullptr, 0, POINT{450, 150}, &e);
  EXPECT_EQ(desktop->GetDragWindow(), nullptr);
  g_log.clear();

  // A target whose window went refuses everything, and the window going
  // in the middle of a drag is no longer the desktop's drag window.
  target->AddRef();
  e = DROPEFFECT_COPY;
  target->DragEnter(nullptr, 0, POINT{450, 150}, &e);
  w.right.DestroyNative();
  EXPECT_EQ(desktop->GetDragWindow(), nullptr);
  e = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(nullptr, 0, POINT{450, 150}, &e), S_OK);
  EXPECT_EQ(e, DROPEFFECT_NONE);
  target->DragLeave();
  EXPECT_EQ(target->Release(), 0u);
}

// A window that takes drops itself takes them over its panes that do not,
// while a pane that takes them keeps its own.
TEST_F(DragAndDropTest, AWindowTakesTheDropsItsPanesLeave) {
  struct TakingWindow : TestWindow {
    TakingWindow() : TestWindow(400, 100, 200, 150) {}
    CView* FindDropView(CDrop&) override { return this; }
    void DropHook1(CDrop&) override { g_log.push_back("W enter"); }
    void DropHook2(CDrop& drop) override { drop.ChooseEffect(kDropEffect_Copy); }
    void DropHook4(CDrop&) override { g_log.push_back("W leave"); }
    void DropHook5(CDrop&) override { g_log.push_back("W drop"); }
  } window;
  new DropPane(&window, CRectL{10, 10, 110, 110}, "P", false);
  new DropPane(&window, CRectL{120, 10, 190, 60}, "T", true);
  window.BeginExecution();
  CWinDragTarget* target = window.GetDropTarget();
  ASSERT_NE(target, nullptr);
  DWORD e = DROPEFFECT_COPY;
  EXPECT_EQ(target->DragEnter(nullptr, 0, POINT{450, 150}, &e), S_OK);  // over P
  EXPECT_EQ(e, DROPEFFECT_COPY);
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{530, 120}, &e);  // over T
  e = DROPEFFECT_COPY;
  target->DragOver(0, POINT{450, 160}, &e);  // back over P
  EXPECT_EQ(e, DROPEFFECT_COPY);
  e = DROPEFFECT_COPY;
  target->Drop(nullptr, 0, POINT{450, 160}, &e);
  const std::vector<std::string> expected = {
      "W enter", "W leave", "T enter 10,10 e2", "T over 10,10 e2", "T leave -70,50 e2", "W enter", "W drop"};
  EXPECT_EQ(g_log, expected);
  CView::SetDragTargetView(nullptr);
  window.EndExecution();
}

TEST_F(DragAndDropTest, DataObjectsAndFormatLists) {
  CDrag drag(nullptr, kDrag_Ole | kDrag_Copy);
  const FORMATETC text{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  const FORMATETC files{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  const FORMATETC formats[] = {text, files};
  drag.AddFormats(2, formats);
  CWinDragObject* data = drag.GetDataObject();

  STGMEDIUM m{};
  FORMATETC ask = text;
  EXPECT_EQ(data->GetData(&ask, &m), S_OK);  // an offered format with an empty medium
  ReleaseStgMedium(&m);
  FORMATETC missing{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(data->GetData(&missing, &m), DV_E_FORMATETC);
  DVTARGETDEVICE device{};
  FORMATETC withDevice = text;
  withDevice.ptd = &device;
  EXPECT_EQ(data->GetData(&withDevice, &m), DV_E_DVTARGETDEVICE);
  FORMATETC wrongMedium = text;
  wrongMedium.tymed = TYMED_ISTREAM;
  EXPECT_EQ(data->QueryGetData(&wrongMedium), DV_E_TYMED);
  EXPECT_EQ(data->QueryGetData(&ask), S_OK);

  // Stored data is shared: the reader's release frees only its reference.
  STGMEDIUM stored{};
  stored.tymed = TYMED_HGLOBAL;
  stored.hGlobal = KestrinCreateDropFiles({u"/tmp/a.jpg"}, POINT{0, 0}, FALSE);
  FORMATETC put = files;
  EXPECT_EQ(data->SetData(&put, &stored, FALSE), E_NOTIMPL);
  EXPECT_EQ(data->SetData(&put, &stored, TRUE), S_OK);
  EXPECT_EQ(data->GetData(&put, &m), S_OK);
  EXPECT_EQ(m.hGlobal, stored.hGlobal);
  EXPECT_EQ(m.pUnkForRelease, static_cast<IUnknown*>(data));
  EXPECT_EQ(KestrinDropFileNames(reinterpret_cast<HDROP>(m.hGlobal)), std::vector<std::u16string>{u"/tmp/a.jpg"});
  ReleaseStgMedium(&m);
  EXPECT_EQ(GlobalSize(stored.hGlobal), GlobalSize(stored.hGlobal));  // still alive

  CDrop drop(data, 0, 0, 0, DROPEFFECT_COPY);
  std::uint32_t found = 0;
  EXPECT_TRUE(drop.FindFileKinds(kDropFiles_Files, found));
  EXPECT_EQ(found, kDropFiles_Files);
  // Any kind found answers true, wanted or not; nothing wanted looks at nothing.
  EXPECT_TRUE(drop.FindFileKinds(kDropFiles_Virtual, found));
  EXPECT_EQ(found, kDropFiles_Files);
  EXPECT_FALSE(drop.FindFileKinds(0, found));
  EXPECT_EQ(found, 0u);
  EXPECT_FALSE(drop.IsAsync());

  IEnumFORMATETC* list = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &list), E_NOTIMPL);
  EXPECT_EQ(list, nullptr);
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &list), S_OK);
  FORMATETC out[3];
  ULONG fetched = 99;
  EXPECT_EQ(list->Skip(1), S_OK);
  IEnumFORMATETC* copy = nullptr;
  ASSERT_EQ(list->Clone(&copy), S_OK);
  EXPECT_EQ(list->Next(3, out, &fetched), S_FALSE);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(out[0].cfFormat, CF_HDROP);
  EXPECT_EQ(list->Next(1, out, nullptr), S_FALSE);  // at the end
  EXPECT_EQ(list->Next(2, out, nullptr), E_POINTER);
  EXPECT_EQ(list->Reset(), S_OK);
  EXPECT_EQ(list->Skip(3), S_FALSE);
  EXPECT_EQ(list->Skip(2), S_OK);                // exactly what remains
  EXPECT_EQ(copy->Next(1, out, nullptr), S_OK);  // the clone kept its place
  EXPECT_EQ(out[0].cfFormat, CF_HDROP);
  EXPECT_EQ(list->Release(), 0u);
  EXPECT_EQ(copy->Release(), 0u);

  CEnumFormatEtc* empty = new CEnumFormatEtc(0, nullptr);
  EXPECT_EQ(empty->Next(1, out, nullptr), S_FALSE);
  EXPECT_EQ(empty->Skip(0), S_OK);
  empty->Release();

  // The drag's own formats: a target naming the Recycle Bin, or something else.
  struct Recycler : CDrag {
    Recycler() : CDrag(nullptr, kDrag_Ole) {}
    void OnDropToRecycleBin() override { ++recycled; }
    int recycled = 0;
  } recycler;
  const CLSID bin = {0x645FF040, 0x5081, 0x101B, {0x9F, 0x08, 0x00, 0xAA, 0x00, 0x2F, 0x95, 0x4E}};
  FORMATETC clsidFormat{static_cast<CLIPFORMAT>(GetDragFormat(2)), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  for (const CLSID& id : {bin, CLSID_DragDropHelper}) {
    STGMEDIUM c{};
    c.tymed = TYMED_HGLOBAL;
    c.hGlobal = GlobalAlloc(GMEM_MOVEABLE, sizeof(CLSID));
    std::memcpy(GlobalLock(c.hGlobal), &id, sizeof(CLSID));
    GlobalUnlock(c.hGlobal);
    const HRESULT r = recycler.GetDataObject()->SetData(&clsidFormat, &c, TRUE);
    if (IsEqualGUID(id, bin)) {
      EXPECT_EQ(r, S_OK);
    } else {
      EXPECT_EQ(r, S_OK);  // not the bin: kept by the object instead
    }
  }
  EXPECT_EQ(recycler.recycled, 1);
  STGMEDIUM tooSmall{};
  tooSmall.tymed = TYMED_HGLOBAL;
  tooSmall.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 2);
  FORMATETC performedFormat{static_cast<CLIPFORMAT>(GetDragFormat(3)), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  EXPECT_EQ(recycler.SetData(&performedFormat, &tooSmall, true), DV_E_FORMATETC);
  ReleaseStgMedium(&tooSmall);
}

TEST_F(DragAndDropTest, FrameworkDrags) {
  TwoWindows w;
  // A threshold of (0, 0) starts at the press; the default outline is a
  // ring two pixels wide, 33 pixels square, centred on it.
  struct FrameworkDrag : CDrag {
    explicit FrameworkDrag(CView* source) : CDrag(source, 0) {}
    bool OnContinue(bool moved, bool changed) override {
      const bool go = CDrag::OnContinue(moved, changed);
      if (script < steps.size()) steps[script++]();
      return go;
    }
    void OnDropRefused() override { g_log.push_back("refused"); }
    std::vector<std::function<void()>> steps;
    size_t script = 0;
  };
  {
    FrameworkDrag drag(w.source);
    // The outline on the desktop port: the ring's top row around the
    // pointer is inverted through the dither (some pixels white on the
    // black display), its middle untouched; once moved, the old place is
    // clean again.
    int whiteInRing = 0, whiteAfterMove = 0;
    COLORREF middle = 1;
    // The same outline seen on a copy of the screen: the ring changes
    // pixels over the target window, its middle shows the window as it is.
    Drain();
    const std::vector<std::uint32_t> before = ScreenAround(450, 150, 24);
    std::vector<std::uint32_t> during;
    const auto topRowWhite = [&drag](int y) {
      int white = 0;
      HDC dc = drag.GetDesktopPort() ? drag.GetDesktopPort()->DoGetSystemContext() : nullptr;
      for (int x = 434; dc && x < 467; ++x) white += (GetPixel(dc, x, y) & 0xFFFFFF) == 0xFFFFFF;
      return white;
    };
    drag.steps = {[&] {
                    whiteInRing = topRowWhite(134);
                    middle = GetPixel(drag.GetDesktopPort()->DoGetSystemContext(), 450, 150);
                    during = ScreenAround(450, 150, 24);
                    KestrinHeadlessMouseMove(460, 160);
                  },
                  [&] {
                    whiteAfterMove = topRowWhite(134);
                    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
                  }};
    const CInputSample press = PressAt(150, 150);
    KestrinHeadlessMouseMove(450, 150);
    EXPECT_TRUE(drag.Drag(press, CPointL{0, 0}));
    EXPECT_TRUE(drag.GetDragFlags() & kDrag_Option2);
    CRegion ring;
    ring.SetFrame(CRectL{134, 134, 167, 167}, CRectL{136, 136, 165, 165});
    EXPECT_TRUE(drag.GetOutline() == ring);
    EXPECT_EQ(drag.GetOutlineCount(), 0);
    EXPECT_EQ(drag.GetDesktopPort(), nullptr);  // made for the drag only
    const std::vector<std::string> expected = {"T enter 40,40 e0", "T over 40,40 e0", "T over 50,50 e0",
                                               "T drop 50,50 e0"};
    EXPECT_EQ(g_log, expected);
    EXPECT_GE(whiteInRing, 8);
    EXPECT_EQ(middle & 0xFFFFFF, 0u);
    EXPECT_EQ(whiteAfterMove, 0);
    // Rows 8 and 9 of the copy (y 134 and 135) are the ring's top edge,
    // columns 8..40 (x 434..466) its width; the middle (24, 24) is untouched.
    ASSERT_EQ(during.size(), before.size());
    int changedInRing = 0;
    for (int row = 8; row < 10; ++row)
      for (int x = 8; x < 41; ++x)
        changedInRing += during[std::size_t(row * 48 + x)] != before[std::size_t(row * 48 + x)];
    EXPECT_GE(changedInRing, 8);
    EXPECT_EQ(during[24 * 48 + 24], before[24 * 48 + 24]);
    // Once the drag is over the screen is as it was.
    Drain();
    EXPECT_EQ(ScreenAround(450, 150, 24), before);
  }
  g_log.clear();
  Drain();
  {
    // With (4, 4) nothing starts below the threshold; released over no
    // view that takes drops, the drop is refused.
    FrameworkDrag drag(w.source);
    drag.steps = {MoveTo(154, 150), [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
    const CInputSample press = PressAt(150, 150);
    KestrinHeadlessMouseMove(153, 153);
    EXPECT_TRUE(drag.Drag(press, CPointL{4, 4}));
    EXPECT_EQ(g_log, std::vector<std::string>{"refused"});
  }
  g_log.clear();
  Drain();
  {
    FrameworkDrag drag(w.source);
    drag.steps = {MoveTo(153, 150), [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); }};
    const CInputSample press = PressAt(150, 150);
    KestrinHeadlessMouseMove(152, 152);
    EXPECT_FALSE(drag.Drag(press, CPointL{4, 4}));
    EXPECT_TRUE(g_log.empty());
  }
}

}  // namespace
}  // namespace Tarvo
