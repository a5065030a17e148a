/*
 * Finds which x86 vector extensions may be used and keeps the answer for the life of the process.
 * The decision itself works only on a record of inputs; Probe fills that record from the system
 * and the processor. Queries copy the cached result and lay the SSE2 override over it, so an
 * override can change at run time without a new probe. The MXCSR mask is worked out once, from the
 * probed record and not from the override.
 */
#include "raw/simd/wz_cpu.h"

#include <atomic>
#include <cstring>

#include "platform/WinKernel.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define WZ_CPU_X86 1
#else
#define WZ_CPU_X86 0
#endif

wz_cpu_features wz_cpu_probe(const wz_cpu_probe_inputs& in) {
  wz_cpu_features f;
  f.processorArchitecture = in.processorArchitecture;
  if (!in.versionKnown) return f;
  // Versions 5.1 and 6.0 take this path; 5.0 falls through to the CPUID checks below.
  if (in.majorVersion > 5 || (in.majorVersion == 5 && in.minorVersion >= 1)) {
    // The system knows which extensions it saves across task switches.
    auto has = [&](uint32_t feature) -> uint8_t { return in.featurePresent && in.featurePresent(feature) ? 1 : 0; };
    f.MMX = has(PF_MMX_INSTRUCTIONS_AVAILABLE);
    f.SSE = has(PF_XMMI_INSTRUCTIONS_AVAILABLE);
    f.SSE2 = has(PF_XMMI64_INSTRUCTIONS_AVAILABLE);
    // No query is made for SSE3 here, so it reads 0 on this path whatever the processor has.
    f.SSE3 = 0;
    f.ThreeDNow = has(PF_3DNOW_INSTRUCTIONS_AVAILABLE);
    return f;
  }
  if (in.platformId == VER_PLATFORM_WIN32_NT) {
    if (in.processorArchitecture != PROCESSOR_ARCHITECTURE_INTEL || in.processorLevel < 5) return f;
  } else if (in.processorType < 586) {
    return f;
  }
  if (!in.cpuid) return f;
  uint32_t r[4] = {};
  in.cpuid(0x80000000u, r);
  // Leaf 0x80000001 may be read only if the highest extended leaf lies above 0x80000000;
  // processors of either vendor without it stop here.
  if (r[0] <= 0x80000000u) return f;
  in.cpuid(0, r);
  const uint32_t highest = r[0];
  char vendor[13] = {};
  // CPUID returns the vendor name in EBX, EDX, ECX order, hence r[1], r[3], r[2]. The thirteenth
  // byte stays zero and ends the string for strcmp.
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  const bool amd = std::strcmp(vendor, "AuthenticAMD") == 0;
  if (!amd && std::strcmp(vendor, "GenuineIntel") != 0) return f;
  if (amd) {
    in.cpuid(0x80000001u, r);
    f.ThreeDNow = (r[3] >> 31) & 1;
  }
  if (highest >= 1) {
    in.cpuid(1, r);
    f.MMX = (r[3] >> 23) & 1;
    f.SSE = (r[3] >> 25) & 1;
    f.SSE2 = (r[3] >> 26) & 1;
    f.SSE3 = r[2] & 1;
  }
  return f;
}

wz_cpu_features wz_cpu_features::Probe() {
  wz_cpu_probe_inputs in;
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  in.processorArchitecture = info.wProcessorArchitecture;
  in.processorType = info.dwProcessorType;
  in.processorLevel = info.wProcessorLevel;
  OSVERSIONINFOW version{};
  // GetVersionExW fails unless the size is set beforehand.
  version.dwOSVersionInfoSize = sizeof version;
  if (GetVersionExW(&version)) {
    in.versionKnown = true;
    in.majorVersion = version.dwMajorVersion;
    in.minorVersion = version.dwMinorVersion;
    in.platformId = version.dwPlatformId;
  }
  in.featurePresent = [](uint32_t feature) { return IsProcessorFeaturePresent(feature) != FALSE; };
  in.cpuid = [](uint32_t function, uint32_t regs[4]) {
#if WZ_CPU_X86
    __cpuid(function, regs[0], regs[1], regs[2], regs[3]);
#else
    (void)function;
    // A zero highest leaf makes the probe stop at its extended-leaf test.
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
#endif
  };
  return wz_cpu_probe(in);
}

namespace {

// Probed on first use; the static below makes that first use happen during
// static initialisation, whatever order the files' initialisers run in.
const wz_cpu_features& ProbedRecord() {
  static const wz_cpu_features record = wz_cpu_features::Probe();
  return record;
}
[[maybe_unused]] const wz_cpu_features& gProbedAtStart = ProbedRecord();

// -1 leaves the probed value in force; 0 and 1 replace it.
std::atomic<int> gSSE2Override{-1};

}  // namespace

wz_cpu_features wz_cpu_current() {
  wz_cpu_features f = ProbedRecord();
  const int forced = gSSE2Override.load(std::memory_order_relaxed);
  if (forced >= 0) f.SSE2 = forced ? 1 : 0;
  return f;
}

uint8_t wz_cpu_has_sse2() { return wz_cpu_current().SSE2; }

void wz_cpu_set_sse2_override(int value) {
  gSSE2Override.store(value < 0 ? -1 : (value ? 1 : 0), std::memory_order_relaxed);
}

uint32_t mxcsr_mask() {
  static const uint32_t mask = [] {
    uint32_t m = 0;
#if WZ_CPU_X86
    const wz_cpu_features& f = ProbedRecord();
    if (f.SSE2 || f.SSE3) {
      alignas(16) unsigned char area[512] = {};
      // FXSAVE needs a 16-byte aligned area of 512 bytes and stores the MXCSR mask at byte 28.
      __asm__ __volatile__("fxsave %0" : "=m"(area));
      std::memcpy(&m, area + 28, sizeof m);
    }
#endif
    // A stored mask of zero stands for the default 0xFFBF, whose clear bit 6 means
    // denormals-are-zero is not supported.
    return m ? m : 0xFFBFu;
  }();
  return mask;
}
