#pragma once

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTranslator>

#include <ctime>
#include <memory>

// Helpers shared by the account model tests.
namespace accountfixtures {

inline QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

inline QJsonArray array(const char *json)
{
    return QJsonDocument::fromJson(json).array();
}

// One role of one row of a list model.
inline QVariant role(const QAbstractItemModel &model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// A model tester that fails the running test on any fault it finds.
inline std::unique_ptr<QAbstractItemModelTester> watch(QAbstractItemModel *model)
{
    return std::make_unique<QAbstractItemModelTester>(model,
                                                      QAbstractItemModelTester::FailureReportingMode::QtTest);
}

// The process's local time zone, for one test; the previous one comes back
// when the guard goes.
class TimeZoneGuard
{
public:
    explicit TimeZoneGuard(const QByteArray &tz) : m_previous(qgetenv("TZ")), m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        tzset();
    }
    ~TimeZoneGuard()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

// Marks every text it is asked for with its context, so a test sees which
// texts are translated and under which context.
class ContextMarkingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QLatin1Char('[') + QLatin1String(context) + QLatin1Char(']') + QString::fromUtf8(sourceText);
    }
};

} // namespace accountfixtures
