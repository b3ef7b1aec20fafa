/*
 * Drives a snapshot list model against a settings repository and checks changes on both sides: in
 * the rows the model shows and in the JSON array the repository holds. init() builds a fresh
 * settings chain before a test function or data row runs, so no stored list carries over. Tests
 * reach the stored side through stored() and storedArray(), which read the repository again on
 * each call. Most tests pass a null settings model; the two that apply snapshots pass a real one
 * and watch whether it changes.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QUuid>
#include <QTest>

#include <memory>

#include "client/models/xrayconfigmodel.h"
#include "client/models/xrayconfigsnapshotsmodel.h"
#include "common/settings/secureappsettingsrepository.h"
#include "common/settings/secureqsettings.h"
#include "tests/common/settings/settingssandbox.h"
#include "tests/doubles/platform/credentials/memorycredentialstore.h"

using namespace corvel;

namespace {

// Written as plain numbers, Qt::UserRole (256) plus 1, 2 and 3, so renumbering the roles in the
// model breaks these tests. emptyWithoutStoredValue() ties each number to its role name.
constexpr int kConfigId = 257;
constexpr int kConfigName = 258;
constexpr int kConfigDate = 259;

// Fields not set here keep their defaults, so two configs built with the same arguments compare
// equal.
XrayServerConfig server(const QString &transport, const QString &security, const QString &port = u"443"_qs)
{
    XrayServerConfig config;
    config.port = port;
    config.transport = transport;
    config.security = security;
    return config;
}

} // namespace

class TestXrayConfigSnapshotsModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<SettingsSandbox> m_sandbox;
    // Must outlive m_settings, which is built on a raw pointer to it. Members are destroyed in
    // reverse order of declaration, so keep this one above.
    std::unique_ptr<SecureQSettings> m_store;
    std::unique_ptr<SecureAppSettingsRepository> m_settings;

    QByteArray stored() const { return m_settings->xraySavedConfigs(); }
    // Text that does not parse also gives an empty array, so a size of 0 does not prove that an
    // empty list was stored.
    QJsonArray storedArray() const { return QJsonDocument::fromJson(stored()).array(); }
    static QString name(const XrayConfigSnapshotsModel &model, int row)
    {
        return model.data(model.index(row), kConfigName).toString();
    }

private slots:
    // Order matters: the sandbox has to be in place before the settings are opened, and the
    // repository needs the store's pointer.
    void init()
    {
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_store = std::make_unique<SecureQSettings>(u"Test Org"_qs, u"Test App"_qs,
                                                    std::make_shared<MemoryCredentialStore>());
        m_settings = std::make_unique<SecureAppSettingsRepository>(m_store.get());
    }

    // Tears down in the reverse order of init(), so the repository is gone before the store it
    // points to.
    void cleanup()
    {
        m_settings.reset();
        m_store.reset();
        m_sandbox.reset();
    }

    // Row 0 does not exist here, so each accessor has to answer with an empty value instead of
    // reaching into the list.
    void emptyWithoutStoredValue()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.exportToJson(0), QString());
        QCOMPARE(model.applyConfig(0).port, QString());
        QVERIFY(!model.data(model.index(0), kConfigId).isValid());
        const QHash<int, QByteArray> names = model.roleNames();
        QCOMPARE(names.value(kConfigId), "configId");
        QCOMPARE(names.value(kConfigName), "configName");
        QCOMPARE(names.value(kConfigDate), "configDate");
    }

    void createAddsALabelledRowAndStoresIt()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        // A first row exists before the spy starts, so the watched insert must report row 1. With
        // an empty list, appending and prepending would look the same.
        model.createFromCurrent(server(u"raw"_qs, u"reality"_qs));
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        // The one second of slack is needed because the stored time has whole seconds only. A row
        // made at 12:00:00.700 is stored as 12:00:00, which is earlier than an unshifted start of
        // 12:00:00.650.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        model.createFromCurrent(server(u"xhttp"_qs, u"tls"_qs));
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        QCOMPARE(inserted.count(), 1);
        // Argument 1 of rowsInserted is the first new row; argument 0 is the parent index.
        QCOMPARE(inserted.at(0).at(1).toInt(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(name(model, 0), u"RAW (TCP) Reality"_qs);
        QCOMPARE(name(model, 1), u"XHTTP TLS"_qs);
        const QString id = model.data(model.index(1), kConfigId).toString();
        // 36 characters is a UUID without braces: 32 hex digits and 4 hyphens. With braces it
        // would be 38.
        QCOMPARE(id.size(), 36);
        QVERIFY(!QUuid(id).isNull());

        const QJsonArray array = storedArray();
        QCOMPARE(array.size(), 2);
        const QJsonObject object = array.at(1).toObject();
        QCOMPARE(object.value(u"id"_qs).toString(), id);
        QCOMPARE(object.value(u"displayName"_qs).toString(), u"XHTTP TLS"_qs);
        QCOMPARE(object.value(u"serverConfig"_qs).toObject().value(u"xray_transport"_qs).toString(), u"xhttp"_qs);
        const QDateTime createdAt = QDateTime::fromString(object.value(u"createdAt"_qs).toString(), Qt::ISODate);
        QVERIFY(createdAt.isValid());
        QVERIFY(createdAt >= before && createdAt <= after);
        QCOMPARE(model.data(model.index(1), kConfigDate).toString(), createdAt.toString(u"dd.MM.yyyy HH:mm"_qs));
        // Compact JSON, written whole.
        QVERIFY(!stored().contains('\n'));

        // Read back, the time is the same to the second.
        XrayConfigSnapshotsModel reloaded(m_settings.get(), nullptr);
        QCOMPARE(reloaded.rowCount(), 2);
        // Compared through the export because the date role stops at minutes and would hide lost
        // seconds.
        QCOMPARE(QJsonDocument::fromJson(reloaded.exportToJson(1).toUtf8()).object().value(u"createdAt"_qs).toString(),
                 object.value(u"createdAt"_qs).toString());
    }

    void labels_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("security");
        QTest::addColumn<QString>("label");
        QTest::newRow("mkcp none") << "mkcp" << "none" << "mKCP None";
        QTest::newRow("empty") << "" << "" << "RAW (TCP) None";
        // Matching is exact: "XHTTP" is not "xhttp", so both parts fall back to the same label
        // that empty strings get.
        QTest::newRow("case matters") << "XHTTP" << "TLS" << "RAW (TCP) None";
        QTest::newRow("raw reality") << "raw" << "reality" << "RAW (TCP) Reality";
    }

    void labels()
    {
        QFETCH(QString, transport);
        QFETCH(QString, security);
        QFETCH(QString, label);
        QCOMPARE(XrayConfigSnapshot::labelOf(server(transport, security)), label);
    }

    // Ids are not unique within the list. Importing an export keeps its id, so a row number, not
    // an id, is what picks out a snapshot.
    void importOfAnExportAddsASecondRowWithTheSameIdAndName()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        model.createFromCurrent(server(u"mkcp"_qs, u"none"_qs));
        const QString exported = model.exportToJson(0);
        // An export is indented JSON with line breaks, unlike the compact form that is stored.
        QVERIFY(exported.contains(u'\n'));
        QVERIFY(model.importFromJson(exported));
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(1), kConfigId), model.data(model.index(0), kConfigId));
        QCOMPARE(name(model, 1), name(model, 0));
        QCOMPARE(model.applyConfig(1), model.applyConfig(0));
        QCOMPARE(storedArray().size(), 2);
    }

    // The name in the text is kept, the time in it is dropped, and the missing id is generated. A
    // kept time would leave the year at 2001 and fail the year check.
    void importTakesANewTimeAndFillsIdAndName()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        QVERIFY(model.importFromJson(u"{\"createdAt\":\"2001-01-01T00:00:00\",\"displayName\":\"Mine\"}"_qs));
        QCOMPARE(name(model, 0), u"Mine"_qs);
        QVERIFY(QDateTime::fromString(storedArray().at(0).toObject().value(u"createdAt"_qs).toString(), Qt::ISODate).date().year() > 2001);
        QCOMPARE(model.data(model.index(0), kConfigId).toString().size(), 36);
    }

    void badImportsChangeNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("array") << "[]";
        QTest::newRow("not json") << "not json";
        QTest::newRow("number") << "42";
        QTest::newRow("empty") << "";
        // fromUtf8() turns the two bad bytes into replacement characters, so the import sees an
        // object cut off inside a string.
        QTest::newRow("invalid utf-8") << QString::fromUtf8("{\"id\":\"\xff\xfe");
        QTest::newRow("nested 10000 deep") << QString(10000, u'[') + QString(10000, u']');
        // The row above would be refused for being an array in any case. This one is an object, so
        // only its depth, beyond the 1024 levels Qt's parser accepts, can make it fail.
        QTest::newRow("objects nested 10000 deep") << QString("{\"a\":").repeated(10000) + u"1"_qs + QString(10000, u'}');
        QTest::newRow("1 MiB of garbage") << QString(1 << 20, u'x');
    }

    void badImportsChangeNothing()
    {
        QFETCH(QString, text);
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        // One row is there beforehand, so an import that cleared or rewrote the list before
        // failing would show up in the row count or the stored bytes.
        model.createFromCurrent(server(u"raw"_qs, u"tls"_qs));
        const QByteArray before = stored();
        QSignalSpy failed(&model, &XrayConfigSnapshotsModel::importFailed);
        QVERIFY(!model.importFromJson(text));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), u"Invalid JSON format"_qs);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(stored(), before);
    }

    void largeImportIsTakenAsAnyOther()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        // Two fields of 1,048,576 characters each, one known and one unknown: size alone is no
        // reason to refuse an import.
        QJsonObject object{ { "displayName", QString(1 << 20, u'n') },
                            { "unknown", QString(1 << 20, u'u') },
                            { "serverConfig", server(u"raw"_qs, u"tls"_qs).toJson() } };
        QVERIFY(model.importFromJson(QString::fromUtf8(QJsonDocument(object).toJson())));
        QCOMPARE(model.rowCount(), 1);
        // Only what a snapshot holds is kept.
        QVERIFY(!stored().contains("unknown"));
        QCOMPARE(model.applyConfig(0).security, u"tls"_qs);
    }

    void emptyObjectImportsDefaultsThatAreNotApplied()
    {
        XrayConfigModel settingsModel;
        XrayProtocolConfig loaded;
        // Loaded with a port first, so an unwanted apply would have something to overwrite.
        loaded.serverConfig.port = u"443"_qs;
        settingsModel.updateModel(DockerContainer::Xray, loaded);
        XrayConfigSnapshotsModel model(m_settings.get(), &settingsModel);
        QVERIFY(model.importFromJson(u"{}"_qs));
        QCOMPARE(name(model, 0), u"RAW (TCP) None"_qs);
        QCOMPARE(model.data(model.index(0), kConfigId).toString().size(), 36);
        QCOMPARE(model.applyConfig(0), XrayServerConfig());

        // The spy starts after updateModel(), so a reset caused by that load is not counted.
        QSignalSpy resets(&settingsModel, &QAbstractItemModel::modelReset);
        model.applyConfigToCurrentModel(0);
        // Row 7 does not exist; row 0 does, but holds only defaults. Both calls must leave the
        // settings model alone.
        model.applyConfigToCurrentModel(7);
        QCOMPARE(resets.count(), 0);
        QVERIFY(!settingsModel.hasUnsavedChanges());
    }

    void applyingASnapshotLeavesUnsavedChanges()
    {
        XrayConfigModel settingsModel;
        XrayProtocolConfig loaded;
        loaded.serverConfig.port = u"443"_qs;
        settingsModel.updateModel(DockerContainer::Xray, loaded);
        XrayConfigSnapshotsModel model(m_settings.get(), &settingsModel);
        model.createFromCurrent(server(u"xhttp"_qs, u"tls"_qs, u"8443"_qs));
        model.applyConfigToCurrentModel(0);
        QVERIFY(settingsModel.hasUnsavedChanges());
        // This 258 is a role of the settings model, where it yields the port. It only happens to
        // equal kConfigName. The port 8443 differs from the loaded 443, so the value must come
        // from the snapshot.
        QCOMPARE(settingsModel.data(settingsModel.index(0), 258).toString(), u"8443"_qs);

        // Takes the applied but unsaved values, so the new snapshot equals the one that was
        // applied.
        model.createFromCurrentModel();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.applyConfig(1), model.applyConfig(0));
    }

    // Loading is more lenient than importing: the element 5 becomes a row with an empty id and
    // name, and nothing is generated for it. The time "x" does not parse and shows as an empty
    // date.
    void storedElementsThatAreNoObjectsLoadAsEmptyRows()
    {
        m_settings->setXraySavedConfigs(R"([5,{"id":"a","displayName":"B","createdAt":"x"}])");
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.data(model.index(0), kConfigId).toString(), QString());
        QCOMPARE(name(model, 0), QString());
        QCOMPARE(model.data(model.index(1), kConfigId).toString(), u"a"_qs);
        QCOMPARE(model.data(model.index(1), kConfigDate).toString(), QString());
    }

    void unreadableStoredListsLoadEmpty_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("not json") << QByteArray("not json");
        QTest::newRow("object") << QByteArray("{\"id\":\"a\"}");
        QTest::newRow("cut short") << QByteArray("[{\"id\":\"a\"");
        QTest::newRow("nested deep") << QByteArray(10000, '[') + QByteArray(10000, ']');
        QTest::newRow("invalid utf-8") << QByteArray("[\"\xff\xfe\"]");
    }

    void unreadableStoredListsLoadEmpty()
    {
        QFETCH(QByteArray, value);
        m_settings->setXraySavedConfigs(value);
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        // One row is allowed for the invalid UTF-8 case: if the parser accepts that array, its
        // single string element is no object and loads with an empty id.
        QVERIFY(model.rowCount() <= 1);
        if (model.rowCount() == 1)
            QCOMPARE(model.data(model.index(0), kConfigId).toString(), QString());
        QCOMPARE(stored(), value); // loading writes nothing
    }

    void removeKeepsTheOthers()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        model.createFromCurrent(server(u"raw"_qs, u"none"_qs));
        model.createFromCurrent(server(u"xhttp"_qs, u"tls"_qs));
        model.createFromCurrent(server(u"mkcp"_qs, u"none"_qs));
        QSignalSpy removed(&model, &XrayConfigSnapshotsModel::configRemoved);
        model.removeConfig(1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(0).toInt(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(name(model, 0), u"RAW (TCP) None"_qs);
        QCOMPARE(name(model, 1), u"mKCP None"_qs);
        QCOMPARE(storedArray().size(), 2);

        // After the removal the valid rows are 0 and 1, so 2 is just past the end and -1 just
        // before the start. Neither may emit configRemoved.
        model.removeConfig(2);
        model.removeConfig(-1);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(model.rowCount(), 2);
    }

    void reloadShowsTheStoredList()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        model.createFromCurrent(server(u"raw"_qs, u"none"_qs));
        // Built after the first create, so it loads that row and then stores both. The first model
        // keeps showing one row until reload().
        XrayConfigSnapshotsModel other(m_settings.get(), nullptr);
        other.createFromCurrent(server(u"mkcp"_qs, u"none"_qs));
        QCOMPARE(model.rowCount(), 1);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        model.reload();
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(name(model, 1), u"mKCP None"_qs);
    }

    // The settings model is optional. With null, taking a snapshot from it adds no row and
    // applying one has no effect.
    void withoutSettingsModelTheModelCallsDoNothing()
    {
        XrayConfigSnapshotsModel model(m_settings.get(), nullptr);
        model.createFromCurrentModel();
        QCOMPARE(model.rowCount(), 0);
        model.createFromCurrent(server(u"raw"_qs, u"none"_qs));
        model.applyConfigToCurrentModel(0);
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(storedArray().size(), 1);
    }
};

// No GUI application is needed. The .moc include below is required because the Q_OBJECT class is
// defined in a .cpp file.
QTEST_GUILESS_MAIN(TestXrayConfigSnapshotsModel)

#include "tst_xrayconfigsnapshotsmodel.moc"
