/*
 * Checks the AES-256-CBC helpers: which sizes they refuse, how long a ciphertext is, what damaged
 * input gives, and that a changed value encrypted in part equals one encrypted whole. A refusal
 * shows as an empty byte array, so the tests look for isEmpty(). Qt Test calls a slot once for
 * each row of the _data slot of the same name. The re-encryption test needs two calls on one
 * PrefixReusingEncryptor, the first to give it something to reuse, the second to compare with
 * CryptoUtils.
 */
#include <QTest>

#include "common/settings/cryptoutils.h"
#include "common/settings/prefixreusingencryptor.h"

namespace {

// Gives the same bytes on each call, so the table and the test can build the value separately and
// still start from equal data.
QByteArray beforeChange()
{
    // 10000 bytes are exactly 625 blocks of 16, so the value ends on a block's edge and its
    // padding fills a block of its own.
    QByteArray bytes(10000, Qt::Uninitialized);
    // i * 131 alone would repeat every 256 bytes; the shifted term changes every 128 bytes and
    // makes distant stretches differ, so a block taken from the wrong place shows.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 131) ^ (i >> 7));
    return bytes;
}

} // namespace

class TestCryptoUtils : public QObject
{
    Q_OBJECT
private slots:
    void rejectsWrongKeyOrIvSizes_data()
    {
        QTest::addColumn<int>("keySize");
        QTest::addColumn<int>("ivSize");
        // A key must have exactly 32 bytes, so one too many is refused as well; an IV may be
        // longer than 16, which longIvUsesItsFirstSixteenBytes covers.
        QTest::newRow("key 31") << 31 << 16;
        QTest::newRow("key 33") << 33 << 16;
        QTest::newRow("key 0") << 0 << 16;
        QTest::newRow("iv 15") << 32 << 15;
        QTest::newRow("iv 0") << 32 << 0;
    }
    void rejectsWrongKeyOrIvSizes()
    {
        QFETCH(int, keySize);
        QFETCH(int, ivSize);
        const QByteArray key(keySize, 'k');
        const QByteArray iv(ivSize, 'i');
        QVERIFY(CryptoUtils::encryptAes256Cbc("plaintext", key, iv).isEmpty());
        QVERIFY(CryptoUtils::decryptAes256Cbc(QByteArray(16, 'c'), key, iv).isEmpty());
    }

    void ciphertextLengthIsNextBlock_data()
    {
        QTest::addColumn<int>("plainSize");
        QTest::addColumn<int>("cipherSize");
        // Padding adds 1 to 16 bytes, never 0, so the size is (n / 16 + 1) * 16: 15 gives 16, 16
        // gives 32 and 4096 gives 4112.
        QTest::newRow("0") << 0 << 16;
        QTest::newRow("1") << 1 << 16;
        QTest::newRow("15") << 15 << 16;
        QTest::newRow("16") << 16 << 32;
        QTest::newRow("17") << 17 << 32;
        QTest::newRow("4096") << 4096 << 4112;
    }
    void ciphertextLengthIsNextBlock()
    {
        QFETCH(int, plainSize);
        QFETCH(int, cipherSize);
        const QByteArray key = CryptoUtils::generateRandomBytes(32);
        const QByteArray iv = CryptoUtils::generateRandomBytes(16);
        const QByteArray plaintext(plainSize, 'p');
        const QByteArray ciphertext = CryptoUtils::encryptAes256Cbc(plaintext, key, iv);
        QCOMPARE(ciphertext.size(), cipherSize);
        QCOMPARE(CryptoUtils::decryptAes256Cbc(ciphertext, key, iv), plaintext);
    }

    void longIvUsesItsFirstSixteenBytes()
    {
        const QByteArray key(32, 'k');
        // Random, so that its two halves differ; with one repeated byte the second check below
        // could not hold.
        const QByteArray iv = CryptoUtils::generateRandomBytes(32);
        QCOMPARE(CryptoUtils::encryptAes256Cbc("same text", key, iv),
                 CryptoUtils::encryptAes256Cbc("same text", key, iv.left(16)));
        QVERIFY(CryptoUtils::encryptAes256Cbc("same text", key, iv)
                != CryptoUtils::encryptAes256Cbc("same text", key, iv.right(16)));
    }

    // A known answer, so that the stored form stays readable by any AES implementation.
    void matchesStandardAes256Cbc()
    {
        const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
        const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
        const QByteArray plaintext = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
        const QByteArray ciphertext = CryptoUtils::encryptAes256Cbc(plaintext, key, iv);
        // The plaintext is one full block, so the ciphertext has a second block of padding, which
        // the known answer leaves out.
        QCOMPARE(ciphertext.left(16).toHex(), QByteArray("f58c4c04d6e5f1ba779eabfb5f7bfbd6"));
    }

