// What the calibration benchmarks share: their clocks, and the views of
// their full-resolution chart sets.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tools/chart_render/ChartRender.h"

namespace chart_bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Processor seconds of this process so far.
inline double ProcessorSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

// Processor seconds of the calling thread so far.
inline double ThreadProcessorSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// A program run as a process of its own, its output discarded: wall
// seconds from its start to its end, its processor seconds (which other
// work on the machine stretches far less than the wall time), its peak
// resident megabytes, the megabytes it wrote to the file system (as
// /usr/bin/time -v's "File system outputs" count them, in 512-byte blocks)
// and its exit code (-1 when it did not exit).
struct ChildRun {
  double wall = 0, processor = 0, peakMB = 0, writtenMB = 0;
  int exit = -1;
};

// The child's standard output goes to `output` when one is named. It is
// spawned without copying this process's pages: a forked copy would leave
// every page of ours to be faulted in again at its next write, which the
// benchmarks would then count against our own work.
inline ChildRun RunChild(std::vector<std::string> args, const std::string& output = std::string()) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ChildRun run;
  const auto start = Clock::now();
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 1, output.empty() ? "/dev/null" : output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ) != 0) child = -1;
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  rusage usage{};
  if (child > 0) wait4(child, &status, 0, &usage);
  run.wall = Seconds(start);
  run.processor = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
  run.peakMB = double(usage.ru_maxrss) / 1024;
  run.writtenMB = double(usage.ru_oublock) * 512 / (1024 * 1024);
  run.exit = child > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// View v of a full-resolution set (8-bit blue-green-red, width x height): a
// board of columns x rows inner corners covering about half of the width,
// at one of sixteen poses around the frame (views from 16 on repeat them),
// with barrel distortion, lateral chromatic aberration and fall-off. Drawn at a quarter of the size, which keeps it quick, then
// enlarged, with sensor noise.
inline cv::Mat RenderFullResolutionView(size_t v, int width, int height, int columns, int rows, int supersample) {
  chart_render::Params p;
  p.width = width / 4;
  p.height = height / 4;
  p.columns = columns;
  p.rows = rows;
  p.focal = 0.9 * p.width;
  const double depth = p.focal * 15 / (0.5 * p.width);
  const double sx = (v % 2 ? 1 : -1) * 0.12 * depth, sy = (v / 2 % 2 ? 1 : -1) * 0.07 * depth;
  p.tvec = {v < 4 ? sx : 0.5 * sx, v < 4 ? sy : 0.5 * sy, depth * (v < 4 ? 1.0 : 1.1)};
  p.rvec = {(v / 2 % 2 ? -1 : 1) * 0.25, (v % 2 ? -1 : 1) * 0.3, 0.05 * double(v % 3)};
  p.k1 = -0.08;
  p.k2 = 0.02;
  p.channel_scale = {0.9997, 1, 1.0003};
  p.falloff = {-0.25, 0, 0};
  p.output = chart_render::Params::Output::kGamma8;
  p.supersample = supersample;
  p.seed = unsigned(v + 1);
  const chart_render::Render r = chart_render::render(p);
  cv::Mat full;
  cv::resize(r.image, full, cv::Size(width, height), 0, 0, cv::INTER_CUBIC);
  cv::Mat noise(full.size(), CV_16SC3);
  cv::randn(noise, 0, 1.5);
  full.convertTo(full, CV_16SC3);
  full += noise;
  full.convertTo(full, CV_8UC3);
  return full;
}

}  // namespace chart_bench
