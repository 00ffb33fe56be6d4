#include "lib/core/LargeBuffers.h"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

void give_large_buffers_back_at_once() {
#if defined(__GLIBC__)
  // A fixed threshold also ends the raising of it.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}
