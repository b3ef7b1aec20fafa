#pragma once

#include <QObject>

#include "common/core/errorcode.h"

namespace corvel {

class NewsController;
class NewsModel;

// Starts a fetch of the gateway's announcements and puts the answer into the
// news model; published to the window as "ApiNewsController".
class ApiNewsUiController : public QObject
{
    Q_OBJECT
public:
    ApiNewsUiController(NewsModel *newsModel, NewsController *newsController, QObject *parent = nullptr);

    // The answer arrives later, on this object's thread, and is dropped when
    // this object is gone by then.
    Q_INVOKABLE void fetchNews(bool showError);

signals:
    void errorOccurred(corvel::ErrorCode errorCode, bool showError);
    void fetchNewsFinished();

private:
    NewsModel *m_newsModel;
    NewsController *m_newsController;
};

} // namespace corvel
