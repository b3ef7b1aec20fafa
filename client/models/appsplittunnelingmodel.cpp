/*
 * Serves application entries to a view, giving out just the name of each, and swaps the entire
 * list in one reset.
 */
#include "client/models/appsplittunnelingmodel.h"

namespace corvel {

AppSplitTunnelingModel::~AppSplitTunnelingModel() = default;

int AppSplitTunnelingModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_apps.size());
}

QVariant AppSplitTunnelingModel::data(const QModelIndex &index, int role) const
{
    // Other roles, Qt::DisplayRole included, read as an invalid QVariant, as does a row past the
    // end.
    if (!index.isValid() || index.row() >= rowCount() || role != AppPathRole)
        return {};
    return m_apps.at(index.row()).appName;
}

QHash<int, QByteArray> AppSplitTunnelingModel::roleNames() const
{
    return { { AppPathRole, "appPath" } };
}

void AppSplitTunnelingModel::updateModel(const QList<InstalledAppInfo> &apps)
{
    beginResetModel();
    m_apps = apps;
    endResetModel();
}

} // namespace corvel
