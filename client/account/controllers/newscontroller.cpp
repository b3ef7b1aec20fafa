#include "client/account/controllers/newscontroller.h"

#include <QPromise>
#include <QTimer>

#include <memory>

namespace corvel {

QFuture<NewsController::Answer> NewsController::fetchNews() const
{
    // Answered from the event loop, as a request would be: never before the
    // caller has attached its continuation and returned.
    auto promise = std::make_shared<QPromise<Answer>>();
    QFuture<Answer> future = promise->future();
    promise->start();
    QTimer::singleShot(0, [promise, answer = m_answer] {
        promise->addResult(answer);
        promise->finish();
    });
    return future;
}

} // namespace corvel
