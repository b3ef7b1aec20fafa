/*
 * Checks what the window asks for, passes valid changes to AllowedDnsController and reports the
 * outcome by signal. The controller holds the list, while the model shows it and is filled at
 * construction and whenever updateModel is called. The add, remove and import paths do not call
 * updateModel themselves, so a refresh after them has to come from outside this class.
 */
#include "client/ui/controllers/alloweddnsuicontroller.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtDebug>

#include "client/models/alloweddnsmodel.h"
#include "client/ui/controllers/alloweddnscontroller.h"
#include "client/ui/controllers/importlimits.h"
#include "client/ui/controllers/systemcontroller.h"
#include "common/utils/networkutilities.h"

namespace corvel {

namespace {

// Four numbers from 0 to 255 and nothing else, not even a line end.
bool isDnsAddress(const QString &text)
{
    // The length comparison is what refuses extra text: a valid address followed by a line end is
    // one character longer than the captured part.
    const QRegularExpressionMatch match = NetworkUtilities::ipAddressRegExp().match(text);
    return match.hasMatch() && match.capturedLength() == text.size();
}

} // namespace

AllowedDnsUiController::AllowedDnsUiController(AllowedDnsController *controller, AllowedDnsModel *model,
                                               QObject *parent)
    : QObject(parent), m_controller(controller), m_model(model)
{
    updateModel();
}

void AllowedDnsUiController::addDns(const QString &ip)
{
    // Empty input is dropped without a message, unlike malformed text.
    if (ip.isEmpty())
        return;
    if (!isDnsAddress(ip)) {
        emit errorOccurred(tr("The address does not look like a valid IP address"));
        return;
    }
    if (m_controller->addDns(ip))
        emit finished(tr("New DNS server added: %1").arg(ip));
    else
        emit errorOccurred(tr("DNS server already exists: %1").arg(ip));
}

void AllowedDnsUiController::removeDns(int index)
{
    if (index < 0 || index >= m_model->rowCount())
        return;
    // The address is read before the removal because, once the model is refreshed, this index
    // names another entry or none.
    const QString ip = m_model->data(m_model->index(index), AllowedDnsModel::IpRole).toString();
    m_controller->removeDns(index);
    emit finished(tr("DNS server removed: %1").arg(ip));
}

void AllowedDnsUiController::importDns(const QString &fileName, bool replaceExisting)
{
    QByteArray data;
    if (!SystemController::readFile(fileName, data)) {
        emit errorOccurred(tr("Can't open file: %1").arg(fileName));
        return;
    }
    QJsonParseError parseError;
    // A file above maxListFileBytes is not parsed at all. It becomes a null document and so ends
    // in the same message as broken JSON.
    const QJsonDocument document = data.size() > maxListFileBytes
                                       ? QJsonDocument()
                                       : QJsonDocument::fromJson(data, &parseError);
    if (document.isNull()) {
        emit errorOccurred(tr("Failed to parse JSON data from file: %1").arg(fileName));
        return;
    }
    if (!document.isArray()) {
        emit errorOccurred(tr("The JSON data is not an array in file: %1").arg(fileName));
        return;
    }
    QStringList ips;
    const QJsonArray elements = document.array();
    for (const QJsonValue &element : elements) {
        // toString gives an empty string for an element that is not a string, so numbers, objects
        // and nulls are skipped just like bad text.
        const QString text = element.toString();
        if (isDnsAddress(text))
            ips.append(text);
        else
            qDebug().noquote() << text.left(64) + " is not a valid IP address";
    }
    // Reached even when no element was valid; with replaceExisting the stored list is then
    // emptied.
    m_controller->importDns(ips, replaceExisting);
    emit finished(tr("Import completed"));
}

void AllowedDnsUiController::exportDns(const QString &fileName)
{
    // An array of strings is the shape importDns reads, so an exported file can be imported again.
    const QJsonArray servers = QJsonArray::fromStringList(m_controller->getAllowedDnsServers());
    // False covers a cancelled dialog as well as a failed write, so it is logged and no signal is
    // sent.
    if (!SystemController::saveFile(fileName, QJsonDocument(servers).toJson(QJsonDocument::Indented))) {
        qInfo() << "AllowedDnsUiController::exportDns: save or share was cancelled or failed";
        return;
    }
    emit finished(tr("Export completed"));
}

void AllowedDnsUiController::updateModel()
{
    m_model->updateModel(m_controller->getAllowedDnsServers());
}

} // namespace corvel
