// Entry point of the host tests: a fresh home folder per run (so the plug-in's preset folder is
// a temporary one), JUCE's message manager, and a quiet X error handler, because without a
// window manager the first X error would otherwise end the process.

#include "tests/support/TestRun.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
int ignoreXError (void*, void*) { return 0; }

void installQuietXErrorHandler()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;
    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
    }
}
} // namespace

int main (int argc, char** argv)
{
    return TestRun::runInTemporaryHome (argc, argv, installQuietXErrorHandler);
}
