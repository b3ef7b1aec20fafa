#include "client/models/textpiecesmodel.h"

#include <QElapsedTimer>

namespace corvel {

TextPiecesModel::TextPiecesModel(QObject *parent) : QAbstractListModel(parent) {}

void TextPiecesModel::setText(const QString &text)
{
    m_text = text;
    arrange();
}

void TextPiecesModel::setTitled(bool titled)
{
    if (titled == m_titled)
        return;
    m_titled = titled;
    arrange();
}

void TextPiecesModel::arrange()
{
    beginResetModel();
    m_pieces.clear();
    m_shown = 0;
    if (m_titled) {
        const qsizetype titleEnd = m_text.indexOf(u'\n');
        m_title = titleEnd < 0 ? m_text : m_text.left(titleEnd);
        m_body = titleEnd < 0 ? QString() : m_text.mid(titleEnd + 1).replace(u'\n', QStringLiteral("\n\n"));
    } else {
        m_title.clear();
        m_body = m_text;
    }
    endResetModel();
    emit textChanged();
    showMore();
}

qsizetype TextPiecesModel::pieceEnd(QStringView body, qsizetype from)
{
    if (from + kPieceLength >= body.size())
        return body.size();
    // The break or space may sit just past a full piece: it is not part of it.
    const QStringView stretch = body.mid(from, kPieceLength + 1);
    const qsizetype lineBreak = stretch.lastIndexOf(u'\n');
    if (lineBreak >= 0)
        return from + lineBreak;
    const qsizetype space = stretch.lastIndexOf(u' ');
    if (space > 0)
        return from + space;
    const qsizetype end = from + kPieceLength;
    return body.at(end - 1).isHighSurrogate() ? end - 1 : end;
}

void TextPiecesModel::showMore()
{
    const QStringView body(m_body);
    QElapsedTimer spent;
    spent.start();
    // One piece at a time: a view makes the item of each piece as it is
    // offered, and how long that takes depends on the machine and its load.
    while (m_shown < body.size() && spent.elapsed() < kBatchMs) {
        const qsizetype end = pieceEnd(body, m_shown);
        beginInsertRows({}, int(m_pieces.size()), int(m_pieces.size()));
        m_pieces.append(body.mid(m_shown, end - m_shown));
        // The break or space a piece ends at is the line between pieces.
        m_shown = int(end < body.size() && (body.at(end) == u'\n' || body.at(end) == u' ') ? end + 1 : end);
        endInsertRows();
    }
    emit shownChanged();
}

int TextPiecesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_pieces.size());
}

QVariant TextPiecesModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid) || role != PieceRole)
        return {};
    return m_pieces.at(index.row()).toString();
}

QHash<int, QByteArray> TextPiecesModel::roleNames() const
{
    return { { PieceRole, "piece" } };
}

} // namespace corvel
