/*
 * Decides from the environment and the effective user whether someone can see a window, unless a
 * test has set the answer.
 */
#include "platform/system/interactivesession.h"

#include <QtGlobal>

#include <pwd.h>
#include <unistd.h>

namespace corvel {

namespace {

std::optional<bool> &testAnswer()
{
    static std::optional<bool> answer;
    return answer;
}

bool isSystemAccount(uid_t uid)
{
    if (uid >= 1 && uid <= 999)
        return true;
    const passwd *nobody = ::getpwnam("nobody");
    // Without a "nobody" entry, only the id range decides.
    return nobody && nobody->pw_uid == uid;
}

} // namespace

bool processHasInteractiveSession()
{
    // Checked first, so a set answer bypasses both environment and account.
    if (testAnswer())
        return *testAnswer();
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    return display && !isSystemAccount(::geteuid());
}

void setInteractiveSessionForTests(std::optional<bool> answer)
{
    testAnswer() = answer;
}

} // namespace corvel
