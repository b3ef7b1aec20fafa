/*
 * Makes the page ids usable in the meta-type system and in QML, where they cannot be instantiated.
 */
#include "client/base/pageloader.h"

#include <QQmlEngine>

namespace corvel::PageLoader {

void registerQmlType()
{
    qRegisterMetaType<PageEnum>("PageEnum");
    qmlRegisterUncreatableMetaObject(staticMetaObject, "PageEnum", 1, 0, "PageEnum",
                                     QStringLiteral("Error: only enums"));
}

} // namespace corvel::PageLoader
