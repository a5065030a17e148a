// Entries, folders, volumes and the path services on a real disk, under a
// home folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CFileContainer.h"
#include "framework/core/files/CFilePort.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/files/CVolume.h"
#include "framework/core/files/PathServices.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"
#include "tests/framework/core/FilesTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"

namespace Tarvo {
namespace files_test {
namespace {

using kestrin::test::ScopedEnv;
using kestrin::test::TempFolder;
namespace fs = std::filesystem;

void Put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

CString Text(const std::string& native) { return CString(KestrinNativeToPath(native)); }

std::string Native(const CVolEntry& entry) {
  std::string native;
  EXPECT_TRUE(KestrinPathToNative(entry.GetPath().ToU16String(), native));
  return native;
}

class FilesTest : public ::testing::Test {
 protected:
  TempFolder fHome;
  ScopedEnv fHomeVar{"HOME", fHome.path()};
  ScopedEnv fData{"XDG_DATA_HOME", std::nullopt};
  ScopedEnv fConfig{"XDG_CONFIG_HOME", std::nullopt};
  ScopedEnv fTmp{"TMPDIR", fHome.path() + "/tmp"};
  std::string fRoot = fHome.path() + "/work";

  void SetUp() override {
    fs::create_directories(fRoot);
    fs::create_directories(fHome.path() + "/tmp");
  }
  void TearDown() override { KestrinClearWriteFault(); }
  CDirectory Root() const { return CDirectory(Text(fRoot)); }
};

TEST_F(FilesTest, EntriesAnswerFromTheDisk) {
  Put(fRoot + "/archive.tar.gz", "x");
  const CVolEntry file(Root(), CString("archive.tar.gz"));
  EXPECT_TRUE(file.Exists());
  EXPECT_TRUE(file.IsFile());
  EXPECT_FALSE(file.IsDirectory());
  EXPECT_EQ(file.GetName(), CString("archive.tar.gz"));
  EXPECT_EQ(file.GetBaseName(), CString("archive.tar"));
  EXPECT_EQ(file.GetExtension(), CString("gz"));
  EXPECT_EQ(file.GetFileType(), 0x677A0000u);
  EXPECT_GT(file.GetModificationTime(), 116444736000000000ull);
  EXPECT_EQ(file.GetDepth(), std::count(fRoot.begin(), fRoot.end(), '/') + 1);
  EXPECT_EQ(file.GetParent(), Root());

  struct Case {
    const char* name;
    const char* base;
    const char* extension;
    std::uint32_t type;
  } cases[] = {{".profile", ".profile", "", 0},
               {"x.lcpp", "x", "lcpp", 0x6C637070},
               {"x.jpeg2", "x", "jpeg2", 0},
               {"x.lcp", "x", "lcp", 0x6C637000}};
  for (const Case& c : cases) {
    CVolEntry entry;
    CPathBlock path;
    JoinPath(Root().GetPathBlock(), CString(c.name), false, path);
    entry.SetPathBlock(path);
    EXPECT_EQ(entry.GetBaseName(), CString(c.base)) << c.name;
    EXPECT_EQ(entry.GetExtension(), CString(c.extension)) << c.name;
    EXPECT_EQ(entry.GetFileType(), c.type) << c.name;
    EXPECT_FALSE(entry.Exists()) << "queries never throw for a missing entry";
    EXPECT_EQ(entry.GetCreationTime(), 0u);
  }

  const CVolEntry empty;
  EXPECT_FALSE(empty.Exists());
  EXPECT_TRUE(empty.GetPath().IsEmpty());
  EXPECT_TRUE(empty.GetName().IsEmpty());
  EXPECT_EQ(empty.GetDepth(), 0);
  EXPECT_EQ(empty.GetFileType(), 0u);

  CDirectory folder(Text(fRoot + "/"));
  CVolEntry withoutSlash;
  withoutSlash.SetPathBlock(CVolEntry(Text(fRoot)).GetPathBlock());
  EXPECT_EQ(folder, withoutSlash);
  EXPECT_NE(CVolEntry(Text(fRoot)), CVolEntry(Text(fRoot + "/.")));
  EXPECT_EQ(folder.GetName(), CString("work"));
  EXPECT_FALSE(CDirectory(Text("/")) == CDirectory()) << "the root is not the empty folder";

  EXPECT_EQ(test::SystemErrorOf([&] { CVolEntry(Root(), CString("missing")); }), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(test::SystemErrorOf([&] { CFile(Text(fRoot)); }), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(test::SystemErrorOf([&] { CFile(Root(), CString("missing"), false); }), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(test::SystemErrorOf([&] { CFile(Root(), CString("new.txt"), true); }), -1);
  EXPECT_TRUE(fs::is_regular_file(fRoot + "/new.txt"));
  CDirectory gone;
  CPathBlock gonePath;
  PathFromText(Text(fRoot + "/gone/"), gonePath);
  gone.SetPathBlock(gonePath);
  EXPECT_EQ(test::SystemErrorOf([&] { CFile(gone, CString("x"), true); }), ERROR_PATH_NOT_FOUND);

  CFileInfo info;
  EXPECT_TRUE(info.hidden);
  info.Fill(file);
  EXPECT_FALSE(info.hidden);
  EXPECT_EQ(info.size, 1u);
  EXPECT_FALSE(info.isDirectory);
}

TEST_F(FilesTest, LiteralsAreLocalisedNamesFromElsewhereAreNot) {
  Put(fHome.path() + "/x", "outside");
  fs::create_directories(fRoot + "/sub");
  // "../x" from a key's default text is a program's own choice...
  EXPECT_TRUE(EntryExists(CDirectory(Text(fRoot + "/sub")), "$$$/Test/Up=../../x"));
  // ...but a name that merely looks like a key stays a name.
  EXPECT_FALSE(EntryExists(CDirectory(Text(fRoot + "/sub")), CString("$$$/Test/Up=../../x")));
  EXPECT_TRUE(FindFile(Root(), "$$$/Test/Name=made.txt", *std::make_unique<CFile>(), true));
  EXPECT_TRUE(fs::exists(fRoot + "/made.txt"));
}

TEST_F(FilesTest, FoldersAreMadeListedAndChecked) {
  const CDirectory root = Root();
  const CDirectory made(root, CString("new"), true);
  EXPECT_TRUE(fs::is_directory(fRoot + "/new"));
  EXPECT_EQ(made.GetPath(), Text(fRoot + "/new/"));
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(root, CString("absent"), false); }), ERROR_DIRECTORY);
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(CDirectory(Text(fRoot + "/x/")), CString("y"), true); }),
            ERROR_DIRECTORY);
  Put(fRoot + "/plain", "");
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(Text(fRoot + "/plain")); }), ERROR_DIRECTORY);
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(root, CString("plain"), true); }), ERROR_ALREADY_EXISTS);
  CDirectory missingParent;
  missingParent.SetPathBlock(CDirectory(root, CString("gone"), true).GetPathBlock());
  fs::remove(fRoot + "/gone");
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(missingParent, CString("child"), true); }), ERROR_PATH_NOT_FOUND);

  EXPECT_TRUE(made.GetEntries().empty());
  EXPECT_TRUE(missingParent.GetEntries().empty());
  Put(fRoot + "/new/a", "");
  fs::create_directory(fRoot + "/new/b");
  std::vector<CString> names;
  for (const CVolEntry& entry : made.GetEntries()) names.push_back(entry.GetName());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<CString>{CString("a"), CString("b")}));

  EXPECT_TRUE(CDirectory(Text("/")).IsRoot());
  EXPECT_FALSE(made.IsRoot());
  EXPECT_FALSE(CDirectory().IsRoot());
  EXPECT_EQ(CDirectory(CFile(Text(fRoot + "/new/a"))), made);
  EXPECT_EQ(CDirectory(CVolEntry(Text(fRoot + "/new/a")), 2), root);
}

