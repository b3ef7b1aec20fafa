#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's backend client against the two stubs.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyrequest",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyrequest.qml"));
}
