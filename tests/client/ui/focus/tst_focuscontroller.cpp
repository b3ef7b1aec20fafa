/*
 * Drives a focus controller through scenes and checks which item ends up with the focus.
 * focusMoves() plays rows of steps from its data table through act(), while the other tests cover
 * what such a row cannot express, such as destroyed roots, a missing window or engine, and
 * scrolling. The table runs each row in a fresh FocusScene, so neither focus nor pushed roots
 * carry over from one row to the next.
 */
#include <QTest>

#include "focusscene.h"

using namespace corvel;

// The keyboard focus through scenes of items, popups and list views, moved
// by real key presses that the items hand to the real focus controller.
class TestFocusController : public QObject
{
    Q_OBJECT

    // One step of a row: a key press, or a call the page interface makes.
    static void act(FocusScene &scene, const QString &step)
    {
        // The verb ends at the first colon and the argument is everything after it: "open:popup"
        // gives "open" and "popup", while "Tab" gives an empty argument.
        const QString verb = step.section(u':', 0, 0);
        const QString argument = step.section(u':', 1);
        static const QHash<QString, Qt::Key> keys = {
            { "Tab", Qt::Key_Tab }, { "Backtab", Qt::Key_Backtab }, { "Down", Qt::Key_Down },
            { "Up", Qt::Key_Up },   { "Right", Qt::Key_Right },     { "Left", Qt::Key_Left },
        };
        // Keys go to the window and reach the controller through the item that has the focus,
        // whereas the verbs below call the controller or change the scene directly.
        if (keys.contains(verb))
            QTest::keyClick(scene.window(), keys.value(verb));
        // What the window's own key handling calls when no item has the focus.
        else if (verb == "next")
            scene.controller->nextKeyTabItem();
        else if (verb == "previous")
            scene.controller->previousKeyTabItem();
        else if (verb == "default")
            scene.controller->setFocusOnDefaultItem();
        else if (verb == "push")
            scene.controller->pushRootObject(scene.find(argument));
        else if (verb == "drop")
            scene.controller->dropRootObject(scene.find(argument));
        else if (verb == "open" || verb == "close")
            QMetaObject::invokeMethod(scene.find(argument), verb.toLatin1().constData());
        else if (verb == "hide")
            scene.find(argument)->setProperty("visible", false);
        else if (verb == "rows")
            scene.window()->setProperty("rows", argument.toInt());
        else
            QFAIL(qPrintable("unknown step " + step));
    }

private slots:
    // Each step is followed by the name of the item that has the focus after it.
    void focusMoves_data()
    {
        // The column names and types have to match the QFETCH calls in focusMoves(), and rows
        // stream their values in this order.
        QTest::addColumn<QString>("scene");
        QTest::addColumn<QStringList>("steps");

        // A shared opening that leaves the focus on "f", so rows that append to it carry on from
        // there.
        const QStringList toF = { "default", "defaultFocusItem", "Tab", "a", "Tab", "b", "Tab", "c", "Tab", "f" };
        QTest::newRow("Tab on the last item focuses the first")
            << "row.qml" << toF + QStringList{ "Tab", "farRow", "Tab", "a" };
        // The wrap is followed by one more step back, from "farRow" to "f", which shows that the
        // backward order goes on from the last item.
        QTest::newRow("Backtab on the first item focuses the last")
            << "row.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "a", "Backtab", "farRow", "Backtab", "f" };
        QTest::newRow("a row right to left backward")
            << "row.qml" << toF + QStringList{ "Backtab", "c", "Backtab", "b", "Backtab", "a" };
        // Down and Right step forward to "a" and "b"; Up steps back to "a", and Left then wraps to
        // "farRow" just as Backtab would.
        QTest::newRow("the arrows move as Tab and Backtab")
            << "row.qml"
            << QStringList{ "default", "defaultFocusItem", "Down", "a", "Right", "b", "Up", "a", "Left", "farRow" };
        // "late" comes after the three repeated items, so Tab from it wraps to "repeated0" and
        // Backtab returns to it.
        QTest::newRow("items a repeater made and items made at run time")
            << "repeater.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "repeated0", "Tab", "repeated1", "Tab",
                            "repeated2", "Tab", "late", "Tab", "repeated0", "Backtab", "late" };
        QTest::newRow("nothing to focus falls back to the default item")
            << "empty.qml" << QStringList{ "default", "defaultFocusItem", "Tab", "defaultFocusItem" };

