#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "common/model/servercredentials.h"

class QProcess;

// A real OpenSSH server on 127.0.0.1 and a free port, with its own host key
// and configuration, two test users (password login and key login) and a
// docker stand-in on their PATH. Needs root; stopped by its pid.
class SshServerFixture
{
public:
    static constexpr const char *kPasswordUser = "kytest-ssh-pw";
    static constexpr const char *kKeyUser = "kytest-ssh-key";
    static constexpr const char *kPassword = "kytest-Pa55-word";
    static constexpr const char *kKeyPassphrase = "kytest key passphrase";

    // What a lab changes about the server; set before start().
    struct Options
    {
        QStringList keyUsers;   // more users who log in with the client key ("root" allowed)
        QString path;           // the PATH of every login, in place of the stand-ins' one
        QString forceCommand;   // runs for every exec request, the client's command in SSH_ORIGINAL_COMMAND
        // Key users whose authorized-keys entry forces a command, as server
        // images do that refuse root: user -> command.
        QMap<QString, QString> keyUserCommands;
    };

    SshServerFixture();
    ~SshServerFixture();

    void setOptions(const Options &options) { m_options = options; }

    // Empty on success, else what went wrong.
    QString start();
    void stop();

    int port() const { return m_port; }
    qint64 pid() const;
    // "[127.0.0.1]:port <type> <key>", the form a known-hosts file holds.
    QString knownHostsLine() const;
    // A known-hosts line for this address that names a different key.
    QString foreignKnownHostsLine() const;
    // Writes a known-hosts file that trusts this server; its path, empty
    // when it cannot be written.
    QString writeKnownHostsFile() const;

    corvel::ServerCredentials passwordCredentials() const;
    corvel::ServerCredentials keyCredentials(bool withPassphrase) const;
    // Key login as one of the options' key users.
    corvel::ServerCredentials keyCredentialsFor(const QString &user) const;

    QString path(const QString &relative) const;
    // A folder of this run's own in the password user's home, so that runs
    // of several test programs at once keep apart; removed by stop().
    QString userFolder() const;
    // Creates an empty container the docker stand-in knows; returns its root.
    QString createContainer(const QString &name) const;

    // Freezes and thaws the server and every connection process under it.
    void suspend();
    void resume();

private:
    QString ensureUsers() const;
    QString makeKeys();
    QString writeConfig() const;
    bool waitForBanner() const;
    static QString run(const QString &program, const QStringList &arguments, const QByteArray &input = {});

    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_sshd;
    int m_port = 0;
    QString m_hostPublicKey;
    QString m_foreignPublicKey;
    Options m_options;
};
