#include "tests/editor/EditorTestSupport.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
int ignoreXError (void*, void*) { return 0; }
} // namespace

namespace EditorTest
{
void installQuietXErrorHandler()
{
    if (std::getenv ("DISPLAY") == nullptr)
        return;

    // JUCE opens the display (and installs its own handler) the first time the desktop is used.
    juce::ignoreUnused (juce::Desktop::getInstance().getDisplays());

    if (auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set (ignoreXError);
    }
}
} // namespace EditorTest
