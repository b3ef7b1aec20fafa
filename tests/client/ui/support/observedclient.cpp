#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QQuickItem>
#include <QQuickWindow>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <cstdio>

#include "client/ui/clientmain.h"
#include "common/logging/loglevel.h"
#include "common/logging/logobserver.h"

// The client of the test build, which also writes the text of every log line
// to standard error as "observed<TAB>[LEVEL]<TAB>text", for tests to follow
// its start-up from outside. With KY_OBSERVE_WINDOW_ITEMS set it also writes
// the named, visible items of the main window as drawn, each time one changes:
// "observed<TAB>[ITEM]<TAB>item <name> <x> <y> <width> <height> <texts>",
// in window coordinates, so that a test can click them on the display; the
// texts as the window shows them. A menu of its own (the tray icon's) is
// written as it is drawn: "observed<TAB>[MENU]<TAB>entry <x> <y> <width>
// <height> enabled=<0|1> text=<text>", one line per entry, in the screen's
// coordinates, then "observed<TAB>[MENU]<TAB>shown <x> <y> <width> <height>".

namespace {

void writeObserved(const QByteArray &level, const QString &text)
{
    const QByteArray line = "observed\t" + level + '\t' + text.toUtf8().replace('\n', ' ') + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

QString shortText(const QVariant &value)
{
    QString text = value.toString().left(160);
    text.replace(u'\t', u' ');
    return text;
}

bool drawsText(const QQuickItem *item)
{
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// The first text drawn inside the item, depth first; null when none shows.
const QQuickItem *firstDrawnText(const QQuickItem *item)
{
    for (const QQuickItem *child : item->childItems()) {
        if (!child->isVisible())
            continue;
        if (drawsText(child) && !child->property("text").toString().isEmpty())
            return child;
        if (const QQuickItem *found = firstDrawnText(child))
            return found;
    }
    return nullptr;
}

// The item's text as the user reads it: a control or a composite item keeps
// the source text and draws its label, in the window's language, inside.
QVariant shownText(const QQuickItem *item)
{
    const QVariant own = item->property("text");
    if (!own.isValid() || drawsText(item))
        return own;
    const QQuickItem *label = firstDrawnText(item);
    return label ? label->property("text") : own;
}

void describeItems(QQuickItem *item, QList<std::pair<QQuickItem *, QString>> *lines)
{
    if (!item->isVisible())
        return;
    if (!item->objectName().isEmpty() && item->width() > 0 && item->height() > 0) {
        const QPointF origin = item->mapToScene(QPointF(0, 0));
        QString line = QStringLiteral("item %1 %2 %3 %4 %5")
                           .arg(item->objectName())
                           .arg(qRound(origin.x()))
                           .arg(qRound(origin.y()))
                           .arg(qRound(item->width()))
                           .arg(qRound(item->height()));
        for (const char *property : { "text", "detail", "name", "isDefault" }) {
            const QVariant value = qstrcmp(property, "text") == 0 ? shownText(item) : item->property(property);
            if (value.isValid())
                line += QStringLiteral(" %1=%2").arg(QLatin1String(property), shortText(value));
        }
        lines->append({ item, line });
    }
    for (QQuickItem *child : item->childItems())
        describeItems(child, lines);
}

// Described while each frame is synchronised (the window's thread waits
// then), so every line gives the place the item is drawn at: an item made
// between frames is not yet laid out.
void describeOnEachFrame(QQuickWindow *window)
{
    // The last line of each item: a line is written when it changes.
    auto *last = new QHash<QQuickItem *, QString>;
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [window, last] {
            QList<std::pair<QQuickItem *, QString>> lines;
            describeItems(window->contentItem(), &lines);
            QHash<QQuickItem *, QString> current;
            for (const auto &[item, line] : lines) {
                current.insert(item, line);
                if (last->value(item) != line)
                    writeObserved("[ITEM]", line);
            }
            *last = current;
        },
        Qt::DirectConnection);
}

// Writes each menu's entries once it is first drawn after it shows: its
// place is settled by then, and a click there reaches it.
class MenuObserver : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *menu = qobject_cast<QMenu *>(watched);
        if (!menu)
            return false;
        if (event->type() == QEvent::Show)
            m_shown.insert(menu);
        else if (event->type() == QEvent::Hide)
            m_shown.remove(menu);
        else if (event->type() == QEvent::Paint && m_shown.remove(menu))
            QTimer::singleShot(0, menu, [menu] { describeMenu(menu); });
        return false;
    }

private:
    static void describeMenu(QMenu *menu)
    {
        if (!menu->isVisible())
            return;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QRect box(menu->mapToGlobal(menu->actionGeometry(action).topLeft()),
                            menu->actionGeometry(action).size());
            writeObserved("[MENU]", QStringLiteral("entry %1 %2 %3 %4 enabled=%5 text=%6")
                                        .arg(box.x())
                                        .arg(box.y())
                                        .arg(box.width())
                                        .arg(box.height())
                                        .arg(action->isEnabled() ? 1 : 0)
                                        .arg(shortText(action->text())));
        }
        const QRect frame = menu->frameGeometry();
        writeObserved("[MENU]", QStringLiteral("shown %1 %2 %3 %4")
                                    .arg(frame.x())
                                    .arg(frame.y())
                                    .arg(frame.width())
                                    .arg(frame.height()));
    }

    QSet<QMenu *> m_shown;
};

void observeWindowItems()
{
    if (qEnvironmentVariableIsEmpty("KY_OBSERVE_WINDOW_ITEMS"))
        return;
    QCoreApplication::instance()->installEventFilter(new MenuObserver(QCoreApplication::instance()));
    auto *timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWindow *window : QGuiApplication::topLevelWindows()) {
            auto *quick = qobject_cast<QQuickWindow *>(window);
            if (!quick || quick->objectName() != QLatin1String("mainWindow"))
                continue;
            timer->stop();
            describeOnEachFrame(quick);
            // A frame, so that what is shown now is described.
            quick->update();
            return;
        }
    });
    timer->start(10);
}

} // namespace

int main(int argc, char **argv)
{
    corvel::setLogObserver([](const QString &, corvel::LogLevel level, const QString &message) {
        writeObserved(corvel::logLevelTag(level).toUtf8(), message);
    });
    qAddPreRoutine(observeWindowItems);
    return corvel::runClient(argc, argv, corvel::ClientBuild { true });
}
