#include "service/privileged/childdescriptor.h"

#include <QProcess>

#include <fcntl.h>
#include <unistd.h>

namespace corvel {

namespace {

// Safe between fork and exec: no allocation, no lock.
bool handDown(int descriptor, int target)
{
    if (descriptor == target)
        return ::fcntl(target, F_SETFD, 0) == 0;
    return ::dup2(descriptor, target) == target;
}

} // namespace

void handDescriptorToChild(QProcess &process, int descriptor, int target)
{
    process.setChildProcessModifier([descriptor, target] {
        if (!handDown(descriptor, target))
            ::_exit(127);
    });
}

} // namespace corvel
