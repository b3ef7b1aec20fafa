#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "tests/support/process/testprocess.h"

// The record files are read by outside tools: each must parse with jq.
inline QString jqProgram()
{
    return QStandardPaths::findExecutable(QStringLiteral("jq"));
}

// jq's exit code for "jq -e <filter> file"; -1 when it could not run.
inline int jqExitCode(const QString &file, const QString &filter = QStringLiteral("type == \"object\""))
{
    ky::test::TestProcess jq;
    jq.start(jqProgram(), { QStringLiteral("-e"), filter, file });
    if (!jq.waitForFinished(30000) || jq.exitStatus() != QProcess::NormalExit)
        return -1;
    return jq.exitCode();
}

inline QJsonObject readJsonObject(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(in.readAll()).object();
}
