#include "tests/client/ui/account/support/backendstubsquicktest.h"

// The location list's rules measured under Qt Quick Test.
int main(int argc, char **argv)
{
    return runQuickTestWithBackendStubs(argc, argv, "locations",
                                        QStringLiteral("tests/client/ui/account/qml/bench_locations.qml"));
}
