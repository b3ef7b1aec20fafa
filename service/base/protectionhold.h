#pragma once

#include <functional>

namespace corvel {

// How something that outlasts the call that made it (an OpenVPN child, an
// IKEv2 connection) meets the machine's protection, for the user it is
// made for. Empty functions: nothing is asked (a part tried alone).
struct ProtectionHold
{
    // Runs make when the protection admits the user, and settles what it
    // left afterwards; false, make not run, when the protection refuses (the
    // refusal is logged). What make answers true for holds the protection
    // until ended is told.
    std::function<bool(const std::function<bool()> &make)> admit;
    // Something made that way has ended.
    std::function<void()> ended;
};

} // namespace corvel
