/*
 * Makes the proxy and its rules known to the QML engine; it has to run before QML that imports the
 * module is loaded.
 */
#include "client/ui/sortfilter/sortfiltertypes.h"

#include <QQmlEngine>

#include "client/ui/sortfilter/sortfilterproxymodel.h"

namespace corvel {

void registerSortFilterTypes()
{
    const char *uri = "SortFilterProxyModel";
    const QString abstractType = QStringLiteral("Error: abstract type");
    // The abstract bases are registered as element types of the filters and sorters lists;
    // creating one in QML gives this error.
    qmlRegisterUncreatableType<ProxyFilter>(uri, 0, 2, "Filter", abstractType);
    qmlRegisterUncreatableType<ProxySorter>(uri, 0, 2, "Sorter", abstractType);
    qmlRegisterType<SortFilterProxyModel>(uri, 0, 2, "SortFilterProxyModel");
    qmlRegisterType<ValueFilter>(uri, 0, 2, "ValueFilter");
    qmlRegisterType<RegExpFilter>(uri, 0, 2, "RegExpFilter");
    qmlRegisterType<AllOfFilter>(uri, 0, 2, "AllOf");
    qmlRegisterType<AnyOfFilter>(uri, 0, 2, "AnyOf");
    qmlRegisterType<RoleSorter>(uri, 0, 2, "RoleSorter");
}

} // namespace corvel
