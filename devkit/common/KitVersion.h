// The developer kit's version, as the tool reports it and as its traces
// record it: one build setting shared by the command line and the trace
// writer.
#pragma once

namespace RurazeDevkit {

class KitVersion
{
public:
    // "MAJOR.MINOR.PATCH" of the build, "unknown" when the build gave none.
    static const char* Text();
};

} // namespace RurazeDevkit
