#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's account flows against the two stubs.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyaccount",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyaccount.qml"));
}
