// Bytes a later start of the client sends to the running client over the
// instance socket, as the running client reads them: in the pieces they
// arrive in, asking for no more than the request still misses.
#include <cstdlib>

#include "client/ui/instancechannel.h"
#include "fuzzsupport.h"

using namespace corvel::instance_channel;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    kyfuzz::ensureQtApp();
    const QByteArray input = kyfuzz::bytes(data, size);
    // The first byte cuts the rest into pieces of its size, as a socket may.
    const qsizetype piece = input.isEmpty() ? 1 : qsizetype(quint8(input.at(0))) + 1;
    QByteArray received;
    RequestRead request = readRequest(received);
    for (qsizetype at = 1; at < input.size() && request.state == RequestRead::State::Incomplete;) {
        const qsizetype take = qMin(qMin(piece, request.missing), input.size() - at);
        received += input.mid(at, take);
        at += take;
        request = readRequest(received);
    }
    if (request.state == RequestRead::State::Whole
        && (request.text.size() > maxImportBytes() || received.size() != kHeaderBytes + request.text.size()))
        std::abort();
    if (request.state == RequestRead::State::Incomplete && request.missing <= 0)
        std::abort();
    readAnswer(input);
    return 0;
}
