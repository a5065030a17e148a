// The structured records as independent programs see them: exiftool reads
// the same tree out of the XMP form, and a Python writer of the digest
// stream gives bytes whose md5sum is our fingerprint.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "dng/files/dng_xmp_toolkit.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_xmp.h"
#include "raw/local/wz_fingerprint_structured_writer.h"
#include "raw/local/wz_xmp_structured_writer.h"
#include "tests/raw/local/StructuredSettingsSupport.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"
#include "xmp/XMP_NamespaceTable.h"

namespace {

// "path=text" lines of exiftool -X -struct's elements below the record:
// element names joined by '/', list items numbered from 1 in their order.
std::vector<std::string> ExiftoolTree(const std::string& xml, const std::string& record) {
  // path and items grow and shrink together: items[i] counts the list items met so far directly
  // inside path[i]. At the second point the count of Points goes from 1 to 2 and the path becomes
  // Correction, Points, [2].
  std::vector<std::string> lines, path;
  std::vector<int> items;
  // Groups: closing slash, name, slash of an empty element, text up to the next tag. The
  // attributes are matched lazily, since a greedy match would swallow the slash of an empty
  // element.
  const std::regex token("<(/?)([A-Za-z0-9_:-]+)[^>]*?(/?)>([^<]*)");
  bool inside = false;
  for (auto it = std::sregex_iterator(xml.begin(), xml.end(), token); it != std::sregex_iterator(); ++it) {
    const bool closing = (*it)[1] == "/", empty = (*it)[3] == "/";
    std::string name = (*it)[2];
    const std::string text = (*it)[4];
    // A name without a prefix stays whole, because npos + 1 wraps to 0.
    name = name.substr(name.find(':') + 1);
    if (!inside) {
      inside = !closing && name == record;
      if (inside) path = {record}, items = {0};
      continue;
    }
    // Skipped on opening and closing alike, so the stacks stay balanced and li counts under the
    // property that holds the list.
    if (name == "Bag" || name == "Seq") continue;
    if (closing) {
      path.pop_back();
      items.pop_back();
      // The record's own closing tag empties the path; what follows it is not part of the tree.
      if (path.empty()) break;
      continue;
    }
    if (name == "li") name = "[" + std::to_string(++items.back()) + "]";
    path.push_back(name);
    items.push_back(0);
    const std::string trimmed = std::regex_replace(text, std::regex("^\\s+|\\s+$"), "");
    if (!trimmed.empty()) {
      std::string joined;
      // No slash goes before an index, which gives Points[1]/X and not Points/[1]/X.
      for (const std::string& p : path) joined += (joined.empty() || p[0] == '[' ? "" : "/") + p;
      lines.push_back(joined + "=" + trimmed);
    }
    // An empty element has no closing tag to pop it later.
    if (empty) path.pop_back(), items.pop_back();
  }
  // Fields may come in any order, while list order still counts through the item numbers.
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(StructuredSettingsPeer, ExiftoolShowsTheSameTree) {
  if (!dng_xmp_toolkit::IsInitialized()) dng_xmp_toolkit::InitializeSDK();
  dng_host host;
  wz_xmp xmp(host.Allocator());
  {
    wz_xmp_structured_writer w(xmp, kXMP_NS_WZS, "Correction");
    raw_local_test::Write(raw_local_test::Record(), w);
  }
  std::unique_ptr<dng_memory_block> block = xmp.Serialize(true);
  ASSERT_TRUE(block);
  kestrin_test::TempFolder folder("structured-peer");
  kestrin_test::WriteFile(folder / "record.xmp",
                          std::string(static_cast<const char*>(block->Buffer()), block->LogicalSize()));
  ASSERT_EQ(kestrin_test::RunProgram({"exiftool", "-X", "-struct", folder / "record.xmp"}, folder / "out.xml"), 0);
  // The record's 0.1234567 appears rounded to six decimals, and its note has CR LF turned into one
  // line feed and the tab removed.
  std::vector<std::string> expected = {
      "Correction/What=Correction/Test",
      "Correction/Note=line one\nline twotabbed",
      "Correction/Amount=0.123457",
      "Correction/Exposure=-1.500000",
      "Correction/Active=true",
      "Correction/Dabs[1]=d 0.250000 0.500000",
      "Correction/Dabs[2]=r 0.031250",
      "Correction/Dabs[3]=m",
      "Correction/Points[1]/X=0.100000",
      "Correction/Points[1]/Y=0.200000",
      "Correction/Points[2]/X=0.300000",
      "Correction/Points[2]/Y=0.400000",
      "Correction/Points[3]/X=0.500000",
      "Correction/Points[3]/Y=0.600000",
      "Correction/Clip/MaskValue=0.750000",
      "Correction/Clip/Inverted=false",
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ExiftoolTree(kestrin_test::Slurp(folder / "out.xml"), "Correction"), expected)
      << kestrin_test::Slurp(folder / "out.xml");
}

TEST(StructuredSettingsPeer, TheDigestStreamIsWhatAPythonWriterWrites) {
  dng_md5_printer printer;
  wz_fingerprint_structured_writer w(printer, "Test", "1");
  raw_local_test::Write(raw_local_test::Record(), w);
  // Room for 32 hex digits and the terminator.
  char ours[33];
  printer.Result().ToHexText(ours);
  kestrin_test::TempFolder folder("fingerprint-peer");
  ASSERT_EQ(kestrin_test::RunProgram({kestrin_test::kSystemPython,
                                      KESTRIN_TEST_DATA "/raw/structured_fingerprint_peer.py", folder / "stream"}),
            0);
  ASSERT_EQ(kestrin_test::RunProgram({"md5sum", folder / "stream"}, folder / "sum.txt"), 0);
  // md5sum prints 32 hex digits and then the file name. Its digits are lower case, so they are
  // raised to match ToHexText.
  std::string sum = kestrin_test::Slurp(folder / "sum.txt").substr(0, 32);
  std::transform(sum.begin(), sum.end(), sum.begin(), ::toupper);
  EXPECT_EQ(sum, std::string(ours));
}

}  // namespace
