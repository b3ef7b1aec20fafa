/*
 * Fills the account and address fields of the Tor, SFTP and SOCKS5 configurations, either with a
 * fresh random password or from text a container printed. Each reader checks what it found against
 * a strict pattern before its first assignment, so a refused text changes nothing.
 */
#include "client/servers/installers/accountreadback.h"

#include <QRegularExpression>
#include <QStringList>

#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "common/utils/utils.h"

namespace corvel {

void setGeneratedAccount(ProxyAccountSettings *account, const QString &user)
{
    if (!account)
        return;
    account->userName = user;
    account->password = Utils::getRandomString(16);
}

ErrorCode applyTorHostname(const QString &output, TorProtocolConfig &tor)
{
    static const QRegularExpression onion(QRegularExpression::anchoredPattern(QStringLiteral("[a-z2-7]{56}\\.onion")));
    // Line breaks go first, since the anchored pattern has to match the entire remaining text.
    const QString name = QString(output).remove(u'\n').remove(u'\r').trimmed();
    // An error message is no address: storing one would replace the site.
    if (!onion.match(name).hasMatch())
        return ErrorCode::ServerContainerMissingError;
    tor.site = name;
    return ErrorCode::NoError;
}

ErrorCode applySftpCommand(const QString &output, SftpProtocolConfig &sftp)
{
    const QStringList parts = output.split(u':');
    if (parts.size() < 2)
        return ErrorCode::ServerContainerMissingError;
    // Splitting "[user:password:::upload]" at the colons gives "[user" and "password" as the first
    // two parts, so only the bracket is left to drop.
    QString user = parts.at(0).trimmed();
    if (user.startsWith(u'['))
        user = user.mid(1).trimmed();
    // A container that is not there prints Docker's complaint, which has
    // a colon too; only an account the client could have made is one.
    const QString password = parts.at(1).trimmed();
    if (!isValidScriptValue(ScriptValueKind::Name, user) || !isValidScriptValue(ScriptValueKind::Password, password)
        || user.isEmpty() || password.isEmpty())
        return ErrorCode::ServerContainerMissingError;
    sftp.userName = user;
    sftp.password = password;
    return ErrorCode::NoError;
}

bool applySocks5Config(const QString &text, Socks5ProxyProtocolConfig &socks)
{
    // The lookahead lets a password end only at white space or the end of the text, so one with a
    // character outside the grammar is refused rather than cut short. The capture numbers rely on
    // the inserted patterns having no capturing groups of their own.
    static const QRegularExpression users(
        QStringLiteral("(?:^|\\n)[ \\t]*users (%1):CL:(%2)(?=\\s|$)")
            .arg(scriptNamePattern(), scriptPasswordPattern()));
    const QRegularExpressionMatch match = users.match(text);
    if (!match.hasMatch())
        return false;
    socks.userName = match.captured(1);
    socks.password = match.captured(2);
    return true;
}

} // namespace corvel
