// Volumes: "/" first, then the mounted file systems of /proc/self/mounts
// (the kernel's own file systems left out). A volume's root is its mount
// point with a trailing '/'; drive index k of GetLogicalDrives is the k-th
// volume (at most 32). The drive type comes from the file system (network
// file systems are remote, iso9660/udf optical, tmpfs a RAM disk) and from
// /sys/block/<device>/removable; the label from /dev/disk/by-label; sizes
// from statvfs.
#pragma once

#include "platform/WinError.h"
#include "platform/WinTypes.h"

union ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  } u;
  ULONGLONG QuadPart;
};

#define DRIVE_UNKNOWN 0
#define DRIVE_NO_ROOT_DIR 1
#define DRIVE_REMOVABLE 2
#define DRIVE_FIXED 3
#define DRIVE_REMOTE 4
#define DRIVE_CDROM 5
#define DRIVE_RAMDISK 6

#define SEM_FAILCRITICALERRORS 0x0001
#define SEM_NOOPENFILEERRORBOX 0x8000

#define FILE_CASE_SENSITIVE_SEARCH 0x00000001
#define FILE_CASE_PRESERVED_NAMES 0x00000002
#define FILE_UNICODE_ON_DISK 0x00000004

DWORD GetLogicalDrives();
// "/\0/home/\0...\0"; the length without the last NUL, or the size needed.
DWORD GetLogicalDriveStringsW(DWORD size, LPWSTR buffer);
// A root that is not a volume's gives DRIVE_NO_ROOT_DIR; null is the
// volume of the current folder.
UINT GetDriveTypeW(LPCWSTR rootPathName);
// The label (empty when the volume has none) and the file system's name.
BOOL GetVolumeInformationW(LPCWSTR rootPathName, LPWSTR volumeName, DWORD volumeNameSize, LPDWORD serialNumber,
                           LPDWORD maximumComponentLength, LPDWORD fileSystemFlags, LPWSTR fileSystemName,
                           DWORD fileSystemNameSize);
// Clusters are made large enough for their counts to fit 32 bits, so the
// products give the sizes of large disks too.
BOOL GetDiskFreeSpaceW(LPCWSTR rootPathName, LPDWORD sectorsPerCluster, LPDWORD bytesPerSector,
                       LPDWORD numberOfFreeClusters, LPDWORD totalNumberOfClusters);
BOOL GetDiskFreeSpaceExW(LPCWSTR directoryName, ULARGE_INTEGER* freeBytesAvailable, ULARGE_INTEGER* totalBytes,
                         ULARGE_INTEGER* totalFreeBytes);
// Linux never prompts for a missing disk: the mode is only remembered.
UINT SetErrorMode(UINT mode);

// The layer's own: the root of the volume that holds a path (the longest
// mount point above it), as GetCurrentDirectoryW answers lengths; 0 with
// ERROR_PATH_NOT_FOUND for a relative path.
DWORD KestrinGetVolumeRootW(LPCWSTR path, DWORD size, LPWSTR root);

// Test hook: read the mount table, the /sys tree and the label folder from
// elsewhere; null restores /proc/self/mounts, /sys and /dev/disk/by-label.
void KestrinSetVolumeSources(const char* mountTable, const char* sysRoot, const char* labelFolder);
