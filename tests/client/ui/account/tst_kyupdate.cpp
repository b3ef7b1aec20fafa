#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The account script's update parts on the mock update controller.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyupdate",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyupdate.qml"));
}
