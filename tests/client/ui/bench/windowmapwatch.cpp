/*
 * Times how soon a process gets its first window on an X display and draws content into it, over
 * an XCB connection of its own. The constructor connects, negotiates the Damage extension, asks
 * for events about the root's children and looks up the process id atom; a step that fails leaves
 * its text in m_error, and the wait then returns nothing at once. The wait loop attaches a damage
 * object to new top-level windows, settles on the first mapped one that names the process, and
 * ends at a damage report after which that window's pixels differ.
 */
#include "windowmapwatch.h"

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// XCB allocates replies, errors and events with malloc, so they are released with free, on early
// returns too.
template <typename T>
using XcbReply = std::unique_ptr<T, decltype(&std::free)>;

} // namespace

qint64 monotonicMicroseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened before multiplying, so a 32-bit tv_sec cannot overflow; 3 s and 2,500,999 ns give
    // 3,002,500.
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

WindowMapWatch::WindowMapWatch(const QString &display)
{
    m_connection = xcb_connect(display.toLocal8Bit().constData(), nullptr);
    // xcb_connect returns an object even on failure, so only this check tells, and the destructor
    // can disconnect either way.
    if (xcb_connection_has_error(m_connection)) {
        m_error = QStringLiteral("cannot connect to the X display %1").arg(display);
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;

    // Drawing into a window is seen through the Damage extension.
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present) {
        m_error = QStringLiteral("the X server %1 has no Damage extension").arg(display);
        return;
    }
    // The server assigns extension event numbers at run time, so the base is kept and
    // XCB_DAMAGE_NOTIFY added to it when events are matched.
    m_damageEvent = damage->first_event;
    // The server refuses other Damage requests from a client that has not stated its version yet.
    const XcbReply<xcb_damage_query_version_reply_t> version(
        xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr),
        &std::free);
    if (!version) {
        m_error = QStringLiteral("the X server %1 refused the Damage extension").arg(display);
        return;
    }

    // On the root, this mask reports creation, mapping and destruction of its direct children.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    const xcb_void_cookie_t select
        = xcb_change_window_attributes_checked(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    // Waits for the server's answer, so the selection is in force before the constructor returns
    // and an error surfaces here instead of among the events.
    const XcbReply<xcb_generic_error_t> selectError(xcb_request_check(m_connection, select), &std::free);
    if (selectError) {
        m_error = QStringLiteral("cannot watch the root window of %1").arg(display);
        return;
    }
    const char name[] = "_NET_WM_PID";
    // The 0 has the atom created if no client has used it yet; the length, 11, leaves out the
    // terminating NUL.
    const XcbReply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr),
        &std::free);
    if (!atom) {
        m_error = QStringLiteral("the X server has no atom _NET_WM_PID");
        return;
    }
    m_pidAtom = atom->atom;
}

WindowMapWatch::~WindowMapWatch()
{
    xcb_disconnect(m_connection);
}

std::optional<pid_t> WindowMapWatch::windowProcess(quint32 window)
{
    // Reads one 32-bit unit from offset 0 and leaves the property in place.
    const xcb_get_property_cookie_t cookie
        = xcb_get_property(m_connection, 0, window, m_pidAtom, XCB_ATOM_CARDINAL, 0, 1);
    const XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection, cookie, nullptr),
                                                   &std::free);
    // A missing property comes back with format 0 and one of another type with no data; the
    // caller's comparison with the pid then fails and the window is passed over.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return pid_t(*static_cast<const uint32_t *>(xcb_get_property_value(reply.get())));
}

