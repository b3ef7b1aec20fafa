#include "client/config/import/wireguardimport.h"

#include "common/core/containerprops.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace corvel {

namespace {

// The question of the disguising DNS answer; any public name will do.
constexpr char kJunkQuestionName[] = "example.com";

bool isWireGuardFamily(const QString &containerId)
{
    const DockerContainer container = ContainerProps::containerFromString(containerId);
    return container == DockerContainer::WireGuard || ContainerProps::isCwgContainer(container);
}

void appendBigEndian16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value & 0xFF));
}

void appendBigEndian32(QByteArray &out, quint32 value)
{
    // High half first: 4186 is 0x105A and goes out as 00 00 10 5A.
    appendBigEndian16(out, quint16(value >> 16));
    appendBigEndian16(out, quint16(value & 0xFFFF));
}

// A DNS response without its 2-byte transaction id.
QByteArray dnsAnswerBody()
{
    QByteArray out;
    appendBigEndian16(out, 0x8580);  // response, authoritative, recursion desired and available
    appendBigEndian16(out, 1);       // questions
    appendBigEndian16(out, 1);       // answers
    appendBigEndian16(out, 0);       // authority records
    appendBigEndian16(out, 0);       // additional records
    // Each label goes out behind its length byte and a zero byte ends the name: 7 "example" 3
    // "com" 0.
    for (const QByteArray &label : QByteArray(kJunkQuestionName).split('.')) {
        out.append(char(label.size()));
        out.append(label);
    }
    out.append('\0');
    appendBigEndian16(out, 1);       // type A
    appendBigEndian16(out, 1);       // class IN
    // The top two bits mark a pointer and the rest is offset 12, counted from the start of the
    // whole message. That is the 10 header bytes above plus the 2-byte id, so the offset holds
    // only with the id in front.
    appendBigEndian16(out, 0xC00C);  // name: pointer to the question
    appendBigEndian16(out, 1);       // type A
    appendBigEndian16(out, 1);       // class IN
    appendBigEndian32(out, 4186);    // TTL
    appendBigEndian16(out, 4);       // data length
    out.append(char(77)).append(char(88)).append(char(55)).append(char(55));
    return out;
}

} // namespace

bool hasWireGuardFamilyContainer(const QJsonObject &record)
{
    if (isWireGuardFamily(record.value("defaultContainer").toString()))
        return true;
    for (const QJsonValue &entry : record.value("containers").toArray()) {
        if (isWireGuardFamily(entry.toObject().value("container").toString()))
            return true;
    }
    return false;
}

QString wireGuardDnsJunkTag()
{
    return QStringLiteral("<r 2><b 0x%1>").arg(QString::fromLatin1(dnsAnswerBody().toHex()));
}

QJsonObject processNativeWireGuardConfig(const QJsonObject &record)
{
    QJsonObject result = record;
    QJsonArray containers = result.value("containers").toArray();
    if (containers.isEmpty())
        return result;

    QJsonObject container = containers.at(0).toObject();
    QJsonObject wireguard = container.value("wireguard").toObject();
    // last_config is a JSON document kept as text. Text that does not parse gives an empty object,
    // and the result then holds just the values inserted below.
    QJsonObject clientPart = QJsonDocument::fromJson(wireguard.value("last_config").toString().toUtf8()).object();

    // The upper bound is exclusive, so this is 4, 5 or 6, stored as text like the numbers below.
    clientPart.insert("Jc", QString::number(QRandomGenerator::global()->bounded(4, 7)));
    clientPart.insert("Jmin", "10");
    clientPart.insert("Jmax", "50");
    for (const char *key : {"S1", "S2", "S3", "S4"})
        clientPart.insert(key, "0");
    clientPart.insert("H1", "1");
    clientPart.insert("H2", "2");
    clientPart.insert("H3", "3");
    clientPart.insert("H4", "4");
    clientPart.insert("I1", wireGuardDnsJunkTag());
    clientPart.insert("isObfuscationEnabled", true);

    // The JSON values here are copies, so each changed level has to be put back into its parent,
    // from the inside out. Leaving out one step would lose the change.
    wireguard.insert("last_config", QString::fromUtf8(QJsonDocument(clientPart).toJson(QJsonDocument::Indented)));
    container.insert("wireguard", wireguard);
    containers[0] = container;
    result.insert("containers", containers);
    return result;
}

} // namespace corvel
