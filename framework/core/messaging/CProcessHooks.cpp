#include "framework/core/messaging/CProcessHooks.h"

#include "framework/core/text/Locale.h"

namespace Tarvo {

namespace {
std::atomic<CProcessHooks*> gHooks{nullptr};
}  // namespace

CString CProcessHooks::GetUILanguage() { return GetDefaultUILanguage(); }

bool CProcessHooks::UsesDefaultTextsOnly() {
  int value = fDefaultTextsOnly.load();
  if (value < 0) {
    value = WantsDefaultTextsOnly() ? 1 : 0;
    fDefaultTextsOnly.store(value);
  }
  return value == 1;
}

CProcessHooks* GetProcessHooks() { return gHooks.load(); }

void SetProcessHooks(CProcessHooks* hooks) { gHooks.store(hooks); }

}  // namespace Tarvo
