/*
 * Compares the processor queries with what the running machine reports through /proc/cpuinfo, and
 * checks the system information for values that hold on x86-64. Expected features are read at run
 * time, so the tests do not depend on one processor model.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/WinKernel.h"

namespace {

std::set<std::string> CpuinfoFlags() {
  std::ifstream in("/proc/cpuinfo");
  for (std::string line; std::getline(in, line);) {
    // Matches only at the start of a line, and the first match is returned, so the set describes
    // the first processor listed.
    if (line.rfind("flags", 0) != 0) continue;
    std::istringstream words(line.substr(line.find(':') + 1));
    std::set<std::string> flags;
    for (std::string w; words >> w;) flags.insert(w);
    return flags;
  }
  return {};
}

TEST(WinProcessor, FeaturesAreTheProcessorsOwn) {
  const std::set<std::string> flags = CpuinfoFlags();
  // With an empty set, absent features would agree for the wrong reason, so the test stops here.
  ASSERT_FALSE(flags.empty());
  struct {
    DWORD feature;
    const char* flag;
  } cases[] = {{PF_MMX_INSTRUCTIONS_AVAILABLE, "mmx"},
               {PF_XMMI_INSTRUCTIONS_AVAILABLE, "sse"},
               {PF_XMMI64_INSTRUCTIONS_AVAILABLE, "sse2"},
               {PF_SSE3_INSTRUCTIONS_AVAILABLE, "pni"},
               {PF_3DNOW_INSTRUCTIONS_AVAILABLE, "3dnow"}};
  // Presence and absence both pass as long as the two sources agree. The kernel lists SSE3 as
  // "pni".
  for (const auto& c : cases)
    EXPECT_EQ(IsProcessorFeaturePresent(c.feature) != FALSE, flags.count(c.flag) == 1) << c.flag;
  EXPECT_FALSE(IsProcessorFeaturePresent(9999));
}

TEST(WinProcessor, SystemInfoDescribesThisMachine) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
  EXPECT_EQ(info.dwProcessorType, DWORD(PROCESSOR_AMD_X8664));
  EXPECT_GE(info.wProcessorLevel, 6);  // every x86-64 family
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
  EXPECT_NE(info.dwActiveProcessorMask, 0u);
  EXPECT_EQ(info.dwPageSize % 4096, 0u);
  EXPECT_EQ(info.dwAllocationGranularity, 65536u);
  GetSystemInfo(nullptr);  // ignored, as the system does
}

}  // namespace
