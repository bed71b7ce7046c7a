#include "platform/memory_tuning.h"

// Included before the test for glibc: __GLIBC__ comes from the C library's
// own headers, so without one of them first the tuning would quietly vanish.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

namespace imagesaver::platform {

void TuneHeapForPictures()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    mallopt(M_ARENA_MAX, 2);
#endif
}

}  // namespace imagesaver::platform
