// Texts for the outline reader's test, kept apart from the test class:
// moc does not read raw string literals.

#include "recordoutlinecases.h"

#include <QTest>

// Call this from a test's _data function, where Qt Test has a table open for the column and rows.
// The texts here are all well-formed JSON; what varies is whether the members are missing,
// repeated, or of another type or spelling.
void addOddMemberCases()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("empty list") << QByteArray("[]");
    QTest::newRow("empty record") << QByteArray("[{}]");
    QTest::newRow("not records") << QByteArray(R"([1,"a",null,true,[{}],{"description":"x"}])");
    QTest::newRow("escaped key")
        << QByteArray(R"([{"config_vers\u0069on":2,"api_config":{"service_\u0074ype":"corvel-free"}}])");
    QTest::newRow("repeated key, the last holds")
        << QByteArray(R"([{"config_version":1,"config_version":2,"api_config":{"service_type":"corvel-premium"}}])");
    QTest::newRow("version as text") << QByteArray(R"([{"config_version":"2","description":"d"}])");
    // 2.0 and 1e3 are whole numbers in real notation, 2 and 1000, in contrast to the 2.5 of the
    // next row.
    QTest::newRow("version as real")
        << QByteArray(R"([{"config_version":2.0,"api_config":{"service_type":"external-premium"},"crc":1e3}])");
    QTest::newRow("version 2.5") << QByteArray(R"([{"config_version":2.5,"hostName":"h"}])");
    QTest::newRow("api_config not an object") << QByteArray(R"([{"config_version":2,"api_config":[]}])");
    QTest::newRow("name of a gateway")
        << QByteArray(R"([{"config_version":2,"api_config":{"service_type":"corvel-free","x":{"y":[1]}},)"
                      R"("name":"N\u00e9 \"1\"","description":"D","crc":-7}])");
    QTest::newRow("port as real") << QByteArray(R"([{"port":22.5,"userName":"u","password":"p"}])");
    QTest::newRow("port as text") << QByteArray(R"([{"port":"22","userName":"u","password":"p"}])");
    // 99999999999 is beyond a 32-bit int, whose largest value is 2147483647, yet a double holds it
    // exactly.
    QTest::newRow("port too large") << QByteArray(R"([{"port":99999999999,"userName":"u","password":"p"}])");
    QTest::newRow("credentials") << QByteArray(R"([{"port":22,"userName":"u","password":"p","hostName":"h"}])");
    QTest::newRow("containers an object") << QByteArray(R"([{"containers":{"a":{"isThirdPartyConfig":true}}}])");
    QTest::newRow("containers of every kind")
        << QByteArray(R"([{"containers":[1,"x",null,[],{"container":"a","openvpn":{"isThirdPartyConfig":true}}]}])");
    QTest::newRow("third-party flag as number") << QByteArray(R"([{"containers":[{"xray":{"isThirdPartyConfig":1}}]}])");
    QTest::newRow("third-party flag false") << QByteArray(R"([{"containers":[{"xray":{"isThirdPartyConfig":false}}]}])");
    QTest::newRow("containers twice, the last holds")
        << QByteArray(R"([{"containers":[{"xray":{"isThirdPartyConfig":true}}],"containers":[]}])");
    QTest::newRow("flag twice, the last holds")
        << QByteArray(R"([{"containers":[{"xray":{"isThirdPartyConfig":true,"isThirdPartyConfig":false}}]}])");
    QTest::newRow("flag under container") << QByteArray(R"([{"containers":[{"container":{"isThirdPartyConfig":true}}]}])");
    // Not a raw literal, since the \x escapes must become real bytes: UTF-8 sequences of two,
    // three and four bytes.
    QTest::newRow("non-ASCII texts")
        << QByteArray("[{\"description\":\"\xd0\x9c\xd0\xbe\xd0\xb9 \xe2\x82\xac \xf0\x9f\x98\x80\",\"hostName\":\"h\"}]");
    QTest::newRow("escapes") << QByteArray(R"([{"description":"a\/b\\c\b\f\n\r\t\u0000"}])");
    QTest::newRow("spaces everywhere")
        << QByteArray(" [ { \"description\" : \"d\" , \"port\" : 22 } , { } ] \n");
    QTest::newRow("ids") << QByteArray(R"([{"storageServerId":" a "},{"storageServerId":5},{"storageServerId":"b"}])");
}

// Not every row breaks the JSON grammar. The top-level object, the numbers out of range, the
// repeated protocol and the deep nesting are grammatical and are refused for other reasons.
void addRefusedCases()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("trailing comma") << QByteArray(R"([{"a":1,}])");
    QTest::newRow("leading zero") << QByteArray(R"([{"a":01}])");
    QTest::newRow("bare minus") << QByteArray(R"([{"a":-}])");
    // The compiler puts a real byte 1 into the string; JSON allows control characters there only
    // as escapes.
    QTest::newRow("control character") << QByteArray("[{\"a\":\"\x01\"}]");
    QTest::newRow("bad escape") << QByteArray(R"([{"a":"\x"}])");
    QTest::newRow("escaped surrogate") << QByteArray(R"([{"a":"\ud800"}])");
    QTest::newRow("broken UTF-8") << QByteArray("[{\"a\":\"\xff\"}]");
    // 0xc0 0xaf spells "/" (0x2f) in two bytes; UTF-8 permits only the shortest form, which is one
    // byte.
    QTest::newRow("overlong UTF-8") << QByteArray("[{\"a\":\"\xc0\xaf\"}]");
    QTest::newRow("cut short") << QByteArray(R"([{"a":1})");
    QTest::newRow("cut in a string") << QByteArray(R"([{"a":"1)");
    QTest::newRow("something behind") << QByteArray(R"([{"a":1}] x)");
    QTest::newRow("object") << QByteArray(R"({"a":1})");
    QTest::newRow("not JSON") << QByteArray("garbage");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("number out of range") << QByteArray(R"([{"crc":1e999}])");
    QTest::newRow("number out of range where the summary does not look") << QByteArray(R"([{"x":1e400}])");
    QTest::newRow("number out of range, negative") << QByteArray(R"([{"x":[-1e400]}])");
    QTest::newRow("list element out of range") << QByteArray(R"([{"a":1},1e400])");
    // A 1 followed by 400 zeros is 1e400 without an exponent, so a check that only looks at
    // exponents would let it through. A double ends near 1.8e308.
    QTest::newRow("whole number beyond a double") << "[{\"x\":1" + QByteArray(400, '0') + "}]";
    // Unlike a repeated "containers" or flag, which the other table accepts with the last one
    // holding, a repeated protocol key is refused.
    QTest::newRow("protocol twice in a container")
        << QByteArray(R"([{"containers":[{"xray":{"isThirdPartyConfig":true},"xray":{}}]}])");
    // The brackets balance, so only the depth of 300 lists sets this text apart.
    QTest::newRow("deep") << QByteArray(300, '[') + QByteArray(300, ']');
}
