// The three process-wide managers of lens corrections that the engine's
// start-up creates and its shut-down destroys. For now they hold only what
// start-up and shut-down rely on.
#pragma once

#include <vector>

#include "dng/foundation/dng_mutex.h"
#include "dng/foundation/dng_types.h"

class wz_lens_profile_manager {
 public:
  // Program error when the singleton exists already.
  static void Initialize();
  // Program error when there is none.
  static void Terminate();
  static wz_lens_profile_manager* Get();  // null when there is none
};

class wz_lens_profile_default_manager {
 public:
  static void Initialize();
  static void Terminate();
  static wz_lens_profile_default_manager* Get();
};

class wz_model_support_manager {
 public:
  struct record {
    bool fFlag = true;
    std::vector<uint32> fList;
  };

  wz_model_support_manager();
  ~wz_model_support_manager();

  static void Initialize();
  static void Terminate();
  static wz_model_support_manager* Get();

  dng_mutex& Mutex() { return fMutex; }
  // Callers hold Mutex().
  record& Record() { return fRecord; }
  bool Flag() const { return fFlag; }

 private:
  dng_mutex fMutex;
  record fRecord;
  bool fFlag = true;
};

// An image's pixel diagonal over the diagonal of a sensor format (index 0
// to 47, else program error "Bad sensor format.").
real64 wz_lens_pixels_per_millimetre(int32 formatIndex, uint32 imageWidth, uint32 imageHeight);
