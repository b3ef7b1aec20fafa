#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <utility>

namespace corvel {

// The application picker: installed applications, each a {"name", "package"}
// object, and the rows the user ticked. This platform enumerates none, so the
// picker stays empty; the window creates its own instance as the QML type
// "InstalledAppsModel".
class InstalledAppsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { AppNameRole = Qt::UserRole + 1, PackageNameRole, AppIconRole, IsAppSelectedRole };

    using QAbstractListModel::QAbstractListModel;
    ~InstalledAppsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where a platform's enumeration hands its entries in; clears the selection.
    void setApplications(const QJsonArray &apps);

public slots:
    void selectedStateChanged(int index, bool selected);
    // One (name, package) pair per ticked row, the name falling back to the
    // package; the selection is empty afterwards.
    QList<std::pair<QString, QString>> getSelectedAppsInfo();
    // Enumerates the installed applications: none on this platform.
    void updateModel();

private:
    QJsonArray m_apps;
    QSet<int> m_selected;
};

} // namespace corvel
