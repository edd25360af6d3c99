#include "os/FreeMemory.h"

#include <malloc.h>

namespace os {

void GiveBackFreeMemory()
{
    // The C runtime's heap gives back the pages its free blocks cover.
    _heapmin();
}

} // namespace os
