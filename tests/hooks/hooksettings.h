#pragma once

#include <QStringList>

// The service's test-only settings, read as the product's code reads them, in
// order: filter-table file, machine-settings folder, ping tick socket, the
// firewall's namespace, the resolver state folder and the resolver file. The
// one source is built twice: as the product builds it, without the hooks
// (productSideSettings), and composed with them as the test build does
// (testSideSettings).
QStringList productSideSettings();
QStringList testSideSettings();
