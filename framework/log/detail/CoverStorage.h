// Room for the host library's shared handle to a cover: two pointers, the
// cover and its control block, in both compilers' standard libraries.
#pragma once

namespace ZivovaZeruz::detail {

struct CoverStorage
{
    alignas(void*) unsigned char bytes[2 * sizeof(void*)];
};

} // namespace ZivovaZeruz::detail
