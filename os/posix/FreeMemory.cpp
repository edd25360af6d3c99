#include "os/FreeMemory.h"

// Any C library header tells which C library this is.
#include <cstdlib>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace os {

void GiveBackFreeMemory()
{
#if defined(__GLIBC__)
    // glibc keeps freed heap pages, and large blocks once its mmap threshold
    // has grown past them; other C libraries give back on their own.
    malloc_trim(0);
#endif
}

} // namespace os
