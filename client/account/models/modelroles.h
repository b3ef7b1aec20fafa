#pragma once

#include <QString>
#include <QVariantMap>

class QAbstractItemModel;
class QModelIndex;

namespace corvel {

// The pages reach a model's values by role name as well as by role number;
// these lookups walk the model's own role table, so a name can never read
// another role than the one a delegate would.

// The index is a row of this list model (invalid for any other index,
// quietly, as views probe freely).
bool isListRow(const QAbstractItemModel &model, const QModelIndex &index);

// The role whose name equals the text exactly, or -1.
int roleForName(const QAbstractItemModel &model, const QString &name);

// Every named role of a row of a list model, keyed by name; empty for a row
// outside the model.
QVariantMap rowValues(const QAbstractItemModel &model, int row);

} // namespace corvel
