/*
 * Runs the Save As dialog against queued user answers and checks what it hands back: whether it
 * saved, the folder and name, how often it was shown and which alerts came up. Answers must be
 * queued before Save is called, because Save runs the dialog until a name is accepted or the user
 * cancels. A refused name shows the dialog again and so needs a further answer; replies to Yes/No
 * questions wait in a queue of their own. The check for invalid characters is also tested
 * directly, without a dialog.
 */
#include "app/windows/SaveFileExt.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/windows/DialogTestFolder.h"

namespace kst {
namespace {

class SaveFileExtTest : public test::DialogTestFolder {
 protected:
  // A profile save dialog in the test folder (the dialog's usual flags unless set).
  struct Outcome {
    bool saved = false;
    std::string folder;
    std::string name;
    // Counts showings: 1 when the first name is accepted, 2 when one was refused and the dialog
    // came back.
    std::size_t dialogs = 0;
  };
  Outcome Save(bool confirmReplace, bool allowInvalid, const std::string& proposed = "proposed") {
    SaveFileExt dialog(nullptr, 0, 0);
    dialog.AddFilter(Filter("Camera Lens Profiles (*.lcp)", "lcp"));
    dialog.SetDirectory(Tarvo::CDirectory(Tarvo::CPathText(Tarvo::CString::FromUTF8(folder_))));
    dialog.SetConfirmReplace(confirmReplace);
    dialog.SetAllowInvalidNames(allowInvalid);
    Tarvo::CDirectory folder;
    // The name goes in as the proposal and comes out as the result; after a cancel it still holds
    // the proposal, while the folder stays empty.
    Tarvo::CString name = Tarvo::CString::FromUTF8(proposed);
    Outcome out;
    out.saved = dialog.Run(Tarvo::CFileFilter(), folder, name, nullptr);
    out.folder = folder.GetPath().ToUTF8String();
    out.name = name.ToUTF8String();
    // Taking the calls also clears the record, so a second Save in the same test counts only its
    // own showings.
    out.dialogs = KestrinTakeDialogCalls().size();
    return out;
  }
};

TEST_F(SaveFileExtTest, TheExtensionIsAppendedUnlessTheNameEndsInIt) {
  // Must exist for the last case, as a missing folder would be refused.
  std::filesystem::create_directory(folder_ + "/other");
  struct Case {
    std::string typed;
    std::string folder;
    std::string name;
  };
  // An ending that differs only in case counts as present, so "Lens.LCP" stays as typed. Another
  // extension is not replaced: "Lens.txt" becomes "Lens.txt.lcp".
  const Case cases[] = {
      {"Lens", folder_ + "/", "Lens.lcp"},
      {"Lens.LCP", folder_ + "/", "Lens.LCP"},
      {"mylcp", folder_ + "/", "mylcp.lcp"},
      {"Lens.txt", folder_ + "/", "Lens.txt.lcp"},
      {"Canon EOS 5D (EF 50mm) - RAW", folder_ + "/", "Canon EOS 5D (EF 50mm) - RAW.lcp"},
      // A full path typed into the name box saves there.
      {folder_ + "/other/Lens", folder_ + "/other/", "Lens.lcp"},
  };
  for (const Case& c : cases) {
    Answer(c.typed[0] == '/' ? c.typed : folder_ + "/" + c.typed);
    const Outcome out = Save(false, false);
    EXPECT_TRUE(out.saved) << c.typed;
    EXPECT_EQ(out.folder, c.folder) << c.typed;
    EXPECT_EQ(out.name, c.name) << c.typed;
    EXPECT_EQ(out.dialogs, 1u) << c.typed;
    EXPECT_TRUE(Boxes().empty()) << c.typed;
  }
}

TEST_F(SaveFileExtTest, RefusedNamesKeepTheDialogOpen) {
  // A folder that does not exist: the alert names it; the user then cancels.
  Answer(folder_ + "/missing/Lens");
  // Answers the second showing, which follows the alert.
  Cancel();
  Outcome out = Save(true, false);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.name, "proposed");  // untouched
  EXPECT_EQ(out.folder, "");
  EXPECT_EQ(out.dialogs, 2u);
  std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], folder_ + "/missing/\n Path does not exist. \n Please verify the correct path was given");

  // A question mark, then an acceptable name.
  Answer(folder_ + "/Le?ns");
  Answer(folder_ + "/Lens");
  out = Save(true, false);
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.name, "Lens.lcp");
  EXPECT_EQ(out.dialogs, 2u);
  boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The alert quotes the name with its extension already added, although only "Le?ns" was typed.
  EXPECT_EQ(boxes[0], "Le?ns.lcp\nThe above file name is invalid.");
}

