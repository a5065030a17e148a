/*
 * Runs the file dialog against queued answers and checks both directions: the paths that come back
 * and the arguments zenity was given. A test queues an answer first, then calls Run, then takes
 * the recorded calls, which also empties the record. The buffer-too-small error is read from the
 * class rather than from a dialog, so it tells of the latest run.
 */
#include "app/windows/OpenFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/windows/DialogTestFolder.h"

namespace kst {
namespace {

using Paths = std::vector<std::string>;

// Plain strings let one comparison cover the files' number, order and duplicates.
Paths PathsOf(const std::vector<Tarvo::CFile>& files) {
  Paths paths;
  for (const Tarvo::CFile& f : files) paths.push_back(f.GetPath().ToUTF8String());
  return paths;
}

class OpenFilesTest : public test::DialogTestFolder {
 protected:
  // The dialog's filter arguments, in the order zenity got them.
  static Paths FilterArguments() {
    Paths filters;
    // The prefix is 14 characters long, so an argument starting "--file-filter=DNG Files |" has
    // its bar found at 23 and yields the 9 characters "DNG Files". Taking the calls empties the
    // record, so each use sees just the runs since the last one.
    for (const auto& call : KestrinTakeDialogCalls())
      for (const std::string& a : call)
        if (a.rfind("--file-filter=", 0) == 0) filters.push_back(a.substr(14, a.find(" |") - 14));
    return filters;
  }
};

TEST_F(OpenFilesTest, OneOrSeveralFilesComeBackWithTheirFullPaths) {
  // The space in the third name shows that a path is not split there.
  const std::string a = MakeFile("a.dng"), b = MakeFile("b.dng"), c = MakeFile("c dng.dng");
  OpenFiles dialog(nullptr, OpenFiles::kMultipleSelection, 0);
  std::vector<Tarvo::CFile> files;
  Answer(a);
  ASSERT_TRUE(dialog.Run(files));
  EXPECT_EQ(PathsOf(files), Paths{a});
  const auto calls = KestrinTakeDialogCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_NE(std::find(calls[0].begin(), calls[0].end(), "--multiple"), calls[0].end());

  // Appended after what the list held.
  KestrinHeadlessQueueDialogAnswers({KestrinNativeToPath(a), KestrinNativeToPath(b), KestrinNativeToPath(c)});
  ASSERT_TRUE(dialog.Run(files));
  // The first file appears twice: Run neither clears the list nor drops duplicates.
  EXPECT_EQ(PathsOf(files), (Paths{a, a, b, c}));
  EXPECT_FALSE(OpenFiles::LastErrorWasBufferTooSmall());

  // Drops the call of the second run, so that the count of one below belongs to the single dialog.
  KestrinTakeDialogCalls();
  // Without multiple selection zenity is not asked for several.
  OpenFiles single(nullptr, 0, 0);
  files.clear();
  Answer(b);
  ASSERT_TRUE(single.Run(files));
  EXPECT_EQ(PathsOf(files), Paths{b});
  const auto singleCalls = KestrinTakeDialogCalls();
  ASSERT_EQ(singleCalls.size(), 1u);
  EXPECT_EQ(std::find(singleCalls[0].begin(), singleCalls[0].end(), "--multiple"), singleCalls[0].end());
}

TEST_F(OpenFilesTest, AnswerBuffersBecomeFiles) {
  struct Case {
    const char* what;
    // Built with an explicit length, since the nulls inside would otherwise end the string early.
    std::u16string buffer;
    std::size_t offset;
    bool multiple;
    Paths expected;
  };
  // The offset is where the first file name starts. In "/x/y", null, "a" it is 5, just past the
  // null, so names are joined to the folder; in "/x/y/a" it is also 5, but a slash precedes it and
  // the first string is already the full path.
  const Case cases[] = {
      {"three at the root: no doubled separator", std::u16string(u"/\0a\0b\0c\0\0", 10), 2, true, {"/a", "/b", "/c"}},
      {"three in a folder", std::u16string(u"/x/y\0a\0b\0c\0\0", 13), 5, true, {"/x/y/a", "/x/y/b", "/x/y/c"}},
      {"one file in a multiple dialog", std::u16string(u"/x/y/a\0\0", 8), 5, true, {"/x/y/a"}},
      {"single selection takes the first string", std::u16string(u"/x/y\0a\0b\0\0", 11), 5, false, {"/x/y"}},
      {"nothing chosen", std::u16string(u"\0\0", 2), 0, true, {}},
  };
  for (const Case& c : cases) {
    std::vector<Tarvo::CFile> files;
    AppendChosenFiles(c.buffer.data(), c.buffer.size(), c.offset, c.multiple, files);
    EXPECT_EQ(PathsOf(files), c.expected) << c.what;
  }
}

TEST_F(OpenFilesTest, CancelAndFailureAreToldApart) {
  OpenFiles dialog(nullptr, OpenFiles::kMultipleSelection, 0);
  std::vector<Tarvo::CFile> files;
  Cancel();
  // Cancelling counts as success with no files, so a caller has to look at the list as well as the
  // result.
  EXPECT_TRUE(dialog.Run(files));
  EXPECT_TRUE(files.empty());
  EXPECT_FALSE(OpenFiles::LastErrorWasBufferTooSmall());

  // More names than the dialog's buffer holds.
  std::vector<std::u16string> many;
  // Forty names of 240 characters come to 9,600 before the folder is added to each. They are only
  // names; no such files are made.
  for (int i = 0; i < 40; ++i) many.push_back(KestrinNativeToPath(folder_ + "/" + std::string(240, 'a' + i % 26)));
  KestrinHeadlessQueueDialogAnswers(many);
  EXPECT_FALSE(dialog.Run(files));
  EXPECT_TRUE(files.empty());
  EXPECT_TRUE(OpenFiles::LastErrorWasBufferTooSmall());

  // A later success clears the error.
  Answer(MakeFile("one.tif"));
  EXPECT_TRUE(dialog.Run(files));
  EXPECT_FALSE(OpenFiles::LastErrorWasBufferTooSmall());
}

TEST_F(OpenFilesTest, TheRememberedFilterOpensTheNextDialog) {
  const std::string image = MakeFile("x.tif");
  // Both dialogs get the same filters in the same order, so a different order in the arguments can
  // come only from SetFileFilter.
  auto makeDialog = [](OpenFiles& dialog) {
    dialog.AddFilter(Filter("DNG Files", "dng"));
    dialog.AddFilter(Filter("JPEG Files", "jpg"));
    dialog.AddFilter(Filter("TIFF Files", "tif"));
  };
  OpenFiles first(nullptr, OpenFiles::kMultipleSelection, 0);
  makeDialog(first);
  EXPECT_TRUE(first.GetFileFilter().GetName().IsEmpty());
  std::vector<Tarvo::CFile> files;
  Answer(image);
  ASSERT_TRUE(first.Run(files));
  EXPECT_EQ(FilterArguments(), (Paths{"DNG Files", "JPEG Files", "TIFF Files"}));  // none remembered: the first
  // The dialog program does not say which filter the user left shown (a
  // TIFF came back through the DNG one): none is claimed.
  EXPECT_TRUE(first.GetFileFilter().GetName().IsEmpty());

  // The caller carries the user's filter over; the copy is the dialog's own.
  Tarvo::CFileFilter tiff = Filter("TIFF Files", "tif");
  OpenFiles second(nullptr, OpenFiles::kMultipleSelection, 0);
  makeDialog(second);
  second.SetFileFilter(tiff);
  // Renaming after the hand-over would show through if the dialog had kept a reference.
  tiff.SetName(Tarvo::CString("changed"));
  EXPECT_EQ(second.GetFileFilter().GetName().ToUTF8String(), "TIFF Files");
  Answer(image);
  ASSERT_TRUE(second.Run(files));
  // The remembered filter moves from third to first and is not listed twice; the others keep their
  // order.
  EXPECT_EQ(FilterArguments(), (Paths{"TIFF Files", "DNG Files", "JPEG Files"}));
  // Run leaves no filter set, even one the caller gave, so it has to be set again for another run.
  EXPECT_TRUE(second.GetFileFilter().GetName().IsEmpty());
}

}  // namespace
}  // namespace kst
