#pragma once

#include <QMap>

#include "platform/resolvers/machineresolvers.h"

namespace corvel {

// The resolvers of a machine without a resolver daemon: the file that every
// program reads. While any link has servers, the file names them (in the
// order the links got them); the user's file is kept aside in the state
// folder before the first change and comes back when the last link goes,
// also at the next start when the service died in between. A file that was
// a link comes back as the same link.
class ResolvConfResolvers : public MachineResolvers
{
public:
    ResolvConfResolvers(QString resolvConfPath, QString stateFolder);

    platform::Status apply(quint32 linkIndex, const QList<QHostAddress> &servers) override;
    platform::Status revert(quint32 linkIndex) override;
    // No daemon, no cache: nothing is stale.
    platform::Result<bool> flush() override { return false; }
    void recoverLeftovers() override;
    QString name() const override { return QStringLiteral("resolv.conf"); }

    // Whether the user's file is kept aside now.
    bool holdsUserFile() const;
    // The file's text while the service's servers are in it.
    static QByteArray contentFor(const QList<QHostAddress> &servers);

private:
    QString keptFilePath() const;
    QString keptLinkPath() const;
    platform::Status keepUserFile();
    platform::Status writeOwn();
    platform::Status putUserFileBack();

    QString m_path;
    QString m_stateFolder;
    QList<std::pair<quint32, QList<QHostAddress>>> m_links;
};

} // namespace corvel
