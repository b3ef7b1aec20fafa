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

// Writes the text as a new settings file, for QSettings to read; a file of a
// new name each time, as QSettings keeps what it read of a file in memory.
inline QString settingsFileOf(const QString &fileName, const QByteArray &text)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qFatal("the test file cannot be written");
    return fileName;
}
