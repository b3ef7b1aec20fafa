/*
 * Starts the client, passing on whether this build has acceptance hooks.
 */
#include "client/ui/clientmain.h"

int main(int argc, char **argv)
{
    return corvel::runClient(argc, argv, corvel::ClientBuild { KY_ACCEPTANCE_HOOKS != 0 });
}
