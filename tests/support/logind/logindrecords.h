#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Gives this process a mount namespace of its own with a fresh, empty
// tmpfs over /run/systemd and each of the further folders: logind's records
// a test lays there are seen by it and its children alone, and go with it.
// Call it in main, before any thread starts (a thread keeps the namespace it
// started in). Root only. Why not, in words; empty once done.
std::string ownLogindRecordsFolder(const std::vector<std::string> &furtherFolders = {});

// logind's records as logind lays them under /run/systemd (sessions/<id>,
// seats/<seat>, users/<uid>), which sd-login reads. For a process that
// called ownLogindRecordsFolder.
class LogindRecords
{
public:
    static inline const QString kFolder = QStringLiteral("/run/systemd");

    struct Session
    {
        QString id;
        QString seat = QStringLiteral("seat0"); // empty: a session on no seat
        quint32 userId = 1000;
        QString type = QStringLiteral("wayland");
        QString kind = QStringLiteral("user"); // logind's CLASS
        bool remote = false;
        // The active session of its seat (every session on no seat is active).
        bool active = true;
        bool closing = false;

        static Session of(const QString &id, quint32 userId, const QString &seat = QStringLiteral("seat0"));
    };

    // logind's records of exactly these sessions, with their seats (and
    // those named, without a session) and users, in place of any before.
    // Empty, or why they could not be written.
    static QString lay(const QList<Session> &sessions, const QStringList &seats = { QStringLiteral("seat0") });
    // A machine without logind: none of its folders.
    static QString removeAll();
    // One record's whole text, as given (a path below kFolder).
    static QString write(const QString &path, const QByteArray &text);
    static QString remove(const QString &path);
};
