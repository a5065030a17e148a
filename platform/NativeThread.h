// Threads with a chosen stack size, which std::thread cannot give, for code
// outside this layer that starts its own workers.
#pragma once

#include <cstdint>

using KestrinThreadEntry = void* (*)(void*);

// Starts entry(arg) on a new joinable thread. `stackBytes` 0 keeps the
// system's default; a size below the system's least is raised to it.
// Returns 0, or an errno value when no thread was started.
int KestrinStartThread(std::uint64_t& id, std::uint64_t stackBytes, KestrinThreadEntry entry, void* arg);

// Waits for a thread started above and gives what its entry returned.
// Returns 0 or an errno value; each thread is joined once.
int KestrinJoinThread(std::uint64_t id, void** result);
