#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace corvel {

// The DNS servers the kill switch lets through, one address per row.
class AllowedDnsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IpRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;
    ~AllowedDnsModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(const QStringList &dnsServers);

private:
    QStringList m_dnsServers;
};

} // namespace corvel
