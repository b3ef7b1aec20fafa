#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace corvel {

// Builds the JSON of an Xray object that holds only what differs from the
// object's defaults.
class ChangedMembersWriter
{
public:
    template<typename T>
    ChangedMembersWriter &add(const char *key, const T &value, const T &defaultValue, const QJsonValue &json)
    {
        if (!(value == defaultValue))
            m_object.insert(QLatin1String(key), json);
        return *this;
    }

    template<typename T>
    ChangedMembersWriter &add(const char *key, const T &value, const T &defaultValue)
    {
        return add(key, value, defaultValue, QJsonValue(value));
    }

    QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
};

} // namespace corvel
