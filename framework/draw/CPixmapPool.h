// Scratch pixmaps kept for reuse, one list per depth (8, 16, 32, 64) and
// size class (1 to 8). The pool owns what is on its lists.
#pragma once

#include <cstdint>

#include "framework/draw/CPooledPixmap.h"

namespace Tarvo {

class CPixmapPool {
 public:
  // The process's pool is made with (4, 4096).
  CPixmapPool(std::int32_t constructionValue, std::int32_t granularity);
  ~CPixmapPool();
  CPixmapPool(const CPixmapPool&) = delete;
  CPixmapPool& operator=(const CPixmapPool&) = delete;

  // The pixmap given back last to that list, else a new one (depth, class,
  // the pool's two values). The caller owns it until it gives it back.
  CPooledPixmap* Take(std::int32_t depth, std::int32_t sizeClass);
  // Appends to the list of the pixmap's depth and class; one that fits no
  // list is deleted; null is ignored.
  void Give(CPooledPixmap* pixmap);

  // Pixmaps waiting on the list of a depth and class (0 outside them).
  std::int32_t CountOf(std::int32_t depth, std::int32_t sizeClass) const;

 private:
  struct List {
    CPooledPixmap* first = nullptr;
    CPooledPixmap* last = nullptr;
  };
  static int ListIndex(std::int32_t depth, std::int32_t sizeClass);

  List fLists[4 * 8];
  std::int32_t fConstructionValue;
  std::int32_t fGranularity;
};

}  // namespace Tarvo
