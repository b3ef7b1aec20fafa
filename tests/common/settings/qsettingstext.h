#pragma once

#include <QFile>
#include <QSettings>
#include <QVariantMap>

// The text QSettings writes for the values into a new file.
inline QByteArray qsettingsText(const QString &fileName, const QVariantMap &values)
{
    QFile::remove(fileName);
    {
        QSettings writer(fileName, QSettings::IniFormat);
        for (auto it = values.cbegin(); it != values.cend(); ++it)
            writer.setValue(it.key(), it.value());
    }
    QFile file(fileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
