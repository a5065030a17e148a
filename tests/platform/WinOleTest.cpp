// Drop-target registration, the modal drag loop over injected input,
// registered clipboard formats and media.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/WinGdi.h"
#include "platform/WinKernel.h"
#include "platform/WinOle.h"
#include "platform/WinUser.h"

namespace {

// Reference counting that tests can read.
template <class Interface>
class Counted : public Interface {
 public:
  // The out pointer is cleared on failure, so a caller never goes on with a stale value.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The count starts at 1 for the owner, and reaching zero deletes nothing, because these objects
  // live on the stack or in the fixture. Tests read the count afterwards to find references left
  // behind.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  ULONG refs = 1;
};

// A data object that offers no format at all. That is enough here, since the recording targets
// keep only its address and never ask for content.
class NullData : public Counted<IDataObject> {
 public:
  HRESULT GetData(FORMATETC*, STGMEDIUM*) override { return DV_E_FORMATETC; }
  HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
  HRESULT QueryGetData(FORMATETC*) override { return DV_E_FORMATETC; }
  HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
  HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
  HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC** out) override {
    *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
  HRESULT EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }
};

// Both targets write to this one list, so the order of calls across the two windows can be
// checked, such as A's leave before B's enter.
std::vector<std::string> g_trace;

// A target that records its calls and answers `answer` & the offered
// effects.
class RecordingTarget : public Counted<IDropTarget> {
 public:
  explicit RecordingTarget(std::string name) : name_(std::move(name)) {}
  // The effect comes in as what the source allows and goes out masked by the answer. With move and
  // copy offered (3) and copy answered (1), the result is 1.
  HRESULT DragEnter(IDataObject* data, DWORD keys, POINT p, DWORD* effect) override {
    Note("enter", keys, p);
    // Kept for comparing addresses only, so no reference is taken and the data object's count is
    // unaffected.
    seenData = data;
    *effect &= answer;
    return S_OK;
  }
  HRESULT DragOver(DWORD keys, POINT p, DWORD* effect) override {
    Note("over", keys, p);
    *effect &= answer;
    return S_OK;
  }
  HRESULT DragLeave() override {
    g_trace.push_back(name_ + " leave");
    return S_OK;
  }
  HRESULT Drop(IDataObject*, DWORD keys, POINT p, DWORD* effect) override {
    Note("drop", keys, p);
    *effect &= answer;
    return S_OK;
  }
  IDataObject* seenData = nullptr;
  DWORD answer = DROPEFFECT_NONE;

 private:
  // Builds entries such as "A over 20,20 L", with L for the left button and C for Control.
  // Expected traces must match this spacing exactly.
  void Note(const char* what, DWORD keys, POINT p) {
    g_trace.push_back(name_ + " " + what + " " + std::to_string(p.x) + "," + std::to_string(p.y) +
                      ((keys & MK_LBUTTON) ? " L" : "") + ((keys & MK_CONTROL) ? " C" : ""));
  }
  std::string name_;
};

// A source that plays one scripted input step each time it is asked
// whether to go on, and answers as a plain source does.
class ScriptedSource : public Counted<IDropSource> {
 public:
  std::deque<std::function<void()>> script;
  std::vector<DWORD> feedback;
  HRESULT failWith = S_OK;
  // The key state is passed by value, so a step run here cannot change the answer to this same
  // call. After a Release step the source still says go on, and the next call, which sees the
  // button up, answers drop. Once the script is empty the answers depend on the input alone.
  HRESULT QueryContinueDrag(BOOL escape, DWORD keys) override {
    if (!script.empty()) {
      // The step is taken off the queue before it runs, so it runs once even if it leads back into
      // this method.
      auto step = std::move(script.front());
      script.pop_front();
      step();
    }
    // Tested after the step, so a failing source still plays its first step before it reports the
    // error.
    if (failWith != S_OK) return failWith;
    if (escape) return DRAGDROP_S_CANCEL;
    return (keys & MK_LBUTTON) ? S_OK : DRAGDROP_S_DROP;
  }
  HRESULT GiveFeedback(DWORD effect) override {
    feedback.push_back(effect);
    // Leaves the cursor to the drag loop, which the cursor checks in the feedback test depend on.
    return DRAGDROP_S_USEDEFAULTCURSORS;
  }
};

// This and the next two helpers only build a closure. The input is injected when the scripted
// source runs it, inside the drag loop.
std::function<void()> MoveTo(int x, int y) {
  return [x, y] { KestrinHeadlessMouseMove(x, y); };
}
std::function<void()> Key(UINT vk, bool down) {
  return [vk, down] { KestrinHeadlessKey(vk, down ? TRUE : FALSE); };
}
std::function<void()> Release() {
  return [] { KestrinHeadlessMouseButton(VK_LBUTTON, FALSE); };
}

