#include "framework/core/files/CFilePort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/core/files/CFileContainer.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/messaging/CException.h"
#include "platform/WinFile.h"
#include "tests/framework/core/FilesTestSupport.h"
#include "tests/platform/PlatformTestSupport.h"

namespace Tarvo {
namespace {

using kestrin::test::TempFolder;

class FilePortTest : public ::testing::Test {
 protected:
  TempFolder fTemp;
  CFile Make(const std::string& name, const std::string& bytes) {
    std::ofstream(fTemp.path() + "/" + name, std::ios::binary) << bytes;
    return CFile(CString(KestrinNativeToPath(fTemp.path() + "/" + name)));
  }
  std::string Contents(const std::string& name) {
    std::ifstream in(fTemp.path() + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void TearDown() override { KestrinClearWriteFault(); }
};

TEST_F(FilePortTest, OpensWithSharingAndFailsClosed) {
  const CFile file = Make("f", "0123456789");
  CFile missing;
  missing.SetPathBlock(file.GetPathBlock());
  CPathBlock path = file.GetPathBlock();
  path.InsertAt(PathLength(path), u'x');
  missing.SetPathBlock(path);
  CFilePort port;
  EXPECT_EQ(test::SystemErrorOf([&] { port.Open(missing, 0); }), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(port.IsOpen());

  CFilePort reader(file, 0);
  CFilePort writer(file, 1);  // the reader shares writing
  EXPECT_EQ(test::SystemErrorOf([&] { CFilePort(file, 1); }), ERROR_SHARING_VIOLATION);
  EXPECT_EQ(test::SystemErrorOf([&] { reader.Write("x", 1); }), ERROR_ACCESS_DENIED);
  reader.Close();
  reader.Close();
  EXPECT_FALSE(reader.IsOpen());
  EXPECT_EQ(test::SystemErrorOf([&] { reader.GetSize(); }), ERROR_INVALID_HANDLE);
}

TEST_F(FilePortTest, ReadsAndWritesWholeOrThrow) {
  const CFile file = Make("f", "0123456789");
  CFilePort port(file, 1);
  EXPECT_EQ(port.GetSize(), 10u);
  char bytes[4] = {'?', '?', '?', '?'};
  port.ReadAt(bytes, 3, 2);
  EXPECT_EQ(std::string(bytes, 3), "234");
  EXPECT_EQ(port.GetPosition(), 5);
  port.ReadRelative(bytes, 2, 2);
  EXPECT_EQ(std::string(bytes, 2), "78");

  // The end: count 0 does nothing, count 1 is 38; a read the file cannot
  // fill is 38 too rather than stale bytes.
  port.SetReadPosition(10);
  port.Read(bytes, 0);
  EXPECT_EQ(test::SystemErrorOf([&] { port.Read(bytes, 1); }), ERROR_HANDLE_EOF);
  EXPECT_EQ(test::SystemErrorOf([&] { port.ReadAt(bytes, 4, 8); }), ERROR_HANDLE_EOF);

  port.WriteAt("AB", 2, 0);
  port.WriteRelative("Z", 1, 1);
  EXPECT_EQ(port.GetPosition(), 4);
  port.SetSize(0);
  EXPECT_EQ(port.GetPosition(), 0);
  EXPECT_EQ(port.GetSize(), 0u);
  port.Write("new", 3);

  KestrinSetWriteFault(2, ERROR_DISK_FULL);
  EXPECT_EQ(test::SystemErrorOf([&] { port.Write("full", 4); }), ERROR_DISK_FULL);
  KestrinClearWriteFault();
  port.Close();
  EXPECT_EQ(Contents("f"), "newfu");
}

TEST_F(FilePortTest, SizesOfFourGigabytesLessOne) {
  const CFile file = Make("big", "");
  CFilePort port(file, 1);
  port.SetSize(0xFFFFFFFFull);
  EXPECT_EQ(port.GetSize(), 0xFFFFFFFFull);
  EXPECT_EQ(port.GetPosition(), 0xFFFFFFFFll);
  port.SetSize(0x100000002ull);
  EXPECT_EQ(port.GetSize(), 0x100000002ull);
  port.SetSize(0);
}

TEST_F(FilePortTest, FileContainersReadWriteAndCopy) {
  const CFile file = Make("c", "");
  {
    CFileContainer container(file, 1);
    container.Write(std::uint32_t{0x01020304});
    container.AlignWriteFill(8, 0xEE);
    container.Write(std::int16_t{-2});
    EXPECT_EQ(container.GetSize(), 10u);
    container.SetReadPosition(0);
    EXPECT_EQ(container.Read<std::uint32_t>(), 0x01020304u);
    container.SetReadPosition(10);
    EXPECT_THROW(container.Read<std::uint8_t>(), CError);
    EXPECT_EQ(container.GetPosition(), 10u);
    container.SetSize(6);
    EXPECT_EQ(container.GetPosition(), 6u);
  }
  EXPECT_EQ(Contents("c"), std::string("\x04\x03\x02\x01\xEE\xEE", 6));

  // 2.5 MiB through the copy: remainder first, then whole chunks.
  std::string source(5 << 19, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>(i * 7 + i / 4099);
  const CFile from = Make("from", source);
  const CFile to = Make("to", "stale content that must go");
  {
    CFileContainer in(from, 0);
    CFilePort port(to, 1);
    CFileContainer out(&port);
    CopyContainer(out, in);
    EXPECT_EQ(out.GetSize(), source.size());
  }
  EXPECT_EQ(Contents("to"), source);
}

}  // namespace
}  // namespace Tarvo
