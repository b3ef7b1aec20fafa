#pragma once

#include <QString>

#include "client/remotehost/scriptlib/scriptvariables.h"

namespace corvel {

// Fills a script that a shell on the server will run. Free text
// (ScriptValueKind::ConfigText) goes in as a command substitution that
// decodes its base64 form on the server, so no character of it is read as
// shell syntax: scripts use such a variable in double quotes or in an
// unquoted here-document, where it expands to the text as typed (trailing
// line breaks dropped). Other values go in literally; their grammar keeps
// them inert. Replacement is literal, case-sensitive, pair by pair in list
// order.
QString substituteForShell(const QString &script, const ScriptVariables &vars);

// Fills a template that no shell reads (a client profile built on this
// machine): every value goes in as it is.
QString substituteInTemplate(const QString &text, const ScriptVariables &vars);

// The command substitution that prints `text` on the server; empty for an
// empty text.
QString shellDecodedText(const QString &text);

} // namespace corvel
