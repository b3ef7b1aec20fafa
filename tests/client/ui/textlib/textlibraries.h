/*
 * Builds a small QML object whose imports are the text libraries and whose one function hands out
 * their functions and tables as JavaScript values. Both factories end in the constructor, which
 * differs only by the base URL the imports are resolved from, so check loaded() before asking for
 * a member. Values handed out belong to the engine held here, so the instance must outlive their
 * use.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <memory>

#include "tests/support/sourcepath.h"

// The window's text libraries loaded the way the window loads them (QML
// imports, "library" mode), callable from the test: either the product's
// compiled-in copies with their real tables, or the sources beside a fixture
// table of the test's own.
class TextLibraries
{
public:
    // The product's libraries and tables from the resources.
    static std::unique_ptr<TextLibraries> product() { return std::make_unique<TextLibraries>("qrc:/ui/qml/lib/"); }

    // The library sources with the given tables in place of the product's.
    static std::unique_ptr<TextLibraries> withTables(const QJsonObject &tables)
    {
        auto folder = std::make_shared<QTemporaryDir>();
        for (const char *name : { "KyText.js", "KyLocales.js", "KyDiagnostics.js" })
            QFile::copy(sourceFilePath(QStringLiteral("client/ui/qml/lib/") + name), folder->filePath(name));
        QFile::copy(QDir(qEnvironmentVariable("KY_TEXT_DATA_DIR")).filePath("KyTraditionalData.js"),
                    folder->filePath("KyTraditionalData.js"));
        QByteArray data = ".pragma library\n";
        for (const char *name : { "bridge", "catalogues", "fixed", "keyed", "diagnostics" }) {
            const QJsonObject table = tables.value(name).toObject();
            data += "var " + QByteArray(name) + " = " + QJsonDocument(table).toJson(QJsonDocument::Compact) + ";\n";
        }
        QFile file(folder->filePath("KyLocalesData.js"));
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
        // Closing flushes the buffered tables to disk before the constructor below reads them
        // through the engine.
        file.close();
        auto libraries = std::make_unique<TextLibraries>(QUrl::fromLocalFile(folder->path() + u'/').toString());
        libraries->m_folder = folder;
        return libraries;
    }

    explicit TextLibraries(const QString &base)
    {
        m_component = std::make_unique<QQmlComponent>(&m_engine);
        const QString qml = QStringLiteral(R"(import QtQml
import "%1KyText.js" as KyText
import "%1KyLocales.js" as KyLocales
import "%1KyDiagnostics.js" as KyDiagnostics
import "%1KyLocalesData.js" as Data
QtObject {
    function member(library, name) {
        if (library === "KyText") return KyText[name]
        if (library === "KyLocales") return KyLocales[name]
        if (library === "KyDiagnostics") return KyDiagnostics[name]
        return Data[name]
    }
})").arg(base);
        // The source comes from memory, so no harness.qml has to exist at this URL.
        m_component->setData(qml.toUtf8(), QUrl(base + QStringLiteral("harness.qml")));
        m_root.reset(m_component->create());
    }

    bool loaded() const { return m_root != nullptr; }
    QString errors() const { return m_component->errorString(); }
    QJSEngine &engine() { return m_engine; }

    // A library name other than the three tested in the harness falls through to the data tables.
    QJSValue member(const QString &library, const QString &name) const
    {
        QVariant value;
        // Untyped QML function parameters and results are passed as QVariant, so the argument
        // types here must match that.
        QMetaObject::invokeMethod(m_root.get(), "member", Q_RETURN_ARG(QVariant, value), Q_ARG(QVariant, library),
                                  Q_ARG(QVariant, name));
        return value.value<QJSValue>();
    }

    // "KyLocales.translate" with the arguments.
    QJSValue call(const QString &function, const QJSValueList &arguments) const
    {
        const QString library = function.section(u'.', 0, 0);
        return member(library, function.section(u'.', 1)).call(arguments);
    }

private:
    // Declared first so that it is destroyed last, after the component and the root object that
    // depend on it.
    QQmlEngine m_engine;
    std::unique_ptr<QQmlComponent> m_component;
    std::unique_ptr<QObject> m_root;
    std::shared_ptr<QTemporaryDir> m_folder;
};
