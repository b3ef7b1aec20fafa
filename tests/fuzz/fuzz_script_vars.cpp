// Values for server script variables ("NAME=value" per line, as a restored
// backup or a server's answer could carry them): every value that passes its
// check, and every free text, must reach a shell line without shell syntax
// of its own.
#include <QRegularExpression>

#include "client/remotehost/scriptlib/scriptvaluepolicy.h"
#include "client/remotehost/scriptlib/variablesubstitution.h"
#include "fuzzsupport.h"

using namespace corvel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    ScriptVariables vars;
    const QStringList lines = kyfuzz::text(data, size).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0)
            vars.append({u'$' + line.left(equals), line.mid(equals + 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"))});
    }
    for (int kind = 0; kind <= int(ScriptValueKind::ConfigText); ++kind) {
        for (const auto &[name, value] : std::as_const(vars))
            isValidScriptValue(ScriptValueKind(kind), value);
    }
    isSafeRemotePath(kyfuzz::text(data, size));
    if (checkScriptVariables(vars) != ErrorCode::NoError)
        return 0;

    // What a checked value may put on a shell line: nothing that separates,
    // substitutes, quotes, globs or comments outside the encoded form;
    // redirection signs only in junk tags, which scripts write through
    // here-documents.
    static const QRegularExpression encoded(QStringLiteral("\\$\\(echo [A-Za-z0-9+/=]+ \\| base64 -d\\)"));
    static const QString forbidden = QStringLiteral(";&|$`'\"\\(){}*?![]#\n\r\t");
    for (const auto &[name, value] : std::as_const(vars)) {
        ScriptValueKind kind;
        scriptValueKind(name, &kind);
        if (kind == ScriptValueKind::BuiltIn)
            continue; // made by the client itself, never from outside
        QString line = substituteForShell(name, {{name, value}});
        line.remove(encoded);
        for (const QChar c : std::as_const(line)) {
            if (forbidden.contains(c) || c.unicode() < 0x20
                || (kind != ScriptValueKind::JunkTags && (c == u'<' || c == u'>')))
                __builtin_trap();
        }
    }
    return 0;
}
