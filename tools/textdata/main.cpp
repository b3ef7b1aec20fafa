// ky_textdata <locales folder> <opencc_dict> <opencc data folder> <work folder> <locales out> <traditional out>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include "tools/textdata/localetables.h"
#include "tools/textdata/traditionaltables.h"

namespace {

int fail(const QString &message)
{
    fprintf(stderr, "ky_textdata: %s\n", qPrintable(message));
    return 1;
}

bool dumpDictionary(const QString &tool, const QString &dictionary, const QString &out, QString *error)
{
    QProcess process;
    process.start(tool, { "-i", dictionary, "-o", out, "-f", "ocd2", "-t", "text" });
    // waitForFinished fails both when the tool cannot be started and when it runs past 60 seconds.
    // The exit code counts only after a normal exit, so that is checked first.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *error = tool + QStringLiteral(" failed on ") + dictionary + u' ' + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    return true;
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // write answers the number of bytes it took, or -1, so a partial write counts as a failure
    // too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program's own name is the first argument, so six real ones make seven.
    if (args.size() != 7)
        return fail(QStringLiteral("usage: ky_textdata <locales> <opencc_dict> <opencc data> <work> <locales.js> <traditional.js>"));
    const QString locales = args.at(1), dictTool = args.at(2), data = args.at(3), work = args.at(4);

    QString error;
    LocaleTables tables;
    if (!tables.load(locales, &error))
        return fail(error);
    QJsonObject overrides;
    if (!readTextObject(QDir(locales).filePath("traditional-terms.json"), &overrides, &error))
        return fail(error);

    // The dictionary tool puts its two text files here, so the folder has to exist before the
    // dumps below.
    QDir().mkpath(work);
    const QString characters = QDir(work).filePath("STCharacters.txt");
    const QString phrases = QDir(work).filePath("STPhrases.txt");
    TraditionalTables traditional;
    // The chain stops at the first failure with its reason in error. Each dump has to come before
    // the load that reads its file.
    if (!dumpDictionary(dictTool, QDir(data).filePath("STCharacters.ocd2"), characters, &error)
        || !dumpDictionary(dictTool, QDir(data).filePath("STPhrases.ocd2"), phrases, &error)
        || !traditional.loadCharacters(characters, &error) || !traditional.loadPhrases(phrases, &error))
        return fail(error);
    // Needs both dictionaries loaded: a phrase is kept only where converting it character by
    // character gives another result, and without phrases only the overrides would remain.
    traditional.selectTerms(tables.simplifiedTexts(), overrides);

    if (!writeFile(args.at(5), tables.script()) || !writeFile(args.at(6), traditional.script()))
        return fail(QStringLiteral("cannot write the output"));
    return 0;
}
