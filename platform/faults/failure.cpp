/*
 * Builds failure values and turns them into one-line messages. The error number decides the
 * wording: nonzero gives the errno's name and description, zero gives a refusal, to which only
 * text adds the peer's words.
 */
#include "platform/faults/failure.h"

#include <cerrno>
#include <cstring>

namespace corvel::platform {

Failure::Failure(std::string_view call, int errorNumber, std::string_view peerText)
    : m_call(call)
    , m_errorNumber(errorNumber)
    , m_peerText(peerText)
{
}

Failure Failure::system(std::string_view call, int errorNumber)
{
    // Zero is what marks a peer's refusal, so a system failure must not store it or its message
    // would read "refused".
    return Failure(call, errorNumber != 0 ? errorNumber : EIO, {});
}

Failure Failure::refused(std::string_view call, std::string_view peerText)
{
    return Failure(call, 0, peerText);
}

std::string errorName(int errorNumber)
{
    // Null for an unknown number, which then gets the numeric form below.
    if (const char *name = ::strerrorname_np(errorNumber))
        return name;
    return "errno " + std::to_string(errorNumber);
}

std::string Failure::publicText() const
{
    if (m_errorNumber == 0)
        return m_call + " refused";
    char buffer[128];
    // The GNU form: the text, in the buffer or a static one.
    const char *description = ::strerror_r(m_errorNumber, buffer, sizeof buffer);
    return m_call + " failed with " + errorName(m_errorNumber) + ": " + description;
}

std::string Failure::text() const
{
    if (m_errorNumber == 0 && !m_peerText.empty())
        return publicText() + ": " + m_peerText;
    return publicText();
}

} // namespace corvel::platform
