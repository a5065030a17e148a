// Native paths held as blocks of UTF-16 units, and the routines that split,
// join and convert them.
//
// A path that names something ends with one NUL unit; a folder path (and a
// volume root) ends with the separator before it; the empty path is an
// empty block. Paths are not normalised otherwise. On this system the
// separator is '/' (the only one; '\' is an ordinary character), a volume
// part is the root "/" of an absolute path, and names on disk that are not
// UTF-8 are carried losslessly as units U+DC80..U+DCFF (platform/WinFile.h).
// The routines keep the names they have on Windows: "backslash" means the
// native separator.
#pragma once

#include <cstdint>

#include "framework/core/data/CBlock.h"
#include "framework/core/text/CString.h"

namespace Tarvo {

using CPathBlock = CTypedBlock<char16_t, CObjectBlock>;
// An ANSI path: 8-bit units and one NUL byte, for one system call.
using CANSIPathBlock = CTypedBlock<char, CObjectBlock>;

constexpr char16_t kPathSeparator = u'/';

// A path or a name given as text. A program literal (`const char*`) may be
// a key-and-default text and is localised; any other text (a CString: names
// read from disk, typed by users or handed over by other programs) is taken
// as it is, so that a name such as "$$$/k=../x" can never turn into another
// path.
class CPathText {
 public:
  CPathText(const char* literal);                  // NOLINT(google-explicit-constructor)
  CPathText(const CString& text) : fText(text) {}  // NOLINT(google-explicit-constructor)
  const CString& GetText() const { return fText; }

 private:
  CString fText;
};

void EnsureTrailingBackslash(CPathBlock& path);
// A bare root ("/") keeps its separator: without it no path is left.
void StripTrailingBackslash(CPathBlock& path);
void TerminatePath(CPathBlock& path);
// '/' is already the native separator: nothing changes on this system.
void SlashesToBackslashes(CPathBlock& path);
void SplitNativePath(const CPathBlock& path, CPathBlock* volume, CPathBlock* folders, CPathBlock* name,
                     CPathBlock* extension, bool terminate);
bool GetParentPath(const CPathBlock& path, CPathBlock& parent);
std::uint32_t GetAncestorPath(const CPathBlock& path, std::uint32_t levels, CPathBlock& ancestor);
void WidePathToANSI(const CPathBlock& wide, CANSIPathBlock& ansi);
void ANSIPathToWide(const CANSIPathBlock& ansi, CPathBlock& wide);

// Splits a name at its last '.', when a character precedes it; false (and
// nothing written) otherwise.
bool SplitAtLastDot(const CString& name, CString* base, CString* extension);

// Units before the optional NUL.
std::uint32_t PathLength(const CPathBlock& path);
// The path as text, without its NUL.
CString PathToString(const CPathBlock& path);
// A text as a NUL-terminated path (an empty text gives an empty block).
void PathFromText(const CPathText& text, CPathBlock& path);
// A folder joined with a name; with `folder` the result names a folder.
// Throws CSystemError 3 for an empty folder (a name in no folder).
void JoinPath(const CPathBlock& folderPath, const CPathText& name, bool folder, CPathBlock& joined);
// A NUL-terminated wide path for a system call: the block itself when it
// is terminated, else a terminated copy in `scratch`.
const char16_t* SystemPath(const CPathBlock& path, CPathBlock& scratch);
// The units of a wide text as a NUL-terminated path.
void PathFromUnits(const char16_t* units, std::uint32_t count, CPathBlock& path);

}  // namespace Tarvo
