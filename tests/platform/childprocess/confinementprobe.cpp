// What a child of the service becomes, seen from inside:
//   confinement-probe apply HEXCAPS         the helper user's rights with
//                                           these capabilities, then runs
//                                           "cat /proc/self/status"
//   confinement-probe without-user PASSWD   looks the helper user up with
//                                           PASSWD in the place of
//                                           /etc/passwd (a mount namespace
//                                           of its own)
//   confinement-probe parent HEXCAPS        starts "sleep" through
//                                           childSetUp with these
//                                           capabilities, prints its pid and
//                                           waits to be killed
// A refusal prints "refused: <why>" and exits 3.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/childprocess/childconfinement.h"

namespace {

int refused(const std::string &why)
{
    std::printf("refused: %s\n", why.c_str());
    return 3;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc == 3 ? argv[1] : "";
    if (mode == "without-user") {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0
            || ::mount(argv[2], "/etc/passwd", nullptr, MS_BIND, nullptr) != 0)
            return 2;
    } else if (mode != "apply" && mode != "parent") {
        return 2;
    }
    const corvel::CapabilitySet capabilities = mode != "without-user" ? std::strtoull(argv[2], nullptr, 16) : 0;
    const corvel::platform::Result<corvel::ChildConfinement> confinement =
        corvel::ChildConfinement::forHelperUser(capabilities);
    if (!confinement)
        return refused(confinement.failure().text());
    if (mode == "without-user") {
        std::puts("accepted");
        return 0;
    }
    if (mode == "parent") {
        const std::function<void()> setUp = confinement->childSetUp(-1, 3);
        std::fflush(stdout);
        const pid_t child = ::fork();
        if (child == 0) {
            setUp();
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char *>(nullptr));
            ::_exit(4);
        }
        if (child < 0)
            return 4;
        std::printf("%d\n", int(child));
        std::fflush(stdout);
        for (;;)
            ::pause();
    }
    if (const corvel::platform::Status applied = confinement->apply(); !applied)
        return refused("apply: " + applied.failure().text());
    ::execl("/bin/cat", "cat", "/proc/self/status", static_cast<char *>(nullptr));
    return 4;
}
