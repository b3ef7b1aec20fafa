// Plays the user's desktop shell for the launcher's tests: a process that
// only waits to be stopped, optionally in a session of its own. It prints
// "ready" once it is in place.

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc > 1 && std::strcmp(argv[1], "--new-session") == 0 && ::setsid() < 0)
        return 1;
    std::puts("ready");
    std::fflush(stdout);
    for (;;)
        ::pause();
}
