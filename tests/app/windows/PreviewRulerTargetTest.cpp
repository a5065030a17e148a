// Where a ruler measurement goes in the application: the preferences decide
// between the prompt and the settings pane's screen dimension, the value
// lands in the shown group, and a refusal while generating is an alert.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/PreviewRulerTarget.h"
#include "tests/app/windows/SettingPaneHost.h"

namespace kst {
namespace {

class PreviewRulerTargetTest : public test::SettingPaneTestBase {};

TEST_F(PreviewRulerTargetTest, PreferencesDecideAndTheValueReachesTheShownGroup) {
  PreviewRulerTarget target(window_.get(), pane_);
  WorkProjectManager& preferences = WorkProjectManager::Get();
  const struct { bool show, use; } cases[] = {{true, false}, {false, true}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    preferences.ShowRulerPrompt = c.show;
    preferences.UseRulerMeasurement = c.use;
    EXPECT_EQ(target.PromptPreferred(), c.show);
    EXPECT_EQ(target.ApplyPreferred(), c.use);
  }
  // No application running profiles: not generating.
  EXPECT_FALSE(target.IsGenerating());
  Tarvo::CRectL frame;
  window_->GetWindowFrame(frame);
  EXPECT_EQ(target.OwnerPosition(), (Tarvo::CPointL{frame.left, frame.top}));

  // The measured value becomes the shown group's screen dimension, through
  // the field as if typed; out of range it is refused and the group keeps
  // its value, with the field's own alert.
  pane_->ShowGroup(group_);
  target.SetScreenDimension(41);
  EXPECT_EQ(group_->Setting.ImageDimension, 41);
  EXPECT_EQ(subGroup_->Setting.ImageDimension, 41);
  target.SetScreenDimension(1001);
  EXPECT_EQ(group_->Setting.ImageDimension, 41);

  // Without a settings pane a value goes nowhere.
  target.SetSettingPane(nullptr);
  target.SetScreenDimension(50);
  EXPECT_EQ(group_->Setting.ImageDimension, 41);

  target.RefuseMeasurement(
      "$$$/Project/ImagePreview/ProhibitUsingRuler/Message=Prohibit saving measured value when doing calibration");
  std::vector<std::string> boxes;
  for (const auto& box : host_.GetBoxes()) boxes.push_back(box.text.ToUTF8String());
  EXPECT_EQ(boxes, (std::vector<std::string>{"A value between 5 and 1000 is\rrequired.",
                                             "Prohibit saving measured value when doing calibration"}));
}

}  // namespace
}  // namespace kst
