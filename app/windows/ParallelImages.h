#pragma once

// Work over a group's images on several threads. Each index runs exactly
// once, on any thread and in any order; callers keep results per index and
// combine them in index order afterwards, so that what they compute does
// not depend on the thread count.

#include <cstddef>
#include <functional>

namespace kst {

// Threads for `threads` (0: one per hardware thread), never more than
// `count` and never fewer than 1.
int ImageThreadCount(int threads, size_t count);

// Runs work(i) for i in [0, count) on ImageThreadCount(threads, count)
// threads, the calling thread among them. The first exception thrown is
// rethrown here once every thread has stopped.
void ForEachImage(size_t count, int threads, const std::function<void(size_t)>& work);

}  // namespace kst
