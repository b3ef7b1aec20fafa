#pragma once

#include <QStringList>

#include "service/privileged/permittedprocess.h"

namespace corvel {

// The arguments of a privileged child as the service lets them through: for
// each program only the options, values and bare arguments it may carry. The
// result is always a sub-sequence of the input; what does not fit is dropped
// without a word. tun2socks gets no argument at all when its list names a
// proxy that is not on the loopback (Socks5ProxyUrl); nor do program 2 and
// unknown programs.
QStringList sanitizeArguments(PermittedProcess program, const QStringList &arguments);

} // namespace corvel
