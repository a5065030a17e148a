// The odd-only and the range number fields: refused entries with their
// boxes, steps and commits as the owner hears them, and the silent cases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/windows/CustomEditNumber.h"
#include "app/windows/RangeEditNumber.h"
#include "framework/core/messaging/CDesktopHost.h"
#include "framework/core/messaging/CMessage.h"
#include "framework/windows/CWindow.h"
#include "platform/WinUser.h"

namespace kst {
namespace {

using Tarvo::CNumber;
using Tarvo::CObjID;
using Tarvo::CRectL;

// A shown, active root that records the number messages reaching it as
// "kind new previous start" and the boxes shown.
class Owner : public Tarvo::CWindow {
 public:
  Owner() : Tarvo::CWindow(Describe()) {
    KestrinHeadlessReset();
    Tarvo::SetDesktopHost(&host);
    BeginExecution();
    Show();
    ActivateView();
    SetForegroundWindow(GetHandle());
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  ~Owner() override {
    EndExecution();
    Tarvo::SetDesktopHost(nullptr);
  }
  static Tarvo::CWindowDescription Describe() {
    Tarvo::CWindowDescription d;
    d.features = Tarvo::kWin_CanTarget;
    d.kind = Tarvo::kWin_PlainToolPopup;
    d.placement = Tarvo::CWindowPlacement(Tarvo::kWinState_Normal, CRectL{0, 0, 300, 200});
    return d;
  }
  bool HandleValue(const Tarvo::CValueMessage& message) override {
    std::string line = std::to_string(message.GetValue());
    if (auto* n = dynamic_cast<const Tarvo::CValMsg<CNumber>*>(&message))
      for (const CNumber* v : {&n->GetNew(), &n->GetPrevious(), &n->GetStart()})
        line += " " + std::to_string(static_cast<long long>(std::lround(v->GetDouble())));
    log.push_back(line);
    return true;
  }
  std::vector<std::string> Take() { return std::exchange(log, {}); }
  // "title|text" of each box since the last call.
  std::vector<std::string> Boxes() {
    std::vector<std::string> out;
    for (const auto& b : host.GetBoxes()) out.push_back(b.title.ToUTF8String() + "|" + b.text.ToUTF8String());
    host.Reset();
    return out;
  }
  std::vector<std::string> log;
  Tarvo::CHeadlessDesktopHost host;
};

template <class Field>
Field* Make(Tarvo::CView* super, double value, double minimum, double maximum, double minor = 2,
            const char* id = "t/number", std::uint32_t textOptions = 0, std::uint32_t format = 0,
            CRectL frame = CRectL{0, 0, 100, 20}) {
  return new Field(super, frame, CRectL(1, 1, 1, 1), Tarvo::kView_Target, 0, id ? CObjID(id) : CObjID(), textOptions,
                   nullptr, 0, 0, format, format ? 2 : 0, value, minimum, maximum, minor, 10);
}

std::string Text(const Tarvo::CEditNumber* field) { return field->GetText().ToUTF8String(); }

TEST(ValidatedEditNumber, OddFieldRefusesEvenOutOfRangeAndFractions) {
  Owner owner;
  const std::string odd = "Invalid Number|An odd number is required.";
  const std::string range = "Out of Range|A number between 5 and 999 is required.";
  const struct {
    const char* typed;
    std::string box;
  } cases[] = {{"6", odd}, {"1001", range}, {"4", range}, {"7.5", odd}, {"9", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    auto* field = Make<CustomEditNumber>(&owner, 5, 5, 999, 2, "t/number", 0, Tarvo::CEditNumber::kNumber_Decimal);
    field->SetText(c.typed, false);
    owner.Take();
    const bool ok = field->Commit();
    const std::vector<std::string> boxes = owner.Boxes();
    if (c.box.empty()) {
      EXPECT_TRUE(ok);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(field->GetValue().GetDouble(), 9);
      EXPECT_EQ(owner.Take(), (std::vector<std::string>{"5 9 9 9"}));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(boxes, (std::vector<std::string>{c.box}));
      // The old value is back, all of it selected, and the owner heard
      // nothing.
      EXPECT_EQ(Text(field), "5");
      EXPECT_EQ(field->GetValue().GetDouble(), 5);
      EXPECT_TRUE(owner.Take().empty());
    }
    delete field;
  }
  // A negative odd number is not odd by the remainder's sign.
  auto* negative = Make<CustomEditNumber>(&owner, 5, -99, 999);
  EXPECT_EQ(negative->InvalidReason(CNumber(-7)), ValidatedEditNumber::kNotOdd);
  EXPECT_EQ(negative->InvalidReason(CNumber(-100)), ValidatedEditNumber::kOutOfRange);
}

TEST(ValidatedEditNumber, StepsReportCodeThree) {
  Owner owner;
  auto* field = Make<CustomEditNumber>(&owner, 5, 5, 999);
  field->StepBy(2);
  EXPECT_EQ(Text(field), "7");
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"3 7 5 5"}));
  field->SetValue(999);
  field->StepBy(2);
  EXPECT_EQ(field->GetValue().GetDouble(), 999);
  EXPECT_TRUE(owner.Take().empty());
  EXPECT_TRUE(owner.Boxes().empty());
  // An odd increment lands on even numbers: refused silently, yet reported.
  auto* one = Make<CustomEditNumber>(&owner, 5, 5, 999, 1, nullptr);
  one->StepBy(1);
  EXPECT_EQ(Text(one), "5");
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"3 5 5 5"}));
  // A step over an invalid entry restores the stored value first.
  field->SetValue(7);
  field->SetText("8", false);
  field->StepBy(2);
  EXPECT_EQ(Text(field), "7");
  EXPECT_EQ(owner.Boxes().size(), 1u);
  EXPECT_TRUE(owner.Take().empty());
}

