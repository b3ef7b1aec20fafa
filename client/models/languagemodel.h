#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace corvel {

// The languages of the language drawer, each under its own native name; fixed
// once built.
class LanguageModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LanguageNameRole = Qt::UserRole + 1,
        LanguageIndexRole,
    };

    explicit LanguageModel(QObject *parent = nullptr);
    ~LanguageModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    struct Row
    {
        QString languageName;
        int languageIndex;
    };
    QList<Row> m_rows;
};

} // namespace corvel
