#pragma once

#include <QAbstractListModel>

namespace corvel {

// A settings page's model: the settings of one container as the roles of a
// single row. Only a valid index on that row is answered.
class SingleRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override { return parent.isValid() ? 0 : 1; }

protected:
    bool isRow(const QModelIndex &index) const
    {
        return index.isValid() && index.model() == this && index.row() == 0 && index.column() == 0;
    }
    // Reports one changed role of the row.
    void rowChanged(int role) { emit dataChanged(index(0), index(0), {role}); }
};

} // namespace corvel
