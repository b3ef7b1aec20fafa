import QtQuick
import "qrc:/ui/qml/lib/KyTimerQueue.js" as KyTimerQueue

// The account script's clock under a test's hand: time stands still until
// advance() moves it, which moves boot and wall time together and runs what
// falls due on the way, in time order.
QtObject {
    id: clock

    property real boot: 1000000
    property real wall: 1765000000000
    property var queue: KyTimerQueue.create()
    property var failures: []

    function bootMs() { return boot }
    function wallMs() { return wall }

    function after(ms, callback) {
        return KyTimerQueue.add(queue, boot + Math.max(0, Number(ms) || 0), 0, callback)
    }

    function every(ms, callback) {
        const interval = Math.max(1, Number(ms) || 0)
        return KyTimerQueue.add(queue, boot + interval, interval, callback)
    }

    function cancel(id) {
        KyTimerQueue.cancel(queue, id)
    }

    function pending() {
        return queue.entries.length
    }

    // Moves both times by ms (0 runs what is due now).
    function advance(ms) {
        const target = boot + Math.max(0, Number(ms) || 0)
        KyTimerQueue.runDue(queue, target, function(due) { clock.moveTo(due) }, function(error) {
            clock.failures.push(String(error))
        })
        moveTo(target)
    }

    function moveTo(time) {
        if (time > boot) {
            wall += time - boot
            boot = time
        }
    }
}
