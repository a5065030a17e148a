// Volumes from the mount table, /sys and statvfs.
#include "platform/WinVolume.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>

#include "platform/WinFile.h"
#include "platform/detail/Mounts.h"
#include "platform/detail/Utf.h"

namespace kestrin::platform {

namespace {

// Undoes the octal escapes of the mount table, where a space inside a field is written as \040:
// 0*64 + 4*8 + 0 = 32. A backslash that doesn't start a complete escape is copied as it stands.
std::string DecodeField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const char a = field[i + 1], b = field[i + 2], c = field[i + 3];
      // The first digit stops at 3 because \377 is 255, the largest value one byte can hold.
      if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
        const char value = static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0'));
        // An escaped NUL stays as literal text, since a decoded one would cut the path short
        // wherever it is passed on through c_str().
        if (value != '\0') {
          out.push_back(value);
          i += 3;
          continue;
        }
      }
    }
    out.push_back(field[i]);
  }
  return out;
}

// True for the folder itself and for what lies under it. The '/' check keeps /system from counting
// as below /sys. The folder must come without a trailing slash, so "/" matches only itself here.
bool Below(std::string_view path, std::string_view folder) {
  return path == folder ||
         (path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/');
}

// Filters out mounts that hold no user files, first by file system type, then by location. The
// type test wins, so a squashfs image is hidden even under /run/media.
bool IsKernelMount(const MountEntry& entry) {
  static const std::set<std::string, std::less<>> kTypes = {
      "autofs",     "binfmt_misc", "bpf",       "cgroup",    "cgroup2", "configfs", "debugfs",     "devpts",
      "devtmpfs",   "efivarfs",    "fusectl",   "hugetlbfs", "mqueue",  "nsfs",     "proc",        "pstore",
      "rpc_pipefs", "securityfs",  "selinuxfs", "squashfs",  "sysfs",   "tracefs",  "fuse.portal", "fuse.gvfsd-fuse"};
  if (kTypes.count(entry.type)) return true;
  const std::string& m = entry.mountPoint;
  if (Below(m, "/proc") || Below(m, "/sys") || Below(m, "/dev")) return true;
  // /run is runtime state, except /run/media, where desktops mount removable disks.
  return Below(m, "/run") && !Below(m, "/run/media");
}

}  // namespace

// Takes the first three fields of each line (source, mount point, type) and ignores the rest.
// Lines with fewer fields or a mount point that isn't absolute are dropped. Table order is kept,
// which UserVolumes relies on.
std::vector<MountEntry> ParseMountTable(std::string_view text) {
  std::vector<MountEntry> entries;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Without a final newline the remainder becomes empty, which ends the loop after the last
    // line.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    std::string_view fields[3];
    std::size_t count = 0;
    while (count < 3) {
      const std::size_t start = line.find_first_not_of(" \t");
      if (start == std::string_view::npos) break;
      line.remove_prefix(start);
      const std::size_t stop = std::min(line.find_first_of(" \t"), line.size());
      fields[count++] = line.substr(0, stop);
      line.remove_prefix(stop);
    }
    if (count < 3) continue;
    // Decoding must follow the splitting, or a decoded space would break one field into two.
    MountEntry entry{DecodeField(fields[0]), DecodeField(fields[1]), DecodeField(fields[2])};
    if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
    while (entry.mountPoint.size() > 1 && entry.mountPoint.back() == '/') entry.mountPoint.pop_back();
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Builds the list that the drive functions share. It starts with a placeholder for "/", so the
// root comes first and exists even when the table is empty or unreadable.
std::vector<MountEntry> UserVolumes(const std::vector<MountEntry>& table) {
  std::vector<MountEntry> volumes{MountEntry{"", "/", ""}};
  for (const MountEntry& entry : table) {
    // The root is exempt from the filter, so a system running from a squashfs root still reports
    // its real type.
    if (entry.mountPoint != "/" && IsKernelMount(entry)) continue;
    auto same = std::find_if(volumes.begin(), volumes.end(),
                             [&](const MountEntry& v) { return v.mountPoint == entry.mountPoint; });
    // A later mount on the same point covers the earlier one, so it replaces that entry and keeps
    // its position.
    if (same != volumes.end())
      *same = entry;
    else
      volumes.push_back(entry);
  }
  return volumes;
}

}  // namespace kestrin::platform

using namespace kestrin::platform;

