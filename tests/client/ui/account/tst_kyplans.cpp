#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's plan surface against the two stubs.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyplans",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyplans.qml"));
}
