#include "raw/input/wz_host.h"

#include "raw/pipe/wz_area_task_thread.h"
#include "raw/pipe/wz_thread.h"

void wz_host::PerformAreaTask(dng_area_task& task, const dng_int_rect& area) {
  MPPerformAreaTask(task, area, &Allocator(), Sniffer(), fRendezvous);
}

uint32 wz_host::AreaTaskThreadCount() const { return wz_thread_limit(); }
