#pragma once

#include <string>
#include <string_view>

namespace corvel::platform {

// Why a call into the system or to a peer failed: the call's name
// ("RTM_NEWROUTE", "connect", "VICI load-conn"...) and either the system's
// error number or the peer's own words (nft's error output, charon's
// "errmsg"). Made where the call failed, so the cause travels with the
// answer instead of being looked up afterwards.
class Failure
{
public:
    // A system call that failed with this errno (0 reads as EIO: a failure
    // is never reported as success).
    static Failure system(std::string_view call, int errorNumber);
    // A peer that refused, in its own words; also a call whose failure
    // comes as words rather than an errno.
    static Failure refused(std::string_view call, std::string_view peerText);

    const std::string &call() const { return m_call; }
    // The errno; 0 for a peer's refusal.
    int errorNumber() const { return m_errorNumber; }
    // The peer's words; empty for a system call.
    const std::string &peerText() const { return m_peerText; }
    bool is(int errorNumber) const { return m_errorNumber == errorNumber; }

    // One line: "RTM_NEWROUTE failed with ENODEV: No such device", or
    // "nft_run_cmd_from_buffer refused: <nft's words>".
    std::string text() const;
    // The same without the peer's words, which may echo what it was given:
    // the call and the errno's name and text are no secret.
    std::string publicText() const;

private:
    Failure(std::string_view call, int errorNumber, std::string_view peerText);

    std::string m_call;
    int m_errorNumber = 0;
    std::string m_peerText;
};

// "ENODEV"; "errno <n>" for a number the C library has no name for.
std::string errorName(int errorNumber);

} // namespace corvel::platform
