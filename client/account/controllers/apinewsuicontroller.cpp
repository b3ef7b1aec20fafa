/*
 * Passes a news request on to NewsController and turns the later answer into a model update
 * followed by fetchNewsFinished, or into errorOccurred.
 */
#include "client/account/controllers/apinewsuicontroller.h"

#include <QDebug>

#include "client/account/controllers/newscontroller.h"
#include "client/account/models/newsmodel.h"

namespace corvel {

ApiNewsUiController::ApiNewsUiController(NewsModel *newsModel, NewsController *newsController, QObject *parent)
    : QObject(parent), m_newsModel(newsModel), m_newsController(newsController)
{
}

void ApiNewsUiController::fetchNews(bool showError)
{
    if (!m_newsController) {
        qWarning() << "NewsController is null, skip fetchNews";
        return;
    }
    m_newsController->fetchNews().then(this, [this, showError](const NewsController::Answer &answer) {
        if (answer.first != ErrorCode::NoError) {
            emit errorOccurred(answer.first, showError);
            return;
        }
        // Without a model the items are dropped, but fetchNewsFinished still goes out, so a
        // listener is not left waiting.
        if (m_newsModel)
            m_newsModel->updateModel(answer.second);
        emit fetchNewsFinished();
    });
}

} // namespace corvel
