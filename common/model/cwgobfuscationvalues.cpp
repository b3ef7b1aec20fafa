/*
 * Reads, writes, compares and classifies one set of text settings. A single table pairs each JSON
 * key with its member and drives the reader, the writer, the comparison and the published key
 * list, so a setting added there reaches all four. The generation is inferred apart from the
 * table, by testing named members from the newest settings down to the oldest.
 */
#include "common/model/cwgobfuscationvalues.h"

#include <array>

#include "common/model/jsonfields.h"

namespace corvel {

namespace {

using Key = jsonfield::TextKey<CwgObfuscationValues>;
using V = CwgObfuscationValues;

// The one list of the interface keys; its order is the keys' published order.
const std::array<Key, 25> kObfuscationKeys = {{
    {"Jc", &V::jc},
    {"Jmin", &V::jmin},
    {"Jmax", &V::jmax},
    {"S1", &V::s1},
    {"S2", &V::s2},
    {"S3", &V::s3},
    {"S4", &V::s4},
    {"H1", &V::h1},
    {"H2", &V::h2},
    {"H3", &V::h3},
    {"H4", &V::h4},
    {"I1", &V::i1},
    {"I2", &V::i2},
    {"I3", &V::i3},
    {"I4", &V::i4},
    {"I5", &V::i5},
    {"HeaderProtectionKey", &V::headerProtectionKey},
    {"ContentPaddingAddition", &V::contentPaddingAddition},
    {"RekeyAfterTime", &V::rekeyAfterTime},
    {"RekeyTimeout", &V::rekeyTimeout},
    {"RejectAfterTime", &V::rejectAfterTime},
    {"KeepaliveTimeout", &V::keepaliveTimeout},
    {"MaxHandshakeAttempts", &V::maxHandshakeAttempts},
    {"RandomTrailers", &V::randomTrailers},
    {"DisableCookies", &V::disableCookies},
}};

bool isNonBlank(const QString &text)
{
    return !text.trimmed().isEmpty();
}

} // namespace

QStringList cwgExtraInterfaceKeys()
{
    static const QStringList keys = [] {
        QStringList list;
        list.reserve(int(kObfuscationKeys.size()));
        for (const Key &key : kObfuscationKeys)
            list.append(QLatin1String(key.key));
        return list;
    }();
    return keys;
}

bool isCwgSwitchOn(const QString &value)
{
    // Blanks around the text do not count, so " OFF " is off, while "0" and "false" are on.
    const QString trimmed = value.trimmed();
    return !trimmed.isEmpty() && trimmed.compare(QLatin1String("off"), Qt::CaseInsensitive) != 0;
}

void CwgObfuscationValues::readObfuscation(const QJsonObject &object)
{
    // A key missing from the object empties its member, so values from an earlier read do not
    // remain.
    jsonfield::readTexts(*this, object, kObfuscationKeys);
}

void CwgObfuscationValues::writeObfuscation(QJsonObject &object) const
{
    jsonfield::writeTexts(*this, object, kObfuscationKeys);
}

bool CwgObfuscationValues::hasEqualObfuscation(const CwgObfuscationValues &other) const
{
    return jsonfield::equalTexts(*this, other, kObfuscationKeys);
}

bool CwgObfuscationValues::hasVersion31Settings() const
{
    for (const QString *setting : {&headerProtectionKey, &contentPaddingAddition, &rekeyAfterTime, &rekeyTimeout,
                                   &rejectAfterTime, &keepaliveTimeout, &maxHandshakeAttempts}) {
        if (isNonBlank(*setting))
            return true;
    }
    // The switches are tested by meaning rather than for being non-blank, as "off" must not raise
    // the generation.
    return isCwgSwitchOn(randomTrailers) || isCwgSwitchOn(disableCookies);
}

QString CwgObfuscationValues::inferredVersion() const
{
    // The first match wins, so the order matters: without any 3.1 setting, s3 "10" together with a
    // filled i1 gives "2", not "1.5".
    if (hasVersion31Settings())
        return QStringLiteral("3.1");
    if (isNonBlank(s3) || isNonBlank(s4))
        return QStringLiteral("2");
    for (const QString *header : {&h1, &h2, &h3, &h4}) {
        // A header range such as "100-200" only exists from generation 2 on.
        if (header->contains(QLatin1Char('-')))
            return QStringLiteral("2");
    }
    for (const QString *packet : {&i1, &i2, &i3, &i4, &i5}) {
        if (isNonBlank(*packet))
            return QStringLiteral("1.5");
    }
    // The remaining values, such as jc or s1, do not mark a generation by themselves.
    return {};
}

} // namespace corvel