// Gives each test two visible windows, A's at the left and B's at the right, and puts the shared
// input state back afterwards. The targets are members, so they outlive the registrations that
// refer to them.
class WinOleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    KestrinHeadlessReset();
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"KestrinOleTestClass";
    RegisterClassW(&wc);
    g_trace.clear();
    // The windows cover x from 0 to 100 and from 200 to 300. Thus 10,10 lies in the left one,
    // 250,50 in the right one and 500,500 in neither.
    left_ = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{0, 0, 100, 100});
    right_ = Make(WS_POPUP | WS_VISIBLE, nullptr, RECT{200, 0, 300, 100});
    SetActiveWindow(left_);
    SetFocus(left_);
  }
  void TearDown() override {
    // Revoking comes before destroying so that the registration gives its reference back at once.
    // Windows without a target just return an error, which is ignored, and IsWindow skips those
    // already gone, such as a child destroyed with its parent.
    for (HWND h : created_) {
      RevokeDragDrop(h);
      if (IsWindow(h)) DestroyWindow(h);
    }
    // Only the initial reference may remain. A higher count means that a registration or a drag
    // kept one.
    EXPECT_EQ(a_.refs, 1u);
    EXPECT_EQ(b_.refs, 1u);
    KestrinHeadlessReset();
  }
  // The rectangle holds edges, while window creation wants a size: {200, 0, 300, 100} becomes 100
  // by 100 at 200,0. Windows made here are destroyed by TearDown.
  HWND Make(DWORD style, HWND parent, RECT r) {
    HWND h = CreateWindowExW(0, u"KestrinOleTestClass", u"", style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                             parent, nullptr, nullptr, nullptr);
    created_.push_back(h);
    return h;
  }
  // Presses the left button at a point and takes the input from the
  // queue, as a source's own press handling would have.
  static void PressAt(int x, int y) {
    KestrinHeadlessMouseMove(x, y);
    KestrinHeadlessMouseButton(VK_LBUTTON, TRUE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  // Targets for the two windows, registered by the tests that use them.
  void RegisterBoth(DWORD answerA, DWORD answerB) {
    a_.answer = answerA;
    b_.answer = answerB;
    ASSERT_EQ(RegisterDragDrop(left_, &a_), S_OK);
    ASSERT_EQ(RegisterDragDrop(right_, &b_), S_OK);
  }
  RecordingTarget a_{"A"};
  RecordingTarget b_{"B"};
  HWND left_ = nullptr;
  HWND right_ = nullptr;
  std::vector<HWND> created_;
};

TEST_F(WinOleTest, RegistrationAnswersWindowsErrors) {
  RecordingTarget& target = a_;
  EXPECT_EQ(RegisterDragDrop(left_, nullptr), E_INVALIDARG);
  EXPECT_EQ(RegisterDragDrop(nullptr, &target), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(reinterpret_cast<HWND>(0x7777), &target), DRAGDROP_E_INVALIDHWND);
  EXPECT_EQ(RegisterDragDrop(left_, &target), S_OK);
  // One reference is the target's own and the other belongs to the registration. The refused
  // second registration must not add a third.
  EXPECT_EQ(target.refs, 2u);
  EXPECT_EQ(RegisterDragDrop(left_, &target), DRAGDROP_E_ALREADYREGISTERED);
  EXPECT_EQ(target.refs, 2u);

  // A child without a target of its own leads to its parent's.
  HWND child = Make(WS_CHILD | WS_VISIBLE, left_, RECT{10, 10, 50, 50});
  IDropTarget* found = KestrinFindDropTarget(child);
  EXPECT_EQ(found, &target);
  // The lookup hands out a reference of its own, which has to be released or the count checks
  // below would be off by one.
  if (found) found->Release();
  EXPECT_EQ(KestrinFindDropTarget(right_), nullptr);

  EXPECT_EQ(RevokeDragDrop(left_), S_OK);
  EXPECT_EQ(target.refs, 1u);
  EXPECT_EQ(RevokeDragDrop(left_), DRAGDROP_E_NOTREGISTERED);
  EXPECT_EQ(RevokeDragDrop(nullptr), DRAGDROP_E_INVALIDHWND);

  // A destroyed window's target is let go.
  HWND doomed = Make(WS_POPUP, nullptr, RECT{0, 0, 10, 10});
  // The handle is destroyed while still registered, so the table holds a reference for a dead
  // window. Registering the left window afterwards drops it; otherwise the count below would be 3
  // instead of 2.
  ASSERT_EQ(RegisterDragDrop(doomed, &target), S_OK);
  DestroyWindow(doomed);
  EXPECT_EQ(RegisterDragDrop(left_, &target), S_OK);  // the table is swept here
  EXPECT_EQ(target.refs, 2u);
  RevokeDragDrop(left_);
}

// Each scripted step shows its effect one round later. The move to 20,20 is injected when the
// source is first asked, yet A is still entered at 10,10 and gets 20,20 as its first "over".
// Pressing Control at 250,50 gives B another call at an unchanged point.
TEST_F(WinOleTest, ADragBetweenTwoWindowsDrops) {
  RegisterBoth(DROPEFFECT_MOVE | DROPEFFECT_COPY, DROPEFFECT_COPY);
  NullData data;
  ScriptedSource source;
  source.script = {MoveTo(20, 20), MoveTo(250, 50), Key(VK_CONTROL, true), MoveTo(260, 60), Release()};
  PressAt(10, 10);
  // A value that no expected result equals, so the check shows that the loop really wrote the
  // effect.
  DWORD effect = 0xFF;
  EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_MOVE | DROPEFFECT_COPY, &effect), DRAGDROP_S_DROP);
  // The source allows move and copy but B accepts copy only, so copy is what the caller gets.
  EXPECT_EQ(effect, DROPEFFECT_COPY);
  const std::vector<std::string> expected = {"A enter 10,10 L",  "A over 20,20 L",    "A leave",
                                             "B enter 250,50 L", "B over 250,50 L C", "B over 260,60 L C",
                                             "B drop 260,60 C"};
  EXPECT_EQ(g_trace, expected);
  EXPECT_EQ(a_.seenData, &data);
  EXPECT_EQ(a_.refs, 2u);  // only the registration's reference is left
  EXPECT_EQ(b_.refs, 2u);
  EXPECT_EQ(data.refs, 1u);
  EXPECT_EQ(GetCapture(), nullptr);
  // Lifts the key that the script pressed and never released.
  KestrinHeadlessKey(VK_CONTROL, FALSE);
}

