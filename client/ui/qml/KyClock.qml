import QtQuick
import "lib/KyTimerQueue.js" as KyTimerQueue

// The account script's clock: boot and wall milliseconds and every timer it
// sets. Deadlines run on the boot clock of the connection controller, which
// no change of the system time moves; one Qt timer wakes the queue when its
// earliest entry falls due. A test hands the script a manual clock with the
// same members instead.
QtObject {
    id: clock

    // Anything with kyBootMilliseconds(): the connection controller.
    property var bootSource: null

    property var queue: KyTimerQueue.create()

    function bootMs() {
        if (bootSource && typeof bootSource.kyBootMilliseconds === "function")
            return Number(bootSource.kyBootMilliseconds())
        return Date.now()
    }

    function wallMs() {
        return Date.now()
    }

    // Runs the callback once, `ms` from now; 0 is the next event-loop turn.
    function after(ms, callback) {
        const id = KyTimerQueue.add(queue, bootMs() + Math.max(0, Number(ms) || 0), 0, callback)
        arm()
        return id
    }

    // Runs the callback every `ms` (at least 1) until cancelled.
    function every(ms, callback) {
        const interval = Math.max(1, Number(ms) || 0)
        const id = KyTimerQueue.add(queue, bootMs() + interval, interval, callback)
        arm()
        return id
    }

    function cancel(id) {
        KyTimerQueue.cancel(queue, id)
        arm()
    }

    function arm() {
        const due = KyTimerQueue.nextDue(queue)
        if (due < 0) {
            wake.stop()
            return
        }
        wake.interval = Math.max(0, Math.ceil(due - bootMs()))
        wake.restart()
    }

    property Timer wake: Timer {
        repeat: false
        onTriggered: {
            KyTimerQueue.runDue(clock.queue, clock.bootMs(), null, function(error) {
                console.warn("KyClock: a timer callback failed:", error)
            })
            clock.arm()
        }
    }
}
