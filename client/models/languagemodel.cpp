/*
 * Copies the languages and their native names out of LanguageSettings once, in the constructor,
 * and then only answers reads. As the rows do not change afterwards, no change signal is needed.
 */
#include "client/models/languagemodel.h"

#include "client/models/languagesettings.h"

namespace corvel {

LanguageModel::LanguageModel(QObject *parent) : QAbstractListModel(parent)
{
    for (const LanguageSettings::AvailableLanguageEnum language : LanguageSettings::languages())
        m_rows.append({ LanguageSettings::nativeName(language), int(language) });
}

LanguageModel::~LanguageModel() = default;

int LanguageModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(m_rows.size()); }

QVariant LanguageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case LanguageNameRole:
        return row.languageName;
    // The enum number, not the row: Urdu stands in row 6 but carries 7, so a choice must be passed
    // on by this role.
    case LanguageIndexRole:
        return row.languageIndex;
    default:
        return {};
    }
}

QHash<int, QByteArray> LanguageModel::roleNames() const
{
    return { { LanguageNameRole, "languageName" }, { LanguageIndexRole, "languageIndex" } };
}

} // namespace corvel