// Runs one drag per row and compares result, effect and trace. A refuses everything, so a release
// over it ends in a leave and not a drop, although the loop still returns DRAGDROP_S_DROP; the
// effect of none tells the caller that nothing happened. The failing source has an empty trace
// because it is asked before any target is entered.
TEST_F(WinOleTest, HowADragEnds) {
  struct Case {
    const char* name;
    std::vector<std::function<void()>> script;
    HRESULT failWith;
    HRESULT result;
    DWORD effect;
    std::vector<std::string> trace;
  };
  const std::vector<Case> cases = {
      {"escape cancels",
       {MoveTo(250, 50), Key(VK_ESCAPE, true)},
       S_OK,
       DRAGDROP_S_CANCEL,
       DROPEFFECT_NONE,
       {"A enter 10,10 L", "A leave", "B enter 250,50 L", "B leave"}},
      {"released over a refusing target",
       {MoveTo(40, 40), Release()},
       S_OK,
       DRAGDROP_S_DROP,
       DROPEFFECT_NONE,
       {"A enter 10,10 L", "A over 40,40 L", "A leave"}},
      {"released over the bare screen",
       {MoveTo(500, 500), Release()},
       S_OK,
       DRAGDROP_S_DROP,
       DROPEFFECT_NONE,
       {"A enter 10,10 L", "A leave"}},
      {"the source fails", {MoveTo(250, 50)}, E_FAIL, E_FAIL, DROPEFFECT_NONE, {}},
  };
  RegisterBoth(DROPEFFECT_NONE, DROPEFFECT_COPY);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_trace.clear();
    PressAt(10, 10);
    NullData data;
    ScriptedSource source;
    // The source uses up its script, so each row gets a fresh source and a copy of the steps.
    source.script.assign(c.script.begin(), c.script.end());
    source.failWith = c.failWith;
    DWORD effect = 0xFF;
    EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect), c.result);
    EXPECT_EQ(effect, c.effect);
    EXPECT_EQ(g_trace, c.trace);
    EXPECT_EQ(data.refs, 1u);
    // Rows may end with Escape or the button still down. Both are lifted and the queue is emptied,
    // or the next row would start with old input.
    KestrinHeadlessKey(VK_ESCAPE, FALSE);
    KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
}

