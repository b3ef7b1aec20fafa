/*
 * Exposes the self-update stages to QML for their enum values; creating an instance there fails
 * with the given message.
 */
#include "client/update/controllers/updatestate.h"

#include <QQmlEngine>

namespace corvel {

void UpdateState::registerQmlType(const char *uri)
{
    qmlRegisterUncreatableMetaObject(UpdateState::staticMetaObject, uri, 1, 0, "UpdateState",
                                     QStringLiteral("Error: only enums"));
}

} // namespace corvel
