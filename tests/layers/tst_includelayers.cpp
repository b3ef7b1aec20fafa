/*
 * Tests the CMake script that checks which folders may include or link which others, by running it
 * in a child process and judging its exit code and output. The script runs once over the project's
 * own tree, which must pass, and once per data row over a small tree written to a temporary
 * folder. A row pairs that tree with the line the script must print, or with an empty string when
 * it must pass. writeTree() lays the files out, runLayerCheck() runs the script, and fixtureTree()
 * compares the result with the row.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/sourcepath.h"

namespace {

// A tree of files, by their path from the tree's root.
using Tree = QMap<QString, QString>;

// What one run of the script gave: passed stays false unless cmake ended normally with code 0, and
// output holds both of its channels, as it serves as the failure message too.
struct CheckRun
{
    bool passed = false;
    QString output;
};

// Runs the script against any folder, while the script itself is taken from the project's source
// tree, so the fixtures are judged by the same rules as the project.
CheckRun runLayerCheck(const QString &sourceDir)
{
    QProcess cmake;
    cmake.setProcessChannelMode(QProcess::MergedChannels);
    // cmake handles its arguments in order, so SOURCE_DIR has to be defined before -P runs the
    // script.
    cmake.start(QStringLiteral(KY_CMAKE_COMMAND),
                { QStringLiteral("-DSOURCE_DIR=") + sourceDir, QStringLiteral("-P"), sourceFilePath(QStringLiteral("cmake/CheckIncludeLayers.cmake")) });
    // A hang guard only: the whole tree takes about a second.
    if (!cmake.waitForFinished(100000)) {
        // A cmake that could not be started comes here as well, since waitForFinished() returns
        // false for it too.
        cmake.kill();
        // Reaps the killed process, so that the QProcess is not destroyed while its child still
        // runs.
        cmake.waitForFinished();
        return { false, QStringLiteral("the check did not end") };
    }
    // The exit code means nothing after a crash, so the exit status is asked first.
    return { cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0,
             QString::fromUtf8(cmake.readAll()) };
}

// Creates the folders each file needs, then the file. An empty text still makes a file, which
// matters to rows where the mere presence of a path counts. Stops at the first folder or file it
// cannot create and leaves the earlier ones to the caller's temporary folder.
bool writeTree(const QString &root, const Tree &tree)
{
    for (auto file = tree.cbegin(); file != tree.cend(); ++file) {
        const QString path = root + QLatin1Char('/') + file.key();
        QFile out(path);
        if (!QDir().mkpath(QFileInfo(path).path()) || !out.open(QIODevice::WriteOnly))
            return false;
        out.write(file.value().toUtf8());
    }
    return true;
}

} // namespace

// Qt Test pairs fixtureTree_data() with fixtureTree() by name and runs the latter once per row;
// projectTreeKeepsItsFloors() has no rows and runs once.
class TestIncludeLayers : public QObject
{
    Q_OBJECT

private slots:
    void projectTreeKeepsItsFloors();
    void fixtureTree_data();
    void fixtureTree();
};

// On failure the script's whole output becomes the message, so the offending files are named in
// the test log.
void TestIncludeLayers::projectTreeKeepsItsFloors()
{
    const CheckRun run = runLayerCheck(sourceRoot());
    QVERIFY2(run.passed, qPrintable(run.output));
}

// Each row adds one tree and one expected line. A violation reads as the file, the include or link
// as written there, and the broken rule in brackets. A row that expects one should hold a single
// offence, because fixtureTree() also looks for a count of 1.
void TestIncludeLayers::fixtureTree_data()
{
    // The column names have to match the variables that fixtureTree() fetches.
    QTest::addColumn<Tree>("tree");
    // Empty when the check passes the tree; else a line it names.
    QTest::addColumn<QString>("violation");

    // The first path is the usual target of an upward include; the other two put the KYCore
    // library under tools/, so that rows can link it from elsewhere.
    const QString firewallHeader = QStringLiteral("service/network/firewall/firewall.h");
    const QString kycoreLibrary = QStringLiteral("tools/kycore/CMakeLists.txt");
    const QString kycoreLibraryText = QStringLiteral("add_library(KYCore SHARED kycore.cpp)\n");

    // From service/network/firewall, ../../base/peer.h leads to service/base/peer.h, the same file
    // the second include names from the root. That one goes on down to platform/, so the row
    // covers a step between floors and a step between trees.
    QTest::newRow("downward includes pass")
            << Tree { { firewallHeader, QStringLiteral("#include \"../../base/peer.h\"\n#include <service/base/peer.h>\n") },
                      { QStringLiteral("service/base/peer.h"), QStringLiteral("#include \"platform/faults/result.h\"\n") },
                      { QStringLiteral("platform/faults/result.h"), QString() } }
            << QString();
    // From service/base, ../network/firewall/firewall.h leads to
    // service/network/firewall/firewall.h, which is a higher floor. The message keeps the path as
    // it was written.
    QTest::newRow("relative include across floors")
            << Tree { { firewallHeader, QString() },
                      { QStringLiteral("service/base/peer.cpp"), QStringLiteral("#include \"../network/firewall/firewall.h\"\n") } }
            << QStringLiteral("service/base/peer.cpp: ../network/firewall/firewall.h (service/base lies below service/network)");
    // The tree has no service/xray, so the floor must come from the path alone: service/base with
    // ./../xray/xray.h gives service/xray.
    QTest::newRow("relative include beside that does not exist yet")
            << Tree { { QStringLiteral("service/base/peer.cpp"), QStringLiteral("#include \"./../xray/xray.h\"\n") } }
            << QStringLiteral("service/base/peer.cpp: ./../xray/xray.h (service/base lies below service/xray)");
    // Here the path counts from the source root, so nothing has to be resolved against the
    // including file's folder.
    QTest::newRow("angle-bracket include across floors")
            << Tree { { firewallHeader, QString() },
                      { QStringLiteral("service/base/peer.cpp"), QStringLiteral("#include <service/network/firewall/firewall.h>\n") } }
            << QStringLiteral("service/base/peer.cpp: service/network/firewall/firewall.h (service/base lies below service/network)");
    // Angle brackets with a leading ../ are still resolved from the including file:
    // platform/faults and ../network give platform/network.
    QTest::newRow("angle-bracket relative include across floors")
            << Tree { { QStringLiteral("platform/faults/failure.cpp"), QStringLiteral("#include <../network/routetable.h>\n") } }
            << QStringLiteral("platform/faults/failure.cpp: ../network/routetable.h (platform/faults lies below platform/network)");
    // Two steps up from common/core reach the source root, so the include lands in service/. This
    // breaks the rule on whole trees, not the order of floors within one, hence the other wording
    // in the brackets.
    QTest::newRow("relative include into another tree")
            << Tree { { QStringLiteral("common/core/errorcode.h"), QStringLiteral("#include \"../../service/base/peer.h\"\n") } }
            << QStringLiteral("common/core/errorcode.h: ../../service/base/peer.h (common/ may include only common, platform)");
    // The tests tree is out of reach for product code; the hook rows below show the one exception.
    QTest::newRow("product include of test machinery")
            << Tree { { QStringLiteral("platform/network/routetable.cpp"), QStringLiteral("#include \"tests/doubles/platform/network/inmemoryroutetable.h\"\n") } }
            << QStringLiteral("platform/network/routetable.cpp: tests/doubles/platform/network/inmemoryroutetable.h (platform/ may include only platform)");
    // Which preprocessor branch an include lies in decides whose build it is.
    const QString hooked = QStringLiteral("platform/network/routetable.cpp");
    // The same include serves all the hook rows, so only the preprocessor lines around it decide
    // whether it is allowed.
    const QString hooks = QStringLiteral("#include \"tests/hooks/testhooks.h\"\n");
    const QString hooksViolation = QStringLiteral("platform/network/routetable.cpp: tests/hooks/testhooks.h (platform/ may include only platform)");
    QTest::newRow("hooks included where the test build composes them in")
            << Tree { { hooked, "#if KY_TEST_HOOKS\n" + hooks + "#endif\n" } } << QString();
    // The #else of #ifndef is the branch taken when the macro is defined, so the include belongs
    // to the test build.
    QTest::newRow("hooks included in the #else of #if !KY_TEST_HOOKS")
            << Tree { { hooked, "#ifndef KY_TEST_HOOKS\n#else\n" + hooks + "#endif\n" } } << QString();
    // Two things at once: a condition joined by && still needs KY_TEST_HOOKS, and the #else and
    // #endif of the inner #ifdef must not end or turn the outer branch.
    QTest::newRow("the test build's branch goes on after an #if inside it")
            << Tree { { hooked, "#if KY_TEST_HOOKS && defined(__linux__)\n#ifdef NDEBUG\n#else\n#endif\n" + hooks + "#endif\n" } }
            << QString();
    // The mirror image of the allowed row: this branch is compiled only when the macro is off, so
    // the product would get the hooks.
    QTest::newRow("hooks included in the #else of #if KY_TEST_HOOKS")
            << Tree { { hooked, "#if KY_TEST_HOOKS\n#else\n" + hooks + "#endif\n" } } << hooksViolation;
    // An #elif is reached only when the conditions before it failed, here with KY_TEST_HOOKS off.
    QTest::newRow("hooks included in an #elif of #if KY_TEST_HOOKS")
            << Tree { { hooked, "#if KY_TEST_HOOKS\n#elif defined(NDEBUG)\n" + hooks + "#endif\n" } } << hooksViolation;
    // With || the branch is also compiled when only NDEBUG is defined, so the macro does not guard
    // it.
    QTest::newRow("hooks included where KY_TEST_HOOKS is only one choice")
            << Tree { { hooked, "#if KY_TEST_HOOKS || defined(NDEBUG)\n" + hooks + "#endif\n" } } << hooksViolation;
    // The comment behind #endif must not keep the branch from closing.
    QTest::newRow("hooks included after the test build's branch")
            << Tree { { hooked, "#if KY_TEST_HOOKS\n#endif // KY_TEST_HOOKS\n" + hooks } } << hooksViolation;
    QTest::newRow("hooks included unconditionally")
            << Tree { { hooked, hooks } } << hooksViolation;
    // The file is empty, so the finding comes from its folder alone: a new folder under platform/
    // needs a place among the floors even before it includes anything.
    QTest::newRow("platform folder with no place")
            << Tree { { QStringLiteral("platform/gadgets/gadget.cpp"), QString() } }
            << QStringLiteral("platform/gadgets/gadget.cpp: platform/gadgets has no place in the platform's floors");
    // KYCore is known to belong to tools/ by the second file, which defines it. The link stands in
    // the LIBS argument of ky_add_library, and ${CMAKE_DL_LIBS} beside it must not add a finding.
    QTest::newRow("platform link back up into tools")
            << Tree { { QStringLiteral("platform/kycore/CMakeLists.txt"),
                        QStringLiteral("ky_add_library(ky_platform_kycore QT_FREE\n    SOURCES kycore.h\n    LIBS KYCore ${CMAKE_DL_LIBS})\n") },
                      { kycoreLibrary, kycoreLibraryText } }
            << QStringLiteral("platform/kycore/CMakeLists.txt: ky_platform_kycore links KYCore (platform/ may link only platform)");
    // KYCore is only one outcome of the $<IF:...> expression, yet the link counts, as some
    // configuration would take it. Qt6::Core in the same expression is not reported.
    QTest::newRow("link back up through a generator expression")
            << Tree { { QStringLiteral("platform/kycore/CMakeLists.txt"),
                        QStringLiteral("add_library(ky_platform_kycore STATIC kycore.cpp)\n"
                                       "target_link_libraries(ky_platform_kycore PUBLIC \"$<IF:$<BOOL:${ON}>,Qt6::Core,KYCore>\")\n") },
                      { kycoreLibrary, kycoreLibraryText } }
            << QStringLiteral("platform/kycore/CMakeLists.txt: ky_platform_kycore links KYCore (platform/ may link only platform)");
    // Both libraries lie in platform/, so the rule on trees is kept and only the order of the
    // floors is broken.
    QTest::newRow("platform link across its floors")
            << Tree { { QStringLiteral("platform/faults/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_faults SOURCES failure.cpp LIBS ky_platform_netlink)\n") },
                      { QStringLiteral("platform/netlink/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_netlink SOURCES netlinkrequest.cpp)\n") } }
            << QStringLiteral("platform/faults/CMakeLists.txt: ky_platform_faults links ky_platform_netlink (platform/faults lies below platform/netlink)");
    // The commented-out link comes before the real one and must not count as a second finding.
    QTest::newRow("a tool links another tool")
            << Tree { { QStringLiteral("tools/installer/CMakeLists.txt"),
                        QStringLiteral("add_executable(ky_checkout_probe main.cpp)\n# target_link_libraries(ky_checkout_probe PRIVATE ky_owned_tap)\n"
                                       "target_link_libraries(ky_checkout_probe PRIVATE KYCore)\n") },
                      { kycoreLibrary, kycoreLibraryText } }
            << QStringLiteral("tools/installer/CMakeLists.txt: ky_checkout_probe links KYCore (a tool reaches no other tool)");
    // The listfiles' counterpart of the include of test machinery above: the doubles are defined
    // under tests/, which platform/ may not link.
    QTest::newRow("product link of test machinery")
            << Tree { { QStringLiteral("platform/network/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_network SOURCES routetable.cpp LIBS ky_platform_network_testdoubles)\n") },
                      { QStringLiteral("tests/doubles/platform/network/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_network_testdoubles SOURCES inmemoryroutetable.h)\n") } }
            << QStringLiteral("platform/network/CMakeLists.txt: ky_platform_network links ky_platform_network_testdoubles (platform/ may link only platform)");
    // The same link as in the row before, now inside if(KY_ACCEPTANCE_HOOKS), which makes it part
    // of the test build only.
    QTest::newRow("test build's link of test machinery passes")
            << Tree { { QStringLiteral("platform/network/CMakeLists.txt"),
                        QStringLiteral("ky_add_library(ky_platform_network SOURCES routetable.cpp)\nif(KY_ACCEPTANCE_HOOKS)\n"
                                       "    target_link_libraries(ky_platform_network PUBLIC ky_platform_network_testdoubles)\nendif()\n") },
                      { QStringLiteral("tests/doubles/platform/network/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_network_testdoubles SOURCES inmemoryroutetable.h)\n") } }
            << QString();
    // Which branch of the listfile a link lies in decides whose build it is.
    const QString networkList = QStringLiteral("platform/network/CMakeLists.txt");
    // The rows below share these two libraries and one link between them; only the if() lines
    // around the link change, and with them whether it is allowed.
    const QString networkLibrary = QStringLiteral("ky_add_library(ky_platform_network SOURCES routetable.cpp)\n");
    const QString testDoubles = QStringLiteral("tests/doubles/platform/network/CMakeLists.txt");
    const QString testDoublesText = QStringLiteral("ky_add_library(ky_platform_network_testdoubles SOURCES inmemoryroutetable.h)\n");
    const QString testDoublesLink = QStringLiteral("    target_link_libraries(ky_platform_network PUBLIC ky_platform_network_testdoubles)\n");
    const QString testDoublesViolation = QStringLiteral(
            "platform/network/CMakeLists.txt: ky_platform_network links ky_platform_network_testdoubles (platform/ may link only platform)");
    // else() is taken when the option is off, so the link would end up in the product.
    QTest::newRow("else() of the test build's branch is the product's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS)\nelse()\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << testDoublesViolation;
    // KY_BUILD_TESTS is asked only after KY_ACCEPTANCE_HOOKS turned out off, so this branch never
    // has the hooks on.
    QTest::newRow("elseif() of the test build's branch is the product's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS)\nelseif(KY_BUILD_TESTS)\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << testDoublesViolation;
    // With KY_BUILD_TESTS on and the hooks off the condition still holds, so the option alone does
    // not guard the link.
    QTest::newRow("an option joined by OR is the product's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS OR KY_BUILD_TESTS)\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << testDoublesViolation;
    QTest::newRow("if(NOT KY_ACCEPTANCE_HOOKS) is the product's")
            << Tree { { networkList, networkLibrary + "if(NOT KY_ACCEPTANCE_HOOKS)\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << testDoublesViolation;
    // The block is closed before the link, which is therefore made in each build.
    QTest::newRow("what follows the test build's branch is the product's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS)\nendif()\n" + testDoublesLink },
                      { testDoubles, testDoublesText } }
            << testDoublesViolation;
    // The first condition does not matter here: the second branch is entered only with
    // KY_ACCEPTANCE_HOOKS on.
    QTest::newRow("elseif() on the option is the test build's")
            << Tree { { networkList, networkLibrary + "if(KY_BUILD_TESTS)\nelseif(KY_ACCEPTANCE_HOOKS)\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << QString();
    // Off is the first branch, so the else() is left for on. A check that treated each else() as
    // the product's would fail this row.
    QTest::newRow("else() of if(NOT KY_ACCEPTANCE_HOOKS) is the test build's")
            << Tree { { networkList, networkLibrary + "if(NOT KY_ACCEPTANCE_HOOKS)\nelse()\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << QString();
    // AND can only narrow the condition: whenever it holds, KY_ACCEPTANCE_HOOKS is on.
    QTest::newRow("an option joined by AND is the test build's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS AND KY_BUILD_TESTS)\n" + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << QString();
    // The inner else() and endif() belong to KY_BUILD_TESTS; the link after them is still inside
    // the outer block.
    QTest::newRow("the test build's branch goes on after an if() inside it")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS)\n    if(KY_BUILD_TESTS)\n    else()\n    endif()\n"
                                             + testDoublesLink + "endif()\n" },
                      { testDoubles, testDoublesText } }
            << QString();
    // The inner else() says nothing about the hooks, and the outer condition still holds there, so
    // the link stays the test build's.
    QTest::newRow("the product's else() inside the test build's branch is the test build's")
            << Tree { { networkList, networkLibrary + "if(KY_ACCEPTANCE_HOOKS)\n    if(KY_BUILD_TESTS)\n    else()\n    "
                                             + testDoublesLink + "    endif()\nendif()\n" },
                      { testDoubles, testDoublesText } }
            << QString();
    // Targets and libraries written through variables are followed.
    const QString faultsList = QStringLiteral("platform/faults/CMakeLists.txt");
    const QString netlinkList = QStringLiteral("platform/netlink/CMakeLists.txt");
    const QString netlinkLibrary = QStringLiteral("ky_add_library(ky_platform_netlink SOURCES netlinkrequest.cpp)\n");
    const QString faultsViolation = QStringLiteral(
            "platform/faults/CMakeLists.txt: ky_platform_faults links ky_platform_netlink (platform/faults lies below platform/netlink)");
    // ${library} stands for ky_platform_faults both where the library is made and where it is
    // linked.
    QTest::newRow("link from a target in a variable")
            << Tree { { faultsList, QStringLiteral("set(library ky_platform_faults)\nky_add_library(${library} SOURCES failure.cpp)\n"
                                                   "target_link_libraries(${library} PUBLIC ky_platform_netlink)\n") },
                      { netlinkList, netlinkLibrary } }
            << faultsViolation;
    // Two steps to follow: libraries holds ${own}, and own holds ky_platform_netlink. Qt6::Core in
    // the same list must not be reported.
    QTest::newRow("link of libraries in a variable")
            << Tree { { faultsList, QStringLiteral("set(own ky_platform_netlink)\nlist(APPEND libraries Qt6::Core ${own})\n"
                                                   "ky_add_library(ky_platform_faults SOURCES failure.cpp LIBS ${libraries})\n") },
                      { netlinkList, netlinkLibrary } }
            << faultsViolation;
    // With part set to faults, ky_platform_${part} becomes ky_platform_faults, the name the
    // message must show rather than the pattern.
    QTest::newRow("link from each target of a loop")
            << Tree { { faultsList, QStringLiteral("foreach(part IN ITEMS faults)\n    ky_add_library(ky_platform_${part} SOURCES ${part}.cpp)\n"
                                                   "    target_link_libraries(ky_platform_${part} PUBLIC ky_platform_netlink)\nendforeach()\n") },
                      { netlinkList, netlinkLibrary } }
            << faultsViolation;
    // Nothing in the tree sets PROJECT_NAME, so the target keeps its written form in the message.
    // The floor then comes from the folder of the listfile, platform/faults, and the link is still
    // caught.
    QTest::newRow("link from a target name the check cannot work out")
            << Tree { { faultsList, QStringLiteral("target_link_libraries(${PROJECT_NAME}_faults PUBLIC ky_platform_netlink)\n") },
                      { netlinkList, netlinkLibrary } }
            << QStringLiteral("platform/faults/CMakeLists.txt: ${PROJECT_NAME}_faults links ky_platform_netlink "
                              "(platform/faults lies below platform/netlink)");
    // The one test links a library from tools/ and one from platform/, which no product folder's
    // rule is applied to here.
    QTest::newRow("tests link anything")
            << Tree { { QStringLiteral("tests/tools/kycore/CMakeLists.txt"), QStringLiteral("ky_add_test(tst_kycoreengine LABEL tools SOURCES tst.cpp LIBS KYCore ky_platform_faults)\n") },
                      { QStringLiteral("platform/faults/CMakeLists.txt"), QStringLiteral("ky_add_library(ky_platform_faults SOURCES failure.cpp)\n") },
                      { kycoreLibrary, kycoreLibraryText } }
            << QString();
}

// Runs once per row in a temporary folder of its own, so no files of an earlier row can influence
// the result.
void TestIncludeLayers::fixtureTree()
{
    QFETCH(Tree, tree);
    QFETCH(QString, violation);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    QVERIFY(writeTree(root.path(), tree));

    const CheckRun run = runLayerCheck(root.path());
    // A passing row is done here; the checks below are for rows that expect a violation.
    if (violation.isEmpty()) {
        QVERIFY2(run.passed, qPrintable(run.output));
        return;
    }
    QVERIFY2(!run.passed, qPrintable(run.output));
    // Failing is not enough: the output has to name the expected file and rule, or the script may
    // have failed for another reason.
    QVERIFY2(run.output.contains(violation), qPrintable(run.output));
    // The summary line guards against extra findings: a tree that gave the expected line and one
    // more would report 2 and fail here.
    QVERIFY2(run.output.contains(QStringLiteral("1 include(s) and link(s) against the grain")), qPrintable(run.output));
}

// A main with QCoreApplication, enough for starting processes, so the test needs no display.
QTEST_GUILESS_MAIN(TestIncludeLayers)
#include "tst_includelayers.moc"
