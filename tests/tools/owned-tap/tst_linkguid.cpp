#include <QTest>

#include <QUuid>

#include "tools/owned-tap/linkguid.h"

// The GUID the owned adapter tool gives a link in its answer and record is a
// name-based (version 5) UUID, computed without Qt: it must be exactly Qt's
// UUID of the same name, which the readers of the answer and of an earlier
// record expect.
class TestLinkGuid : public QObject
{
    Q_OBJECT

private slots:
    void sameAsQtNameBasedUuid_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("empty") << "";
        QTest::newRow("loopback") << "lo";
        QTest::newRow("owned link") << "kytap0000";
        QTest::newRow("fifteen characters") << "abcdefghijklmno";
        // Names of 55 and 56 bytes and more fill one hashed block exactly and spill into a second.
        QTest::newRow("one block") << QString(55 - 16, u'x');
        QTest::newRow("two blocks") << QString(56 - 16, u'x');
        QTest::newRow("long") << QString(300, u'y');
    }

    void sameAsQtNameBasedUuid()
    {
        QFETCH(QString, name);
        const QUuid expected = QUuid::createUuidV5(QUuid(QStringLiteral("{5d0b8a63-8f2e-4c1a-9b7e-2a4f6c3d9e10}")), name);
        const corvel::ownedtap::GuidBytes guid = corvel::ownedtap::guidForLinkName(name.toStdString());
        QCOMPARE(QString::fromStdString(corvel::ownedtap::bracedGuidText(guid)), expected.toString(QUuid::WithBraces));
    }
};

QTEST_GUILESS_MAIN(TestLinkGuid)
#include "tst_linkguid.moc"
