#pragma once

#include <QAbstractListModel>
#include <QJsonArray>
#include <QList>

namespace corvel {

// The benefit lines of the selected service, each with its icon.
class ApiBenefitsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { IconRole = Qt::UserRole + 1, TitleRole, BodyRole, LinkRole };
    Q_ENUM(Roles)

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Non-objects and lines without title and body are left out.
    void updateModel(const QJsonArray &benefits);

    // A "qrc:" text as it is, a known icon name as its image, the info icon
    // for anything else.
    static QString iconUrl(const QString &icon);

private:
    struct Benefit
    {
        QString icon;
        QString title;
        QString body;
        bool link = false;
    };

    QList<Benefit> m_benefits;
};

} // namespace corvel
