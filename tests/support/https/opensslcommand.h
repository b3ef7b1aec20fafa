#pragma once

#include <QString>
#include <QStringList>

// Runs the openssl command line with these arguments. Empty on success, else
// what failed with openssl's own words.
QString runOpensslCommand(const QStringList &arguments);
