#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// Expected JSON is written as text in the tables; comparing compact text
// (keys sorted) shows the whole difference when a row fails.
inline QJsonObject jsonObject(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad expected JSON in test table: %s: %s", qPrintable(error.errorString()), qPrintable(text));
    return document.object();
}

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

inline QJsonObject firstOutbound(const QJsonObject &config)
{
    return config.value(QStringLiteral("outbounds")).toArray().first().toObject();
}

#define COMPARE_JSON(actual, expectedText) QCOMPARE(compact(actual), compact(jsonObject(expectedText)))
