#pragma once

#include "client/ui/clientbuild.h"

namespace corvel {

// The client's whole run, from the command line to the exit code: a private
// probe, a second start that hands over to the running client, a command line
// that ends start-up, or the window until quit.
int runClient(int argc, char **argv, const ClientBuild &build);

} // namespace corvel
