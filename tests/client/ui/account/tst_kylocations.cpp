#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's location list against the API stub.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kylocations",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kylocations.qml"));
}
