#pragma once

#include <functional>

class QObject;

namespace corvel {

// Runs work on the thread of the context object and waits for it there; on
// that thread itself, runs it at once. True once it ran. When abandon says so
// before the work began, the work never runs and the answer is false: the
// context's thread may be the one waiting for the caller to end. The context
// must outlive the call.
bool runOnThreadOf(QObject *context, const std::function<void()> &work, const std::function<bool()> &abandon);

// The abandon test of a thread that is asked to end (QThread::requestInterruption).
bool currentThreadAskedToEnd();

} // namespace corvel
