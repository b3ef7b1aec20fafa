#include "client/servers/controllers/runningcontainers.h"

#include <QRegularExpression>

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"

namespace corvel::runningcontainers {

namespace {

bool isManageable(DockerContainer container)
{
    return container != DockerContainer::None && !ContainerProps::isUnsupportedContainer(container)
        && !ContainerProps::isCwgContainer(container) && container != DockerContainer::WireGuard;
}

// A host port as Docker prints it; anything that is no port reads as 0.
int portOf(const QString &text)
{
    bool isNumber = false;
    const int port = text.toInt(&isNumber);
    return isNumber && port >= 1 && port <= 65535 ? port : 0;
}

// Far beyond what Docker prints for one container; longer lines are not
// searched, which keeps the patterns' work per line bounded.
constexpr qsizetype kMaxLineLength = 4096;

} // namespace

QList<Found> parse(const QString &output)
{
    // A published port, and a container that publishes none but shows the
    // port it listens on.
    static const QRegularExpression published(
        QStringLiteral("(corvel[-a-z0-9]*).*?:([0-9]*)->[0-9]*/(udp|tcp).*"));
    static const QRegularExpression unpublished(
        QStringLiteral("(corvel-(?:torwebsite|dns)).*?([0-9]*)/(udp|tcp).*"));

    QList<Found> found;
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        if (line.size() > kMaxLineLength)
            continue;
        for (const QRegularExpression *pattern : {&published, &unpublished}) {
            const QRegularExpressionMatch match = pattern->match(line);
            if (!match.hasMatch())
                continue;
            const DockerContainer container = ContainerProps::containerFromString(match.captured(1));
            // A line of a container the client does not manage is not read
            // any further.
            if (!isManageable(container))
                break;
            found.removeIf([container](const Found &earlier) { return earlier.container == container; });
            found.append({container, portOf(match.captured(2)),
                          ProtocolProps::transportProtoFromString(match.captured(3)), line});
        }
    }
    return found;
}

} // namespace corvel::runningcontainers
