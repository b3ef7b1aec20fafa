#include "platform/network/routetable.h"

namespace corvel {

QString bracedGuidText(const QUuid &guid)
{
    return guid.toString(QUuid::WithBraces).toLower();
}

} // namespace corvel
