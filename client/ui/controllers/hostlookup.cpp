/*
 * Hands the host, context and moved callback to Qt's asynchronous resolver.
 */
#include "client/ui/controllers/hostlookup.h"

namespace corvel {

void QtHostLookup::lookupHost(const QString &host, QObject *context, Answer answer)
{
    QHostInfo::lookupHost(host, context, std::move(answer));
}

} // namespace corvel