TEST(ValidatedEditNumber, RangeFieldKeepsTheFocusAndTheValue) {
  Owner owner;
  auto* field = Make<RangeEditNumber>(&owner, 30, 1, 1000, 1, "t/size", 0, Tarvo::CEditNumber::kNumber_Decimal);
  auto* other = Make<RangeEditNumber>(&owner, 5, 5, 1000, 1, "t/other", 0, 0, CRectL{0, 30, 100, 50});
  ASSERT_TRUE(field->BecomeTarget(true));
  owner.Take();
  owner.Boxes();
  field->SelectAll();
  field->SetText("1500", false);
  EXPECT_FALSE(other->BecomeTarget(false));
  EXPECT_TRUE(field->IsTarget());
  EXPECT_EQ(owner.Boxes(), (std::vector<std::string>{"Out of Range|A value between 1 and 1000 is\rrequired."}));
  EXPECT_EQ(Text(field), "30");
  // A quiet change lets go and keeps the entry.
  field->SetText("1500", false);
  EXPECT_TRUE(field->CanResignTarget(true));
  EXPECT_EQ(Text(field), "1500");
  EXPECT_TRUE(owner.Boxes().empty());
  // The owner's out-of-range value is refused with the box; the odd field
  // is silent.
  field->SetValue(0);
  EXPECT_EQ(field->GetValue().GetDouble(), 30);
  EXPECT_EQ(owner.Boxes().size(), 1u);
  auto* odd = Make<CustomEditNumber>(&owner, 5, 5, 999);
  odd->SetValue(0);
  EXPECT_EQ(odd->GetValue().GetDouble(), 5);
  EXPECT_TRUE(owner.Boxes().empty());
  // Typing reports nothing: the value only changes by steps and commits.
  EXPECT_TRUE(owner.Take().empty());
}

TEST(ValidatedEditNumber, SilentRefusals) {
  Owner owner;
  // Hidden: no box, the stored value back, and the commit reported.
  auto* hidden = Make<RangeEditNumber>(&owner, 30, 1, 1000);
  hidden->Hide();
  hidden->SetText("1500", false);
  owner.Take();
  EXPECT_TRUE(hidden->Commit());
  EXPECT_EQ(Text(hidden), "30");
  EXPECT_TRUE(owner.Boxes().empty());
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"5 30 30 30"}));
  // The no-alert option.
  auto* quiet = Make<CustomEditNumber>(&owner, 5, 5, 999, 2, "t/quiet", Tarvo::CEditString::kEdit_NoRangeAlert);
  quiet->SetText("6", false);
  EXPECT_TRUE(quiet->Commit());
  EXPECT_EQ(Text(quiet), "5");
  EXPECT_TRUE(owner.Boxes().empty());
  owner.Take();
  // Without an id no commit is reported, but a step is.
  auto* anonymous = Make<CustomEditNumber>(&owner, 5, 5, 999, 2, nullptr);
  anonymous->SetText("9", false);
  EXPECT_TRUE(anonymous->Commit());
  EXPECT_TRUE(owner.Take().empty());
  anonymous->StepBy(2);
  EXPECT_EQ(owner.Take(), (std::vector<std::string>{"3 11 9 9"}));
}

}  // namespace
}  // namespace kst
