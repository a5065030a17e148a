/*
 * Renders the given file types as one XML package and writes it, the icons and the desktop entry
 * below the user's data folder. Names are checked before anything touches the disk; after that
 * each output passes through the same compare, make folders and replace step, and the first error
 * ends the call. Those writes report into three change flags: two of them decide which desktop
 * tool runs, and all three together make up the caller's `changed`. The tools come last because
 * they read the folders just written.
 */
#include "platform/FileTypes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/AtomicWrite.h"
#include "platform/NativeFile.h"

extern char** environ;

namespace {

std::string FileTypeUserDataFolder() {
  // A relative or empty value is passed over, so the result does not depend on the current
  // directory.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/') return data;
  const char* home = std::getenv("HOME");
  return std::string(home && home[0] == '/' ? home : "/tmp") + "/.local/share";
}

int MakeFileTypeFolders(const std::string& folder) {
  // Makes one folder per prefix that ends at a slash or at the end: "/a/b" gives "/a", then
  // "/a/b". Starting at 1 skips the empty prefix before the leading slash.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at != folder.size() && folder[at] != '/') continue;
    if (::mkdir(folder.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST) return errno;
  }
  return 0;
}

// Writes the file when its content differs; `changed` tells whether it did.
int FileTypeWriteWhenChanged(const std::string& folder, const std::string& name, const std::string& content,
                             bool& changed) {
  const std::string path = folder + "/" + name;
  std::string old;
  // A failed read, as for a file not there yet, leads on to the write. `changed` is left alone
  // here, so one flag can gather several calls.
  if (KestrinReadWholeFile(path, content.size() + 1, old) == 0 && old == content) return 0;
  if (const int error = MakeFileTypeFolders(folder)) return error;
  if (const int error = KestrinWriteFileAtomically(path, content, 0644)) return error;
  changed = true;
  return 0;
}

std::string FileTypeEscapeXml(const std::string& text) {
  std::string out;
  // One pass over the input, so the ampersands of the replacements are not escaped again: "R&D"
  // becomes "R&amp;D".
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

// "application/x-foo" becomes "application-x-foo". The XML's icon element and the PNG's file name
// both come from here and must agree for the icon to be found.
std::string FileTypeIconName(const std::string& mimeType) {
  std::string name = mimeType;
  for (char& c : name)
    if (c == '/') c = '-';
  return name;
}

// Runs a tool of the desktop when it is installed and waits for it; its
// failure only means that the desktop learns of the change later.
void FileTypeRunDesktopTool(const char* tool, const std::string& folder) {
  for (const char* dir : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
    const std::string program = std::string(dir) + tool;
    if (::access(program.c_str(), X_OK) != 0) continue;
    // No shell takes part, so a folder with spaces stays one argument.
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0) {
      int status = 0;
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    posix_spawn_file_actions_destroy(&actions);
    return;
  }
}

bool FileTypeIsSafeName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

int KestrinInstallFileTypes(const std::string& package, const std::vector<KestrinFileType>& types,
                            const std::string& desktopName, const std::string& desktopEntry, bool& changed) {
  changed = false;
  if (!FileTypeIsSafeName(package) || !FileTypeIsSafeName(desktopName)) return EINVAL;
  // Slashes are already dashes by now, so what this refuses is an empty type, "." or "..".
  for (const KestrinFileType& type : types)
    if (!FileTypeIsSafeName(FileTypeIconName(type.mimeType))) return EINVAL;
  const std::string data = FileTypeUserDataFolder();
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const KestrinFileType& type : types) {
    xml += "  <mime-type type=\"" + FileTypeEscapeXml(type.mimeType) + "\">\n";
    xml += "    <comment>" + FileTypeEscapeXml(type.comment) + "</comment>\n";
    if (!type.subClassOf.empty()) xml += "    <sub-class-of type=\"" + FileTypeEscapeXml(type.subClassOf) + "\"/>\n";
    xml += "    <icon name=\"" + FileTypeEscapeXml(FileTypeIconName(type.mimeType)) + "\"/>\n";
    xml += "    <glob pattern=\"" + FileTypeEscapeXml(type.glob) + "\"/>\n";
    xml += "  </mime-type>\n";
  }
  xml += "</mime-info>\n";
  bool mimeChanged = false;
  if (const int error = FileTypeWriteWhenChanged(data + "/mime/packages", package + ".xml", xml, mimeChanged))
    return error;
  bool iconsChanged = false;
  for (const KestrinFileType& type : types) {
    // Size 48 goes to "icons/hicolor/48x48/mimetypes".
    for (const auto& [size, png] : type.icons) {
      const std::string folder =
          data + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/mimetypes";
      if (const int error =
              FileTypeWriteWhenChanged(folder, FileTypeIconName(type.mimeType) + ".png", png, iconsChanged))
        return error;
    }
  }
  bool entryChanged = false;
  if (const int error = FileTypeWriteWhenChanged(data + "/applications", desktopName, desktopEntry, entryChanged))
    return error;
  // Changed icons alone run neither tool, though they do set `changed`.
  if (mimeChanged) FileTypeRunDesktopTool("update-mime-database", data + "/mime");
  if (entryChanged) FileTypeRunDesktopTool("update-desktop-database", data + "/applications");
  changed = mimeChanged || iconsChanged || entryChanged;
  return 0;
}
