// An enumerator over its own copy of a list of formats.
#pragma once

#include <vector>

#include "platform/WinOle.h"

namespace Tarvo {

class CEnumFormatEtc : public KestrinComObject<IEnumFORMATETC, IID_IEnumFORMATETC> {
 public:
  CEnumFormatEtc(ULONG count, const FORMATETC* formats);
  CEnumFormatEtc(const CEnumFormatEtc&) = delete;
  CEnumFormatEtc& operator=(const CEnumFormatEtc&) = delete;

  HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) override;
  HRESULT Skip(ULONG count) override;
  HRESULT Reset() override;
  HRESULT Clone(IEnumFORMATETC** copy) override;

 protected:
  ~CEnumFormatEtc() = default;

 private:
  ULONG fPosition = 0;
  std::vector<FORMATETC> fFormats;
};

}  // namespace Tarvo