namespace {

// Guards the three source strings below.
std::mutex g_sourceLock;
std::string g_mountTable = "/proc/self/mounts";
std::string g_sysRoot = "/sys";
std::string g_labelFolder = "/dev/disk/by-label";
std::atomic<UINT> g_errorMode{0};

struct Sources {
  std::string mountTable, sysRoot, labelFolder;
};

// Returns copies taken under one lock, so the slow file work that follows runs without holding it.
Sources CurrentSources() {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  return {g_mountTable, g_sysRoot, g_labelFolder};
}

// A file that can't be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Reads the table afresh on each call, so mounts and unmounts show up without any cache to
// invalidate.
std::vector<MountEntry> Volumes() { return UserVolumes(ParseMountTable(ReadAll(CurrentSources().mountTable))); }

// The volume whose mount point is `root` (with or without its trailing '/').
bool FindVolume(LPCWSTR root, MountEntry& volume) {
  // A null root means the volume of the current directory. Otherwise the path must name a mount
  // point exactly: with a volume at /mnt/data, "/mnt/data/" is found but "/mnt/data/sub" is not.
  std::string path;
  if (!root) {
    WCHAR cwd[4096];
    const DWORD n = GetCurrentDirectoryW(4096, cwd);
    if (n == 0 || n >= 4096) return false;
    WCHAR top[4096];
    const DWORD m = KestrinGetVolumeRootW(cwd, 4096, top);
    // Zero is failure, and a result of 4096 or more is a required size rather than a length, so
    // the buffer holds no usable text.
    if (m == 0 || m >= 4096 || !KestrinPathToNative(top, path)) return false;
  } else if (!KestrinPathToNative(std::u16string_view(root, WideLength(root)), path)) {
    return false;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (const MountEntry& v : Volumes()) {
    if (v.mountPoint == path) {
      volume = v;
      return true;
    }
  }
  return false;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// Reads a small /sys attribute ("" when missing).
std::string Attribute(const std::string& path) {
  std::string text = ReadAll(path);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Follows the device number to its sysfs folder, for example 8:1 to .../block/sda/sda1, and asks
// the whole disk whether it is removable.
UINT BlockDeviceType(const MountEntry& volume) {
  struct stat st {};
  if (::stat(volume.mountPoint.c_str(), &st) != 0) return DRIVE_NO_ROOT_DIR;
  const Sources sources = CurrentSources();
  const std::string link =
      sources.sysRoot + "/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
  char* real = ::realpath(link.c_str(), nullptr);
  // File systems without a block device of their own, such as overlays, have no such link and
  // count as fixed.
  if (!real) return DRIVE_FIXED;
  std::string device = real;
  std::free(real);
  struct stat partition {};
  // A partition's folder has a "partition" file, while the "removable" attribute belongs to the
  // disk, so .../sda/sda1 is cut back to .../sda.
  if (::stat((device + "/partition").c_str(), &partition) == 0) device = device.substr(0, device.rfind('/'));
  const std::string name = device.substr(device.rfind('/') + 1);
  if (name.rfind("sr", 0) == 0) return DRIVE_CDROM;
  return Attribute(device + "/removable") == "1" ? DRIVE_REMOVABLE : DRIVE_FIXED;
}

// Known type names decide first. This spares network mounts the stat in BlockDeviceType, which can
// block while a server is unreachable.
UINT TypeOf(const MountEntry& volume) {
  static const std::set<std::string, std::less<>> kRemote = {
      "nfs",  "nfs4",      "cifs",   "smb3",       "smbfs",       "ncpfs", "afs",        "9p",
      "ceph", "glusterfs", "lustre", "fuse.sshfs", "fuse.davfs2", "davfs", "fuse.rclone"};
  if (kRemote.count(volume.type)) return DRIVE_REMOTE;
  if (volume.type == "iso9660" || volume.type == "udf") return DRIVE_CDROM;
  if (volume.type == "tmpfs" || volume.type == "ramfs") return DRIVE_RAMDISK;
  return BlockDeviceType(volume);
}

// The label of the block device the volume lives on; /dev/disk/by-label
// names carry \xHH escapes.
std::string LabelOf(const MountEntry& volume) {
  struct stat mounted {};
  if (::stat(volume.mountPoint.c_str(), &mounted) != 0) return {};
  dev_t device = mounted.st_dev;
  struct stat source {};
  // The source device gives a second way to match, for file systems such as btrfs whose st_dev is
  // not the number of the underlying block device.
  const bool haveSource = ::stat(volume.source.c_str(), &source) == 0 && S_ISBLK(source.st_mode);
  const std::string folder = CurrentSources().labelFolder;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  std::string label;
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    struct stat target {};
    // stat follows the links in the label folder, so st_rdev is the number of the device each one
    // points to.
    if (::stat((folder + "/" + entry->d_name).c_str(), &target) != 0 || !S_ISBLK(target.st_mode)) continue;
    if (target.st_rdev != device && !(haveSource && target.st_rdev == source.st_rdev)) continue;
    const std::string_view name = entry->d_name;
    for (std::size_t i = 0; i < name.size(); ++i) {
      // Turns "My\x20Disk" into "My Disk": the two hex digits 20 give byte 32, and the index skips
      // the rest of the escape.
      if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && std::isxdigit(name[i + 2]) &&
          std::isxdigit(name[i + 3])) {
        label.push_back(static_cast<char>(std::stoi(std::string(name.substr(i + 2, 2)), nullptr, 16)));
        i += 3;
      } else {
        label.push_back(name[i]);
      }
    }
    break;
  }
  ::closedir(dir);
  return label;
}

// A null buffer means the caller doesn't want the text and counts as success. The size is in
// WCHARs including the terminator, so a four-character text needs 5.
bool CopyOut(const std::u16string& text, LPWSTR buffer, DWORD size) {
  if (!buffer) return true;
  if (size < text.size() + 1) return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  return true;
}

}  // namespace

// Redirects where volume data is read from; a null argument restores that source's default. All
// three change under one lock, so CurrentSources can't return a mixture.
void KestrinSetVolumeSources(const char* mountTable, const char* sysRoot, const char* labelFolder) {
  std::lock_guard<std::mutex> lock(g_sourceLock);
  g_mountTable = mountTable ? mountTable : "/proc/self/mounts";
  g_sysRoot = sysRoot ? sysRoot : "/sys";
  g_labelFolder = labelFolder ? labelFolder : "/dev/disk/by-label";
}

DWORD GetLogicalDrives() {
  const std::size_t n = std::min<std::size_t>(32, Volumes().size());
  // Sets one bit per volume in list order, so three volumes give (1 << 3) - 1 = 7. The full case
  // is separate because shifting a 32-bit value by 32 is undefined.
  return n == 32 ? 0xFFFFFFFFu : (1u << n) - 1;
}

// Lists the roots in the same order and with the same limit of 32 as the bits of GetLogicalDrives.
// Each ends in '/' and a NUL, and one more NUL closes the list.
DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer) {
  std::u16string all;
  const auto volumes = Volumes();
  for (std::size_t i = 0; i < volumes.size() && i < 32; ++i) {
    all += KestrinNativeToPath(volumes[i].mountPoint);
    if (all.back() != u'/') all.push_back(u'/');
    all.push_back(u'\0');
  }
  // The required size counts the closing NUL, while the success result leaves it out: "/" and
  // "/home/" take 2 + 7 = 9 characters, so this returns 10 and a successful copy returns 9.
  if (!buffer || size < all.size() + 1) return static_cast<DWORD>(all.size() + 1);
  std::memcpy(buffer, all.data(), all.size() * sizeof(WCHAR));
  buffer[all.size()] = 0;
  return static_cast<DWORD>(all.size());
}