TEST_F(FilesTest, StandardFoldersFollowTheHomeAndXdgFolders) {
  EXPECT_EQ(CDirectory(kDirectory_Temporary).GetPath(), Text(fHome.path() + "/tmp/"));
  EXPECT_EQ(CDirectory(3), CDirectory(4));
  EXPECT_EQ(CDirectory(kDirectory_ApplicationData).GetPath(), Text(fHome.path() + "/.local/share/Kestrin/"));
  EXPECT_TRUE(fs::is_directory(fHome.path() + "/.local/share/Kestrin")) << "special folders are made";
  EXPECT_EQ(CDirectory(kDirectory_Documents).GetPath(), Text(fHome.path() + "/"));
  EXPECT_EQ(CDirectory(kDirectory_Desktop).GetPath(), Text(fHome.path() + "/Desktop/"));
  const CString cwd = Text(fs::current_path().string() + "/");
  EXPECT_EQ(CDirectory(0).GetPath(), cwd);
  EXPECT_EQ(CDirectory(13).GetPath(), cwd);
  EXPECT_EQ(CDirectory(kDirectory_System).GetPath(), CString("/usr/lib/"));

  // The temporary folder on a volume: itself when it lives there, else the
  // volume's root.
  const CVolume tempVolume{CVolEntry(CDirectory(kDirectory_Temporary))};
  EXPECT_EQ(CDirectory(tempVolume, kDirectory_Temporary), CDirectory(kDirectory_Temporary));

  ScopedEnv home("HOME", "relative");
  CPathBlock path;
  EXPECT_EQ(test::SystemErrorOf([&] { GetSpecialFolderPath(path, 0x1A, true); }), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(path.GetCount(), 0u);
}

TEST_F(FilesTest, VolumesAreFoundAndQueried) {
  const CVolume first(1, 0);
  EXPECT_EQ(PathToString(first.GetRoot()), CString("/"));
  EXPECT_TRUE(first.IsValid());
  EXPECT_GT(first.GetCapacity(), 0u);
  EXPECT_LE(first.GetFreeSpace(), first.GetCapacity());
  EXPECT_FALSE(first.IsEjectable());
  EXPECT_TRUE(first.GetRootDirectory().IsRoot());
  EXPECT_EQ(test::SystemErrorOf([] { CVolume(1, static_cast<std::uint32_t>(CountLogicalDrives())); }),
            ERROR_INVALID_DRIVE);
  EXPECT_EQ(test::SystemErrorOf([] { CVolume(1, static_cast<std::uint32_t>(CountLogicalDrives() - 1)); }), -1);

  CVolEntry relative;
  CPathBlock path;
  PathFromText(CString("relative/x"), path);
  relative.SetPathBlock(path);
  const CVolume none(relative);
  EXPECT_EQ(none.GetRoot().GetCount(), 1u);
  EXPECT_FALSE(none.IsValid());
  EXPECT_EQ(none.GetCapacity(), 0u);
  EXPECT_TRUE(none.GetName().IsEmpty());
  EXPECT_FALSE(CVolume() == first);
  EXPECT_TRUE(CVolume(Root()) == CVolume(Root()));
}

TEST_F(FilesTest, PathsResolveAndMakeFoldersTopDown) {
  CDirectory folder;
  EXPECT_FALSE(PathToDirectory(Text(fRoot + "/a/b/c"), folder, false));
  EXPECT_FALSE(fs::exists(fRoot + "/a"));
  ASSERT_TRUE(PathToDirectory(Text(fRoot + "/a/b/c"), folder, true));
  EXPECT_TRUE(fs::is_directory(fRoot + "/a/b/c"));
  EXPECT_EQ(folder.GetPath(), Text(fRoot + "/a/b/c/"));

  CFile file;
  ASSERT_TRUE(PathToFile(Text(fRoot + "/d/e/f.lcp"), file, true));
  EXPECT_TRUE(fs::is_regular_file(fRoot + "/d/e/f.lcp"));
  EXPECT_FALSE(PathToFile(Text(fRoot + "/a"), file, true)) << "a folder is no file";

  CString leaf;
  ASSERT_TRUE(ResolvePath(Text(fRoot + "/a/"), folder, leaf, false));
  EXPECT_EQ(folder, Root());
  EXPECT_EQ(leaf, CString("a"));
  ASSERT_TRUE(ResolvePath(CString("/"), folder, leaf, false));
  EXPECT_EQ(folder.GetPath(), CString("/"));
  EXPECT_TRUE(leaf.IsEmpty());
  ASSERT_TRUE(ResolvePath(CString("/usr"), folder, leaf, false));
  EXPECT_EQ(folder.GetPath(), CString("/"));
  EXPECT_EQ(leaf, CString("usr"));
  EXPECT_FALSE(ResolvePath(CString("noseparator"), folder, leaf, false));
  EXPECT_FALSE(ResolvePath(CString(""), folder, leaf, true));

  EXPECT_TRUE(PathExists(Text(fRoot)));
  EXPECT_TRUE(PathIsDirectory(Text(fRoot)));
  EXPECT_FALSE(PathIsFile(Text(fRoot)));
  EXPECT_TRUE(FileExists(Root(), CString("d/e/f.lcp")));
  EXPECT_TRUE(DirectoryExists(Root(), CString("a")));
  EXPECT_FALSE(EntryExists(CDirectory(), CString("work")));
  EXPECT_TRUE(EntryFromPath(Text(fRoot + "/missing")).GetPath().IsEmpty());
  EXPECT_EQ(DirectoryFromEntry(CVolEntry(Text(fRoot + "/a")), false).GetPath(), Text(fRoot + "/a/"));
  EXPECT_TRUE(FileFromEntry(CVolEntry(Text(fRoot + "/a")), false).GetPath().IsEmpty());

  const CFileLocation location(Text(fRoot + "/d/e/f.lcp"));
  EXPECT_TRUE(location.Exists());
  EXPECT_EQ(location.GetFullPath(), Text(fRoot + "/d/e/f.lcp"));
  EXPECT_EQ(location.GetExtension(), CString("lcp"));
  EXPECT_EQ(location.GetBaseName(), CString("f"));
}

TEST_F(FilesTest, FileUrlsAndShortcuts) {
  Put(fRoot + "/My Files.lcp", "");
  EXPECT_EQ(GetFileURL(CFile(Text(fRoot + "/My Files.lcp"))), CString("file://") + Text(fRoot + "/My%20Files.lcp"));
  CFile missing;
  EXPECT_TRUE(GetFileURL(missing).IsEmpty());
  Put(fRoot + "/x.LNK", "");
  Put(fRoot + "/.lnk", "");
  EXPECT_TRUE(IsShortcut(CFile(Text(fRoot + "/x.LNK"))));
  EXPECT_FALSE(IsShortcut(CFile(Text(fRoot + "/.lnk"))));
  EXPECT_FALSE(ResolveShortcut(CFile(Text(fRoot + "/x.LNK"))));
  EXPECT_GT(CountLogicalDrives(), 0);
  EXPECT_GT(GetCurrentFileTime(), 116444736000000000ull);
}

TEST_F(FilesTest, RecursiveDeleteRemovesLinksNotWhatTheyLeadTo) {
  TempFolder outside;
  Put(outside.path() + "/precious", "keep");
  fs::create_directories(fRoot + "/tree/sub/deeper");
  Put(fRoot + "/tree/sub/deeper/f", "x");
  fs::create_directory_symlink(outside.path(), fRoot + "/tree/sub/link");
  fs::create_directory_symlink(fHome.path(), fRoot + "/tree/home");
  fs::create_directory_symlink(fRoot + "/tree", fRoot + "/tree/sub/loop");
  fs::create_symlink(outside.path() + "/precious", fRoot + "/tree/filelink");

  CDirectory(Text(fRoot + "/tree")).DeleteEntry();
  EXPECT_FALSE(fs::exists(fs::symlink_status(fRoot + "/tree")));
  EXPECT_EQ(Get(outside.path() + "/precious"), "keep");
  EXPECT_TRUE(fs::exists(fRoot)) << "the home folder behind a link survives";

  // A link to a folder deleted as an entry goes by itself.
  fs::create_directory_symlink(outside.path(), fRoot + "/alone");
  CVolEntry(Text(fRoot + "/alone")).DeleteEntry();
  EXPECT_FALSE(fs::exists(fs::symlink_status(fRoot + "/alone")));
  EXPECT_EQ(Get(outside.path() + "/precious"), "keep");
  // So does one named as a folder, with a trailing separator.
  fs::create_directory_symlink(outside.path(), fRoot + "/asfolder");
  const CDirectory linked(Text(fRoot + "/asfolder"));
  EXPECT_TRUE(linked.IsSymbolicLink());
  CDirectory(linked).DeleteEntry();
  EXPECT_FALSE(fs::exists(fs::symlink_status(fRoot + "/asfolder")));
  EXPECT_EQ(Get(outside.path() + "/precious"), "keep");

  // A read-only file stops the delete with its error; the folder stays.
  fs::create_directories(fRoot + "/ro");
  Put(fRoot + "/ro/locked", "x");
  ::chmod((fRoot + "/ro/locked").c_str(), 0444);
  EXPECT_EQ(test::SystemErrorOf([&] { CDirectory(Text(fRoot + "/ro")).DeleteEntry(); }), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(fs::exists(fRoot + "/ro/locked"));
  EXPECT_EQ(test::SystemErrorOf([&] { CVolEntry(Text(fRoot + "/ro/locked")).RemoveEntry(); }), ERROR_ACCESS_DENIED);
  EXPECT_EQ(test::SystemErrorOf([&] {
              CVolEntry gone;
              CPathBlock path;
              PathFromText(Text(fRoot + "/nothing"), path);
              gone.SetPathBlock(path);
              gone.RemoveEntry();
            }),
            ERROR_FILE_NOT_FOUND);
}

TEST_F(FilesTest, CopiesTreesAndKeepsTargetsWhole) {
  fs::create_directories(fRoot + "/src/sub");
  Put(fRoot + "/src/a.lcp", "alpha");
  Put(fRoot + "/src/sub/b.lcp", std::string(3 << 20, 'b'));
  TempFolder outside;
  Put(outside.path() + "/big", "outside");
  fs::create_directory_symlink(outside.path(), fRoot + "/src/link");
  fs::create_directories(fRoot + "/dst");

  const CVolEntry copied =
      CopyEntry(CDirectory(Text(fRoot + "/src")), CDirectory(Text(fRoot + "/dst")), true, CString());
  EXPECT_EQ(copied.GetPath(), Text(fRoot + "/dst/src/"));
  EXPECT_EQ(Get(fRoot + "/dst/src/a.lcp"), "alpha");
  EXPECT_EQ(Get(fRoot + "/dst/src/sub/b.lcp").size(), 3u << 20);
  ASSERT_TRUE(fs::is_symlink(fRoot + "/dst/src/link")) << "a linked folder is copied as a link";
  EXPECT_EQ(fs::read_symlink(fRoot + "/dst/src/link"), outside.path());

  // Overwrite false keeps what is there.
  Put(fRoot + "/dst/kept.lcp", "old");
  EXPECT_TRUE(
      CopyEntry(CVolEntry(Text(fRoot + "/src/a.lcp")), CDirectory(Text(fRoot + "/dst")), false, CString("kept.lcp"))
          .GetPath()
          .IsEmpty());
  EXPECT_EQ(Get(fRoot + "/dst/kept.lcp"), "old");

  // A full disk part way leaves the target as it was and no stray file.
  KestrinSetWriteFault(1 << 20, ERROR_DISK_FULL);
  EXPECT_EQ(test::SystemErrorOf([&] {
              CopyEntry(CVolEntry(Text(fRoot + "/src/sub/b.lcp")), CDirectory(Text(fRoot + "/dst")), true,
                        CString("kept.lcp"));
            }),
            ERROR_DISK_FULL);
  KestrinClearWriteFault();
  EXPECT_EQ(Get(fRoot + "/dst/kept.lcp"), "old");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(fRoot + "/dst")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"kept.lcp", "src"}));

  // Copying into itself neither loops nor recurses without end.
  CopyDirectoryContents(CDirectory(Text(fRoot + "/src")), CDirectory(Text(fRoot + "/src")));
  CopyEntry(CDirectory(Text(fRoot + "/src")), CDirectory(Text(fRoot + "/src/sub")), true, CString());
  EXPECT_TRUE(fs::exists(fRoot + "/src/sub/src/a.lcp"));
  EXPECT_TRUE(fs::exists(fRoot + "/src/sub/src/sub/b.lcp"));
  EXPECT_FALSE(fs::exists(fRoot + "/src/sub/src/sub/src"));
}

