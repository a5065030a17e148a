/*
 * Checks the CPU feature probe both on the machine running the tests and on invented ones. Some
 * tests read the real processor; the others hand wz_cpu_probe a wz_cpu_probe_inputs with made-up
 * version, processor fields and callbacks, so a branch can be reached whatever the host is.
 * FakeCpu answers the CPUID callback, and OldNT wraps it in a baseline that earns its flags, which
 * tests then spoil one field at a time. A callback that must not run on a path throws, so a wrong
 * turn fails the test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/WinKernel.h"
#include "raw/simd/wz_cpu.h"

namespace {

// Compares whole words, so "sse" does not match "sse2". Only the first "flags" line counts; with
// no such line, or no readable file, the answer is false.
bool CpuinfoHasFlag(const std::string& flag) {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    for (std::string w; words >> w;)
      if (w == flag) return true;
    return false;
  }
  return false;
}

TEST(CpuFeatures, ThisMachineTakesTheSystemPath) {
  const wz_cpu_features f = wz_cpu_features::Probe();
  EXPECT_EQ(f.MMX, 1);
  EXPECT_EQ(f.SSE, 1);
  EXPECT_EQ(f.SSE2, 1);
  EXPECT_EQ(f.SSE3, 0);  // the system path never asks for it
  // The x86-64 baseline guarantees MMX, SSE and SSE2, but 3DNow! varies by processor, so the
  // expected value comes from the kernel's own list.
  EXPECT_EQ(f.ThreeDNow, CpuinfoHasFlag("3dnow") ? 1 : 0);
  EXPECT_EQ(f.processorArchitecture, uint32_t(PROCESSOR_ARCHITECTURE_AMD64));
  EXPECT_EQ(wz_cpu_has_sse2(), 1);
}

// The override stays in force between calls, so the test must end with -1 or later users would see
// a forced value. Forcing SSE2 to 0 leaves SSE reported as 1.
TEST(CpuFeatures, OverrideForcesSSE2AndReturnsToTheProbe) {
  wz_cpu_set_sse2_override(0);
  EXPECT_EQ(wz_cpu_has_sse2(), 0);
  EXPECT_EQ(wz_cpu_current().SSE, 1);
  wz_cpu_set_sse2_override(1);
  EXPECT_EQ(wz_cpu_has_sse2(), 1);
  wz_cpu_set_sse2_override(-1);
  EXPECT_EQ(wz_cpu_has_sse2(), wz_cpu_features::Probe().SSE2);
}

// A processor played to the probe's older-system path.
struct FakeCpu {
  std::string vendor = "GenuineIntel";
  uint32_t highestStandard = 1;
  uint32_t highestExtended = 0x80000008u;
  // Bits 23, 25 and 26 of EDX are MMX, SSE and SSE2; bit 0 of ECX below is SSE3, and bit 31 of the
  // extended EDX is 3DNow!.
  uint32_t edx1 = (1u << 23) | (1u << 25) | (1u << 26);
  uint32_t ecx1 = 1;
  uint32_t edxExt = 1u << 31;
  // Optional log of the functions queried. It is a pointer because operator() is const, and the
  // vector must outlive the probe.
  std::vector<uint32_t>* asked = nullptr;

  void operator()(uint32_t function, uint32_t r[4]) const {
    if (asked) asked->push_back(function);
    r[0] = r[1] = r[2] = r[3] = 0;
    if (function == 0) {
      r[0] = highestStandard;
      // CPUID returns the vendor in EBX, EDX, ECX order: "GenuineIntel" puts "Genu" in r[1],
      // "ineI" in r[3] and "ntel" in r[2]. The string needs at least 12 characters.
      std::memcpy(&r[1], vendor.data(), 4);
      std::memcpy(&r[3], vendor.data() + 4, 4);
      std::memcpy(&r[2], vendor.data() + 8, 4);
    } else if (function == 1) {
      r[3] = edx1;
      r[2] = ecx1;
    } else if (function == 0x80000000u) {
      r[0] = highestExtended;
    } else if (function == 0x80000001u) {
      r[3] = edxExt;
    }
  }
};

wz_cpu_probe_inputs OldNT(const FakeCpu& cpu) {
  wz_cpu_probe_inputs in;
  in.processorArchitecture = PROCESSOR_ARCHITECTURE_INTEL;
  in.processorType = 586;
  in.processorLevel = 6;
  in.versionKnown = true;
  in.majorVersion = 5;
  in.minorVersion = 0;
  in.platformId = VER_PLATFORM_WIN32_NT;
  in.featurePresent = [](uint32_t) -> bool { throw std::logic_error("no feature query before 5.1"); };
  in.cpuid = cpu;
  return in;
}

bool AllFalse(const wz_cpu_features& f) { return !f.MMX && !f.SSE && !f.SSE2 && !f.SSE3 && !f.ThreeDNow; }

TEST(CpuFeatures, OlderSystemsAskTheProcessor) {
  FakeCpu intel;
  wz_cpu_features f = wz_cpu_probe(OldNT(intel));
  EXPECT_TRUE(f.MMX && f.SSE && f.SSE2 && f.SSE3);
  EXPECT_EQ(f.ThreeDNow, 0);  // only read for AMD

  FakeCpu amd;
  amd.vendor = "AuthenticAMD";
  f = wz_cpu_probe(OldNT(amd));
  EXPECT_TRUE(f.MMX && f.SSE && f.SSE2 && f.SSE3 && f.ThreeDNow);

  // The fake would still answer function 1 with every bit set, so the flags stay off only because
  // the probe honours the highest function.
  FakeCpu noLeaf1;
  noLeaf1.highestStandard = 0;
  EXPECT_TRUE(AllFalse(wz_cpu_probe(OldNT(noLeaf1))));

  // Non-NT systems go by the processor type.
  wz_cpu_probe_inputs nine = OldNT(intel);
  nine.platformId = VER_PLATFORM_WIN32_WINDOWS;
  nine.processorArchitecture = 0;
  // With level 0, the processor type decides: 586 turns the flags on and 486 turns them off.
  nine.processorLevel = 0;
  EXPECT_TRUE(wz_cpu_probe(nine).SSE2);
  nine.processorType = 486;
  EXPECT_TRUE(AllFalse(wz_cpu_probe(nine)));
}

TEST(CpuFeatures, IneligibleSystemsAndProcessorsGiveNoFlags) {
  FakeCpu other;
  other.vendor = "CyrixInstead";
  EXPECT_TRUE(AllFalse(wz_cpu_probe(OldNT(other))));

  FakeCpu noExtended;
  // The highest extended function is the query itself, so 0x80000001 does not exist. The log shows
  // the probe stops after that one question.
  noExtended.highestExtended = 0x80000000u;
  std::vector<uint32_t> asked;
  noExtended.asked = &asked;
  EXPECT_TRUE(AllFalse(wz_cpu_probe(OldNT(noExtended))));
  EXPECT_EQ(asked, std::vector<uint32_t>{0x80000000u});

  FakeCpu intel;
  wz_cpu_probe_inputs alpha = OldNT(intel);
  alpha.processorArchitecture = 2;
  // A rejected architecture clears the flags but is still reported in the result.
  const wz_cpu_features fa = wz_cpu_probe(alpha);
  EXPECT_TRUE(AllFalse(fa));
  EXPECT_EQ(fa.processorArchitecture, 2u);

  wz_cpu_probe_inputs level4 = OldNT(intel);
  level4.processorLevel = 4;
  EXPECT_TRUE(AllFalse(wz_cpu_probe(level4)));

  wz_cpu_probe_inputs noVersion = OldNT(intel);
  noVersion.versionKnown = false;
  EXPECT_TRUE(AllFalse(wz_cpu_probe(noVersion)));
}

TEST(CpuFeatures, NewerSystemsTakeTheFeatureQueryAndNeverSSE3) {
  wz_cpu_probe_inputs in;
  in.versionKnown = true;
  in.majorVersion = 5;
  in.minorVersion = 1;
  // SSE is off while SSE2 is on, so each flag must come from its own answer and not be inferred
  // from another. SSE3 is answered true, yet must stay 0.
  std::map<uint32_t, bool> answers = {{PF_MMX_INSTRUCTIONS_AVAILABLE, true},
                                      {PF_XMMI_INSTRUCTIONS_AVAILABLE, false},
                                      {PF_XMMI64_INSTRUCTIONS_AVAILABLE, true},
                                      {PF_3DNOW_INSTRUCTIONS_AVAILABLE, true},
                                      {PF_SSE3_INSTRUCTIONS_AVAILABLE, true}};
  in.featurePresent = [&](uint32_t feature) { return answers[feature]; };
  in.cpuid = [](uint32_t, uint32_t*) { throw std::logic_error("no CPUID on this path"); };
  const wz_cpu_features f = wz_cpu_probe(in);
  EXPECT_EQ(f.MMX, 1);
  EXPECT_EQ(f.SSE, 0);
  EXPECT_EQ(f.SSE2, 1);
  EXPECT_EQ(f.SSE3, 0);
  EXPECT_EQ(f.ThreeDNow, 1);
}

TEST(CpuFeatures, MxcsrMaskIsTheFxsaveField) {
  // FXSAVE writes 512 bytes and faults unless the area is 16-byte aligned.
  alignas(16) unsigned char area[512] = {};
  __asm__ __volatile__("fxsave %0" : "=m"(area));
  uint32_t field = 0;
  std::memcpy(&field, area + 28, 4);
  // A zero field means the processor reports no mask, and the default 0xFFBF applies. That default
  // lacks bit 6 (denormals-are-zero), so the next check also requires a real mask.
  EXPECT_EQ(mxcsr_mask(), field ? field : 0xFFBFu);
  EXPECT_EQ(mxcsr_mask() & 0x8040u, 0x8040u);  // flush-to-zero and denormals-are-zero here
}

}  // namespace
