#include <QCoreApplication>
#include <QTextStream>

#include "client/account/credentials/kyaccountcredentials.h"
#include "platform/credentials/keychaincredentialstore.h"
#include "platform/credentials/keyringcredentialvault.h"

using corvel::KyAccountCredentials;

// A second process on the same store: service, API host, lock folder, the
// bound of each keyring call in ms, then one call and its arguments:
//   read-session | save-session TOKEN EMAIL | read-receipts | save-receipt ID OWNER TOKEN
// Prints the answer ("true"/"false" for the bool calls).
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 6)
        return 2;
    const QString host = args.at(2);
    const QString folder = args.at(3);
    auto store = std::make_shared<KeychainCredentialStore>(args.at(1), std::chrono::milliseconds(args.at(4).toInt()));
    auto vault = std::make_shared<KeyringCredentialVault>(store);
    KyAccountCredentials credentials({[vault] { return vault; }, [host] { return host; }, [folder] { return folder; },
                                      [] { return QString(); }});
    const QString call = args.at(5);
    QTextStream out(stdout);
    auto answer = [&out](bool ok) { out << (ok ? "true" : "false") << Qt::endl; };
    if (call == "read-session")
        out << credentials.readSession() << Qt::endl;
    else if (call == "read-receipts")
        out << credentials.readDeletionReceipts() << Qt::endl;
    else if (call == "save-session" && args.size() == 8)
        answer(credentials.saveSession(args.at(6), args.at(7)));
    else if (call == "save-receipt" && args.size() == 9)
        answer(credentials.saveDeletionReceipt(args.at(6), args.at(7), args.at(8)));
    else
        return 2;
    return 0;
}
