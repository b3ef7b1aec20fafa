/*
 * Checks what QML code gets from the types that registerDefinitionTypes sets up, by compiling
 * small documents held in memory. The registration happens once, before the first case, and takes
 * no engine, so it serves the fresh engine that each case creates. The value rows place an
 * expression in a property and read it back in C++; the other cases expect the document not to
 * compile.
 */
#include <QTest>

#include <QQmlComponent>
#include <QQmlEngine>

#include "common/core/containerprops.h"
#include "common/core/protocolprops.h"
#include "common/qmltypes/definitiontypes.h"

using namespace corvel;

namespace {

// QtQml provides QtObject. The last line ends with a newline too, so a case can append its root
// object directly.
const QByteArray kImports = "import QtQml\n"
                            "import ProtocolEnum 1.0\n"
                            "import ContainerProps 1.0\n"
                            "import ProtocolProps 1.0\n";

} // namespace

// What the window's QML sees of the container and protocol kinds.
class TestDefinitionTypes : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The name marks this very object: a row below reads it back through QML, where another
        // instance would have no such name.
        m_protocolProps.setObjectName("protocolProps");
        registerDefinitionTypes(&m_containerProps, &m_protocolProps);
    }

    void valuesFromQml_data()
    {
        QTest::addColumn<QByteArray>("expression");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("protocol") << QByteArray("ProtocolEnum.Xray") << QVariant(5);
        QTest::newRow("protocol, scoped") << QByteArray("ProtocolEnum.Proto.Ikev2") << QVariant(4);
        QTest::newRow("transport") << QByteArray("TransportProto.TcpAndUdp") << QVariant(2);
        QTest::newRow("service") << QByteArray("ServiceType.Other") << QVariant(2);
        QTest::newRow("container from id")
                << QByteArray("ContainerProps.containerFromString(\"corvel-xray\")") << QVariant(8);
        // Conversion to int would also accept the text "8", so the row above cannot tell a number
        // from a string; typeof can.
        QTest::newRow("container is a number")
                << QByteArray("typeof ContainerProps.containerFromString(\"corvel-xray\")") << QVariant("number");
        // An id that is not known gives 0 rather than an error.
        QTest::newRow("unknown id") << QByteArray("ContainerProps.containerFromString(\"corvel-x\")") << QVariant(0);
        QTest::newRow("type text") << QByteArray("ContainerProps.containerTypeToString(2)") << QVariant("cwg");
        QTest::newRow("type text of a bad value")
                << QByteArray("ContainerProps.containerTypeToString(99)") << QVariant("");
        QTest::newRow("default protocol") << QByteArray("ContainerProps.defaultProtocol(7)") << QVariant(4);
        QTest::newRow("unsupported") << QByteArray("ContainerProps.isUnsupportedContainer(6)") << QVariant(true);
        QTest::newRow("supported") << QByteArray("ContainerProps.isUnsupportedContainer(8)") << QVariant(false);
        QTest::newRow("protocol props is the instance")
                << QByteArray("ProtocolProps.objectName") << QVariant("protocolProps");
        // typeof turns a missing property into the text "undefined", so the row can compare a
        // string.
        QTest::newRow("protocol props has nothing for QML")
                << QByteArray("typeof ProtocolProps.defaultPort") << QVariant("undefined");
    }
    void valuesFromQml()
    {
        QFETCH(QByteArray, expression);
        QFETCH(QVariant, expected);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The first row becomes QtObject { property var value: ProtocolEnum.Xray }. The URL only
        // names the document, for instance in error messages; nothing is loaded from it.
        component.setData(kImports + "QtObject { property var value: " + expression + " }", QUrl("qrc:/values.qml"));
        // The caller owns what create() returns. Declared after the engine, the object is
        // destroyed before it.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QVariant value = object->property("value");
        // A QML number may arrive in another numeric type, such as 5.0 for 5, so number rows are
        // brought to int first. Bool and text rows are compared as they come.
        if (expected.typeId() == QMetaType::Int)
            QVERIFY(value.convert(QMetaType::fromType<int>()));
        QCOMPARE(value, expected);
    }

    void enumTypesAreUncreatable_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("ProtocolEnum") << QByteArray("ProtocolEnum");
        QTest::newRow("TransportProto") << QByteArray("TransportProto");
        QTest::newRow("ServiceType") << QByteArray("ServiceType");
    }
    void enumTypesAreUncreatable()
    {
        QFETCH(QByteArray, type);
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kImports + type + " {}", QUrl("qrc:/create.qml"));
        QVERIFY(component.isError());
        // Searched for within the text, because errorString() also carries the document's URL and
        // position.
        QVERIFY2(component.errorString().contains("Error: only enums"), qPrintable(component.errorString()));
    }

    void versionTwoIsUnknown()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        // The rest of the document is valid, so the version in the first import is what makes it
        // fail.
        component.setData("import ContainerProps 2.0\nimport QtQml\nQtObject {}", QUrl("qrc:/v2.qml"));
        QVERIFY(component.isError());
    }

private:
    // Registered by address, so both objects live in the test class and outlast the engines, which
    // are local to the cases.
    ContainerProps m_containerProps;
    ProtocolProps m_protocolProps;
};

QTEST_GUILESS_MAIN(TestDefinitionTypes)
#include "tst_definitiontypes.moc"