        // Neither opening nor pushing moves the focus: it stays on "a" until the next Tab enters
        // the popup at "p1". The empty name after the close leaves that moment unchecked, and the
        // drop is what puts the focus on the default item.
        QTest::newRow("Tab cycles inside a pushed popup; dropping it returns to the default item")
            << "popup.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "a", "open:popup", "a", "push:popup", "a",
                            "Tab", "p1", "Tab", "p2", "Tab", "p1", "Backtab", "p2", "close:popup", "",
                            "drop:popup", "defaultFocusItem", "Tab", "a", "Tab", "b", "Tab", "a" };
        // "a" was never pushed, so dropping it must leave the popup on top: Tab still cycles
        // between "p1" and "p2".
        QTest::newRow("dropping an object not on top changes nothing")
            << "popup.qml"
            << QStringList{ "default", "defaultFocusItem", "open:popup", "defaultFocusItem", "push:popup",
                            "defaultFocusItem", "Tab", "p1", "drop:a", "p1", "Tab", "p2", "Tab", "p1" };

        // Ends on "after", the last stop of the chain, so one more Tab has to wrap to "before".
        const QStringList walk = { "default", "defaultFocusItem", "Tab", "before", "Tab", "header", "Tab", "row0",
                                   "Tab", "row1", "Tab", "row2", "Tab", "footer", "Tab", "after" };
        QTest::newRow("a list view: header, rows, footer, then the item after it")
            << "list.qml" << walk + QStringList{ "Tab", "before" };
        QTest::newRow("a list view backward: footer, rows from the last, header, then the item before it")
            << "list.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "before", "Backtab", "after", "Backtab",
                            "footer", "Backtab", "row2", "Backtab", "row1", "Backtab", "row0", "Backtab",
                            "header", "Backtab", "before" };
        // The focus is on "row2" when the model shrinks to one row, so the focused row is gone.
        // "next" calls the controller directly rather than relying on a focused item to pass a key
        // on. It has to land on the footer, and going back then finds "row0", the one row left.
        QTest::newRow("rows removed between two presses")
            << "list.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "before", "Tab", "header", "Tab", "row0",
                            "Tab", "row1", "Tab", "row2", "rows:1", "", "next", "footer", "Backtab", "row0",
                            "Backtab", "header" };
        // The walk stands on "row0" when a fourth row appears; the new "row3" must be visited
        // between "row2" and the footer.
        QTest::newRow("rows added between two presses")
            << "list.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "before", "Tab", "header", "Tab", "row0",
                            "rows:4", "", "next", "row1", "Tab", "row2", "Tab", "row3", "Tab", "footer" };
        QTest::newRow("a list of nothing focusable is passed through")
            << "emptylist.qml"
            << QStringList{ "default", "defaultFocusItem", "Tab", "before", "Tab", "after", "Tab", "before",
                            "Backtab", "after", "Backtab", "before" };
        // Hiding both neighbours leaves the list alone in the chain, and the fallback is checked
        // in both directions.
        QTest::newRow("a chain of only such a list falls back to the default item")
            << "emptylist.qml"
            << QStringList{ "hide:before", "", "hide:after", "", "default", "defaultFocusItem", "Tab",
                            "defaultFocusItem", "Backtab", "defaultFocusItem" };
    }

    void focusMoves()
    {
        QFETCH(QString, scene);
        QFETCH(QStringList, steps);
        FocusScene focus;
        QVERIFY(focus.load(scene));
        // Checked before the first step, because rows rely on the controller and the scene
        // agreeing on the default item.
        QCOMPARE(focus.controller->defaultFocusItem(), focus.find("defaultFocusItem"));
        // Steps and expected names alternate, so the loop advances by two and a last step without
        // a name would not run. A failure reports a count from one: the pair at index 4 is step 3.
        for (qsizetype i = 0; i + 1 < steps.size(); i += 2) {
            act(focus, steps.at(i));
            // An empty name means that the focus after this step is left unchecked, not that
            // nothing may have it.
            if (!steps.at(i + 1).isEmpty())
                QVERIFY2(focus.focusedName() == steps.at(i + 1),
                         qPrintable(QStringLiteral("after step %1 (%2): %3 has the focus, not %4")
                                        .arg(i / 2 + 1)
                                        .arg(steps.at(i), focus.focusedName(), steps.at(i + 1))));
        }
    }

    // The popup's items were drawn once the popup opened; a popup root that
    // went away without dropping itself no longer holds the focus captive.
    void aDestroyedRootNoLongerCounts()
    {
        FocusScene focus;
        QVERIFY(focus.load("popup.qml"));
        auto *stray = new QObject;
        // The parent of "a" goes in first and the stray object on top of it, so once the stray is
        // gone the root below has to count again.
        focus.controller->pushRootObject(focus.find("a")->parent());
        focus.controller->pushRootObject(stray);
        // Deleted without dropRootObject(), so the controller has to cope with the loss by itself.
        delete stray;
        focus.controller->setFocusOnDefaultItem();
        QTest::keyClick(focus.window(), Qt::Key_Tab);
        QCOMPARE(focus.focusedName(), QStringLiteral("a"));
    }

    void noRootFallsBackWithoutAnException()
    {
        // This engine has loaded nothing and so has no root object; the drop below names an object
        // that was never pushed.
        QQmlApplicationEngine engine;
        FocusController controller(&engine);
        controller.nextKeyTabItem();
        controller.previousKeyTabItem();
        controller.dropRootObject(&engine);
        QCOMPARE(controller.focusedItem(), nullptr);

        // Without an engine there is nowhere to look for a window, and a move must still end
        // quietly with no focused item.
        FocusController withoutEngine(nullptr);
        withoutEngine.nextKeyTabItem();
        QCOMPARE(withoutEngine.focusedItem(), nullptr);
    }

    void aMoveWhileTheRootIsDestroyed()
    {
        FocusScene focus;
        QVERIFY(focus.load("destroying.qml"));
        // The focus is put on "a" first, so that the controller has been tracking an item that
        // dies with the window.
        focus.controller->setFocusOnDefaultItem();
        QTest::keyClick(focus.window(), Qt::Key_Tab);
        QCOMPARE(focus.focusedName(), QStringLiteral("a"));
        delete focus.window();
        QVERIFY(focus.engine.rootObjects().isEmpty());
        // Called directly, as there is no window left to take a key press. Both moves have to
        // leave a null focused item rather than a pointer to a destroyed one.
        focus.controller->nextKeyTabItem();
        focus.controller->previousKeyTabItem();
        QCOMPARE(focus.controller->focusedItem(), nullptr);
    }

    void theListScrollsTheFocusedRowIntoSight()
    {
        FocusScene focus;
        QVERIFY(focus.load("list.qml"));
        focus.window()->setProperty("rows", 40);
        QObject *list = focus.find("list");
        focus.controller->setFocusOnDefaultItem();
        // Two presses reach "before" and "header", and the third reaches "row0". Press n is
        // therefore on row n - 3, and the 32nd on "row29".
        for (int press = 0; press < 2 + 30; ++press)
            QTest::keyClick(focus.window(), Qt::Key_Tab);
        QCOMPARE(focus.focusedName(), QStringLiteral("row29"));
        QCOMPARE(list->property("currentIndex").toInt(), 29);
        auto *row = qobject_cast<QQuickItem *>(focus.window()->activeFocusItem());
        auto *view = qobject_cast<QQuickItem *>(list);
        // Mapped into the view's own coordinates, which take the scrolling into account, so 0 to
        // height() is the visible part. A matching currentIndex alone would not show that the row
        // is in sight.
        const QRectF inView = row->mapRectToItem(view, QRectF(0, 0, row->width(), row->height()));
        QVERIFY2(inView.top() >= 0 && inView.bottom() <= view->height(),
                 qPrintable(QStringLiteral("row at %1..%2").arg(inView.top()).arg(inView.bottom())));
    }
};

// Supplies a main() with the application object that windows and key events need. The moc output
// is included after it because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestFocusController)
#include "tst_focuscontroller.moc"
