/*
 * Builds the JSON record of a failed connection attempt from loosely typed script values. `build`
 * checks the phase and code first, then `timings` checks each duration through `finiteNumber`. An
 * empty optional at any step travels up and ends the whole build, so no partial record comes out.
 */
#include "client/ui/controllers/connectionfailurerecord.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace corvel {

namespace {

const QStringList &phases()
{
    // These names serve twice: as the accepted phases of a record and as the accepted keys of its
    // timings. A new phase must be added here or its records are refused.
    static const QStringList names = {
        QStringLiteral("idle"),         QStringLiteral("checking"),  QStringLiteral("registering"),
        QStringLiteral("selecting"),    QStringLiteral("provisioning"), QStringLiteral("importing"),
        QStringLiteral("connecting"),   QStringLiteral("stopping"),
    };
    return names;
}

bool isFailureCode(const QString &code)
{
    // Anchored, so the whole text must match: one capital and up to 63 more characters, 64 at
    // most. `E_1` passes, `e_1` and an empty text do not.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Z][A-Z0-9_]{0,63}")));
    return pattern.match(code).hasMatch();
}

} // namespace

std::optional<double> finiteNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        // NaN and the infinities have no JSON number, so they are refused here.
        return std::isfinite(number) ? std::optional<double>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<QJsonObject> ConnectionFailureRecord::build(const QString &phase, const QString &code,
                                                          const QVariantMap &durations, const QDateTime &observedAt)
{
    if (!phases().contains(phase) || !isFailureCode(code))
        return std::nullopt;
    // An empty map is accepted and gives an empty `timingMs` object; only a bad entry gives no
    // value.
    const std::optional<QJsonObject> timingMs = timings(durations);
    if (!timingMs)
        return std::nullopt;
    return QJsonObject{
        {QStringLiteral("observedAtUTC"), observedAt.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("phase"), phase},
        {QStringLiteral("code"), code},
        {QStringLiteral("timingMs"), *timingMs},
    };
}

std::optional<QJsonObject> ConnectionFailureRecord::timings(const QVariantMap &durations)
{
    static const QString connectedKey = QStringLiteral("connected");
    static const QString totalKey = QStringLiteral("totalMs");
    QJsonObject result;
    for (auto it = durations.cbegin(); it != durations.cend(); ++it) {
        // The one key that holds a truth value. A number such as 1 is refused, not converted.
        if (it.key() == connectedKey) {
            if (it.value().typeId() != QMetaType::Bool)
                return std::nullopt;
            result.insert(it.key(), it.value().toBool());
            continue;
        }
        if (it.key() != totalKey && !phases().contains(it.key()))
            return std::nullopt;
        const std::optional<double> ms = finiteNumber(it.value());
        // The missing value is tested first, since the comparisons read it. Both ends are allowed:
        // 0 and 86400000 pass, 86400001 refuses the record.
        if (!ms || *ms < 0 || *ms > kMaxDurationMs)
            return std::nullopt;
        result.insert(it.key(), *ms);
    }
    return result;
}

} // namespace corvel
