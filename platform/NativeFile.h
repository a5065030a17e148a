// Whole-file reads and log appends on native (UTF-8) paths, for the code
// outside this layer that works on such paths rather than through the
// Win32 file calls. Rewrites go through AtomicWrite.h.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Reads a regular file of at most `maxBytes` bytes into `content` (cleared
// first). Returns 0, or an errno value: ENOENT when there is no file,
// EINVAL when the name is not a regular file, EFBIG when it is larger than
// `maxBytes`, otherwise the failing call's.
int KestrinReadWholeFile(const std::string& path, std::size_t maxBytes, std::string& content);

// Appends `text` to a private log file (mode 0600), making its folders
// (0700) as needed; `startAfresh` empties the file first. Never follows a
// link at the file's name and never writes into anything but a regular
// file. Returns 0 or an errno value.
int KestrinAppendToPrivateFile(const std::string& path, std::string_view text, bool startAfresh);

// Descriptor-level calls for streams over native files; each returns 0 or
// an errno value, and retries what a signal interrupted.
// Opens a regular file for reading (never inherited by a child); `mode`
// receives its permission bits.
int KestrinOpenRegularFile(const std::string& path, int& fd, unsigned& mode);
int KestrinCloseFile(int fd);
// A second descriptor of the same open file (never inherited by a child).
int KestrinDuplicateFile(int fd, int& copy);
// One read of at most `count` bytes; `got` is 0 at the end of the file.
int KestrinReadFile(int fd, void* buffer, std::size_t count, std::size_t& got);
// Writes every byte.
int KestrinWriteFile(int fd, const void* bytes, std::size_t count);
// `whence` is SEEK_SET, SEEK_CUR or SEEK_END; `at` receives the new position.
int KestrinSeekFile(int fd, long long offset, int whence, long long& at);
int KestrinFileSize(int fd, long long& size);
int KestrinTruncateFile(int fd, long long length);
// Makes a file that must not exist yet, open for writing (never inherited
// by a child); `mode` is lessened by the umask.
int KestrinCreateNewFile(const std::string& path, unsigned mode, int& fd);
// Removes a file's name; never a folder.
int KestrinDeleteFile(const std::string& path);

// Waits for an exclusive lock on a lock file (made 0600 when missing),
// shared with other processes and with other handles of this one. `handle`
// is -1 after a failure; KestrinUnlockFile releases the lock and the handle.
int KestrinLockFileExclusive(const std::string& path, int& handle);
void KestrinUnlockFile(int handle);
// The same on a folder itself (which nothing is made in), waiting at most
// `timeoutMs`: ETIMEDOUT when another holder kept it that long.
// KestrinUnlockFile releases it.
int KestrinLockFolderExclusive(const std::string& folder, int timeoutMs, int& handle);

// An exclusive lock among the writers of a file, on the lock file `path`
// beside it, waiting at most `timeoutMs` (ETIMEDOUT). The lock file is made
// when missing with the write permissions of `mode` (the owner's always)
// and no read permission, and only ever opened for writing, so that only
// someone who may write it can lock it: a reader of the folder cannot hold
// a writer up. KestrinUnlockForWriters removes it and releases the lock; a
// waiter then finds the name gone and takes a new file.
int KestrinLockForWriters(const std::string& path, unsigned mode, int timeoutMs, int& handle);
void KestrinUnlockForWriters(const std::string& path, int handle);

// Makes a new folder only this user can enter from `pattern`, whose last
// six characters are "XXXXXX" and are replaced by the name made. Returns 0
// or an errno value.
int KestrinMakePrivateFolder(std::string& pattern);
