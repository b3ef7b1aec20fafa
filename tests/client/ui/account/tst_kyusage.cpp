#include "tests/client/ui/account/support/backendstubsquicktest.h"

// Connected time per day, the details and the diagnostics values.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "kyusage",
                                        QStringLiteral("tests/client/ui/account/qml/tst_kyusage.qml"));
}
