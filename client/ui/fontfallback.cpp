#include "client/ui/fontfallback.h"

#include <QFont>
#include <QHash>

namespace corvel::FontFallback {

namespace {

// The Noto family of each script the window offers; Latin, Cyrillic,
// Greek and Vietnamese are all in Noto Sans.
const QStringList kLatin = { "Noto Sans" };
const QHash<QString, QString> kOwnFamily = {
    { "zh", "Noto Sans CJK SC" },    { "zh-Hant", "Noto Sans CJK TC" }, { "ja", "Noto Sans CJK JP" },
    { "ko", "Noto Sans CJK KR" },    { "ar", "Noto Sans Arabic" },      { "fa", "Noto Sans Arabic" },
    { "hi", "Noto Sans Devanagari" }, { "th", "Noto Sans Thai" },
};
// Every script in an order that prefers the Simplified Chinese forms of
// shared ideographs, as the source texts are written in them.
const QStringList kEveryScript = { "Noto Sans",        "Noto Sans CJK SC",     "Noto Sans CJK TC",
                                   "Noto Sans CJK JP", "Noto Sans CJK KR",     "Noto Sans Arabic",
                                   "Noto Sans Devanagari", "Noto Sans Thai",  "DejaVu Sans" };

// The window's family per language (the Windows faces of each script).
const QHash<QString, QString> kSurfaceFamily = {
    { "hi", "Nirmala UI" },   { "ko", "Malgun Gothic" },      { "th", "Leelawadee UI" },
    { "ja", "Yu Gothic UI" }, { "zh", "Microsoft YaHei UI" }, { "zh-Hant", "Microsoft JhengHei UI" },
};
const QString kDefaultSurfaceFamily = QStringLiteral("Segoe UI");

} // namespace

QStringList chain(const QString &language)
{
    QStringList families;
    if (kOwnFamily.contains(language))
        families << kOwnFamily.value(language);
    for (const QString &family : kEveryScript) {
        if (!families.contains(family))
            families << family;
    }
    return families;
}

QString surfaceFamily(const QString &language) { return kSurfaceFamily.value(language, kDefaultSurfaceFamily); }

void install()
{
    // Where the Windows face exists it draws; elsewhere the substitutions do.
    QFont::insertSubstitutions(kDefaultSurfaceFamily, chain(QStringLiteral("en")));
    for (auto it = kSurfaceFamily.cbegin(); it != kSurfaceFamily.cend(); ++it)
        QFont::insertSubstitutions(it.value(), chain(it.key()));
    // The bundled Inter of the legacy pages has Latin and Cyrillic only.
    QFont::insertSubstitutions(QStringLiteral("Inter"), chain(QStringLiteral("en")));
}

} // namespace corvel::FontFallback
