#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The main of every Qt Quick Test program of the account script; the build
// names the program and its QML file (ky_add_account_quick_test).
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, KY_QUICK_TEST_NAME, QStringLiteral(KY_QUICK_TEST_FILE));
}
