/*
 * Times one scan plus classification over 4096 links and checks that the owned adapter is still
 * found. The foreign links go in first and the owned one last, and the record is filled to match
 * that last link in name, lease and GUID. The measured loop leaves its last result behind for the
 * closing checks.
 */
#include <QTest>

#include "tools/owned-tap/linkguid.h"
#include "tests/doubles/platform/devices/inmemorytunlinks.h"
#include "tools/owned-tap/adapterclassification.h"

using namespace corvel;
using namespace corvel::ownedtap;
using namespace corvel::platform;

// The tool's wait loops re-scan up to 50 times, 100 ms apart: one full scan
// and classification of the largest machine must stay far below that.
class BenchAdapterScan : public QObject
{
    Q_OBJECT

private slots:
    void scanAndClassify4096Links()
    {
        const WideText lease = u"0123456789abcdef0123456789abcdef";
        InMemoryTunLinks links;
        // 4095 foreign links and the owned one make 4096, which puts the owned link at index 4095.
        for (int i = 0; i < 4095; ++i) {
            const std::string number = std::to_string(i);
            links.add({"veth" + number, "Container link #" + number, {"container-" + number}, false, true});
        }
        links.add({"kytap0000", narrow(ownedAdapterName(lease)), {"kylease-" + narrow(lease)}, true, true});

        OwnerRecord record;
        record.phase = OwnerPhase::Owned;
        record.identity = ownerIdentity;
        record.leaseId = lease;
        record.linkName = u"kytap0000";
        record.adapterGuid = widen(bracedGuidText(guidForLinkName("kytap0000")));

        OwnedAdapterLocation located;
        QElapsedTimer timer;
        timer.start();
        int scans = 0;
        // QBENCHMARK decides how often its body runs, so the passes are counted to turn the total
        // time into a mean per scan.
        QBENCHMARK {
            located = locateOwnedAdapter(record, scanNetAdapters(links));
            ++scans;
        }
        qInfo("per scan and classification of 4096 links: %.2f ms", double(timer.nsecsElapsed()) / 1e6 / scans);
        QCOMPARE(int(located.adapterClass), int(OwnedAdapterClass::Owned));
        QCOMPARE(located.index, std::size_t(4095));
    }
};

QTEST_GUILESS_MAIN(BenchAdapterScan)
#include "bench_adapterscan.moc"
