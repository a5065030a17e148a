/*
 * Checks how mount table text turns into volumes, drive types, volume roots and volume
 * information, and compares the reported free space with statvfs. Parsing is tested on plain
 * strings. The drive test instead writes a mount table into a temporary folder, redirects the
 * volume functions to it and builds a small /sys tree step by step to change their answers. That
 * redirect is shared by the whole process and lasts as long as a FakeMounts object lives, so the
 * object must outlive the calls that depend on it.
 */
#include "platform/WinVolume.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/WinFile.h"
#include "platform/detail/Mounts.h"
#include "tests/platform/PlatformTestSupport.h"

namespace win_volume_test {

using kestrin::test::TempFolder;
using namespace kestrin::platform;

namespace {

// Returns by value, so a c_str() taken from it is valid only until the end of the full expression
// that uses it.
std::u16string W(const std::string& native) { return KestrinNativeToPath(native); }

// A mount table and /sys tree of the test's own, pointing at its folders.
struct FakeMounts {
  // Must stay the first member: the paths below are built from it, and members are initialised in
  // the order of declaration.
  TempFolder temp;
  std::string table = temp.path() + "/mounts";
  // Only the path is set. The folder does not exist until a test creates something in it.
  std::string sys = temp.path() + "/sys";
  std::string labels = temp.path() + "/labels";
  explicit FakeMounts(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the table is complete on disk
    // before the volume functions are pointed at it.
    std::ofstream(table) << text;
    std::filesystem::create_directories(labels);
    KestrinSetVolumeSources(table.c_str(), sys.c_str(), labels.c_str());
  }
  // Runs before the members are destroyed, so the redirect is gone before the path strings and the
  // temporary folder object are.
  ~FakeMounts() { KestrinSetVolumeSources(nullptr, nullptr, nullptr); }
};

TEST(WinVolumeTest, MountTableIsParsedAsData) {
  const auto entries = ParseMountTable(
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/My\\040Disk\\134x vfat rw 0 0\n"
      "broken-line\n"
      "server:/share /mnt/net/ nfs4 rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdc1 /run/media/me/STICK exfat rw 0 0\n"
      "relative here ext4 rw 0 0\n"
      "/dev/sdd1 /media/My\\040Disk\\134x ext4 rw 0 0\n");
  // Nine lines go in. The one with a single field and the one whose mount point is not an absolute
  // path are dropped.
  ASSERT_EQ(entries.size(), 7u);
  // The table writes special characters as octal escapes: \040 is a space and \134 a backslash.
  EXPECT_EQ(entries[2].mountPoint, "/media/My Disk\\x");
  EXPECT_EQ(entries[3].mountPoint, "/mnt/net");
  const auto volumes = UserVolumes(entries);
  std::vector<std::string> points;
  for (const auto& v : volumes) points.push_back(v.mountPoint);
  // Of the seven entries, proc and the tmpfs under /run/user are no user volumes, and the two
  // mounts on the same point count as one, which leaves four.
  EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/My Disk\\x", "/mnt/net", "/run/media/me/STICK"}));
  EXPECT_EQ(volumes[1].type, "ext4") << "a mount point mounted over again shows the later file system";
  EXPECT_EQ(UserVolumes({}).size(), 1u) << "the root is always there";
}

TEST(WinVolumeTest, DrivesComeFromTheMountTable) {
  TempFolder media;
  const std::string a = media.path() + "/net", b = media.path() + "/disc", c = media.path() + "/ram",
                    d = media.path() + "/stick";
  for (const auto& p : {a, b, c, d}) std::filesystem::create_directory(p);
  FakeMounts mounts("/dev/root / ext4 rw 0 0\nserver:/x " + a + " nfs rw 0 0\n/dev/sr0 " + b +
                    " iso9660 ro 0 0\nnone " + c + " tmpfs rw 0 0\n/dev/sdz1 " + d + " vfat rw 0 0\n");
  // Five low bits, one for the root and one for each of the four folders.
  EXPECT_EQ(GetLogicalDrives(), 0x1Fu);
  // Asked with no buffer, the call returns the size needed including the final terminator. The
  // second call returns the length without it, hence the difference of one.
  std::vector<WCHAR> buffer(GetLogicalDriveStringsW(0, nullptr));
  ASSERT_EQ(GetLogicalDriveStringsW(static_cast<DWORD>(buffer.size()), buffer.data()), buffer.size() - 1);
  EXPECT_EQ(std::u16string(buffer.data()), u"/");
  // The first string takes two characters, the slash and its terminator, so the next one starts at
  // index 2.
  EXPECT_EQ(std::u16string(buffer.data() + 2), W(a + "/"));

  EXPECT_EQ(GetDriveTypeW(W(a + "/").c_str()), static_cast<UINT>(DRIVE_REMOTE));
  EXPECT_EQ(GetDriveTypeW(W(b).c_str()), static_cast<UINT>(DRIVE_CDROM));
  EXPECT_EQ(GetDriveTypeW(W(c).c_str()), static_cast<UINT>(DRIVE_RAMDISK));
  // The folder exists but nothing is mounted on it, so it is not the root of a drive.
  EXPECT_EQ(GetDriveTypeW(W(media.path()).c_str()), static_cast<UINT>(DRIVE_NO_ROOT_DIR));

  // The stick's device is removable in /sys.
  struct stat st {};
  // The folder really lies on the file system that holds the temporary files. Its device number
  // therefore names the link in the fake tree, whatever the table says.
  ASSERT_EQ(::stat(d.c_str(), &st), 0);
  const std::string device = mounts.sys + "/devices/sdz";
  std::filesystem::create_directories(device + "/sdz1");
  // Marks sdz1 as a partition. The removable flag exists only in the folder of the whole device
  // above it, so the lookup has to climb there.
  std::ofstream(device + "/sdz1/partition") << "1\n";
  std::ofstream(device + "/removable") << "1\n";
  std::filesystem::create_directories(mounts.sys + "/dev/block");
  std::filesystem::create_directory_symlink(
      device + "/sdz1",
      mounts.sys + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev)));
  EXPECT_EQ(GetDriveTypeW(W(d).c_str()), static_cast<UINT>(DRIVE_REMOVABLE));
  // Opening the file again replaces its content. The changed answer shows that the flag is not
  // remembered from the previous call.
  std::ofstream(device + "/removable") << "0\n";
  EXPECT_EQ(GetDriveTypeW(W(d).c_str()), static_cast<UINT>(DRIVE_FIXED));

