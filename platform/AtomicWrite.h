// Replacing a file's content all at once: every rewrite of a stored file
// (registry values, preferences, lens profiles, sample lists) goes through
// here, so that a crash or a full disk never leaves a torn file behind.
//
// The content is written to a temporary file beside the target (created with
// mkostemp and O_CLOEXEC, so no child process inherits it), flushed to disk,
// renamed over the target and the folder flushed, so the rename itself is
// durable. An existing target keeps its permission bits; a new one gets
// `newFileMode`.
//
// Symbolic links: a link standing at the target is never written through. The
// rename replaces the link itself with a regular file (with `newFileMode`),
// so a link planted in a settings or profile folder cannot send a write to a
// file elsewhere. Links among the folders leading to the target are followed.
//
// Temporary names are ".<name>.~XXXXXX", the name cut short when that would
// pass the file system's limit for one name. A writer holds an flock on its
// temporary file until the rename; temporaries that nobody holds were left by
// a writer that died, and every successful write removes those of its target.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The streaming form, for content made piece by piece or by code that opens
// the file itself: Begin makes the temporary, the content goes in through
// Write or through TemporaryPath(), and Commit puts it in place. A file that
// is destroyed or discarded before Commit leaves the target as it was and
// removes its temporary. Every call returns 0 or the errno value of the step
// that failed (named by FailedStep(): "write", "replace", ...); after a
// failure the file is discarded.
class KestrinAtomicFile {
 public:
  KestrinAtomicFile() = default;
  KestrinAtomicFile(const KestrinAtomicFile&) = delete;
  KestrinAtomicFile& operator=(const KestrinAtomicFile&) = delete;
  ~KestrinAtomicFile() { Discard(); }

  int Begin(const std::string& path, mode_t newFileMode);
  int Write(std::string_view bytes);
  // The mode the file gets at Commit, instead of the old file's or
  // `newFileMode`.
  void SetMode(mode_t mode);
  // Read-only in the folder's sense: without, or with, the owner's write
  // bit, the rest of the mode as it would be.
  void SetReadOnly(bool readOnly);
  const std::string& TemporaryPath() const { return fTemporary; }
  // The temporary's descriptor (-1 when none), for content written by a
  // stream of its own; it stays the file's until Commit or Discard.
  int Descriptor() const { return fFd; }
  int Commit();
  void Discard();
  const char* FailedStep() const { return fFailedStep; }

 private:
  int Fail(const char* step, int error);

  std::string fTarget, fFolder, fPrefix, fTemporary;
  int fFd = -1;
  mode_t fMode = 0;
  const char* fFailedStep = nullptr;
};

// The whole content at once. Returns 0, or the errno value of the step that
// failed; the target is then as it was and no temporary is left.
// `failedStep`, when given, receives a short description of that step.
int KestrinWriteFileAtomically(const std::string& path, std::initializer_list<std::string_view> pieces,
                               mode_t newFileMode, const char** failedStep = nullptr);

inline int KestrinWriteFileAtomically(const std::string& path, std::string_view content, mode_t newFileMode,
                                      const char** failedStep = nullptr) {
  return KestrinWriteFileAtomically(path, {content}, newFileMode, failedStep);
}

// The mode a file created by the process gets: 0666 less its umask.
mode_t KestrinNewFileMode();

// The start of the temporary names used for `name` in a folder whose names
// may hold at most `nameMax` bytes; the random part follows it.
std::string KestrinAtomicTemporaryPrefix(std::string_view name, long nameMax);

// Test hook replacing write(2) for the atomic writer; null restores it.
using KestrinWriteFunction = ssize_t (*)(int fd, const void* data, std::size_t size);
void KestrinSetAtomicWriteFunctionForTesting(KestrinWriteFunction fn);