UINT GetDriveTypeW(LPCWSTR rootPathName) {
  MountEntry volume;
  if (!FindVolume(rootPathName, volume)) return DRIVE_NO_ROOT_DIR;
  return TypeOf(volume);
}

BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize) {
  MountEntry volume;
  if (!FindVolume(rootPathName, volume)) return Fail(ERROR_PATH_NOT_FOUND);
  struct stat st {};
  struct statvfs vfs {};
  // On either failure errno is still that of the failing call, because || skips statvfs once stat
  // has failed.
  if (::stat(volume.mountPoint.c_str(), &st) != 0 || ::statvfs(volume.mountPoint.c_str(), &vfs) != 0)
    return Fail(KestrinErrorFromErrno(errno));
  if (!CopyOut(KestrinNativeToPath(LabelOf(volume)), volumeName, volumeNameSize) ||
      !CopyOut(KestrinNativeToPath(volume.type), fileSystemName, fileSystemNameSize))
    return Fail(ERROR_INSUFFICIENT_BUFFER);
  // Folds the upper half of the device number into the lower, so both halves affect the 32-bit
  // serial.
  if (serialNumber) *serialNumber = static_cast<DWORD>(st.st_dev ^ (st.st_dev >> 32));
  if (maximumComponentLength) *maximumComponentLength = static_cast<DWORD>(vfs.f_namemax);
  if (fileSystemFlags) *fileSystemFlags = FILE_CASE_SENSITIVE_SEARCH | FILE_CASE_PRESERVED_NAMES | FILE_UNICODE_ON_DISK;
  return TRUE;
}

BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters) {
  MountEntry volume;
  if (!FindVolume(rootPathName, volume)) return Fail(ERROR_PATH_NOT_FOUND);
  struct statvfs vfs {};
  if (::statvfs(volume.mountPoint.c_str(), &vfs) != 0) return Fail(KestrinErrorFromErrno(errno));
  std::uint64_t fragment = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // Reports 512-byte sectors where the block size allows it: a 4096-byte block becomes 8 sectors
  // per cluster. Other sizes become a single sector of their own.
  std::uint64_t sector = fragment % 512 == 0 ? 512 : fragment;
  std::uint64_t perCluster = fragment / sector;
  std::uint64_t total = vfs.f_blocks, available = vfs.f_bavail;
  // Large volumes overflow a 32-bit count, so clusters double in size as the counts halve. With
  // 2^33 blocks of 4096 bytes, two rounds give 2^31 clusters of 32 sectors, still 32 TiB. The
  // bound keeps perCluster within a DWORD, and the clamps below catch what is still too large.
  while (total > 0xFFFFFFFFu && perCluster < 0x80000000u) {
    perCluster *= 2;
    total /= 2;
    available /= 2;
  }
  if (sectorsPerCluster) *sectorsPerCluster = static_cast<DWORD>(perCluster);
  if (bytesPerSector) *bytesPerSector = static_cast<DWORD>(sector);
  if (numberOfFreeClusters) *numberOfFreeClusters = static_cast<DWORD>(std::min<std::uint64_t>(available, 0xFFFFFFFFu));
  if (totalNumberOfClusters) *totalNumberOfClusters = static_cast<DWORD>(std::min<std::uint64_t>(total, 0xFFFFFFFFu));
  return TRUE;
}

// Accepts any path on the volume, not just its root, since statvfs resolves it; null means the
// current directory.
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes) {
  std::string path = ".";
  if (directoryName && !KestrinPathToNative(std::u16string_view(directoryName, WideLength(directoryName)), path))
    return Fail(ERROR_INVALID_NAME);
  struct statvfs vfs {};
  if (::statvfs(path.c_str(), &vfs) != 0) return Fail(KestrinErrorFromErrno(errno));
  const std::uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  // f_bavail leaves out blocks reserved for privileged users, while f_bfree below includes them,
  // so the first figure can be smaller than the total free space.
  if (freeBytesAvailable) freeBytesAvailable->QuadPart = vfs.f_bavail * unit;
  if (totalBytes) totalBytes->QuadPart = vfs.f_blocks * unit;
  if (totalFreeBytes) totalFreeBytes->QuadPart = vfs.f_bfree * unit;
  return TRUE;
}

// The atomic exchange gives each caller exactly the mode it replaced, even when threads race.
UINT SetErrorMode(UINT mode) { return g_errorMode.exchange(mode); }

// Finds the deepest mount point containing the path by comparing text, without resolving links.
// With mounts at /mnt and /mnt/data, "/mnt/data/x" gives "/mnt/data/", but "/mnt/database" gives
// "/mnt/".
DWORD KestrinGetVolumeRootW(LPCWSTR path, DWORD size, LPWSTR root) {
  std::string native;
  if (!path || !KestrinPathToNative(std::u16string_view(path, WideLength(path)), native))
    return Fail(ERROR_INVALID_NAME);
  if (native.empty() || native[0] != '/') return Fail(ERROR_PATH_NOT_FOUND);
  // "/" is the starting value because Below doesn't treat it as the parent of other paths.
  std::string best = "/";
  for (const MountEntry& v : Volumes()) {
    if (v.mountPoint.size() > best.size() && Below(native, v.mountPoint)) best = v.mountPoint;
  }
  if (best.back() != '/') best.push_back('/');
  const std::u16string wide = KestrinNativeToPath(best);
  // A missing or short buffer returns the size needed with the terminator; success returns the
  // length without it. A result below the buffer size and above zero therefore means the root was
  // written, which FindVolume depends on.
  if (!root || size < wide.size() + 1) return static_cast<DWORD>(wide.size() + 1);
  std::memcpy(root, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(wide.size());
}
