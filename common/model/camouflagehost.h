#pragma once

namespace corvel {

// Setting: the host name of a well-known public web site whose TLS front the
// Xray transports borrow. It is the default XHTTP host and the TLS and REALITY
// server name and REALITY target whenever the user's settings leave them empty.
// Change it here only; stored configurations keep the host they were made with.
inline constexpr char kDefaultCamouflageHost[] = "www.microsoft.com";

// Setting: the bare domain (no "www." label) of a well-known public web site
// whose TLS greeting the messenger proxies imitate in their fake-TLS mode
// when the user names no domain of their own.
inline constexpr char kDefaultFakeTlsDomain[] = "microsoft.com";

} // namespace corvel
