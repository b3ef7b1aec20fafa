#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace corvel {

// Ordered (name, value) pairs; a name carries its leading "$". Replacement
// runs in list order, so protocol variables follow the base variables.
using ScriptVariables = QList<QPair<QString, QString>>;

} // namespace corvel
