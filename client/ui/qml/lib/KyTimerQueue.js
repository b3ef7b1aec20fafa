.pragma library

// The pending timers of a clock, kept by due time. The window's clock drives
// it with one Qt timer; a test's clock drives it by hand. Callbacks run in
// due order (equal times in the order they were set); a repeating entry is
// set again one interval after its due time.

function create() {
    return { entries: [], nextId: 1, nextOrder: 1 };
}

function add(queue, due, interval, callback) {
    if (typeof callback !== "function")
        return 0;
    var id = queue.nextId++;
    queue.entries.push({ id: id, due: Number(due) || 0, interval: interval > 0 ? interval : 0,
                         order: queue.nextOrder++, callback: callback });
    return id;
}

function cancel(queue, id) {
    for (var i = 0; i < queue.entries.length; ++i) {
        if (queue.entries[i].id === id) {
            queue.entries.splice(i, 1);
            return true;
        }
    }
    return false;
}

function earliestIndex(queue) {
    var best = -1;
    for (var i = 0; i < queue.entries.length; ++i) {
        var entry = queue.entries[i];
        if (best < 0 || entry.due < queue.entries[best].due
                || (entry.due === queue.entries[best].due && entry.order < queue.entries[best].order))
            best = i;
    }
    return best;
}

// The due time of the earliest entry, or -1 when nothing is pending.
function nextDue(queue) {
    var index = earliestIndex(queue);
    return index < 0 ? -1 : queue.entries[index].due;
}

// Runs, in due order, every entry due at `until` or earlier, including those
// that the callbacks set meanwhile. `reached` is told each due time before
// its callback runs (a test clock moves its time there). A callback's
// exception is reported by `failed` and never stops the others.
function runDue(queue, until, reached, failed) {
    for (;;) {
        var index = earliestIndex(queue);
        if (index < 0 || queue.entries[index].due > until)
            return;
        var entry = queue.entries[index];
        if (entry.interval > 0) {
            entry.due += entry.interval;
            entry.order = queue.nextOrder++;
        } else {
            queue.entries.splice(index, 1);
        }
        if (typeof reached === "function")
            reached(entry.due - entry.interval);
        try {
            entry.callback();
        } catch (error) {
            if (typeof failed === "function")
                failed(error);
        }
    }
}
