// The engine's processor record: which instruction-set extensions the
// processor and the system offer. It is probed once, before any engine code
// runs, and read from every thread afterwards; the JPEG codec, the colour
// engine and the raw kernel installer choose their SSE2 paths from it.
#pragma once

#include <cstdint>
#include <functional>

struct wz_cpu_features {
  uint8_t MMX = 0;
  uint8_t SSE = 0;
  uint8_t SSE2 = 0;
  uint8_t SSE3 = 0;
  uint8_t ThreeDNow = 0;
  // The system's processor-architecture code (a 16-bit value, widened).
  uint32_t processorArchitecture = 0;

  // Asks this system and processor.
  static wz_cpu_features Probe();
};

// What the probe learns from the system and the processor, so that other
// systems and processors can be played to it.
struct wz_cpu_probe_inputs {
  uint16_t processorArchitecture = 0;
  uint32_t processorType = 0;
  uint16_t processorLevel = 0;
  bool versionKnown = false;
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t platformId = 0;
  std::function<bool(uint32_t feature)> featurePresent;
  // Fills EAX, EBX, ECX, EDX for a CPUID function.
  std::function<void(uint32_t function, uint32_t regs[4])> cpuid;
};

wz_cpu_features wz_cpu_probe(const wz_cpu_probe_inputs& in);

// The record probed at start-up (with the test override of SSE2 applied).
wz_cpu_features wz_cpu_current();

uint8_t wz_cpu_has_sse2();

// Overrides the SSE2 flag: 0 or 1 forces the answer, -1 goes back to the
// probed one. Tests use it to run the SSE2 and the plain paths on one machine.
void wz_cpu_set_sse2_override(int value);

// The MXCSR bits this processor lets software set, from its saved FXSAVE
// state (0xFFBF when the processor reports 0 or has neither SSE2 nor SSE3).
uint32_t mxcsr_mask();
