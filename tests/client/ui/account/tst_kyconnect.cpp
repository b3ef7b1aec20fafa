#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The connect road of the window.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyconnect",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyconnect.qml"));
}
