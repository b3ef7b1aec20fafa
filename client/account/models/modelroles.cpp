/*
 * Row checks and role lookups shared by the list models.
 */
#include "client/account/models/modelroles.h"

#include <QAbstractItemModel>

namespace corvel {

bool isListRow(const QAbstractItemModel &model, const QModelIndex &index)
{
    // An index of another model, such as a proxy over this one, fails here even when its row
    // number would fit.
    return index.isValid() && index.model() == &model && index.column() == 0 && !index.parent().isValid()
        && index.row() < model.rowCount();
}

int roleForName(const QAbstractItemModel &model, const QString &name)
{
    // Role names are bytes, so the text is compared as UTF-8, case included.
    const QByteArray wanted = name.toUtf8();
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it) {
        if (it.value() == wanted)
            return it.key();
    }
    return -1;
}

QVariantMap rowValues(const QAbstractItemModel &model, int row)
{
    QVariantMap values;
    // Checked first, so data is never asked with an invalid index.
    if (row < 0 || row >= model.rowCount())
        return values;
    const QModelIndex index = model.index(row, 0);
    const QHash<int, QByteArray> roles = model.roleNames();
    for (auto it = roles.cbegin(); it != roles.cend(); ++it)
        values.insert(QString::fromUtf8(it.value()), model.data(index, it.key()));
    return values;
}

} // namespace corvel
