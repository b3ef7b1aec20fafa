#pragma once

#include <QRecursiveMutex>

#include <functional>

namespace corvel {

// The dispatcher's thread (the service's main thread) holds its turn while
// it handles an event and gives it up while it waits for the next. A client
// connection's thread takes the turn to run a short call itself, as if on
// the dispatcher's thread: nothing of that thread runs meanwhile, and the
// call costs no hand-over to that thread and back (a wake-up each way). A
// call that makes objects or timers of the dispatcher's thread, or needs
// its event loop, is still handed over. Any thread.
class DispatcherTurn
{
public:
    // Held by the dispatcher's thread around each event it handles; an
    // event handled inside another (a nested event loop) holds it still.
    class Hold
    {
    public:
        explicit Hold(DispatcherTurn &turn) : turn(turn) { turn.mutex.lock(); }
        ~Hold() { turn.mutex.unlock(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        DispatcherTurn &turn;
    };

    // Another thread: waits for the turn; false, without it, once abandon
    // says so (its connection goes: the dispatcher's thread may be waiting
    // for it to end).
    bool take(const std::function<bool()> &abandon);
    void give();

private:
    QRecursiveMutex mutex;
};

} // namespace corvel
