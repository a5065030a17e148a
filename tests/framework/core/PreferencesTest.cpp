/*
 * Checks that CProcess reads and writes preferences in both of its stores: registry values when
 * the last argument is true, files in the preferences folder when it is false. A CMemoryContainer
 * carries the bytes in both directions, and Fill and Bytes convert it from and to std::string. The
 * fixture redirects XDG_CONFIG_HOME before a test creates its process and puts the old value back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/core/data/CContainer.h"
#include "framework/core/process/CProcess.h"
#include "platform/WinRegistry.h"
#include "tests/framework/core/ProcessTestSupport.h"

namespace Tarvo {
namespace {

// Each test gets its own configuration folder, so registry values and
// preference files land in a scratch place.
class PreferencesTest : public test::ProcessTest {
 protected:
  void SetUp() override {
    test::ProcessTest::SetUp();
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may become invalid after setenv. The flag
    // keeps "unset" apart from "set but empty", so TearDown can restore either.
    fOld = old ? old : "";
    fHadOld = old != nullptr;
    // mkdtemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/kestrin-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    fFolder = pattern;
    setenv("XDG_CONFIG_HOME", fFolder.c_str(), 1);
  }
  void TearDown() override {
    if (fHadOld)
      setenv("XDG_CONFIG_HOME", fOld.c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(fFolder);
    test::ProcessTest::TearDown();
  }

  // The size is set first, so shorter bytes leave no tail of the earlier content.
  static void Fill(CMemoryContainer& data, const std::string& bytes) {
    data.SetSize(bytes.size());
    if (!bytes.empty()) data.WriteAt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
  }
  static std::string Bytes(CMemoryContainer& data) {
    std::string bytes(static_cast<std::size_t>(data.GetSize()), '\0');
    if (!bytes.empty()) data.ReadAt(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 0);
    return bytes;
  }

  std::string fFolder;
  std::string fOld;
  bool fHadOld = false;
};

TEST_F(PreferencesTest, RegistryValues) {
  CProcess process;
  CMemoryContainer data;
  const CString key("Software\\Kestrin\\Test");

  EXPECT_FALSE(process.ReadPreference(key, "Window", "", data, true));  // no key yet
  Fill(data, "");
  EXPECT_FALSE(process.WritePreference(key, "Window", "", data, true));  // empty writes nothing
  EXPECT_FALSE(process.ReadPreference(key, "Window", "", data, true));

  // The explicit length 3 keeps the zero byte in the middle; without it the string would end after
  // the first byte.
  Fill(data, std::string("\x01\x00\x02", 3));
  EXPECT_TRUE(process.WritePreference(key, "Window", "", data, true));
  // Eight bytes of old content show that a read replaces the data and does not just overwrite its
  // first three bytes.
  Fill(data, "leftover");
  EXPECT_TRUE(process.ReadPreference(key, "Window", "", data, true));
  // After a read the position is back at the start, so a caller can read on from there.
  EXPECT_EQ(data.GetPosition(), 0u);
  EXPECT_EQ(Bytes(data), std::string("\x01\x00\x02", 3));

  // A stored value of length 0 reads as a failure with empty data.
  HKEY handle = nullptr;
  // The empty value is created through the registry functions because WritePreference refuses
  // empty data.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Kestrin\\Test", 0, KEY_ALL_ACCESS, &handle), ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExW(handle, u"Empty", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  RegCloseKey(handle);
  Fill(data, "x");
  EXPECT_FALSE(process.ReadPreference(key, "Empty", "", data, true));
  EXPECT_EQ(data.GetSize(), 0u);
}

TEST_F(PreferencesTest, PreferenceFiles) {
  CProcess process;
  CMemoryContainer data;
  // A failed read must also clear what the container held before.
  Fill(data, "x");
  EXPECT_FALSE(process.ReadPreference("", "", "Missing.prefs", data, false));
  EXPECT_EQ(data.GetSize(), 0u);

  Fill(data, "first version, longer");
  EXPECT_TRUE(process.WritePreference("", "", "Kestrin.prefs", data, false));
  // Shorter than the 21 bytes already stored, so the later read shows that the file was replaced
  // as a whole, with no rest of the first version.
  Fill(data, "second");
  EXPECT_TRUE(process.WritePreference("", "", "Kestrin.prefs", data, false));
  Fill(data, "");
  EXPECT_TRUE(process.ReadPreference("", "", "Kestrin.prefs", data, false));
  EXPECT_EQ(Bytes(data), "second");

  CString folder;
  process.GetPreferencesFolder(folder);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.ToUTF8String())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "no temporary file is left behind";

  // Names that would reach outside the folder are refused.
  for (const char* name : {"", ".", "..", "../escape", "sub/name"}) {
    // Refilled for each name, so the size of 0 at the end shows that the refused read cleared the
    // data.
    Fill(data, "data");
    EXPECT_FALSE(process.WritePreference("", "", name, data, false)) << name;
    EXPECT_FALSE(process.ReadPreference("", "", name, data, false)) << name;
    EXPECT_EQ(data.GetSize(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(fFolder) / "escape"));
}

}  // namespace
}  // namespace Tarvo
