/*
 * Checks through a real QML engine that the connection states registered from C++ can be read in
 * QML as the numbers 0 to 7 and that QML cannot create the type itself. A last check looks the
 * enum up by name in Qt's meta-type system. Registration runs once before the tests, because the
 * QML imports depend on it.
 */
#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>

#include "client/connection/protocol/connectionstate.h"

class TestConnectionState : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { corvel::registerConnectionStateTypes(); }

    // The window compares against the states by name.
    void qmlSeesTheStates()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQml 2.15\nimport ConnectionState 1.0\n"
                          "QtObject { property var states: [ConnectionState.Unknown, ConnectionState.Disconnected, "
                          "ConnectionState.Preparing, ConnectionState.Connecting, ConnectionState.Connected, "
                          "ConnectionState.Disconnecting, ConnectionState.Reconnecting, ConnectionState.Error] }",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        const QVariantList states = object->property("states").toList();
        QCOMPARE(states.size(), 8);
        // The list above is written in numeric order, so index and value must agree: Unknown is 0
        // and Error is 7. A state inserted in the middle would shift the later ones and fail here.
        for (int value = 0; value < states.size(); ++value)
            QCOMPARE(states.at(value).toInt(), value);
    }

    void qmlCannotCreateIt()
    {
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import ConnectionState 1.0\nConnectionState {}", QUrl());
        QVERIFY(!component.create());
        QVERIFY(component.errorString().contains("Error: only enums"));
    }

    void travelsInQueuedSignals()
    {
        QVERIFY(QMetaType::fromName("Vpn::ConnectionState").isValid());
    }
};

QTEST_GUILESS_MAIN(TestConnectionState)
#include "tst_connectionstate.moc"
