#pragma once

#include <QStringList>

// The service's test-only settings as the product build reads them, in order:
// filter-table file, machine-settings folder, ping tick socket.
QStringList productTestSettings();
