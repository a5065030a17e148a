/*
 * Checks the tables that turn key and modifier names into codes and back. One test copies both
 * tables out and takes each entry from name to code, to the printed name and to the code again.
 * The others try chosen names and modifier texts, among them unknown, empty and oddly spaced ones.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "framework/core/messaging/CKeyCommand.h"
#include "framework/core/messaging/CKeyNames.h"

namespace Tarvo {
namespace {

template <class Table>
std::map<std::string, std::uint32_t> Entries(CServiceT<Table>& service) {
  std::map<std::string, std::uint32_t> entries;
  // The name is built from its given length. emplace keeps the first value of a repeated name, so
  // the sizes checked below count distinct names.
  service.Get(true)->ForEach([&](const char* name, std::uint32_t length, std::uint32_t value) {
    entries.emplace(std::string(name, length), value);
    return true;
  });
  return entries;
}

TEST(KeyNames, EveryNameParsesAndEveryNamedCodePrintsBack) {
  const auto keys = Entries(GetKeyStrTableService());
  EXPECT_EQ(keys.size(), 159u);
  EXPECT_EQ(GetKeyStrTableService().Get(false)->GetBucketCount(), 1021);
  for (const auto& [name, code] : keys) {
    SCOPED_TRACE(name);
    const auto key = static_cast<std::int32_t>(code);
    EXPECT_EQ(KeyCodeFromName(CString(name.c_str())), key);
    const char* printed = KeyNameOf(key);
    ASSERT_NE(printed, nullptr);
    // Several names can share a code, as "space" and " " do with 1, so the printed name may be a
    // synonym. The codes are compared, not the texts.
    EXPECT_EQ(KeyCodeFromName(CString(printed)), key);
    // Only "none" and its synonyms, and the keypad's equal sign, have no key.
    EXPECT_EQ(KeyCodeToVirtualKey(key) == 255, key == 0 || key == 165);
  }
  EXPECT_EQ(KeyNameOf(168), nullptr);
  EXPECT_EQ(KeyNameOf(-1), nullptr);

  const auto modifiers = Entries(GetModStrTableService());
  EXPECT_EQ(modifiers.size(), 17u);
  for (const auto& [name, bits] : modifiers) {
    SCOPED_TRACE(name);
    EXPECT_EQ(ModifierFromName(CString(name.c_str())), bits);
    EXPECT_EQ(ModifierFromName(CString(ModifierNameOf(bits))), bits);
  }
}

TEST(KeyNames, LookUps) {
  struct Case {
    const char* name;
    std::int32_t key;
    std::uint32_t virtualKey;
  };
  // An unknown or empty name gives key 0 and virtual key 255. Different key codes may share a
  // virtual key: "0" is 49 and ")" is 59, yet both sit on '0'.
  const Case cases[] = {
      {"space", 1, 32},         {"SPACE", 1, 32},       {"sPaCe", 1, 32},     {" ", 1, 32},
      {" space", 0, 255},       {"", 0, 255},           {"nonsense", 0, 255}, {"f13", 112, 44},
      {"printscreen", 112, 44}, {"F1", 100, 112},       {"f12", 111, 123},    {"padequal", 165, 255},
      {"padenter", 167, 13},    {"return", 4, 13},      {"pad0", 159, 96},    {"pad9", 158, 105},
      {"0", 49, '0'},           {")", 59, '0'},         {"+", 82, 187},       {"verticalbar", 85, 220},
      {"help", 130, 45},        {"padclear", 166, 144}, {"Z", 35, 'Z'},       {"$$$/Test/KeyName=Tab", 3, 9},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyCodeFromName(CString(c.name)), c.key) << c.name;
    EXPECT_EQ(VirtualKeyFromName(CString(c.name)), c.virtualKey) << c.name;
  }
  EXPECT_STREQ(KeyNameOf(69), "period");
  EXPECT_STREQ(KeyNameOf(43), "4");
}

TEST(KeyNames, ModifierTexts) {
  using M = CKeyModifiers;
  struct Case {
    const char* text;
    std::uint32_t bits;
  };
  // Unknown or empty parts add no bits and do not stop the parse, so "hyper+shift" still gives
  // shift.
  const Case cases[] = {
      {"ctrl+shift", M::kControl | M::kShift},
      {"cmd+opt", M::kControl | M::kOption},
      {"ctrl+", M::kControl},
      {"", 0},
      {"+", 0},
      {"OSCmnd+Alternate+Shft", M::kControl | M::kOption | M::kShift},
      {"none+shift", M::kShift},
      {"ctrl + shift", 0},  // names match exactly: no spaces
      {"hyper+shift", M::kShift},
  };
  for (const Case& c : cases) EXPECT_EQ(ModifiersFromString(CString(c.text)).GetBits(), c.bits) << c.text;
}

}  // namespace
}  // namespace Tarvo
