#pragma once

#include <QAbstractListModel>

namespace corvel {

// A list that shows no rows yet: the common base of the window's models whose
// content is still to come. Unknown rows and roles answer nothing.
class PlaceholderListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        Q_UNUSED(parent);
        return 0;
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        Q_UNUSED(index);
        Q_UNUSED(role);
        return {};
    }
};

} // namespace corvel