  WCHAR root[MAX_PATH];
  // The path below the mount need not exist. The length counts the added slash but not the
  // terminator.
  ASSERT_EQ(KestrinGetVolumeRootW(W(c + "/deep/er").c_str(), MAX_PATH, root), c.size() + 1);
  EXPECT_EQ(std::u16string(root), W(c + "/"));
  // No listed folder contains this path, so the root volume answers with a single slash.
  ASSERT_EQ(KestrinGetVolumeRootW(W(media.path()).c_str(), MAX_PATH, root), 1u);
  EXPECT_EQ(KestrinGetVolumeRootW(u"relative", MAX_PATH, root), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WCHAR label[64], type[64];
  ASSERT_TRUE(GetVolumeInformationW(W(b).c_str(), label, 64, nullptr, nullptr, nullptr, type, 64));
  EXPECT_EQ(std::u16string(label), u"") << "no label";
  EXPECT_EQ(std::u16string(type), u"iso9660");
  EXPECT_FALSE(GetVolumeInformationW(W(media.path()).c_str(), label, 64, nullptr, nullptr, nullptr, type, 64));
}

TEST(WinVolumeTest, FreeSpaceMatchesStatvfs) {
  KestrinSetVolumeSources(nullptr, nullptr, nullptr);
  DWORD perCluster = 0, perSector = 0, free = 0, total = 0;
  ASSERT_TRUE(GetDiskFreeSpaceW(u"/", &perCluster, &perSector, &free, &total));
  struct statvfs vfs {};
  ASSERT_EQ(::statvfs("/", &vfs), 0);
  const double capacity = double(perCluster) * perSector * total;
  const double expected = double(vfs.f_frsize) * double(vfs.f_blocks);
  // Total is a whole number of clusters, so the capacity may differ from statvfs by up to one
  // cluster.
  EXPECT_NEAR(capacity, expected, double(perCluster) * perSector);
  ULARGE_INTEGER available{}, bytes{}, all{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"/", &available, &bytes, &all));
  // Widened to 64 bits before multiplying. This call reports bytes, so the match must be exact.
  EXPECT_EQ(bytes.QuadPart, std::uint64_t(vfs.f_frsize) * vfs.f_blocks);
  // SetErrorMode returns the previous mode, so the second call both checks the first and restores
  // zero.
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_EQ(SetErrorMode(0), static_cast<UINT>(SEM_FAILCRITICALERRORS));
}

}  // namespace

}  // namespace win_volume_test
