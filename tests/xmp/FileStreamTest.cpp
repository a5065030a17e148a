// Streams over files on disk: rewrites through a temporary beside the file,
// the file's mode kept, no temporary left behind, and safe updates that leave
// a file they did not change alone.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/RunProgram.h"
#include "tests/xmp/XMPTestSupport.h"
#include "xmp/XMPFiles_IO.h"
#include "xmp/XMP_Error.h"

using kestrin_test::Slurp;

namespace {

class FileStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrin-file-stream-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    path = dir + "/picture.jpg";
    { std::ofstream(path, std::ios::binary) << "old content"; }
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  static std::string ReadAll(XMPStream* stream) {
    stream->Seek(0, XMPStream::kSeekFromStart);
    std::string bytes(std::size_t(stream->Length()), '\0');
    stream->Read(bytes.data(), XMP_Uns32(bytes.size()), true);
    return bytes;
  }
  struct stat Stat() const {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
  }

  std::string dir, path;
};

TEST_F(FileStreamTest, RewriteGoesThroughATemporaryBesideTheFile) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    XMPFileStream stream(fd, path);
    // Discarded: the file as it was, the temporary gone.
    stream.DeriveTemp()->Write("abandoned", 9);
    ASSERT_EQ(Names().size(), 2u);
    EXPECT_EQ(Names()[0].rfind(".picture.jpg.~", 0), 0u) << Names()[0];
    stream.DeleteTemp();
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.jpg"});
    EXPECT_EQ(Slurp(path), "old content");

    const ino_t inode = Stat().st_ino;
    XMPStream* temp = stream.DeriveTemp();
    temp->Write("new content", 11);
    EXPECT_EQ(Slurp(path), "old content") << "whole until the rename";
    stream.AbsorbTemp();
    EXPECT_EQ(Slurp(path), "new content");
    EXPECT_NE(Stat().st_ino, inode);
    EXPECT_EQ(Stat().st_mode & 07777, 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"picture.jpg"});

    // The stream now stands for the new file, writable as before.
    EXPECT_EQ(ReadAll(&stream), "new content");
    stream.Write(" and more", 9);
    EXPECT_EQ(Slurp(path), "new content and more");
    EXPECT_TRUE(RaisesXMPError([&] { stream.AbsorbTemp(); }, kXMPErr_InternalFailure, "No temporary stream"));
  }
  close(fd);

  XMPFileStream anonymous(0);
  EXPECT_TRUE(
      RaisesXMPError([&] { anonymous.DeriveTemp(); }, kXMPErr_Unavailable, "No file path for a temporary stream"));
}

TEST_F(FileStreamTest, SafeUpdateReplacesOnlyWhatItChanged) {
  const struct stat before = Stat();
  XMP_SafeFileUpdate(path, [&](XMPStream* stream) { EXPECT_EQ(ReadAll(stream), "old content"); });
  EXPECT_EQ(Stat().st_ino, before.st_ino) << "nothing changed, nothing written";

  // A change and then a rewrite: only the rewrite reaches the file, with
  // the file's mode, and nothing is left beside it.
  XMP_SafeFileUpdate(path, [&](XMPStream* stream) {
    stream->Seek(0, XMPStream::kSeekFromStart);
    stream->Write("OLD", 3);
    EXPECT_EQ(ReadAll(stream), "OLD content");
    EXPECT_EQ(Slurp(path), "old content");
    XMPStream* temp = stream->DeriveTemp();
    temp->Write("rewritten", 9);
    stream->AbsorbTemp();
    EXPECT_EQ(ReadAll(stream), "rewritten");
    EXPECT_EQ(Slurp(path), "old content");
    EXPECT_EQ(Names().size(), 2u);
  });
  EXPECT_EQ(Slurp(path), "rewritten");
  EXPECT_NE(Stat().st_ino, before.st_ino);
  EXPECT_EQ(Stat().st_mode & 07777, 0640u);
  EXPECT_EQ(Names(), std::vector<std::string>{"picture.jpg"});
}

}  // namespace
