#pragma once

// JSON literals for the model's tests: objects written as raw strings read
// better than trees of QJsonObject inserts.

#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTest>

namespace modeltest {

inline QJsonObject json(const char *text)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad JSON literal in test: %s at %d", qPrintable(error.errorString()), error.offset);
    return document.object();
}

inline QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// A protocol object with its client part stored under "last_config".
inline QJsonObject withClientPart(QJsonObject protocolObject, const QJsonObject &client)
{
    protocolObject.insert(QStringLiteral("last_config"), compact(client));
    return protocolObject;
}

inline QString pretty(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Indented));
}

} // namespace modeltest

// Shows both objects when they differ, instead of QCOMPARE's bare "not equal".
#define COMPARE_JSON(actual, expected)                                                                                  \
    do {                                                                                                               \
        const QJsonObject actualObject_ = (actual);                                                                    \
        const QJsonObject expectedObject_ = (expected);                                                                \
        if (actualObject_ != expectedObject_)                                                                          \
            QFAIL(qPrintable(QStringLiteral("JSON differs.\nActual:\n%1\nExpected:\n%2")                               \
                                 .arg(modeltest::pretty(actualObject_), modeltest::pretty(expectedObject_))));         \
    } while (false)
