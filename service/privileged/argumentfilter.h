#pragma once

#include <QStringList>

#include "service/privileged/permittedprocess.h"

namespace corvel {

// The arguments of a privileged child as the service lets them through: for
// each program only the options, values and bare arguments it may carry. The
// result is always a sub-sequence of the input; what does not fit is dropped
// without a word. tun2socks gets no argument at all when its list is refused
// whole (below); nor do program 2 and unknown programs.
QStringList sanitizeArguments(PermittedProcess program, const QStringList &arguments);

// True when the list may not start the program at all, whatever the filter
// would keep of it: a tun2socks list that names a proxy that is not on the
// loopback (Socks5ProxyUrl). The start it was set for fails.
bool refusesArgumentList(PermittedProcess program, const QStringList &arguments);

} // namespace corvel
