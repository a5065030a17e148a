// Test support: runs an independent peer program with an argument vector
// (never a shell), stdout and stderr into one file.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace kestrin_test {

// Returns the exit status, or -1 when the program could not run. A bare
// program name is looked up on PATH.
// `inputPath`, when given, becomes the program's standard input.
inline int RunProgram(const std::vector<std::string>& args, const std::string& outputPath = "/dev/null",
                      const std::string& inputPath = "") {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!inputPath.empty()) posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, inputPath.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Starts a program with its standard output into a pipe (`output`, to be
// closed by the caller) and its errors dropped; 0 when it could not start.
inline pid_t SpawnWithOutput(const std::vector<std::string>& args, int& output) {
  output = -1;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 0;
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return 0;
  }
  output = out[0];
  return pid;
}

// What the program printed on its standard output, its errors dropped;
// empty when it could not run or did not exit with 0.
inline std::string ProgramOutput(const std::vector<std::string>& args) {
  int output = -1;
  const pid_t pid = SpawnWithOutput(args, output);
  if (!pid) return {};
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(output, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(output);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return text;
}

// The same while calling `meanwhile` until the program ends (for a test
// that has to keep answering it), for at most `seconds`: the program is
// killed past that. `status` is its exit status, -1 when it did not run,
// exit or end in time.
inline std::string ProgramOutputWhile(const std::vector<std::string>& args, const std::function<void()>& meanwhile,
                                      int& status, int seconds = 30) {
  status = -1;
  int output = -1;
  const pid_t pid = SpawnWithOutput(args, output);
  if (!pid) return {};
  fcntl(output, F_SETFL, O_NONBLOCK);
  std::string text;
  bool open = true;
  pid_t ended = 0;
  int raw = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    char buffer[65536];
    ssize_t n = 0;
    while (open && (n = read(output, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    if (n == 0) open = false;
    meanwhile();
    if (!open && (ended = waitpid(pid, &raw, WNOHANG)) == pid) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  close(output);
  if (ended != pid) {
    kill(pid, SIGKILL);
    waitpid(pid, &raw, 0);
    return text;
  }
  status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return text;
}

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The system's interpreter, where Debian's python3-rdflib lives (a python3
// earlier on PATH may lack it).
inline constexpr const char* kSystemPython = "/usr/bin/python3";

}  // namespace kestrin_test
