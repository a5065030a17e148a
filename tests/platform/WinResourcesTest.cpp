/*
 * Checks how resources are found, loaded, enumerated and refused. A module from
 * KestrinCreateResourceModule starts with no entries; KestrinRegisterResources fills it from a
 * table, and the tests then read it back through the FindResourceW, LoadResource, LockResource and
 * SizeofResource chain. Several tests share one fixture module, while those that need an empty
 * module or their own entries create a new one. The last test turns to the running program's
 * module and compares it with the files on disk.
 */
#include "platform/WinResources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/WinKernel.h"

// Returns the table's first entry and writes the number of entries through count.
extern "C" const KestrinResourceEntry* KestrinPlatformTestResources(std::size_t* count);

namespace {

// The fixture table of tests/data/platform/resources on a module of its own.
HMODULE FixtureModule() {
  // The lambda runs on the first call and later calls return the same handle. Tests must not
  // register more entries on this module, because the enumeration test expects exact lists.
  static HMODULE module = [] {
    HMODULE m = KestrinCreateResourceModule();
    std::size_t count = 0;
    const KestrinResourceEntry* entries = KestrinPlatformTestResources(&count);
    KestrinRegisterResources(m, entries, count);
    return m;
  }();
  return module;
}

// Copies SizeofResource bytes rather than stopping at a null, so binary data compares whole. A
// failed lookup gives "<missing>", which keeps it distinct from the empty string of a zero-length
// resource.
std::string Load(HMODULE module, LPCWSTR name, LPCWSTR type) {
  HRSRC found = FindResourceW(module, name, type);
  if (!found) return "<missing>";
  HGLOBAL loaded = LoadResource(module, found);
  const auto* bytes = static_cast<const char*>(LockResource(loaded));
  return std::string(bytes, SizeofResource(module, found));
}

TEST(Resources, AreFoundByNameWithoutCaseAndByNumber) {
  HMODULE m = FixtureModule();
  EXPECT_EQ(Load(m, u"other.txt", u"zstr"), "second table");
  EXPECT_EQ(Load(m, u"OTHER.TXT", u"ZStr"), "second table");
  EXPECT_EQ(Load(m, u"mixed case NAME.bin", MAKEINTRESOURCEW(300)), "spaced \"name\"");
  EXPECT_EQ(Load(m, MAKEINTRESOURCEW(128), u"PNGF"), "\x89PNG fake image");
  EXPECT_EQ(Load(m, u"#128", u"pngf"), "\x89PNG fake image");  // "#n" is the number n
  EXPECT_EQ(Load(m, MAKEINTRESOURCEW(7), RT_RCDATA), "seven");
  EXPECT_EQ(Load(m, u"7", RT_RCDATA), "<missing>");  // without '#' it is a name
  // FindResourceExW takes the type before the name, FindResourceW the other way round. Both must
  // give the same handle, whatever the case of the letters and although a language is passed.
  EXPECT_EQ(FindResourceExW(m, u"ZStr", u"strings.TXT", MAKELANGID(0x07, 1)),
            FindResourceW(m, u"STRINGS.TXT", u"ZSTR"));
}

TEST(Resources, AnEmptyFileIsAResourceOfSizeZero) {
  HMODULE m = FixtureModule();
  HRSRC found = FindResourceW(m, u"empty.dat", RT_RCDATA);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(m, found), 0u);
  // The pointer must be non-null even with no bytes behind it, so that callers can tell an empty
  // resource from a failed load.
  EXPECT_NE(LockResource(LoadResource(m, found)), nullptr);
  EXPECT_FALSE(FreeResource(LoadResource(m, found)));
}

