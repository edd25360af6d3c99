// One function or event of an application in the app registry.
#pragma once

#include <string>

namespace AppDict {

struct AppItem
{
    // A short Chinese description as GBK bytes (code page 936); GbkToUtf8
    // (os/GbkText.h) turns it into displayable text.
    std::string description;
};

} // namespace AppDict
