// Test support: the raw engine and the image import's caches, which image
// metadata reads need, for as long as the object lives.
#pragma once

#include "app/shell/read/FilterCache.h"
#include "app/shell/read/MetadataCache.h"
#include "raw/pipe/wz_engine.h"
#include "xmp/XMP.hpp"

namespace kst {

struct MetadataReaders {
  MetadataReaders() {
    SXMPMeta::Initialize();
    wz_engine_initialize(nullptr, false, false, 0);
    FilterCache::Create();
    MetadataCache::Create();
  }
  ~MetadataReaders() {
    MetadataCache::Destroy();
    FilterCache::Destroy();
    wz_engine_terminate();
    SXMPMeta::Terminate();
  }
  MetadataReaders(const MetadataReaders&) = delete;
  MetadataReaders& operator=(const MetadataReaders&) = delete;
};

}  // namespace kst
