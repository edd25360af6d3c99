/*
 * Returns the build's version macro, which must expand to a C string.
 */
#include "devkit/common/KitVersion.h"

#ifndef RURAZE_VERSION
#define RURAZE_VERSION "unknown"
#endif

namespace RurazeDevkit {

const char* KitVersion::Text()
{
    return RURAZE_VERSION;
}

} // namespace RurazeDevkit
