#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The rules of switching while connected.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyswitch",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyswitch.qml"));
}
