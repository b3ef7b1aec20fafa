// The service's filters of a client's process arguments: the first byte
// picks the program, the rest are NUL-separated arguments; the OpenVPN
// launch check sees the same list with a fixed adapter. A list refused
// whole keeps nothing.
#include <QStringList>

#include <cstdlib>

#include "fuzzsupport.h"
#include "service/privileged/argumentfilter.h"
#include "service/privileged/openvpnprofilecheck.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    if (size == 0)
        return 0;
    const int program = data[0] % 6;
    const QStringList arguments = kyfuzz::text(data + 1, size - 1).split(QChar(u'\0'));
    const QStringList kept = sanitizeArguments(PermittedProcess(program), arguments);
    if (refusesArgumentList(PermittedProcess(program), arguments) && !kept.isEmpty())
        std::abort();
    validateOpenVpnLaunchArguments(arguments, QStringLiteral("{1B2C3D4E-5F60-4A1B-8C2D-3E4F5A6B7C8D}"));
    return 0;
}
