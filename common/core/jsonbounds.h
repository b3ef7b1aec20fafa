#pragma once

#include <QByteArrayView>
#include <QJsonValue>

namespace corvel {

// Outside JSON (pasted and decoded records, Xray documents, backups) is
// refused beyond these bounds before anything keeps or re-serialises it: the
// indented form writes four spaces per level on every line, so a deeply
// nested member of a small text grows to many megabytes.
namespace jsonbounds {
inline constexpr int maxNestingDepth = 64;
} // namespace jsonbounds

// The deepest nesting of arrays and objects in a JSON text, found by scanning
// the bytes without parsing them. Counting stops once `stopAbove` is passed;
// the answer is then stopAbove + 1.
int jsonTextNestingDepth(QByteArrayView text, int stopAbove = jsonbounds::maxNestingDepth);

// Whether the text nests arrays and objects deeper than maxDepth.
bool jsonTextNestsTooDeep(QByteArrayView text, int maxDepth = jsonbounds::maxNestingDepth);

// Whether a parsed value stays within maxDepth levels and its indented form
// (QJsonDocument::toJson, indented) within maxIndentedBytes. Text values are
// counted by their length, so the size is a close lower bound.
bool jsonValueWithinBounds(const QJsonValue &value, qsizetype maxIndentedBytes,
                           int maxDepth = jsonbounds::maxNestingDepth);

} // namespace corvel
