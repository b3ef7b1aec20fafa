// What a child of the service becomes, seen from inside:
//   confinement-probe apply HEXCAPS         the helper user's rights with
//                                           these capabilities, then runs
//                                           "cat /proc/self/status"
//   confinement-probe without-user PASSWD   looks the helper user up with
//                                           PASSWD in the place of
//                                           /etc/passwd (a mount namespace
//                                           of its own)
// A refusal prints "refused: <why>" and exits 3.
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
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
    } else if (mode != "apply") {
        return 2;
    }
    const corvel::CapabilitySet capabilities = mode == "apply" ? std::strtoull(argv[2], nullptr, 16) : 0;
    const corvel::platform::Result<corvel::ChildConfinement> confinement =
        corvel::ChildConfinement::forHelperUser(capabilities);
    if (!confinement)
        return refused(confinement.failure().text());
    if (mode == "without-user") {
        std::puts("accepted");
        return 0;
    }
    if (const int failed = confinement->apply(); failed != 0)
        return refused("apply: " + std::to_string(failed));
    ::execl("/bin/cat", "cat", "/proc/self/status", static_cast<char *>(nullptr));
    return 4;
}
