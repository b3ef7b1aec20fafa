#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's purchase flow against the two stubs.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kypurchase",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kypurchase.qml"));
}
