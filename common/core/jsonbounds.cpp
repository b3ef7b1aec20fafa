/*
 * Measures JSON against limits on nesting and size without writing any JSON. Raw text is scanned
 * byte by byte, before a parser sees it; a parsed value is walked recursively while the length of
 * its indented form is added up. Both stop at the first limit passed.
 */
#include "common/core/jsonbounds.h"

#include <QJsonArray>
#include <QJsonObject>

namespace corvel {

namespace {

// The total is not reset between calls, so one object measures one value. Counts are lower bounds:
// [1] adds 2 for the brackets, 6 for the element's line and 1 for the number, 9 in all.
class IndentedSizeWalk
{
public:
    IndentedSizeWalk(qsizetype maxBytes, int maxDepth) : m_maxBytes(maxBytes), m_maxDepth(maxDepth) {}

    // False as soon as a bound is passed; the rest is not visited then.
    bool visit(const QJsonValue &value, int depth)
    {
        switch (value.type()) {
        case QJsonValue::Array:
            return visitArray(value.toArray(), depth + 1);
        case QJsonValue::Object:
            return visitObject(value.toObject(), depth + 1);
        case QJsonValue::String:
            // The two quotes are added; escapes and multi-byte characters are not.
            return add(value.toString().size() + 2);
        case QJsonValue::Double:
            return add(1);
        case QJsonValue::Bool:
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            return add(4);
        }
        return true;
    }

private:
    // Every element sits on a line of its own: indentation, separator, line end.
    bool addElementLine(int depth) { return add(qsizetype(4) * depth + 2); }

    bool visitArray(const QJsonArray &array, int depth)
    {
        // Depth is checked before the elements are visited, which also bounds the recursion. The
        // sum covers both brackets and the closing line's indentation.
        if (depth > m_maxDepth || !add(2 + qsizetype(4) * (depth - 1)))
            return false;
        for (const QJsonValue &element : array) {
            if (!addElementLine(depth) || !visit(element, depth))
                return false;
        }
        return true;
    }

    bool visitObject(const QJsonObject &object, int depth)
    {
        if (depth > m_maxDepth || !add(2 + qsizetype(4) * (depth - 1)))
            return false;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            // The quoted key, ": " after it.
            if (!addElementLine(depth) || !add(it.key().size() + 4) || !visit(it.value(), depth))
                return false;
        }
        return true;
    }

    bool add(qsizetype bytes)
    {
        // Added first, compared after: a size equal to the limit still passes.
        m_size += bytes;
        return m_size <= m_maxBytes;
    }

    qsizetype m_maxBytes;
    int m_maxDepth;
    qsizetype m_size = 0;
};

} // namespace

int jsonTextNestingDepth(QByteArrayView text, int stopAbove)
{
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char byte : text) {
        // Brackets inside strings do not nest, so {"a":"[["} has depth 1.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (byte == '\\')
                escaped = true;
            else if (byte == '"')
                inString = false;
            continue;
        }
        switch (byte) {
        case '"':
            inString = true;
            break;
        case '[':
        case '{':
            if (++depth > deepest) {
                deepest = depth;
                if (deepest > stopAbove)
                    return stopAbove + 1;
            }
            break;
        case ']':
        case '}':
            // Stray closers are ignored; a negative depth would hide later openings, as in "]][[".
            if (depth > 0)
                --depth;
            break;
        default:
            break;
        }
    }
    return deepest;
}

bool jsonTextNestsTooDeep(QByteArrayView text, int maxDepth)
{
    return jsonTextNestingDepth(text, maxDepth) > maxDepth;
}

bool jsonValueWithinBounds(const QJsonValue &value, qsizetype maxIndentedBytes, int maxDepth)
{
    // Starting at 0 gives a bare number depth 0 and the outermost array depth 1, as in the text
    // scan.
    return IndentedSizeWalk(maxIndentedBytes, maxDepth).visit(value, 0);
}

} // namespace corvel
