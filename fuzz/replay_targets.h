// The fuzz targets one replay program holds: their names and entry points,
// listed by the program's generated table (cmake/Kestrin.cmake).
#pragma once

#include <cstddef>
#include <cstdint>

struct KestrinReplayTarget {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

// Ends with an entry whose name is null.
extern const KestrinReplayTarget kKestrinReplayTargets[];