TEST_F(FilesTest, ReplacingContentsGoesThroughTheOneAtomicWriter) {
  auto write = [&](const std::string& name, const std::string& bytes, bool readOnly = false) {
    ReplaceFileContents(
        Root(), CString(KestrinNativeToPath(name)),
        [&](CFilePort& port) { port.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size())); }, readOnly);
  };
  auto modeOf = [&](const std::string& name) {
    struct stat st {};
    return ::stat((fRoot + "/" + name).c_str(), &st) == 0 ? (st.st_mode & 0777) : 0u;
  };
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(fRoot)) found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  };

  write("a.lcp", "one");
  ASSERT_EQ(::chmod((fRoot + "/a.lcp").c_str(), 0640), 0);
  write("a.lcp", "two");
  EXPECT_EQ(Get(fRoot + "/a.lcp"), "two");
  EXPECT_EQ(modeOf("a.lcp"), 0640u) << "the old file's mode is kept";
  write("a.lcp", "three", true);
  EXPECT_EQ(modeOf("a.lcp"), 0440u) << "read-only drops the write bits only";

  // A fill that throws leaves the old content and no temporary.
  Put(fRoot + "/b.lcp", "old");
  EXPECT_THROW(ReplaceFileContents(Root(), CString("b.lcp"), [](CFilePort&) { throw CSystemError(ERROR_DISK_FULL); }),
               CSystemError);
  EXPECT_EQ(Get(fRoot + "/b.lcp"), "old");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.lcp", "b.lcp"}));

  // The longest name the folder takes still gets a temporary beside it.
  const std::string longest(NAME_MAX, 'n');
  write(longest, "long");
  EXPECT_EQ(Get(fRoot + "/" + longest), "long");
  EXPECT_EQ(names().size(), 3u);

  EXPECT_EQ(test::SystemErrorOf([&] { write("missing/c.lcp", "x"); }), ERROR_PATH_NOT_FOUND);
}

TEST_F(FilesTest, NamesThatAreNotUtf8RoundTrip) {
  const std::string odd = "r\xE9sum\xE9 \xFF.lcp";
  Put(fRoot + "/" + odd, "content");
  const std::vector<CVolEntry> entries = Root().GetEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Native(entries[0]), fRoot + "/" + odd);
  const CString name = entries[0].GetName();
  EXPECT_EQ(name.ToU16String(), KestrinNativeToPath(odd));
  const CFile again(Root(), name, false);
  CFilePort port(again, 0);
  char bytes[7];
  port.Read(bytes, 7);
  EXPECT_EQ(std::string(bytes, 7), "content");
  port.Close();
  const CVolEntry copy = CopyEntry(again, CDirectory(Root(), CString("copies"), true), false, CString());
  EXPECT_EQ(Get(fRoot + "/copies/" + odd), "content");
  CFile(copy).DeleteEntry();
  EXPECT_FALSE(fs::exists(fRoot + "/copies/" + odd));
}

}  // namespace
}  // namespace files_test
}  // namespace Tarvo