TEST_F(SaveFileExtTest, ReplacingAsksOnlyWhenConfirmReplaceIsSet) {
  MakeFile("Lens.lcp");
  // No, then Yes.
  Answer(folder_ + "/Lens");
  Answer(folder_ + "/Lens");
  // No brings the dialog back, which uses up the second queued name; Yes then accepts it. Hence
  // two showings and two questions.
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  KestrinHeadlessQueueMessageBoxAnswer(IDYES);
  Outcome out = Save(true, false);
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.name, "Lens.lcp");
  EXPECT_EQ(out.dialogs, 2u);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Lens.lcp already exists. \n Do you want to replace it?");
  // Boxes has already taken both questions, so anything found here would be an extra one.
  const std::vector<KestrinMessageBoxCall> none = KestrinHeadlessTakeMessageBoxes();
  EXPECT_TRUE(none.empty());

  // Profile saves do not ask.
  Answer(folder_ + "/Lens");
  out = Save(false, false);
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.dialogs, 1u);
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(SaveFileExtTest, InvalidNamesMayBeAllowed) {
  // Allowed and nothing to replace: accepted as typed, for the caller to convert.
  Answer(folder_ + "/Le?ns");
  Outcome out = Save(true, true);
  EXPECT_TRUE(out.saved);
  EXPECT_EQ(out.name, "Le?ns.lcp");
  EXPECT_TRUE(Boxes().empty());

  // The converted name exists: asked about it; No keeps the dialog open.
  MakeFile("Le-ns.lcp");
  // The file looked for is the converted one: "?" becomes "-", giving "Le-ns.lcp", which was made
  // above. The same typed name passed without a question before that file existed.
  Answer(folder_ + "/Le?ns");
  Cancel();
  KestrinHeadlessQueueMessageBoxAnswer(IDNO);
  out = Save(true, true);
  EXPECT_FALSE(out.saved);
  EXPECT_EQ(out.dialogs, 2u);
  const std::vector<std::string> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            "The specified file name contains invalid characters and will be convertd to 'Le-ns.lcp', the target "
            "file already exists. \n Do you want to replace it?");
}

TEST(SaveFileExtNames, InvalidCharacters) {
  struct Case {
    const char* name;
    bool invalid;
  };
  // Two leading backslashes mark a network path, whose separators are accepted, while the one in
  // "a\b" is not. The other characters are still checked there, as "\\server\a?" shows. An empty
  // name has nothing invalid in it.
  const Case cases[] = {{"Lens.lcp", false},
                        {"a/b", true},
                        {"a\\b", true},
                        {"C:", true},
                        {"a*", true},
                        {"a?", true},
                        {"say \"x\"", true},
                        {"<a>", true},
                        {"a|b", true},
                        {"", false},
                        {"\\\\server\\share", false},
                        {"\\\\server\\a?", true},
                        {"(EF 50mm) - RAW", false}};
  for (const Case& c : cases)
    EXPECT_EQ(SaveFileExt::HasInvalidCharacters(Tarvo::CString::FromUTF8(c.name)), c.invalid) << c.name;
}

}  // namespace
}  // namespace kst