TEST_F(WinOleTest, FeedbackCursorsAndQuit) {
  RegisterBoth(DROPEFFECT_NONE, DROPEFFECT_COPY | DROPEFFECT_MOVE);
  NullData data;
  ScriptedSource source;
  HCURSOR overA = nullptr;
  HCURSOR overB = nullptr;
  // Each cursor is read one step after the move that leads to it. The second step sees the cursor
  // set for A, which refuses, and the third sees the one for B, which accepts.
  source.script = {MoveTo(250, 50),
                   [&] {
                     overA = GetCursor();
                     KestrinHeadlessMouseMove(260, 60);
                   },
                   [&] {
                     overB = GetCursor();
                     PostQuitMessage(7);
                   }};
  PressAt(10, 10);
  DWORD effect = 0;
  // A quit message ends the drag as cancelled and is posted again.
  EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY | DROPEFFECT_MOVE, &effect), DRAGDROP_S_CANCEL);
  EXPECT_EQ(overA, LoadCursorW(nullptr, IDC_NO));
  EXPECT_EQ(overB, LoadCursorW(nullptr, IDC_ARROW));
  // One round over A and two over B, at 250,50 and 260,60, make three feedback calls.
  EXPECT_EQ(source.feedback, (std::vector<DWORD>{DROPEFFECT_NONE, DROPEFFECT_COPY | DROPEFFECT_MOVE,
                                                 DROPEFFECT_COPY | DROPEFFECT_MOVE}));
  MSG msg;
  bool quit = false;
  // Drains the whole queue and checks that the quit message came back with its exit code of 7.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
    if (msg.message == WM_QUIT) quit = msg.wParam == 7;
  EXPECT_TRUE(quit);
  KestrinHeadlessMouseButton(VK_LBUTTON, FALSE);

  EXPECT_EQ(DoDragDrop(nullptr, &source, DROPEFFECT_COPY, &effect), E_INVALIDARG);
  EXPECT_EQ(DoDragDrop(&data, nullptr, DROPEFFECT_COPY, &effect), E_INVALIDARG);
  EXPECT_EQ(DoDragDrop(&data, &source, DROPEFFECT_COPY, nullptr), E_INVALIDARG);
}

TEST_F(WinOleTest, RegisteredClipboardFormats) {
  const UINT group = RegisterClipboardFormatW(u"FileGroupDescriptorW");
  // Registered formats have identifiers from 0xC000 upwards, apart from predefined ones such as
  // CF_HDROP, which has no registered name and gives 0 below.
  EXPECT_GE(group, 0xC000u);
  EXPECT_EQ(RegisterClipboardFormatW(u"filegroupdescriptorw"), group);
  const UINT other = RegisterClipboardFormatW(u"Performed DropEffect");
  EXPECT_NE(other, group);
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
  EXPECT_EQ(RegisterClipboardFormatW(nullptr), 0u);
  WCHAR name[8];
  // Eight units hold seven characters and the terminator, so the name is cut to "FileGro" and 7 is
  // returned.
  EXPECT_EQ(GetClipboardFormatNameW(group, name, 8), 7);
  EXPECT_EQ(std::u16string(name), u"FileGro");
  EXPECT_EQ(GetClipboardFormatNameW(CF_HDROP, name, 8), 0);
}

TEST_F(WinOleTest, ReleasingMedia) {
  STGMEDIUM global{};
  global.tymed = TYMED_HGLOBAL;
  global.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 16);
  // The handle is saved because releasing the medium clears the field, and it is needed to ask
  // whether the block still exists.
  HGLOBAL block = global.hGlobal;
  ReleaseStgMedium(&global);
  EXPECT_EQ(global.tymed, static_cast<DWORD>(TYMED_NULL));
  EXPECT_EQ(global.hGlobal, nullptr);
  EXPECT_EQ(GlobalSize(block), 0u);  // freed

  // With a release object only that object is released; the data stays.
  NullData owner;
  STGMEDIUM shared{};
  shared.tymed = TYMED_HGLOBAL;
  shared.hGlobal = GlobalAlloc(GMEM_MOVEABLE, 16);
  block = shared.hGlobal;
  // This reference stands for the medium's own. Releasing the medium takes the count from 2 back
  // to 1.
  owner.AddRef();
  shared.pUnkForRelease = &owner;
  ReleaseStgMedium(&shared);
  EXPECT_EQ(owner.refs, 1u);
  EXPECT_EQ(GlobalSize(block), 16u);
  GlobalFree(block);
  ReleaseStgMedium(nullptr);

  // Starts as a non-null pointer so that the check below proves the failed call cleared it.
  void* object = &owner;
  EXPECT_EQ(CoCreateInstance(CLSID_DragDropHelper, nullptr, CLSCTX_INPROC_SERVER, IID_IDropTargetHelper, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  EXPECT_FALSE(IsEqualGUID(IID_IDropTarget, IID_IDropSource));
  EXPECT_EQ(IID_IDataObject.Data1, 0x0000010Eu);
}

}  // namespace
