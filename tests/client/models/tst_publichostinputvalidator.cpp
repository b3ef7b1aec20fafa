/*
 * Runs a table of texts through the rule for typing a public host name or address, where a text is
 * either accepted as it stands or refused outright. A row gives the text and the verdict, and the
 * same test function puts it to the validator, its fixup() and both settings models, so a change
 * to one of them alone shows up as a failure. A separate case covers a cursor that is not at the
 * end.
 */
#include <QTest>

#include "client/models/mtproxyconfigmodel.h"
#include "client/models/publichostinputvalidator.h"
#include "client/models/telemtconfigmodel.h"

using namespace corvel;

class TestPublicHostInputValidator : public QObject
{
    Q_OBJECT

private slots:
    void typingRule_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("empty") << "" << true;
        QTest::newRow("letters") << "abc" << true;
        QTest::newRow("three digits") << "123" << true;
        QTest::newRow("ipv4") << "1.2.3.4" << true;
        QTest::newRow("digits then letters in a label") << "24x7.test" << true;
        QTest::newRow("ipv6") << "fe80::1" << true;
        QTest::newRow("octet then letters") << "10.abc" << true;
        QTest::newRow("values unchecked") << "999.1" << true;
        QTest::newRow("ipv4 being typed") << "10.0." << true;
        // With a colon in the text the limit is 45 characters: 40 letters and the five of "::1.2"
        // just fit, and the row with 41 letters is refused. Without a colon, 253 pass.
        QTest::newRow("45 characters with a colon") << QString(40, u'a') + u"::1.2"_qs << true;
        QTest::newRow("253 characters") << QString(253, u'a') << true;

        QTest::newRow("four digits") << "1234" << false;
        QTest::newRow("five groups") << "1.2.3.4.5" << false;
        QTest::newRow("long last group") << "1.2.3.4567" << false;
        QTest::newRow("underscore") << "host_name" << false;
        QTest::newRow("blank") << "a b" << false;
        QTest::newRow("not hex after a colon") << "fe80::g" << false;
        QTest::newRow("octet then digits and a letter") << "10.5a" << false;
        QTest::newRow("address then a letter") << "1.2.3.4a" << false;
        // Digits before letters in a label must not exceed 255, so 24x7 passes and 300abc fails,
        // although a purely numeric 999 is let through.
        QTest::newRow("over 255 before letters") << "300abc.test" << false;
        QTest::newRow("four digits before letters") << "1234abc.test" << false;
        QTest::newRow("ipv6 group over 255") << "256a::1" << false;
        QTest::newRow("46 characters with a colon") << QString(41, u'a') + u"::1.2"_qs << false;
        QTest::newRow("254 characters") << QString(254, u'a') << false;
        QTest::newRow("64 KiB") << QString(65536, u'a') << false;
        // The bytes are not valid UTF-8 and decode to replacement characters, which are refused
        // like other non-ASCII text.
        QTest::newRow("invalid utf-8") << QString::fromUtf8("a\xff\xfe") << false;
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << false;
        QTest::newRow("non-ascii digit") << QString::fromUtf8("\xd9\xa3") << false;
    }

    void typingRule()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);

        PublicHostInputValidator validator;
        QString input = text;
        int pos = int(input.size());
        // Intermediate would fail here too: an unfinished "10.0." has to come back as Acceptable.
        QCOMPARE(validator.validate(input, pos), accepted ? QValidator::Acceptable : QValidator::Invalid);
        // Neither the text nor the cursor moves, whatever the answer.
        QCOMPARE(input, text);
        QCOMPARE(pos, int(text.size()));

        QString fixed = text;
        validator.fixup(fixed);
        QCOMPARE(fixed, text);

        // Both settings models answer with the same rule.
        QCOMPARE(MtProxyConfigModel().isPublicHostInputAllowed(text), accepted);
        QCOMPARE(TelemtConfigModel().isPublicHostInputAllowed(text), accepted);
    }

    void cursorInTheMiddleStaysPut()
    {
        PublicHostInputValidator validator;
        // The verdict is not looked at; only the cursor between "2" and "a" and the text matter.
        QString input = u"12a4"_qs;
        int pos = 2;
        validator.validate(input, pos);
        QCOMPARE(pos, 2);
        QCOMPARE(input, u"12a4"_qs);
    }
};

QTEST_GUILESS_MAIN(TestPublicHostInputValidator)

#include "tst_publichostinputvalidator.moc"
