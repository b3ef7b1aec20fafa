/*
 * Hands a descriptor to a child under a chosen number, just before its exec.
 */
#include "platform/childprocess/childdescriptor.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace corvel {

bool handDown(int descriptor, int target)
{
    // dup2 onto the same number changes nothing, so close-on-exec is cleared by hand.
    if (descriptor == target)
        return ::fcntl(target, F_SETFD, 0) == 0;
    return ::dup2(descriptor, target) == target;
}

void handDescriptorToChild(QProcess &process, int descriptor, int target)
{
    process.setChildProcessModifier([descriptor, target] {
        if (!handDown(descriptor, target))
            ::_exit(127);
    });
}

} // namespace corvel
