/*
 * Loads the window's text tables from JSON files and turns them into one script of variables. load
 * passes each file through readTextObject, which refuses a file holding anything but texts and
 * nested objects, so the later steps can rely on that shape. script and simplifiedTexts only read
 * what load stored; before it has run they give empty tables and an empty list.
 */
#include "tools/textdata/localetables.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Walks down the nested objects and stops at the first number, boolean, null or array. An empty
// object passes, since it holds nothing to refuse.
bool onlyTexts(const QJsonValue &value)
{
    if (value.isString())
        return true;
    if (!value.isObject())
        return false;
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!onlyTexts(it.value()))
            return false;
    }
    return true;
}

// Takes a text only under the key zh, at any depth: {"ok":{"zh":"A","en":"B"}} adds A and leaves
// B. An object is searched in turn, even one stored under zh itself.
void collectChinese(const QJsonValue &value, QStringList *texts)
{
    const QJsonObject object = value.toObject();
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (it.key() == QLatin1String("zh") && it.value().isString())
            texts->append(it.value().toString());
        else if (it.value().isObject())
            collectChinese(it.value(), texts);
    }
}

} // namespace

bool readTextObject(const QString &path, QJsonObject *object, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": cannot be read");
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (!document.isObject()) {
        *error = path + QStringLiteral(": not a JSON object (") + parseError.errorString() + u')';
        return false;
    }
    // The caller's object is assigned only after this check, so on failure it keeps what it held
    // before.
    if (!onlyTexts(document.object())) {
        *error = path + QStringLiteral(": every value must be a text or an object of texts");
        return false;
    }
    *object = document.object();
    return true;
}

QByteArray scriptVariable(const char *name, const QJsonValue &value)
{
    QByteArray json = value.isObject() ? QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)
                                       : QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // Line and paragraph separators end a line in older script engines.
    json.replace("\xe2\x80\xa8", "\\u2028").replace("\xe2\x80\xa9", "\\u2029");
    return "var " + QByteArray(name) + " = " + json + ";\n";
}

bool LocaleTables::load(const QString &folder, QString *error)
{
    const QDir dir(folder);
    if (!readTextObject(dir.filePath("bridge.json"), &m_bridge, error)
        || !readTextObject(dir.filePath("fixed.json"), &m_fixed, error)
        || !readTextObject(dir.filePath("keyed.json"), &m_keyed, error)
        || !readTextObject(dir.filePath("diagnostics.json"), &m_diagnostics, error)
        || !readTextObject(dir.filePath("country-names.json"), &m_countryNames, error)
        || !readTextObject(dir.filePath("city-names.json"), &m_cityNames, error))
        return false;
    const QDir catalogues(dir.filePath("catalogues"));
    // A missing catalogues folder gives an empty list, so load then succeeds without catalogues.
    for (const QString &name : catalogues.entryList({ "*.json" }, QDir::Files, QDir::Name)) {
        QJsonObject catalogue;
        if (!readTextObject(catalogues.filePath(name), &catalogue, error))
            return false;
        // Drops the five characters of ".json", so de.json is stored under "de".
        m_catalogues.insert(name.chopped(5), catalogue);
    }
    return true;
}

QByteArray LocaleTables::script() const
{
    return ".pragma library\n// Generated from resources/locales by ky_textdata: edit the tables there.\n"
           + scriptVariable("bridge", m_bridge) + scriptVariable("catalogues", m_catalogues)
           + scriptVariable("fixed", m_fixed) + scriptVariable("keyed", m_keyed)
           + scriptVariable("diagnostics", m_diagnostics) + scriptVariable("countryNames", m_countryNames)
           + scriptVariable("cityNames", m_cityNames);
}

QStringList LocaleTables::simplifiedTexts() const
{
    QStringList texts = m_bridge.keys();
    collectChinese(m_fixed, &texts);
    collectChinese(m_keyed, &texts);
    // The tables may share a text, and the search for terms need scan it only once.
    texts.removeDuplicates();
    return texts;
}
