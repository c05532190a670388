// A desktop's clipboard manager, as small as it can be: it owns CLIPBOARD_MANAGER on the display
// it is given and answers a program that hands it its clipboard (a conversion to SAVE_TARGETS,
// the freedesktop clipboard-manager protocol) by reading the clipboard as UTF-8 text from that
// program, printing "kept: " and the text, and telling the program it is done. Prints "ready"
// once it owns the selection. With the argument "silent" it keeps the text but never tells the
// program, as some managers do; with "late" it prints "asked" when the program hands the text
// over and asks for it only once a line comes on its standard input, as a manager kept waiting by
// a busy machine does: the test says when, not a clock. Started by host/tst_program_clipboard.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Freed
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, Freed>;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

int main(int argc, char **argv)
{
    const bool silent = argc > 1 && std::strcmp(argv[1], "silent") == 0;
    const bool late = argc > 1 && std::strcmp(argv[1], "late") == 0;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no display\n");
        return 2;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t window = xcb_generate_id(connection);
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &events);
    const xcb_atom_t manager = atom(connection, "CLIPBOARD_MANAGER");
    const xcb_atom_t clipboard = atom(connection, "CLIPBOARD");
    const xcb_atom_t saveTargets = atom(connection, "SAVE_TARGETS");
    const xcb_atom_t utf8 = atom(connection, "UTF8_STRING");
    const xcb_atom_t kept = atom(connection, "MORVANE_KEPT");
    xcb_set_selection_owner(connection, window, manager, XCB_CURRENT_TIME);
    const Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, manager), nullptr));
    if (!owner || owner->owner != window) {
        std::fprintf(stderr, "CLIPBOARD_MANAGER is owned by another\n");
        return 2;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    // The program that asked, and where it waits for the answer.
    xcb_selection_request_event_t asked {};
    while (xcb_generic_event_t *raw = xcb_wait_for_event(connection)) {
        const Reply<xcb_generic_event_t> event(raw);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_SELECTION_REQUEST) {
            const auto *request = reinterpret_cast<xcb_selection_request_event_t *>(raw);
            if (request->selection != manager || request->target != saveTargets)
                continue;
            asked = *request;
            if (late) {
                std::printf("asked\n");
                std::fflush(stdout);
                char line[64];
                if (!std::fgets(line, sizeof line, stdin))
                    return 1;
            }
            xcb_convert_selection(connection, window, clipboard, utf8, kept, request->time);
            xcb_flush(connection);
        } else if (type == XCB_SELECTION_NOTIFY && asked.requestor != XCB_WINDOW_NONE) {
            const auto *notify = reinterpret_cast<xcb_selection_notify_event_t *>(raw);
            std::string text;
            if (notify->property != XCB_ATOM_NONE) {
                const Reply<xcb_get_property_reply_t> value(xcb_get_property_reply(connection,
                    xcb_get_property(
                        connection, 1, window, kept, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20),
                    nullptr));
                if (value) {
                    text.assign(static_cast<const char *>(xcb_get_property_value(value.get())),
                        size_t(xcb_get_property_value_length(value.get())));
                }
            }
            std::printf("kept: %s\n", text.c_str());
            std::fflush(stdout);
            if (silent) {
                asked = {};
                continue;
            }
            xcb_selection_notify_event_t done {};
            done.response_type = XCB_SELECTION_NOTIFY;
            done.time = asked.time;
            done.requestor = asked.requestor;
            done.selection = manager;
            done.target = saveTargets;
            done.property = asked.property;
            xcb_send_event(connection, 0, asked.requestor, XCB_EVENT_MASK_NO_EVENT,
                reinterpret_cast<const char *>(&done));
            xcb_flush(connection);
            xcb_disconnect(connection);
            return 0;
        }
    }
    xcb_disconnect(connection);
    return 1;
}
