#include "raw/pipe/wz_tile_store.h"

#include "raw/pipe/wz_scratch.h"

void wz_tile_store_release_tile(wz_tile* tile) {
  tile->Unpin();
  tile_ref_release(tile);
}
