/*
 * Runs the element-wise unescaper over a whole value with one shared sink, notes where each
 * element ends, and slices the finished text into a list.
 */
#include "common/settings/inivalueunescaper.h"

#include <QList>

namespace corvel {

IniValueTexts unescapeIniValue(QByteArrayView text)
{
    // The elements one after another in one text, cut apart at the end.
    IniTextSink sink(text.size());
    IniValueUnescaper unescaper(text, sink);
    IniValueTexts texts;
    QList<qsizetype> ends;
    for (bool more = true; more;) {
        const IniValueElement element = unescaper.nextElement();
        texts.wholeLine = texts.wholeLine && element.endsWithItsLine();
        more = element.endedByComma;
        ends.append(sink.size());
    }
    const QString all = sink.take();
    texts.elements.reserve(ends.size());
    // For "ab, c" the noted ends are 2 and 3, giving "ab" and "c".
    qsizetype begin = 0;
    for (const qsizetype end : ends) {
        texts.elements.append(all.sliced(begin, end - begin));
        begin = end;
    }
    return texts;
}

} // namespace corvel
