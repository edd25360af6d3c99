// A LogLibrary.dll that exports neither compiler's Log4::Instance() and no
// AssignPort: a host library of another kind, or none the plug-in knows.
extern "C" __declspec(dllexport) int RurazeNoLoggerHere()
{
    return 1;
}
