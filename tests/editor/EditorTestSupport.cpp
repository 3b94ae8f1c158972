/*
 * Reaches X11 through functions looked up at run time, so nothing here needs libX11 at link time,
 * to swallow X errors and to move the keyboard focus. Both jobs are skipped when DISPLAY is unset
 * or the library or a function cannot be found. Install the error handler first, because focusing
 * a window that is not yet viewable raises an X error.
 */
#include "tests/editor/EditorTestSupport.h"

#include <cstdlib>
#include <dlfcn.h>

namespace
{
// Xlib ignores the returned value; returning at all is what keeps the process alive.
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

void focusWindowOf (juce::Component& component)
{
    auto* handle = component.getWindowHandle();
    if (handle == nullptr || std::getenv ("DISPLAY") == nullptr)
        return;

    auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using SetInputFocus = int (*) (void*, unsigned long, int, unsigned long);
    using Sync = int (*) (void*, int);
    using CloseDisplay = int (*) (void*);
    auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto setFocus = reinterpret_cast<SetInputFocus> (dlsym (x11, "XSetInputFocus"));
    auto sync = reinterpret_cast<Sync> (dlsym (x11, "XSync"));
    auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay"));
    if (open == nullptr || setFocus == nullptr || sync == nullptr || close == nullptr)
        return;

    if (auto* display = open (nullptr))
    {
        constexpr int revertToParent = 2;
        constexpr unsigned long currentTime = 0;
        setFocus (display, (unsigned long) (juce::pointer_sized_uint) handle, revertToParent, currentTime);
        // Waits until the server has handled the request before this separate connection closes.
        sync (display, 0);
        close (display);
    }
    // Lets JUCE, on its own connection, receive the resulting focus events.
    runMessagesFor (50);
}
} // namespace EditorTest