TEST(Resources, FailuresSetTheDocumentedCodes) {
  HMODULE m = FixtureModule();
  // The type is looked up before the name: in the first case both are absent and the type's code
  // is expected. The last case passes the address of this array as a module handle.
  struct {
    HMODULE module;
    LPCWSTR name, type;
    DWORD error;
  } cases[] = {
      {m, u"x", u"NOPE", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {m, u"nope.txt", u"ZStr", ERROR_RESOURCE_NAME_NOT_FOUND},
      {m, MAKEINTRESOURCEW(9), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {m, nullptr, u"ZStr", ERROR_INVALID_PARAMETER},
      {m, u"x", nullptr, ERROR_INVALID_PARAMETER},
      {KestrinCreateResourceModule(), u"x", u"ZStr", ERROR_RESOURCE_DATA_NOT_FOUND},
      {reinterpret_cast<HMODULE>(&cases), u"x", u"ZStr", ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Clearing the code first keeps an error left by the previous case from satisfying the check.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  // A resource handle of another module, or a made-up one, is refused.
  HRSRC other = FindResourceW(m, u"other.txt", u"ZStr");
  SetLastError(0);
  // The handle was found in the fixture module, so loading it through a new module must fail.
  EXPECT_EQ(LoadResource(KestrinCreateResourceModule(), other), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(SizeofResource(m, reinterpret_cast<HRSRC>(&cases)), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// A numeric identifier becomes "#" and its decimal value, as 7 becomes "#7". Other names are
// narrowed one unit at a time, which is right for ASCII names.
std::string Name(LPCWSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  std::string s;
  for (const WCHAR* p = name; *p; ++p) s.push_back(static_cast<char>(*p));
  return s;
}

// The param carries the address of the caller's vector, and TRUE asks for the next type.
BOOL CollectType(HMODULE, LPWSTR type, LONG_PTR param) {
  reinterpret_cast<std::vector<std::string>*>(param)->push_back(Name(type));
  return TRUE;
}

BOOL CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  reinterpret_cast<std::vector<std::string>*>(param)->push_back(Name(name));
  return TRUE;
}

// Counts its calls through param, and FALSE ends the enumeration.
BOOL StopAtFirst(HMODULE, LPWSTR, LONG_PTR param) {
  ++*reinterpret_cast<int*>(param);
  return FALSE;
}

TEST(Resources, EnumerateNamesFirstInUpperCaseThenNumbers) {
  HMODULE m = FixtureModule();
  std::vector<std::string> types;
  ASSERT_TRUE(EnumResourceTypesW(m, CollectType, reinterpret_cast<LONG_PTR>(&types)));
  // The type registered as ZStr comes back in upper case, and "#10" is RT_RCDATA.
  EXPECT_EQ(types, (std::vector<std::string>{"PNGF", "ZSTR", "#10", "#300"}));
  std::vector<std::string> names;
  ASSERT_TRUE(EnumResourceNamesW(m, u"zstr", CollectName, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::string>{"OTHER.TXT", "STRINGS.TXT"}));
  // CollectName appends, so the previous result has to go first.
  names.clear();
  ASSERT_TRUE(EnumResourceNamesW(m, RT_RCDATA, CollectName, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(names, (std::vector<std::string>{"EMPTY.DAT", "#7"}));

  int calls = 0;
  SetLastError(0);
  // A stop by the callback also returns FALSE; the error code is what tells it from a missing type
  // or an empty module.
  EXPECT_FALSE(EnumResourceTypesW(m, StopAtFirst, reinterpret_cast<LONG_PTR>(&calls)));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_ENUM_USER_STOP));
  EXPECT_FALSE(EnumResourceNamesW(m, u"none", CollectName, reinterpret_cast<LONG_PTR>(&names)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  EXPECT_FALSE(EnumResourceTypesW(KestrinCreateResourceModule(), CollectType, reinterpret_cast<LONG_PTR>(&types)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_DATA_NOT_FOUND));
}

TEST(Resources, ALaterRegistrationReplacesTheSameName) {
  HMODULE m = KestrinCreateResourceModule();
  static const unsigned char first[] = "first", second[] = "second";
  // The two entries differ just in letter case, so they share one key. The sizes 5 and 6 leave out
  // the closing null of each array.
  const KestrinResourceEntry entries[] = {{"ZStr", "a.txt", first, 5}, {"zstr", "A.TXT", second, 6}};
  KestrinRegisterResources(m, entries, 2);
  EXPECT_EQ(Load(m, u"a.txt", u"ZStr"), "second");
}

// Every file of resources/ must be on the program's module, byte for byte:
// this is what the string table and the layouts rely on.
TEST(Resources, TheProgramModuleHoldsTheResourcesFolder) {
  HMODULE program = GetModuleHandleW(nullptr);
  const std::filesystem::path root = std::filesystem::path(KESTRIN_SOURCE_DIR) / "resources";
  int checked = 0;
  // The iterator throws if the folder does not exist, so resources/ must be present even when it
  // holds nothing to check.
  for (const auto& typeDir : std::filesystem::directory_iterator(root)) {
    if (!typeDir.is_directory() || typeDir.path().filename().string()[0] == '.') continue;
    const std::string type = typeDir.path().filename().string();
    // The folder name is looked up below as a type name, so numbered types and RT_ folders are
    // left out: a folder "300" would be sought as the text "300", not as the number.
    if (type.rfind("RT_", 0) == 0 || std::isdigit(static_cast<unsigned char>(type[0]))) continue;
    for (const auto& file : std::filesystem::directory_iterator(typeDir.path())) {
      const std::string name = file.path().filename().string();
      if (!file.is_regular_file() || name[0] == '.' || std::isdigit(static_cast<unsigned char>(name[0]))) continue;
      std::ifstream in(file.path(), std::ios::binary);
      // Stream buffer iterators keep whitespace, and binary mode keeps line ends, so the bytes are
      // those on disk.
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      // Widening byte by byte is right for ASCII file names.
      std::u16string wideName(name.begin(), name.end()), wideType(type.begin(), type.end());
      for (auto& c : wideName) c = static_cast<char16_t>(std::tolower(c));  // lookups ignore case
      EXPECT_EQ(Load(program, wideName.c_str(), wideType.c_str()), bytes) << type << "/" << name;
      ++checked;
    }
  }
  // With nothing compared the test reports a skip rather than a pass.
  if (checked == 0) GTEST_SKIP() << "resources/ holds no named resources yet";
}

}  // namespace
