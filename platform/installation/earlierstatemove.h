#pragma once

#include <QString>
#include <QStringList>

namespace corvel {

// Moves state files that earlier builds kept elsewhere into the machine data
// folder, once. For each name: when the data folder lacks the file, the
// newest copy among the earlier folders moves in; every earlier copy then
// goes, so that nothing is moved again at a later start and no second copy
// is left to be mistaken for the state. Only a regular file of this
// process's user with a single link, in a folder of that user that no one
// else may write, is taken or removed; anything else is left alone. Returns
// the number of files moved in.
int moveEarlierState(const QString &dataFolder, const QStringList &earlierFolders, const QStringList &fileNames);

} // namespace corvel
