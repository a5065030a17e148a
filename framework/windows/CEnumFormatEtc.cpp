/*
 * Walks a private list of formats with one position that Next and Skip advance and Reset returns
 * to the start.
 */
#include "framework/windows/CEnumFormatEtc.h"

#include <new>

namespace Tarvo {

CEnumFormatEtc::CEnumFormatEtc(ULONG count, const FORMATETC* formats) {
  if (formats) fFormats.assign(formats, formats + count);
}

HRESULT CEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched) {
  // Only a request for a single item may omit the fetched count.
  if (!fetched && count != 1) return E_POINTER;
  if (fetched) *fetched = 0;
  if (fFormats.empty() || !formats || fPosition >= fFormats.size()) return S_FALSE;
  ULONG copied = 0;
  while (copied < count && fPosition < fFormats.size()) formats[copied++] = fFormats[fPosition++];
  if (fetched) *fetched = copied;
  return copied == count ? S_OK : S_FALSE;
}

HRESULT CEnumFormatEtc::Skip(ULONG count) {
  // Skips all or nothing: at position 2 of 3, Skip(2) stays at 2. fPosition never exceeds the
  // size, so the subtraction cannot wrap.
  if (fFormats.size() - fPosition < count) return S_FALSE;
  fPosition += count;
  return S_OK;
}

HRESULT CEnumFormatEtc::Reset() {
  fPosition = 0;
  return S_OK;
}

HRESULT CEnumFormatEtc::Clone(IEnumFORMATETC** copy) {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    auto* clone = new CEnumFormatEtc(static_cast<ULONG>(fFormats.size()), fFormats.data());
    // The copy continues from the same position.
    clone->fPosition = fPosition;
    *copy = clone;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace Tarvo
