#pragma once

#include <QAbstractListModel>
#include <QList>

#include "common/core/routemode.h"

namespace corvel {

// The applications of the current application route mode, shown by name.
class AppSplitTunnelingModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Named for the page that shows it; it answers the application's name.
    enum Roles { AppPathRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    ~AppSplitTunnelingModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(const QList<corvel::InstalledAppInfo> &apps);

private:
    QList<InstalledAppInfo> m_apps;
};

} // namespace corvel
