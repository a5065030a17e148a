/*
 * Puts two lens profiles and one unreadable file into a temporary folder, lets wz_lens_profile_db
 * write Index.dat for them, and reads that index back through a Python script run as its own
 * process. The script's tab-separated lines are parsed into entries and compared with what went
 * into the files, so the written layout is checked by a reader in another language.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "raw/lens/wz_lens_profile_db.h"
#include "raw/pipe/wz_file_system.h"
#include "tests/raw/lens/LensProfileFiles.h"
#include "tests/support/RunProgram.h"
#include "tests/support/TempFolder.h"

using namespace raw_lens_test;
namespace fs = std::filesystem;

namespace {

// Built from one "entry" line and the "field" lines after it; fields stays empty for a file that
// gave no profile.
struct ReadEntry {
  std::string path;
  uint64_t stored = 0, onDisk = 0;
  std::string md5;
  std::map<std::string, std::string> fields;
};

std::vector<ReadEntry> ReadWithStruct(const std::string& index, const std::string& output) {
  const std::string script = std::string(KESTRIN_SOURCE_DIR) + "/tests/data/raw/lens/read_lens_index.py";
  EXPECT_EQ(kestrin_test::RunProgram({"/usr/bin/python3", script, index}, output), 0) << kestrin_test::Slurp(output);
  std::vector<ReadEntry> entries;
  std::istringstream lines(kestrin_test::Slurp(output));
  std::string line;
  while (std::getline(lines, line)) {
    std::vector<std::string> parts;
    std::istringstream cells(line);
    std::string cell;
    while (std::getline(cells, cell, '\t')) parts.push_back(cell);
    // getline yields no cell after a final tab, so a field line with an empty value splits into
    // two parts. This adds the third, which the size check below needs.
    if (line.back() == '\t') parts.emplace_back();
    if (parts[0] == "entry" && parts.size() == 5) {
      entries.push_back({parts[1], std::stoull(parts[2]), std::stoull(parts[3]), parts[4], {}});
    } else if (parts[0] == "field" && parts.size() == 3 && !entries.empty()) {
      entries.back().fields[parts[1]] = parts[2];
    } else {
      ADD_FAILURE() << line;
    }
  }
  return entries;
}

TEST(LensProfileIndexPeerTest, IndexReadsWithAStructReaderOfTheLayout) {
  kestrin_test::TempFolder temp("kestrin-lensindex");
  wz_file_system_initialize();
  const ProfileFields second =
      With(With(BasicFields(), "ProfileName", "Zweite Fassung \xC3\xA4"), "SensorFormatFactor", "1.5");
  kestrin_test::WriteFile(temp / "One.lcp", PacketStart() + ElementItem(BasicFields()) + PacketEnd());
  fs::create_directories(temp / "Canon");
  kestrin_test::WriteFile(temp / "Canon/two.LCP",
                          PacketStart() + ElementItem(second, AlternatesElement({"231", "232"})) + PacketEnd());
  kestrin_test::WriteFile(temp / "Canon/unreadable.lcp", "not a profile");
  const auto folder = wz_new_directory_for_path(temp.Path().string());
  {
    // The scope ends the database's life before the script opens the index.
    wz_lens_profile_db db(wz_file_system::Get(), folder.get(), nullptr);
    ASSERT_TRUE(db.Refresh());
  }
  const std::vector<ReadEntry> entries = ReadWithStruct(temp / "Index.dat", temp / "struct.txt");
  ASSERT_EQ(entries.size(), 3u);
  // Path order, not the order of writing: "Canon/" sorts before "One.lcp", although One.lcp was
  // written first.
  EXPECT_EQ(entries[0].path, temp / "Canon/two.LCP");
  EXPECT_EQ(entries[1].path, temp / "Canon/unreadable.lcp");
  EXPECT_EQ(entries[2].path, temp / "One.lcp");
  for (const ReadEntry& e : entries) {
    SCOPED_TRACE(e.path);
    EXPECT_EQ(e.stored, e.onDisk);
    if (!e.fields.empty()) {
      EXPECT_EQ(e.fields.at("file_digest"), e.md5);
    }
  }
  EXPECT_TRUE(entries[1].fields.empty());
  const auto& two = entries[0].fields;
  EXPECT_EQ(two.size(), 19u);
  EXPECT_EQ(two.at("file_name"), "two.LCP");
  EXPECT_EQ(two.at("profile_name"), "Zweite Fassung \xC3\xA4");
  EXPECT_EQ(two.at("crop_factor"), "1.5");
  // The second of the alternates 231 and 232, so the suffix counts from zero.
  EXPECT_EQ(two.at("alt_lens_id1"), "232");
  EXPECT_EQ(entries[2].fields.at("is_raw"), "True");
  EXPECT_EQ(entries[2].fields.at("unique_model"), "");
  wz_file_system_terminate();
}

}  // namespace
