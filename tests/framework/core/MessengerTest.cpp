/*
 * Checks how messages climb a tree of messengers and how the current target moves through that
 * tree. Node overrides write "name kind" entries into the shared gTrace, and the tests compare
 * this trace or ask CMessenger for the current target. ChainFixture clears the trace and installs
 * the process hooks before each of its tests, then removes the hooks afterwards. The last test
 * works on message objects and needs no tree.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/core/messaging/CMessage.h"
#include "framework/core/messaging/CMessenger.h"
#include "framework/core/messaging/CProcessHooks.h"

namespace Tarvo {
namespace {

std::vector<std::string> gTrace;

class Node : public virtual CMessenger {
 public:
  // With available = false the node is linked to its super but gets neither SetActive nor
  // SetEnabled.
  explicit Node(std::string name, CMessenger* super = nullptr, bool available = true) : fName(std::move(name)) {
    SetSuper(super);
    if (available) {
      SetActive(true);
      SetEnabled(true);
    }
  }
  // While this is a default CObjID the node declines every message; see Note.
  CObjID handles;
  bool refuseResign = false;

  bool HandleCommand(const CCommandMessage& m) override { return Note("command", m.GetID()); }
  bool HandleValue(const CValueMessage& m) override { return Note("value", m.GetID()); }
  bool HandleMenu(const CMenuMessage& m) override { return Note("menu", m.GetID()); }
  bool HandleKey(const CKeyboardMessage& m) override { return Note("key", m.GetID()); }
  bool HandleOther(const CMessage& m) override { return Note("other", m.GetID()); }
  bool CanResignTarget(bool) override { return !refuseResign; }
  void OnBecomeTarget() override { gTrace.push_back(fName + " target"); }
  void OnResignTarget() override { gTrace.push_back(fName + " resign"); }

 private:
  // Records before answering, so the trace also shows nodes that declined. Without the second
  // condition, a message carrying the default ID would count as handled by every node whose
  // handles is unset.
  bool Note(const char* kind, CObjID id) {
    gTrace.push_back(fName + " " + kind);
    return id == handles && handles != CObjID();
  }
  std::string fName;
};

struct ProcessHooks : CProcessHooks {
  CMessenger* top = nullptr;
  // Pointers kept for comparison only; the messengers behind them may already be destroyed.
  std::vector<CMessenger*> gone;
  CMessenger* GetProcessMessenger() override { return top; }
  void MessengerGone(CMessenger* m) override { gone.push_back(m); }
};

// A process object at the top of a small tree: process <- window <- pane <- field.
class ChainFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    gTrace.clear();
    hooks.top = &process;
    SetProcessHooks(&hooks);
  }
  // The hooks go first, so the destruction of field is not reported to them.
  void TearDown() override {
    SetProcessHooks(nullptr);
    field.reset();
  }
  // Members are destroyed in reverse order: each node goes before its super, and the hooks outlive
  // them all.
  ProcessHooks hooks;
  Node process{"process"};
  Node window{"window", &process};
  Node pane{"pane", &window};
  std::unique_ptr<Node> field = std::make_unique<Node>("field", &pane);
};

const CObjID kSave(CCommandRange{}, "test/messenger/save");
const CObjID kOther("test/messenger/other");

TEST_F(ChainFixture, ACommandClimbsToTheFirstHandler) {
  window.handles = kSave;
  EXPECT_TRUE(field->Dispatch(CCommandMessage(kSave)));
  // "process command" is missing because window returned true and ended the climb.
  EXPECT_EQ(gTrace, (std::vector<std::string>{"field command", "pane command", "window command"}));
  gTrace.clear();
  EXPECT_FALSE(field->Dispatch(CCommandMessage(kOther)));
  EXPECT_EQ(gTrace.back(), "process command");
}

TEST_F(ChainFixture, MessagesAreRoutedByTheirType) {
  field->Dispatch(CMenuMessage(kOther));
  field->Dispatch(CKeyboardMessage());
  // The ID is kOther and the payload kSave; routing goes by message class, so neither decides
  // which handler runs.
  field->Dispatch(CValMsg<CObjID>(nullptr, kOther, kSave));
  field->Dispatch(CScrollMessage(nullptr, kOther, {}, {}, {}, {}));
  // No node handles these messages, so each one leaves four entries, one per node from field up to
  // process. The first entries of the four climbs therefore stand at 0, 4, 8 and 12.
  EXPECT_EQ(gTrace[0], "field menu");
  EXPECT_EQ(gTrace[4], "field key");
  EXPECT_EQ(gTrace[8], "field value");
  EXPECT_EQ(gTrace[12], "field other");
}

TEST_F(ChainFixture, TheTargetMovesWithActivationAndEnablement) {
  ASSERT_TRUE(field->TakeTarget(false));
  EXPECT_EQ(CMessenger::GetCurrentTarget(), field.get());
  EXPECT_TRUE(pane.IsInTargetChain());
  EXPECT_TRUE(process.IsInTargetChain());
  EXPECT_EQ(pane.GetSubTarget(), field.get());
  // A target that becomes disabled hands over to its super, here pane.
  field->SetEnabled(false);
  EXPECT_EQ(CMessenger::GetCurrentTarget(), &pane);
  EXPECT_FALSE(field->IsInTargetChain());
  // Coming back below: the path remembered in the sub-targets is followed.
  field->SetEnabled(true);
  EXPECT_TRUE(window.BecomeTargetBelow(false));  // window is in the chain already
  // After both calls process is the only node above field that is still active and enabled, so the
  // target ends there.
  pane.SetActive(false);
  window.SetEnabled(false);
  EXPECT_EQ(CMessenger::GetCurrentTarget(), &process);
  EXPECT_TRUE(process.IsTarget());
}

TEST_F(ChainFixture, ARefusingTargetHoldsOnUnlessForced) {
  Node sibling("sibling", &pane);
  ASSERT_TRUE(field->TakeTarget(false));
  field->refuseResign = true;
  EXPECT_FALSE(CMessenger::CanCurrentTargetResign(false));
  // The refused attempt changes nothing and leaves no trace entry. Forcing overrides the answer of
  // CanResignTarget, but OnResignTarget still runs on field before sibling becomes target.
  EXPECT_FALSE(sibling.TakeTarget(false));
  EXPECT_EQ(CMessenger::GetCurrentTarget(), field.get());
  EXPECT_TRUE(sibling.TakeTarget(true));
  EXPECT_EQ(CMessenger::GetCurrentTarget(), &sibling);
  EXPECT_FALSE(field->IsInTargetChain());
  EXPECT_EQ(gTrace, (std::vector<std::string>{"field target", "field resign", "sibling target"}));
  sibling.SetActive(false);  // leave no dangling target behind
}

TEST_F(ChainFixture, DestroyingTheTargetLeavesTheProcessAsCurrent) {
  ASSERT_TRUE(field->TakeTarget(false));
  // Taken before the reset, since the address is needed afterwards to compare with what the hook
  // recorded.
  CMessenger* gone = field.get();
  field.reset();
  // Destruction makes the process messenger current, not the super as disabling does.
  EXPECT_EQ(CMessenger::GetCurrentTarget(), &process);
  EXPECT_EQ(pane.GetSubTarget(), nullptr);
  EXPECT_EQ(hooks.gone, std::vector<CMessenger*>{gone});
}

TEST_F(ChainFixture, FindByIDFindsItselfFirst) {
  pane.SetID(kOther);
  EXPECT_EQ(pane.FindByID(kOther), &pane);
  EXPECT_EQ(pane.FindByID(kSave), nullptr);
}

TEST(Messages, CopiesAreNeverQueuedAndSendersCanBeForgotten) {
  Node sender("sender");
  CCommandMessage queued(&sender, kSave);
  queued.SetQueued(true);
  const CCommandMessage copy(queued);
  EXPECT_FALSE(copy.IsQueued());
  CCommandMessage assigned;
  assigned = queued;
  EXPECT_FALSE(assigned.IsQueued());
  // Clone hands over a new object, which the unique_ptr owns; the cast shows that the clone keeps
  // its dynamic type.
  std::unique_ptr<CMessage> clone(queued.Clone());
  EXPECT_NE(dynamic_cast<CCommandMessage*>(clone.get()), nullptr);
  Node stranger("stranger");
  // ForgetSender clears the sender only when it is the given messenger, so a stranger has no
  // effect.
  clone->ForgetSender(&stranger);
  EXPECT_EQ(clone->GetSender(), &sender);
  clone->ForgetSender(&sender);
  EXPECT_EQ(clone->GetSender(), nullptr);
  // A default value message carries 1, not 0, and the default ID.
  const CValueMessage plain;
  EXPECT_EQ(plain.GetValue(), 1u);
  EXPECT_EQ(plain.GetID(), CObjID());
  CValMsg<std::uint32_t> typed(&sender, kOther, 42);
  std::unique_ptr<CMessage> typedClone(typed.Clone());
  EXPECT_EQ(static_cast<CValMsg<std::uint32_t>*>(typedClone.get())->GetTyped(), 42u);
}

}  // namespace
}  // namespace Tarvo