// A window shows something once its pixels are not all alike: the server
// fills a mapped window with its background, which reports as drawing too.
bool WindowMapWatch::showsContent(quint32 window)
{
    const XcbReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
    if (!geometry)
        return false;
    // The server answers with an error when the window is not viewable, for example; that counts
    // as no content yet, and a later report tries again.
    const XcbReply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(m_connection,
                            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width,
                                          geometry->height, ~0u),
                            nullptr),
        &std::free);
    if (!image)
        return false;
    // Each pixel is compared with the first: an image of 8 bytes takes one comparison, one of 4
    // bytes none and so counts as blank.
    const int length = xcb_get_image_data_length(image.get());
    const uint8_t *pixels = xcb_get_image_data(image.get());
    // Every pixel takes four bytes at the depths Xvfb offers (24 and 32).
    for (int at = 4; at + 4 <= length; at += 4) {
        if (std::memcmp(pixels, pixels + at, 4) != 0)
            return true;
    }
    return false;
}

void WindowMapWatch::forget(quint32 window)
{
    // The damage object went with the window.
    m_damages.remove(window);
}

std::optional<WindowMapWatch::FirstWindow> WindowMapWatch::waitForFirstWindow(pid_t pid,
                                                                               std::chrono::milliseconds bound,
                                                                               const std::function<bool()> &alive,
                                                                               const std::function<void()> &mapped)
{
    if (!m_error.isEmpty())
        return std::nullopt;
    const qint64 deadline = monotonicMicroseconds() + qint64(bound.count()) * 1000;
    pollfd server { xcb_get_file_descriptor(m_connection), POLLIN, 0 };
    std::optional<quint32> window;
    FirstWindow first;
    for (;;) {
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            // Taken before any round trip the event leads to.
            const qint64 seen = monotonicMicroseconds();
            const XcbReply<xcb_generic_event_t> owned(event, &std::free);
            // The top bit marks events sent by another client; without it 0x93 becomes 0x13, which
            // is MapNotify.
            const quint8 type = event->response_type & 0x7f;
            if (type == XCB_CREATE_NOTIFY) {
                // Watched for drawing from birth: a frame may follow the map at once.
                const auto *created = reinterpret_cast<const xcb_create_notify_event_t *>(event);
                if (created->parent != m_root || created->override_redirect)
                    continue;
                const xcb_damage_damage_t damage = xcb_generate_id(m_connection);
                // At this level a report comes only when the damaged area turns from empty to
                // non-empty, hence the subtract further down.
                xcb_damage_create(m_connection, damage, created->window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
                m_damages.insert(created->window, damage);
            } else if (type == XCB_DESTROY_NOTIFY) {
                forget(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
            } else if (type == XCB_MAP_NOTIFY && !window) {
                const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
                // Menus and tooltips bypass the window manager; a main window does not.
                if (map->event != m_root || map->override_redirect || windowProcess(map->window) != pid)
                    continue;
                // The choice is final: later maps are skipped, and only damage to this window can
                // end the wait.
                window = map->window;
                first.mapped = seen;
                // Runs inside the event loop, so a slow callback delays the reading, and thus the
                // timestamp, of the events behind it.
                mapped();
            } else if (type == m_damageEvent + XCB_DAMAGE_NOTIFY) {
                const auto *damaged = reinterpret_cast<const xcb_damage_notify_event_t *>(event);
                // Each report is acknowledged, or no further one comes.
                xcb_damage_subtract(m_connection, damaged->damage, XCB_NONE, XCB_NONE);
                if (window && damaged->drawable == *window && showsContent(*window)) {
                    // The time the report was read, not the later moment when the pixels were
                    // fetched.
                    first.drawn = seen;
                    xcb_flush(m_connection);
                    return first;
                }
            }
        }
        // Damage requests are only buffered until now; sleeping without sending them would mean
        // waiting for reports the server was never asked for.
        xcb_flush(m_connection);
        if (xcb_connection_has_error(m_connection))
            return std::nullopt;
        // With 120 ms left the poll below sleeps at most 50 ms, with 7.4 ms left 8; the added 1
        // keeps the timeout from becoming 0 and the loop from spinning.
        const qint64 now = monotonicMicroseconds();
        if (now >= deadline || !alive())
            return std::nullopt;
        // Short polls: the process may end without a window.
        ::poll(&server, 1, int(std::min<qint64>(50, (deadline - now) / 1000 + 1)));
    }
}
