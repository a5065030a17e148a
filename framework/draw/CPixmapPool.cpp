#include "framework/draw/CPixmapPool.h"

namespace Tarvo {

CPixmapPool::CPixmapPool(std::int32_t constructionValue, std::int32_t granularity)
    : fConstructionValue(constructionValue), fGranularity(granularity) {}

CPixmapPool::~CPixmapPool() {
  for (List& list : fLists) {
    for (CPooledPixmap* p = list.first; p;) {
      CPooledPixmap* next = p->fNext;
      delete p;
      p = next;
    }
  }
}

int CPixmapPool::ListIndex(std::int32_t depth, std::int32_t sizeClass) {
  int column;
  switch (depth) {
    case 8: column = 0; break;
    case 16: column = 1; break;
    case 32: column = 2; break;
    case 64: column = 3; break;
    default: return -1;
  }
  if (sizeClass < 1 || sizeClass > 8) return -1;
  return column * 8 + (sizeClass - 1);
}

CPooledPixmap* CPixmapPool::Take(std::int32_t depth, std::int32_t sizeClass) {
  const int index = ListIndex(depth, sizeClass);
  if (index >= 0 && fLists[index].last) {
    List& list = fLists[index];
    CPooledPixmap* p = list.last;
    list.last = p->fPrevious;
    if (list.last)
      list.last->fNext = nullptr;
    else
      list.first = nullptr;
    p->fNext = p->fPrevious = nullptr;
    return p;
  }
  return new CPooledPixmap(depth, sizeClass, fConstructionValue,
                           static_cast<std::uint32_t>(fGranularity < 0 ? 0 : fGranularity));
}

void CPixmapPool::Give(CPooledPixmap* pixmap) {
  if (!pixmap) return;
  const int index = ListIndex(pixmap->Pixmap().GetDepth(), pixmap->Pixmap().GetPlaneCount());
  if (index < 0) {
    delete pixmap;
    return;
  }
  List& list = fLists[index];
  pixmap->fNext = nullptr;
  pixmap->fPrevious = list.last;
  if (list.last)
    list.last->fNext = pixmap;
  else
    list.first = pixmap;
  list.last = pixmap;
}

std::int32_t CPixmapPool::CountOf(std::int32_t depth, std::int32_t sizeClass) const {
  const int index = ListIndex(depth, sizeClass);
  std::int32_t count = 0;
  if (index >= 0)
    for (const CPooledPixmap* p = fLists[index].first; p; p = p->fNext) ++count;
  return count;
}

}  // namespace Tarvo
