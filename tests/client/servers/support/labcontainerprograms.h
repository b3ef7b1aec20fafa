#pragma once

#include <QByteArray>
#include <QString>

class ServerLab;

// Programs that lab containers of a name get in place of the slow or
// missing ones their scripts call (ServerLab::addContainerProgram), shared
// by every test that brings containers up with the project's scripts.
namespace labcontainerprograms {

// The client id the xray stand-in prints for "uuid".
inline const QString kXrayUuid = QStringLiteral("1f0e6a52-2b0c-4c7e-9d3a-6f4e8b2c1a90");

// A 2048-bit DH group from openssl; empty when openssl made none.
QByteArray makeDhParameters();
// tail: the containers' endless wait notes its arguments in /tmp/idle.log
// and returns.
void addIdleTail(ServerLab &lab, const QString &name);
// easyrsa whose one slow step, gen-dh, takes the given group.
void addQuickEasyRsa(ServerLab &lab, const QString &name, const QByteArray &dhParameters);
// xray: "uuid" prints kXrayUuid, "x25519" the container's
// /usr/local/bin/x25519.txt.
void addXrayTool(ServerLab &lab, const QString &name);

} // namespace labcontainerprograms
