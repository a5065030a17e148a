// The one instance of an engine-wide manager. Start-up and shut-down run on
// one thread, so the slot needs no lock.
#pragma once

#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"

namespace wz_lens_detail {

template <class T>
struct manager_slot {
  static inline std::unique_ptr<T> sInstance;

  static void Initialize(const char* name) {
    if (sInstance) {
      const std::string message = std::string(name) + "::Initialize called more than once in row!";
      dng_throw_program_error(message.c_str());
    }
    sInstance = std::make_unique<T>();
  }

  static void Terminate(const char* name) {
    if (!sInstance) {
      const std::string message = std::string(name) + "::Terminate called without initialization!";
      dng_throw_program_error(message.c_str());
    }
    sInstance.reset();
  }
};

}  // namespace wz_lens_detail
