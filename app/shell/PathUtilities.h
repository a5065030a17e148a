// Small path, file and text helpers shared by the application: splitting
// paths, extension tests, the user's standard folders, nested folder
// creation, recursive search, file-name cleaning, number texts, and moving
// files and texts between the framework and the raw engine's file layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/core/files/CDirectory.h"
#include "framework/core/files/CVolEntry.h"
#include "framework/core/text/CString.h"

class wz_file;
class wz_directory;

// The text as UTF-8 bytes.
std::string string_convert_utf8(const Tarvo::CString& text);

namespace kst {

// Paths separate their folders with '/'. FolderOf keeps everything up to and
// including the last separator (empty when there is none); FileNameOf is
// the rest, or the whole path without a folder part.
Tarvo::CString FolderOf(const Tarvo::CString& path);
Tarvo::CString FileNameOf(const Tarvo::CString& path);
std::string FolderOf(const std::string& path);
std::string FileNameOf(const std::string& path);

// From the last '.' to the end, the dot included; empty without a dot.
std::string ExtensionOf(const std::string& path);
// ".dng" in any letter case, and nothing longer.
bool IsDNGName(const std::string& path);
bool IsDNGName(const Tarvo::CString& path);

// Without leading and trailing ' ' (only that character).
std::string TrimSpaces(const std::string& text);

// The user's and the machine's standard folders, each ending with '/'.
Tarvo::CString ApplicationDataPath();
Tarvo::CString CommonProgramFilesPath();
Tarvo::CString CommonApplicationDataPath();
// Empty when the system cannot name it.
Tarvo::CString DocumentsPath();

// Opens or makes each '/'-separated level of `relative` below `base`; `out`
// is the deepest folder reached. False for an empty or missing base, or as
// soon as a level cannot be made.
bool CreateFolders(const Tarvo::CString& base, const Tarvo::CString& relative, Tarvo::CDirectory& out);

// Appends the files below `folder` whose extension ("txt", letter case
// ignored, with or without the dot) matches, depth first in the system's
// order. Folders whose names start with '.' and symbolic links to folders
// are not entered, so a link back up cannot make the search loop. False when
// the folder cannot be listed or the search fails part way.
bool FindFilesRecursive(const Tarvo::CDirectory& folder, std::vector<Tarvo::CFile>& out, const std::string& extension);

// Removes / \ : * ? " < > | and line feeds and carriage returns.
void RemoveIllegalFileNameCharacters(Tarvo::CString& name);
void RemoveIllegalFileNameCharacters(std::string& name);

std::string IntToString(int64_t value);
std::string FloatToString(double value);

// Metadata numbers: an unsigned integer as the C library reads "%lu" (0 when
// nothing parses, a negative number included); a rational "n/d" with d not 0
// gives n / d, else a single number gives itself, else 0. Rationals keep
// their sign (EXIF's signed rationals, a ShutterSpeedValue of "-5/3").
uint64_t ParseUnsigned(const std::string& text);
double ParseRational(const std::string& text);

// The raw engine's strings are UTF-8.
Tarvo::CString ToCString(const std::string& engineText);
std::string ToEngineString(const Tarvo::CString& text);

// Objects of the raw engine's file layer, which must be started.
std::unique_ptr<wz_file> OpenEngineFile(const std::string& path);
std::unique_ptr<wz_file> EngineFileOf(const Tarvo::CFile& file);
std::unique_ptr<wz_directory> EngineDirectoryOf(const Tarvo::CFile& file);
Tarvo::CFile FrameworkFileOf(const wz_file& file);
Tarvo::CDirectory FrameworkDirectoryOf(const wz_directory& folder);

}  // namespace kst
