// The process command line in Windows form, and the splitter that takes
// it apart again.
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/WinKernel.h"
#include "platform/WinShell.h"
#include "platform/detail/Utf.h"

using namespace kestrin::platform;

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Quotes one argument so that the splitter below gives it back unchanged.
void AppendQuoted(std::u16string& line, const std::u16string& arg) {
  if (!arg.empty() && arg.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
    line += arg;
    return;
  }
  line.push_back(u'"');
  std::size_t backslashes = 0;
  for (char16_t c : arg) {
    if (c == u'\\') {
      ++backslashes;
    } else if (c == u'"') {
      line.append(backslashes * 2 + 1, u'\\');  // the escapes, then an escaped quote
      backslashes = 0;
    } else {
      line.append(backslashes, u'\\');
      backslashes = 0;
    }
    if (c != u'\\') line.push_back(c);
  }
  line.append(backslashes * 2, u'\\');  // doubled before the closing quote
  line.push_back(u'"');
}

// The program name is taken literally by the splitter (no escapes), so it
// is quoted only when it holds blanks; a name holding '"' cannot be
// represented and loses its quotes.
void AppendProgramName(std::u16string& line, std::u16string name) {
  std::erase(name, u'"');
  if (!name.empty() && name.find_first_of(u" \t") == std::u16string::npos) {
    line += name;
  } else {
    line += u'"' + name + u'"';
  }
}

std::u16string BuildLine(const std::vector<std::string>& args) {
  std::u16string line;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i == 0) {
      AppendProgramName(line, Utf8ToUtf16(args[0]));
    } else {
      line.push_back(u' ');
      AppendQuoted(line, Utf8ToUtf16(args[i]));
    }
  }
  return line;
}

std::vector<std::string> ProcCmdline() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < bytes.size()) {
    const std::size_t end = bytes.find('\0', start);
    args.push_back(bytes.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return args;
}

struct CommandLineState {
  std::mutex mutex;
  // Every line ever built stays alive, so earlier results stay valid.
  std::vector<std::unique_ptr<std::u16string>> lines;
};

CommandLineState& State() {
  static auto* state = new CommandLineState;
  return *state;
}

}  // namespace

void KestrinSetCommandLine(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 0; argv && i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
  if (!argv) args = ProcCmdline();
  auto line = std::make_unique<std::u16string>(BuildLine(args));
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.lines.push_back(std::move(line));
}

std::u16string KestrinBuildCommandLineW(const std::vector<std::string>& args) { return BuildLine(args); }

LPCWSTR GetCommandLineW() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.lines.empty()) state.lines.push_back(std::make_unique<std::u16string>(BuildLine(ProcCmdline())));
  return state.lines.back()->c_str();
}

LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::u16string> args;
  if (!commandLine || !*commandLine) {
    WCHAR path[4096];
    const DWORD n = GetModuleFileNameW(nullptr, path, 4096);
    args.emplace_back(path, n < 4096 ? n : 4095);
  } else {
    const char16_t* p = commandLine;
    while (IsBlank(*p)) ++p;
    // The program name: up to the closing quote, or to a blank.
    std::u16string program;
    if (*p == u'"') {
      ++p;
      while (*p && *p != u'"') program.push_back(*p++);
      if (*p == u'"') ++p;
    } else {
      while (*p && !IsBlank(*p)) program.push_back(*p++);
    }
    args.push_back(std::move(program));
    for (;;) {
      while (IsBlank(*p)) ++p;
      if (!*p) break;
      std::u16string arg;
      bool quoted = false;
      while (*p && (quoted || !IsBlank(*p))) {
        if (*p == u'\\') {
          std::size_t backslashes = 0;
          while (*p == u'\\') {
            ++backslashes;
            ++p;
          }
          if (*p == u'"') {
            arg.append(backslashes / 2, u'\\');
            if (backslashes % 2) {
              arg.push_back(u'"');
              ++p;
            }
          } else {
            arg.append(backslashes, u'\\');
          }
        } else if (*p == u'"') {
          ++p;
          if (quoted && *p == u'"') {
            arg.push_back(u'"');  // "" inside quotes is a literal quote
            ++p;
          } else {
            quoted = !quoted;
          }
        } else {
          arg.push_back(*p++);
        }
      }
      args.push_back(std::move(arg));
    }
  }

  // One block: the pointer array (null-terminated), then the texts.
  std::size_t units = 0;
  for (auto& a : args) units += a.size() + 1;
  const std::size_t pointerBytes = (args.size() + 1) * sizeof(LPWSTR);
  auto* block = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, pointerBytes + units * sizeof(WCHAR)));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* pointers = reinterpret_cast<LPWSTR*>(block);
  auto* text = reinterpret_cast<WCHAR*>(block + pointerBytes);
  for (std::size_t i = 0; i < args.size(); ++i) {
    pointers[i] = text;
    std::memcpy(text, args[i].data(), args[i].size() * sizeof(WCHAR));
    text[args[i].size()] = 0;
    text += args[i].size() + 1;
  }
  pointers[args.size()] = nullptr;
  *count = static_cast<int>(args.size());
  return pointers;
}
