#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

#include <optional>

namespace corvel::instance_channel {

// The words between a later start and the running client of the same user.
// A start that only wants the window raised connects and closes without a
// word. A start with a configuration to import sends "KYIMPORT", the text's
// length (four bytes, big-endian) and the text in UTF-8, at most the
// import's own limit, and reads back one answer: four bytes, big-endian, 0
// when the running client imported it, else the error it refused it with.
inline constexpr char kImportMagic[] = "KYIMPORT";
inline constexpr qsizetype kHeaderBytes = 12;
inline constexpr qsizetype kAnswerBytes = 4;

qsizetype maxImportBytes();
QByteArray importRequest(const QByteArray &utf8Text);

// What the bytes received so far make of a request. Bytes after a whole
// request are no part of it.
struct RequestRead
{
    enum class State {
        Incomplete, // `missing` more bytes are needed
        Whole,      // `text` is the request's text
        TooLarge,   // the header announces more than an import may hold
        Malformed,  // not a request of this channel
    };
    State state = State::Incomplete;
    qsizetype missing = kHeaderBytes;
    QByteArray text;
};
RequestRead readRequest(QByteArrayView received);

QByteArray answerBytes(quint32 code);
// The answer's code once all its bytes are there.
std::optional<quint32> readAnswer(QByteArrayView received);

} // namespace corvel::instance_channel
