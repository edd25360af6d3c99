// The error lines of finished socket operations. Whichever part of a channel
// handles the completion, the line carries the unit and function name that
// the operators know these lines by: the transport context's.
#pragma once

#include "framework/log/Log.h"

#define ZZ_COMPLETION_ERROR(...)                                                                             \
    ZZ_LOG_AT(Error, "TransContextPrivate", "ZivovaZeruz::TransContextPrivate::ProcessContextByType",        \
              __VA_ARGS__)
