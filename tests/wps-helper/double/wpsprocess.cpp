// The stand-in "wps" that the library double starts as the office process. It reports on the
// ready pipe once it runs, records in the call log the loader variables it was started with and
// how it ends (SIGTERM from the helper, SIGUSR1 for a Quit) and ends by itself after half a
// minute, so that a failed test leaves nothing running for long.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

namespace {

int logFd = -1;

void record(const char *line)
{
    if (logFd >= 0 && write(logFd, line, std::strlen(line)) < 0)
        return;
}

void onTerminate(int)
{
    record("wps SIGTERM\n");
    _exit(0);
}

void onQuit(int)
{
    record("wps quit\n");
    _exit(0);
}

void handle(int signal, void (*handler)(int))
{
    struct sigaction action = {};
    action.sa_handler = handler;
    sigaction(signal, &action, nullptr);
}

} // namespace

int main(int argc, char *argv[])
{
    int readyFd = -1;
    bool ready = true;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--log") && i + 1 < argc)
            logFd = open(argv[++i], O_WRONLY | O_APPEND | O_CLOEXEC);
        else if (!std::strcmp(argv[i], "--ready-fd") && i + 1 < argc)
            readyFd = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--never-ready"))
            ready = false;
    }
    // One write per line: the helper appends to the same log meanwhile.
    for (const char *variable : {"LD_PRELOAD", "LD_LIBRARY_PATH"}) {
        const char *value = std::getenv(variable);
        char line[4096];
        std::snprintf(line, sizeof line, "wps %s %s\n",
                      std::strcmp(variable, "LD_PRELOAD") == 0 ? "preload" : "library path",
                      value ? value : "");
        record(line);
    }
    handle(SIGTERM, onTerminate);
    handle(SIGUSR1, onQuit);
    if (ready && readyFd >= 0 && write(readyFd, "r", 1) == 1)
        close(readyFd);
    for (unsigned left = 30; left > 0;)
        left = sleep(left);
    record("wps lifetime over\n");
    return 0;
}
