#pragma once

namespace corvel {

// What the program was built with. Developer probes and acceptance options
// exist only in a build made with them (the test build); the product build
// does not know them at all.
struct ClientBuild
{
    bool acceptanceHooks = false;
};

} // namespace corvel
