#include "client/config/import/outsidedocument.h"

#include "common/core/jsonbounds.h"

#include <QJsonArray>

#include <algorithm>

namespace corvel {

namespace {

QJsonDocument refused(QJsonParseError::ParseError reason, QJsonParseError *error)
{
    if (error) {
        error->error = reason;
        error->offset = 0;
    }
    return {};
}

} // namespace

QJsonDocument parseOutsideDocument(const QByteArray &text, QJsonParseError *error, const PayloadLimits &limits)
{
    if (text.size() > limits.maxInputBytes)
        return refused(QJsonParseError::DocumentTooLarge, error);
    // Judged on the bytes, before the parser builds anything of them.
    if (jsonTextNestsTooDeep(text))
        return refused(QJsonParseError::DeepNesting, error);

    QJsonParseError parseError;
    QJsonDocument document = QJsonDocument::fromJson(text, &parseError);
    if (error)
        *error = parseError;
    if (parseError.error != QJsonParseError::NoError)
        return document;

    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    if (!jsonValueWithinBounds(root, limits.maxInputBytes))
        return refused(QJsonParseError::DocumentTooLarge, error);
    return document;
}

QJsonObject parseOutsideObject(const QByteArray &text, const PayloadLimits &limits)
{
    return parseOutsideDocument(text, nullptr, limits).object();
}

bool isWithinImportBounds(const QJsonObject &record, const PayloadLimits &limits)
{
    return jsonValueWithinBounds(record, limits.maxInputBytes);
}

PayloadLimits decodedDocumentLimits(const PayloadLimits &limits)
{
    PayloadLimits decoded = limits;
    decoded.maxOutputBytes = std::min(limits.maxOutputBytes, limits.maxInputBytes);
    return decoded;
}

} // namespace corvel
