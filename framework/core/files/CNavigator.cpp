#include "framework/core/files/CNavigator.h"

#include "framework/core/messaging/CMessenger.h"
#include "framework/core/process/CProcess.h"
#include "platform/WinNls.h"

namespace Tarvo {

CNavigator::CNavigator(CMessenger* owner, std::uint32_t options, std::uint32_t creator)
    : fOwner(owner), fOptions(options), fCreator(creator) {
  if (CProcess* process = CProcess::GetProcess()) {
    CString name;
    process->GetProcessName(name);
    name.Localize();
    if (!name.IsEmpty()) CNavigator::SetClientName(name);
  }
}

CNavigator::~CNavigator() = default;

void CNavigator::SetText(std::unique_ptr<CString>& slot, const CString& text) {
  CString localized(text);
  localized.Localize();
  if (localized.IsEmpty()) {
    slot.reset();
  } else if (slot) {
    *slot = localized;
  } else {
    slot = std::make_unique<CString>(localized);
  }
}

void CNavigator::SetDirectory(const CVolEntry& folder) {
  if (!fDirectory) fDirectory = std::make_unique<CDirectory>();
  fDirectory->SetPathBlock(folder.GetPathBlock());
}

HWND CNavigator::GetOwnerHandle() const { return fOwner ? fOwner->GetOwnerHandle() : nullptr; }

namespace {

// The qualifying filters as (name, pattern) texts.
template <class Fn>
void ForEachFilter(const std::vector<CFileFilter>& filters, Fn fn) {
  for (const CFileFilter& filter : filters) {
    const std::uint32_t count = filter.CountExtensions();
    CString name = filter.GetName();
    name.Localize();
    if (count == 0 || name.IsEmpty()) continue;
    CString pattern;
    for (std::uint32_t i = 0; i < count; ++i) {
      pattern.Append(pattern.IsEmpty() ? "*." : ";*.");
      pattern.Append(CodeToText(filter.GetExtension(i)));
    }
    fn(name, pattern);
  }
}

void AppendWide(CWideBlock& out, const CString& text) {
  for (char16_t unit : text.ToU16String()) out.Append(unit);
  out.Append(0);
}

void AppendANSI(CANSIBlock& out, const CString& text) {
  const std::u16string wide = text.ToU16String();
  if (!wide.empty()) {
    const int n =
        WideCharToMultiByte(GetACP(), 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (n > 0) {
      std::string bytes(static_cast<std::size_t>(n), '\0');
      WideCharToMultiByte(GetACP(), 0, wide.data(), static_cast<int>(wide.size()), bytes.data(), n, nullptr, nullptr);
      for (char c : bytes) out.Append(c);
    }
  }
  out.Append(0);
}

}  // namespace

void CNavigator::BuildFilterString(CWideBlock& out) const {
  out.SetCount(0);
  bool any = false;
  ForEachFilter(fFilters, [&](const CString& name, const CString& pattern) {
    AppendWide(out, name);
    AppendWide(out, pattern);
    any = true;
  });
  if (!any) out.Append(0);
  out.Append(0);
}

void CNavigator::BuildFilterStringANSI(CANSIBlock& out) const {
  out.SetCount(0);
  bool any = false;
  ForEachFilter(fFilters, [&](const CString& name, const CString& pattern) {
    AppendANSI(out, name);
    AppendANSI(out, pattern);
    any = true;
  });
  if (!any) out.Append(0);
  out.Append(0);
}

}  // namespace Tarvo
