#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/buildpath.h"
#include "tests/support/fixtureunavailable.h"

// A folder of the test's own holding the recording stand-in under the name
// "ipconfig". Children find the record folder through the environment.
class CommandStandIns
{
public:
    CommandStandIns()
    {
        const QDir base(root.path());
        ready = root.isValid() && base.mkpath(QStringLiteral("system32")) && base.mkpath(QStringLiteral("records"));
        ready = ready && QFile::copy(ky::test::buildPath("KY_COMMAND_STANDIN"), systemDirectory() + QStringLiteral("/ipconfig"));
        qputenv("KY_COMMAND_STANDIN_DIR", recordDirectory().toUtf8());
    }

    ~CommandStandIns()
    {
        // A held stand-in must not outlive the test.
        release(QStringLiteral("ipconfig"));
        qunsetenv("KY_COMMAND_STANDIN_DIR");
    }

    bool isReady() const { return ready; }
    QString systemDirectory() const { return root.filePath(QStringLiteral("system32")); }
    QString recordDirectory() const { return root.filePath(QStringLiteral("records")); }

    // Lines such as "3 exit=1" or "* sleep=hold".
    void script(const QString &tool, const QStringList &lines) const
    {
        write(tool + QStringLiteral(".script"), lines.join(QLatin1Char('\n')).toUtf8() + '\n');
    }
    void release(const QString &tool) const { write(tool + QStringLiteral(".release"), {}); }

    // One line of arguments per run, in order.
    QStringList calls(const QString &tool) const
    {
        const QByteArray log = read(tool + QStringLiteral(".log"));
        QStringList lines = QString::fromUtf8(log).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }
    // The program path the last run was started with.
    QString startedAs(const QString &tool) const { return QString::fromUtf8(read(tool + QStringLiteral(".argv0"))); }

    void clearRecords() const
    {
        QDir records(recordDirectory());
        for (const QString &name : records.entryList(QDir::Files))
            records.remove(name);
    }

private:
    void write(const QString &name, const QByteArray &contents) const
    {
        QFile file(QDir(recordDirectory()).filePath(name));
        if (file.open(QIODevice::WriteOnly))
            file.write(contents);
    }
    QByteArray read(const QString &name) const
    {
        QFile file(QDir(recordDirectory()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir root;
    bool ready = false;
};
