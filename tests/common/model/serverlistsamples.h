#pragma once

// Stored server lists for the list benchmark.

#include <QJsonArray>

namespace modeltest {

// Records as a user's list holds them: self-hosted servers with one to three
// containers, each VPN container with its client document, servers imported
// from keys and files, backend servers, and now and then a legacy record.
// Written as the user adds them; the model's first write settles the form.
QJsonArray typicalServerList(int count);

// Every kind in turn with every key of every protocol set.
QJsonArray fullyPopulatedServerList(int count);

} // namespace modeltest
