#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

#include "client/account/credentials/kyreceiptlock.h"

// Holds the account's receipt lock in the folder given until its standard
// input closes (or it is killed). Prints "held" or "refused".
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() != 2)
        return 2;
    const corvel::KyReceiptLock lock(app.arguments().at(1));
    QTextStream(stdout) << (lock.acquired() ? "held" : "refused") << Qt::endl;
    while (std::getchar() != EOF) {
    }
    return lock.acquired() ? 0 : 1;
}
