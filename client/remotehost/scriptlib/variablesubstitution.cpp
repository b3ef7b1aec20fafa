/*
 * Both fillers make one replacement pass per variable; the shell one first looks up the name's
 * kind and encodes free text.
 */
#include "client/remotehost/scriptlib/variablesubstitution.h"

#include "client/remotehost/scriptlib/scriptvaluepolicy.h"

namespace corvel {

namespace {

bool isFreeText(const QString &name)
{
    ScriptValueKind kind;
    // kind starts uninitialised, so it is read only after a successful lookup; an unregistered
    // name counts as not free text.
    return scriptValueKind(name, &kind) && kind == ScriptValueKind::ConfigText;
}

} // namespace

QString shellDecodedText(const QString &text)
{
    if (text.isEmpty())
        return {};
    // The base64 alphabet needs no quoting in any shell context.
    return QStringLiteral("$(echo %1 | base64 -d)").arg(QString::fromLatin1(text.toUtf8().toBase64()));
}

QString substituteForShell(const QString &script, const ScriptVariables &vars)
{
    QString result = script;
    // Each pass rescans the whole result: names inside inserted values are replaced by later
    // pairs, and "$AB" must precede "$A".
    for (const auto &[name, value] : vars)
        result.replace(name, isFreeText(name) ? shellDecodedText(value) : value, Qt::CaseSensitive);
    return result;
}

QString substituteInTemplate(const QString &text, const ScriptVariables &vars)
{
    QString result = text;
    for (const auto &[name, value] : vars)
        result.replace(name, value, Qt::CaseSensitive);
    return result;
}

} // namespace corvel
