#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QStringList>

#include <utility>

namespace corvel {

// The sites of the current site route mode: the site as entered, and its
// stored addresses as one text.
class IpSplitTunnelingModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { UrlRole = Qt::UserRole + 1, IpRole };

    using QAbstractListModel::QAbstractListModel;
    ~IpSplitTunnelingModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

public slots:
    void updateModel(const QList<std::pair<QString, QStringList>> &sites);

private:
    QList<std::pair<QString, QStringList>> m_sites;
};

} // namespace corvel
