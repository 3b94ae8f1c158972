#include "plugin/StandaloneSignalQuit.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
std::atomic<int> wakeUpFd{-1}; // the pipe's write end, read by the signal handler
int readFd = -1;
struct sigaction previousTerm
{
}, previousInt{};

void requestQuit (int)
{
    const auto savedErrno = errno;
    if (const auto fd = wakeUpFd.load(); fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

StandaloneSignalQuit::StandaloneSignalQuit()
{
#if JUCE_LINUX || JUCE_BSD
    int fds[2];
    if (readFd >= 0 || ::pipe (fds) != 0)
        return;
    for (const auto fd : fds)
    {
        ::fcntl (fd, F_SETFL, ::fcntl (fd, F_GETFL) | O_NONBLOCK);
        ::fcntl (fd, F_SETFD, FD_CLOEXEC);
    }
    installed = true;
    readFd = fds[0];
    wakeUpFd.store (fds[1]);

    juce::LinuxEventLoop::registerFdCallback (readFd,
                                              [] (int fd)
                                              {
                                                  char bytes[16];
                                                  while (::read (fd, bytes, sizeof (bytes)) > 0)
                                                  {
                                                  }
                                                  if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                      app->systemRequestedQuit();
                                              });

    struct sigaction action
    {
    };
    action.sa_handler = requestQuit;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction (SIGTERM, &action, &previousTerm);
    ::sigaction (SIGINT, &action, &previousInt);
#endif
}

StandaloneSignalQuit::~StandaloneSignalQuit()
{
#if JUCE_LINUX || JUCE_BSD
    if (! installed)
        return;
    ::sigaction (SIGTERM, &previousTerm, nullptr);
    ::sigaction (SIGINT, &previousInt, nullptr);
    juce::LinuxEventLoop::unregisterFdCallback (readFd);
    ::close (wakeUpFd.exchange (-1));
    ::close (readFd);
    readFd = -1;
#endif
}