    // Encrypting a changed value again from the unchanged blocks in front of
    // its change gives what encrypting it whole gives, whatever the change:
    // none, at the tail, inside the first block, on a block's edge, shorter,
    // longer, and under another key or IV, where nothing is reused.
    void reencryptionEqualsAFreshEncryption_data()
    {
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<bool>("otherKey");
        QTest::addColumn<bool>("otherIv");
        const QByteArray before = beforeChange();
        const auto changedAt = [&before](qsizetype at) {
            QByteArray changed = before;
            changed[at] = char(~changed[at]);
            return changed;
        };
        QTest::newRow("unchanged") << before << false << false;
        QTest::newRow("tail appended") << before + QByteArray(700, 'x') << false << false;
        QTest::newRow("last byte changed") << changedAt(before.size() - 1) << false << false;
        QTest::newRow("first byte changed") << changedAt(0) << false << false;
        // 4096 is 256 * 16: byte 4096 opens block 256 and leaves 256 unchanged blocks before it,
        // while byte 4095 closes block 255 and leaves 255.
        QTest::newRow("first byte of a block changed") << changedAt(4096) << false << false;
        QTest::newRow("last byte of a block changed") << changedAt(4095) << false << false;
        QTest::newRow("cut on a block's edge") << before.first(4096) << false << false;
        QTest::newRow("cut inside a block") << before.first(4100) << false << false;
        QTest::newRow("emptied") << QByteArray() << false << false;
        QTest::newRow("another key") << before + "x" << true << false;
        QTest::newRow("another IV") << before + "x" << false << true;
    }
    void reencryptionEqualsAFreshEncryption()
    {
        QFETCH(QByteArray, after);
        QFETCH(bool, otherKey);
        QFETCH(bool, otherIv);
        const QByteArray key(32, 'k');
        const QByteArray iv(32, 'i');
        const QByteArray prefix("EncData");
        // One encryptor serves both calls, as what it keeps from the first is what the second may
        // reuse.
        PrefixReusingEncryptor encryptor;
        const QByteArray first = encryptor.encryptBehind(prefix, beforeChange(), key, iv);
        QCOMPARE(first, CryptoUtils::encryptAes256CbcBehind(prefix, beforeChange(), key, iv));
        const QByteArray laterKey = otherKey ? QByteArray(32, 'K') : key;
        const QByteArray laterIv = otherIv ? QByteArray(32, 'I') : iv;
        const QByteArray again = encryptor.encryptBehind(prefix, after, laterKey, laterIv);
        QCOMPARE(again.toHex(), CryptoUtils::encryptAes256CbcBehind(prefix, after, laterKey, laterIv).toHex());
        // The result carries the prefix in front of the ciphertext, so that many bytes are cut off
        // before decrypting.
        QCOMPARE(CryptoUtils::decryptAes256Cbc(again.sliced(prefix.size()), laterKey, laterIv), after);
    }

    void damagedCiphertextGivesNothing_data()
    {
        QTest::addColumn<QByteArray>("ciphertext");
        QTest::addColumn<bool>("otherKey");
        const QByteArray key(32, 'k');
        const QByteArray iv(16, 'i');
        const QByteArray good = CryptoUtils::encryptAes256Cbc("a secret of some length", key, iv);
        // The text has 23 bytes and its ciphertext 32. Cutting 5 leaves 27, no whole number of
        // blocks. Cutting to 16 leaves a whole block that decrypts to "a secret of some", whose
        // last byte, 'e' or 101, is no padding length from 1 to 16.
        QTest::newRow("truncated") << good.left(good.size() - 5) << false;
        QTest::newRow("one block missing") << good.left(16) << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("wrong key") << good << true;
        QByteArray flipped = good;
        flipped[flipped.size() - 1] = char(flipped.at(flipped.size() - 1) ^ 0x5a);
        QTest::newRow("last byte flipped") << flipped << false;
    }
    void damagedCiphertextGivesNothing()
    {
        QFETCH(QByteArray, ciphertext);
        QFETCH(bool, otherKey);
        // The inputs are constant because a wrong key still leaves valid padding about once in 256
        // tries; random keys would make this test fail now and then.
        const QByteArray key(32, otherKey ? 'x' : 'k');
        QVERIFY(CryptoUtils::decryptAes256Cbc(ciphertext, key, QByteArray(16, 'i')).isEmpty());
    }

    void randomBytes_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("negative") << -1 << 0;
        QTest::newRow("zero") << 0 << 0;
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("key size") << 32 << 32;
    }
    void randomBytes()
    {
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(CryptoUtils::generateRandomBytes(count).size(), expected);
    }

    void randomBytesDiffer()
    {
        QVERIFY(CryptoUtils::generateRandomBytes(32) != CryptoUtils::generateRandomBytes(32));
    }
};

QTEST_GUILESS_MAIN(TestCryptoUtils)
#include "tst_cryptoutils.moc"
