// The file associations of the desktop: a shared-mime-info package that
// names the program's file types, their document icons in the hicolor
// theme and the program's desktop entry, all under the user's data folder
// ($XDG_DATA_HOME, else ~/.local/share). Nothing opens these files: no
// type is given to the desktop entry.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct KestrinFileType {
  std::string mimeType;    // "application/x-..."
  std::string comment;     // the type's name as the desktop shows it
  std::string glob;        // "*.ext"
  std::string subClassOf;  // a parent type, or empty
  // PNG images of the document icon by their size in pixels.
  std::vector<std::pair<int, std::string>> icons;
};

// Writes "mime/packages/<package>.xml", every type's icons as
// "icons/hicolor/<n>x<n>/mimetypes/<type with '-' for '/'>.png" and
// "applications/<desktopName>", each only when its content differs, then
// runs update-mime-database (and update-desktop-database for a new entry)
// when present, with argument vectors. Sets `changed` when anything was
// written. Answers 0 or the errno value of the first failure; what was
// written before it stays.
int KestrinInstallFileTypes(const std::string& package, const std::vector<KestrinFileType>& types,
                            const std::string& desktopName, const std::string& desktopEntry, bool& changed);
