#pragma once

#include <QByteArrayView>

namespace corvel {

// How many leading bytes the two have in common.
qsizetype commonPrefixLength(QByteArrayView a, QByteArrayView b);

} // namespace corvel
