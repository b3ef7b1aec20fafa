/*
 * Writes into QSaveFile's temporary file, which replaces the target only in commit(); a short
 * write cancels it and returns false.
 */
#include "client/config/import/atomicfilewriter.h"

#include <QSaveFile>

namespace corvel {

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace corvel
