/*
 * Fakes a user's pointer, button and key input through the XTEST extension, over a connection of
 * its own. Each fake event is followed by a round trip, so the server has handled it before the
 * next call. chord maps keysyms to keycodes through the connection's key-symbol table.
 * closeRequest sends the window manager's WM_DELETE_WINDOW client message straight to a window.
 */
#include "support/x_input.h"

#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace zembra::test {
namespace {

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t out = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return out;
}

}  // namespace

XInput::XInput(const QByteArray& display) : c_(xcb_connect(display.constData(), nullptr))
{
    if (!isConnected())
        return;
    // The key-symbol table and root are set up only when the connection works.
    symbols_ = xcb_key_symbols_alloc(c_);
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
}

XInput::~XInput()
{
    if (symbols_)
        xcb_key_symbols_free(symbols_);
    xcb_disconnect(c_);
}

void XInput::roundTrip() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

void XInput::fake(quint8 type, quint8 detail, QPoint at)
{
    // The position matters only for motion; button and key events pass (0, 0) and act at the
    // pointer's current place.
    xcb_test_fake_input(c_, type, detail, XCB_CURRENT_TIME, root_, static_cast<int16_t>(at.x()),
                        static_cast<int16_t>(at.y()), 0);
    roundTrip();
}

void XInput::moveTo(QPoint global) { fake(XCB_MOTION_NOTIFY, 0, global); }

void XInput::press(int button) { fake(XCB_BUTTON_PRESS, static_cast<quint8>(button)); }

void XInput::release(int button) { fake(XCB_BUTTON_RELEASE, static_cast<quint8>(button)); }

void XInput::click(QPoint global, int button)
{
    moveTo(global);
    press(button);
    release(button);
}

void XInput::chord(std::initializer_list<quint32> keysyms)
{
    std::vector<xcb_keycode_t> codes;
    for (quint32 sym : keysyms) {
        xcb_keycode_t* list = xcb_key_symbols_get_keycode(symbols_, sym);
        // A keysym with no keycode is faked as code 0; only the first code of each keysym is used.
        codes.push_back(list ? *list : 0);
        free(list);
    }
    for (xcb_keycode_t code : codes)
        fake(XCB_KEY_PRESS, code);
    // Releases run in reverse, so modifiers pressed first are let go last.
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        fake(XCB_KEY_RELEASE, *it);
}

void XInput::closeRequest(quint32 window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(c_, "WM_PROTOCOLS");
    message.data.data32[0] = atom(c_, "WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With no event mask and no propagation, X delivers the event to the client that created the
    // window.
    xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    roundTrip();
}

}  // namespace zembra::test
