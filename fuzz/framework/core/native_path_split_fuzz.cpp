// Outside text as native paths: the split parts put back together give the
// path, and climbing to the parents ends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "framework/core/files/NativePath.h"

namespace native_path_split_fuzz {

using namespace Tarvo;

namespace {

CPathBlock Concat(std::initializer_list<const CPathBlock*> parts) {
  CPathBlock all;
  for (const CPathBlock* p : parts)
    for (std::uint32_t i = 0; i < p->GetCount(); ++i) all.Append((*p)[i]);
  return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  CPathBlock path;
  path.SetCount(static_cast<std::uint32_t>(size / 2));
  for (std::uint32_t i = 0; i < path.GetCount(); ++i) {
    const char16_t unit = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    // Only the last unit may be the NUL.
    path[i] = unit == 0 && i + 1 != path.GetCount() ? u'/' : unit;
  }
  CPathBlock volume, folders, name, extension;
  SplitNativePath(path, &volume, &folders, &name, &extension, false);
  CPathBlock body(path);
  body.SetCount(PathLength(path));
  if (!Concat({&volume, &folders, &name, &extension}).IsEqual(body)) std::abort();

  CPathBlock ancestor;
  const std::uint32_t climbed = GetAncestorPath(path, 0xFFFFFFFFu, ancestor);
  if (climbed > path.GetCount() + 1) std::abort();
  CPathBlock copy(path);
  EnsureTrailingBackslash(copy);
  StripTrailingBackslash(copy);
  TerminatePath(copy);
  CANSIPathBlock ansi;
  WidePathToANSI(path, ansi);
  if (ansi.GetCount() == 0 || ansi[ansi.GetCount() - 1] != '\0') std::abort();
  CPathBlock wide;
  ANSIPathToWide(ansi, wide);
  return 0;
}

}  // namespace native_path_split_fuzz
