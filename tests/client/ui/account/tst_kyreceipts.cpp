#include "tests/client/ui/account/support/backendstubsquicktest.h"

// Device removal and account deletion against the two stubs.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyreceipts",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyreceipts.qml"));
}
