/*
 * Checks how the application's names map to numbers and to view builders. Both tests register the
 * identifiers first, because looking up an unknown name also makes an identifier, and the zoom
 * range relies on its commands being numbered in one run. The fixed counts pin the name tables, so
 * adding a name means changing the count here.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/shell/AppIdentifiers.h"
#include "framework/windows/CViewBuilder.h"

namespace {

TEST(AppIdentifiers, ZoomCommandsAreConsecutiveAndNamesKeepTheirNumbers) {
  kst::RegisterApplicationIdentifiers();
  const auto commands = kst::CommandIdentifierNames();
  ASSERT_EQ(commands.size(), 36u);
  EXPECT_EQ(kst::MenuIdentifierNames().size(), 8u);
  EXPECT_EQ(kst::OtherIdentifierNames().size(), 115u);
  EXPECT_EQ(kst::FirstZoomCommand(), kst::CommandId("Project/Command/pItem_ZoomRatio_6"));
  EXPECT_EQ(kst::LastZoomCommand(), kst::CommandId("Project/Command/ZoomRatioFitView"));
  EXPECT_EQ(kst::LastZoomCommand().GetNumber() - kst::FirstZoomCommand().GetNumber(), 10u);
  // Indexes 25 to 35 are the 11 zoom commands, which agrees with the difference of 10 between the
  // first and last number.
  for (size_t i = 25; i < commands.size(); ++i) EXPECT_TRUE(kst::IsZoomCommand(kst::CommandId(commands[i])));
  EXPECT_FALSE(kst::IsZoomCommand(kst::CommandId("Project/Command/About")));
  // A command made later from another name lies outside the zoom range.
  EXPECT_FALSE(kst::IsZoomCommand(kst::CommandId("Project/Command/MadeLater")));
  // Registration order gives the numbers; a second registration repeats them.
  for (size_t i = 1; i < commands.size(); ++i)
    EXPECT_EQ(kst::CommandId(commands[i]).GetNumber(), kst::CommandId(commands[i - 1]).GetNumber() + 1);
  kst::RegisterApplicationIdentifiers();
  EXPECT_EQ(kst::ObjectId("Project/SettingPane"), kst::ObjectId("Project/SettingPane"));
  EXPECT_TRUE(kst::MenuId("Project/Menu/Help").InRange(Tarvo::CObjID::kMenuFirst, Tarvo::CObjID::kMenuLast));
  EXPECT_TRUE(
      kst::ObjectId("Project/Control/SettingPanel").InRange(Tarvo::CObjID::kGeneralFirst, Tarvo::CObjID::kGeneralLast));
  // A repeated name would collapse in the set and leave fewer than 115. Begin and end come from
  // two calls, which must return the same container.
  std::set<std::string> unique(kst::OtherIdentifierNames().begin(), kst::OtherIdentifierNames().end());
  EXPECT_EQ(unique.size(), 115u);
}

TEST(AppIdentifiers, EveryApplicationClassHasABuilder) {
  kst::RegisterApplicationIdentifiers();
  ASSERT_EQ(kst::ApplicationLayoutClassNames().size(), 22u);
  for (const char* name : kst::ApplicationLayoutClassNames()) EXPECT_NE(Tarvo::LookupBuilder(name), nullptr) << name;
  // An unknown name gives null, so the non-null checks above do tell something.
  EXPECT_EQ(Tarvo::LookupBuilder("NoSuchApplicationClass"), nullptr);
  EXPECT_FALSE(kst::UnsortedGroupName().ToUTF8String().empty());
  EXPECT_EQ(kst::UnsortedGroupName().ToUTF8String().find("$$$"), std::string::npos);
}

}  // namespace
