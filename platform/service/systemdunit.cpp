#include "platform/service/systemdunit.h"

namespace corvel {

QString systemdUnitText(const QString &executablePath, const QString &description)
{
    QString text = systemdUnitTemplate();
    text.replace(QStringLiteral("@SERVICE_EXECUTABLE@"), executablePath);
    text.replace(QStringLiteral("@SERVICE_DESCRIPTION@"), description);
    return text;
}

} // namespace corvel
