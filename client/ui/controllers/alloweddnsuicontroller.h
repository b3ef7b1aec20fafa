#pragma once

#include <QObject>
#include <QString>

namespace corvel {

class AllowedDnsController;
class AllowedDnsModel;

// The window's list of the DNS servers the kill switch lets through, published
// as "AllowedDnsController". Each action ends in one message: `finished` for
// success, `errorOccurred` for a refusal.
class AllowedDnsUiController : public QObject
{
    Q_OBJECT
public:
    AllowedDnsUiController(AllowedDnsController *controller, AllowedDnsModel *model, QObject *parent = nullptr);

signals:
    void errorOccurred(const QString &errorMessage);
    void finished(const QString &message);
    // Kept for the pages that listen to it; saving goes through the system controller.
    void saveFile(const QString &fileName, const QString &data);

public slots:
    void addDns(const QString &ip);
    void removeDns(int index);
    // A JSON array of address texts; elements that are no address are skipped.
    void importDns(const QString &fileName, bool replaceExisting);
    void exportDns(const QString &fileName);
    void updateModel();

private:
    AllowedDnsController *m_controller;
    AllowedDnsModel *m_model;
};

} // namespace corvel
