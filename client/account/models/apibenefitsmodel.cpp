/*
 * Turns the benefits array of a service into rows that are ready to show. updateModel does all the
 * work once: it filters the entries, trims links and resolves each icon name to an image address,
 * so data only hands out stored values. The icon table is shared by all instances and never
 * changes once built.
 */
#include "client/account/models/apibenefitsmodel.h"

#include <QHash>
#include <QJsonObject>

#include "client/account/models/modelroles.h"
#include "common/model/jsonfields.h"

namespace corvel {

namespace {

QString controlImage(const QString &name)
{
    return QStringLiteral("qrc:/images/controls/") + name + QStringLiteral(".svg");
}

// Built on first use; the initialisation of a function's static is
// thread-safe, so every caller shares the one table.
const QHash<QString, QString> &iconTable()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> icons;
        for (const char *name : {"globe-2", "smartphone", "gauge", "infinity", "tag", "history", "info", "app",
                                 "download", "help-circle"})
            icons.insert(QString::fromLatin1(name), controlImage(QString::fromLatin1(name)));
        return icons;
    }();
    return table;
}

} // namespace

QString ApiBenefitsModel::iconUrl(const QString &icon)
{
    // An address is passed through before the table is asked. Otherwise "gauge" becomes
    // "qrc:/images/controls/gauge.svg", and an empty or unknown name gets the info image.
    if (icon.startsWith(QLatin1String("qrc:")))
        return icon;
    static const QString fallback = controlImage(QStringLiteral("info"));
    return iconTable().value(icon, fallback);
}

int ApiBenefitsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_benefits.size());
}

QHash<int, QByteArray> ApiBenefitsModel::roleNames() const
{
    static const QHash<int, QByteArray> names{
        {IconRole, "icon"}, {TitleRole, "title"}, {BodyRole, "body"}, {LinkRole, "link"}};
    return names;
}

QVariant ApiBenefitsModel::data(const QModelIndex &index, int role) const
{
    if (!isListRow(*this, index))
        return {};
    const Benefit &benefit = m_benefits.at(index.row());
    switch (role) {
    case IconRole:
        return benefit.icon;
    case TitleRole:
        return benefit.title;
    case BodyRole:
        return benefit.body;
    case LinkRole:
        return benefit.link;
    default:
        return {};
    }
}

void ApiBenefitsModel::updateModel(const QJsonArray &benefits)
{
    using jsonfield::text;
    beginResetModel();
    m_benefits.clear();
    for (const QJsonValue &value : benefits) {
        if (!value.isObject())
            continue;
        const QJsonObject entry = value.toObject();
        Benefit benefit{text(entry, "icon"), text(entry, "title"), text(entry, "body"),
                        entry.value(QLatin1String("link")).toBool()};
        // A link is opened as it is written; blanks around it would break it.
        if (benefit.link)
            benefit.body = benefit.body.trimmed();
        // Tested after the trimming, so a link whose body is only blanks and that has no title is
        // dropped as well. A title alone is enough to keep a line.
        if (benefit.title.isEmpty() && benefit.body.isEmpty())
            continue;
        // Resolved only for lines that stay; from here on the icon field holds an address, no
        // longer a name.
        benefit.icon = iconUrl(benefit.icon);
        m_benefits.append(std::move(benefit));
    }
    endResetModel();
}

} // namespace corvel
