#pragma once

#include <QAbstractListModel>
#include <QString>

namespace corvel {

// A long text for the window as pieces of at most a thousand characters,
// cut at a line break, else a space, never inside a surrogate pair, and
// offered a few at a time, as many as the window lays out within a few
// milliseconds: a text of a megabyte laid out in one item, or all at once,
// would hold the window for a long time.
// The text stays here: every script read of a string this long is a copy
// the script engine counts in full, and a few of them bring on collections
// that hold the window too.
class TextPiecesModel : public QAbstractListModel
{
    Q_OBJECT
    // The text as given; with `titled`, its first line is the title and the
    // body has a blank line between lines.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool titled READ titled WRITE setTitled NOTIFY textChanged)
    Q_PROPERTY(QString title READ title NOTIFY textChanged)
    Q_PROPERTY(QString body READ body NOTIFY textChanged)
    Q_PROPERTY(int bodyLength READ bodyLength NOTIFY textChanged)
    // How much of the body the pieces offered so far cover.
    Q_PROPERTY(int shown READ shown NOTIFY shownChanged)
    Q_PROPERTY(bool complete READ complete NOTIFY shownChanged)

public:
    static constexpr int kPieceLength = 1000;
    // The time one call may spend offering pieces (their items are made as
    // they are offered); at least one piece is offered per call.
    static constexpr int kBatchMs = 2;
    enum Role { PieceRole = Qt::UserRole + 1 };

    explicit TextPiecesModel(QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    bool titled() const { return m_titled; }
    void setTitled(bool titled);
    QString title() const { return m_title; }
    QString body() const { return m_body; }
    int bodyLength() const { return int(m_body.size()); }
    int shown() const { return m_shown; }
    bool complete() const { return m_shown >= m_body.size(); }

    // Offers the next pieces, for about kBatchMs.
    Q_INVOKABLE void showMore();

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Where the piece of `body` that starts at `from` ends.
    static qsizetype pieceEnd(QStringView body, qsizetype from);

signals:
    void textChanged();
    void shownChanged();

private:
    void arrange();

    QString m_text;
    bool m_titled = false;
    QString m_title;
    QString m_body;
    QList<QStringView> m_pieces; // views of m_body
    int m_shown = 0;
};

} // namespace corvel
