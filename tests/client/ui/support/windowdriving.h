#pragma once

#include <QPoint>
#include <QRect>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <optional>

#include "clientprocess.h"
#include "virtualdisplay.h"

// Driving the observed client's window on a virtual display as a user does:
// its items as it reports them drawn, clicks and keys through xdotool.

struct ItemBox
{
    QRect rect;
    QString rest;
};

// "item <name> <x> <y> <w> <h> <properties>" lines of the observed client.
inline ItemBox waitForItem(ClientRun &client, const QString &name, const QString &pattern = QString(), qsizetype from = 0)
{
    const QRegularExpression line(QStringLiteral("^item %1 (-?\\d+) (-?\\d+) (\\d+) (\\d+)(.*%2.*)$")
                                      .arg(QRegularExpression::escape(name), pattern));
    const QRegularExpressionMatch match = client.waitForObservedMatch(line, from);
    if (!match.hasMatch())
        return {};
    return { QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                   match.captured(4).toInt()),
             match.captured(5) };
}

// The item's line as last written.
inline QString lastItemLine(const ClientRun &client, const QString &name)
{
    const QStringList lines = client.observedLines();
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        const QString text = line->section(u'\t', 2);
        if (text.startsWith(QStringLiteral("item ") + name + u' '))
            return text;
    }
    return {};
}

// The item whose line matches, as last drawn: the home list moves when the
// account's plan and location lines arrive after the rows.
inline ItemBox lastItemBox(const ClientRun &client, const QString &name, const QString &pattern)
{
    const QRegularExpression line(QStringLiteral("^item %1 (-?\\d+) (-?\\d+) (\\d+) (\\d+)(.*%2.*)$")
                                      .arg(QRegularExpression::escape(name), pattern));
    const QStringList lines = client.observedLines();
    for (auto entry = lines.crbegin(); entry != lines.crend(); ++entry) {
        const QRegularExpressionMatch match = line.match(entry->section(u'\t', 2));
        if (match.hasMatch())
            return { QRect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                           match.captured(4).toInt()),
                     match.captured(5) };
    }
    return {};
}


inline bool click(const VirtualDisplay &display, const QPoint &point)
{
    return display.exec(QStringLiteral("xdotool"), { "mousemove", QString::number(point.x()),
                                                     QString::number(point.y()), "click", "1" });
}

// Clicks the named item where the client last drew it, once it is shown
// (after the observed line `from`); an item below the window's edge is
// scrolled into view first.
inline bool clickItem(ClientRun &client, const VirtualDisplay &display, const QPoint &origin, const QString &name,
               qsizetype from = 0)
{
    if (!waitForItem(client, name, QString(), from).rect.isValid())
        return false;
    static const QRegularExpression box(QStringLiteral("^item \\S+ (-?\\d+) (-?\\d+) (\\d+) (\\d+)"));
    for (int step = 0; step < 5; ++step) {
        const QRegularExpressionMatch match = box.match(lastItemLine(client, name));
        const std::optional<QRect> window = windowGeometry(display);
        if (!match.hasMatch() || !window)
            return false;
        const QRect rect(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                         match.captured(4).toInt());
        if (rect.center().y() < window->height() - 8)
            return click(display, origin + rect.center());
        const qsizetype mark = client.observedCount();
        const QPoint middle = origin + QPoint(window->width() / 2, window->height() / 2);
        display.exec(QStringLiteral("xdotool"), { "mousemove", QString::number(middle.x()),
                                                  QString::number(middle.y()), "click", "5" });
        waitForItem(client, name, QString(), mark);
    }
    return false;
}

// Types into the field last clicked: without a window manager the keys go
// to the window under the pointer.
inline bool typeText(const VirtualDisplay &display, const QString &text)
{
    return display.exec(QStringLiteral("xdotool"), { "type", "--delay", "30", text });
}

// Clicks the named item until the next one is drawn: under load a click can
// land while the page that shows the item still moves in, and nothing follows.
inline bool clickItemUntilDrawn(ClientRun &client, const VirtualDisplay &display, const QPoint &origin,
                                const QString &name, const QString &next, qsizetype from)
{
    constexpr int kAttempts = 5;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const qsizetype mark = client.observedCount();
        if (!clickItem(client, display, origin, name, from))
            return false;
        if (waitForItem(client, next, QString(), mark).rect.isValid())
            return true;
    }
    return false;
}

// Opens settings, chooses quit and confirms it, as a user does; true once
// the confirmation was clicked.
inline bool chooseQuitInSettings(ClientRun &client, const VirtualDisplay &display, const QPoint &origin)
{
    const qsizetype mark = client.observedCount();
    if (!clickItemUntilDrawn(client, display, origin, QStringLiteral("headerButton"), QStringLiteral("settingsQuit"), 0))
        return false;
    const qsizetype settingsShown = client.observedCount();
    if (!clickItemUntilDrawn(client, display, origin, QStringLiteral("settingsQuit"), QStringLiteral("confirmAccept"),
                             mark))
        return false;
    return clickItem(client, display, origin, QStringLiteral("confirmAccept"), settingsShown);
}
