/*
 * Lists the entries given to setApplications() and tracks ticks by row number. Both sides meet in
 * getSelectedAppsInfo(), which reads each ticked row through data() and then empties the set.
 * Because a tick is only a number, it has meaning just for the list it was made on.
 */
#include "client/models/installedappsmodel.h"

#include <QJsonObject>

namespace corvel {

InstalledAppsModel::~InstalledAppsModel() = default;

int InstalledAppsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant InstalledAppsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // An entry that is not an object turns into an empty one, so its texts read empty.
    const QJsonObject app = m_apps.at(index.row()).toObject();
    const QJsonValue package = app.value(QLatin1String("package"));
    switch (role) {
    case AppNameRole: {
        const QString name = app.value(QLatin1String("name")).toString();
        return name.isEmpty() ? package.toString() : name;
    }
    case PackageNameRole:
        // Goes out as a QJsonValue, which is why getSelectedAppsInfo() unwraps it with
        // toJsonValue().
        return package;
    case AppIconRole:
        return package.toString();
    case IsAppSelectedRole:
        return m_selected.contains(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> InstalledAppsModel::roleNames() const
{
    return { { AppNameRole, "appName" },
             { PackageNameRole, "packageName" },
             { AppIconRole, "appIcon" },
             { IsAppSelectedRole, "isAppSelected" } };
}

void InstalledAppsModel::setApplications(const QJsonArray &apps)
{
    beginResetModel();
    m_apps = apps;
    // Old row numbers would tick other applications in the new list.
    m_selected.clear();
    endResetModel();
}

void InstalledAppsModel::selectedStateChanged(int index, bool selected)
{
    if (selected)
        m_selected.insert(index);
    else
        m_selected.remove(index);
}

QList<std::pair<QString, QString>> InstalledAppsModel::getSelectedAppsInfo()
{
    QList<std::pair<QString, QString>> apps;
    // QSet keeps no order, so the pairs need not follow the list.
    for (const int row : std::as_const(m_selected)) {
        const QModelIndex at = index(row);
        const QString package = data(at, PackageNameRole).toJsonValue().toString();
        const QString name = data(at, AppNameRole).toString();
        apps.append({ name.isEmpty() ? package : name, package });
    }
    m_selected.clear();
    return apps;
}

void InstalledAppsModel::updateModel() {}

} // namespace corvel
