/*
 * Grabs key combinations on the root window through its own XCB connection and turns the key
 * presses read from that connection into activated() signals. The constructor finds which modifier
 * bit NumLock sets and watches the connection's socket. grab() maps a Qt key to a keysym and then
 * to keycodes, refuses combinations the server acts on itself, and grabs each keycode under four
 * lock variants, recording every grab under its id. readEvents() strips the lock bits from a press
 * and reports the first recorded grab that matches.
 */
#include "platform/x11_key_grab.h"

#include "platform/xcb_connection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace zembra {
namespace {

constexpr quint32 numLockKeysym = 0xff7f;
// grab() reads this X error code as another client already holding the combination.
constexpr quint8 badAccess = 10;

// Keysyms whose keys the X server acts on before any client sees them: switching virtual
// terminals, ending the server, breaking grabs. A grab of their combination succeeds and never fires.
bool serverAction(xkb_keysym_t sym)
{
    return (sym >= XKB_KEY_XF86Switch_VT_1 && sym <= XKB_KEY_XF86Switch_VT_12) || sym == XKB_KEY_Terminate_Server ||
           (sym >= XKB_KEY_XF86Ungrab && sym <= XKB_KEY_XF86LogGrabInfo);
}

quint16 xModifiers(Qt::KeyboardModifiers modifiers)
{
    // Alt maps to Mod1 and Meta to Mod4, the same masks serverKeeps() names as Alt and Logo.
    quint16 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

}  // namespace

X11KeyGrab::X11KeyGrab(const QByteArray& display, QObject* parent)
    : QObject(parent), connection_(std::make_unique<XcbConnection>(display))
{
    // Without a connection, no symbols, mask or notifier are set up; isAvailable() stays false and
    // grab() reports unavailable.
    if (!connection_->isOpen())
        return;
    xcb_connection_t* c = connection_->get();
    symbols_ = xcb_key_symbols_alloc(c);

    // Which modifier bit NumLock sets on this keyboard.
    if (xcb_keycode_t* numLock = xcb_key_symbols_get_keycode(symbols_, numLockKeysym)) {
        xcb_get_modifier_mapping_reply_t* map =
            xcb_get_modifier_mapping_reply(c, xcb_get_modifier_mapping(c), nullptr);
        if (map) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map);
            const int perModifier = map->keycodes_per_modifier;
            // Scans the eight modifier rows, each keycodes_per_modifier long, for any keycode that
            // gives NumLock. The first row found sets the mask; for example, row 4 gives 1 << 4 =
            // 16.
            for (int mod = 0; mod < 8 && !numLockMask_; ++mod) {
                for (int k = 0; k < perModifier; ++k) {
                    for (xcb_keycode_t* n = numLock; *n != XCB_NO_SYMBOL; ++n) {
                        if (codes[mod * perModifier + k] == *n)
                            numLockMask_ = quint16(1u << mod);
                    }
                }
            }
            std::free(map);
        }
        std::free(numLock);
    }
    // With no NumLock key or no mapping reply, Mod2 is assumed.
    if (!numLockMask_)
        numLockMask_ = XCB_MOD_MASK_2;

    // Events are read only when the connection's socket becomes readable, in the event loop of
    // this object's thread.
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(c), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &X11KeyGrab::readEvents);
}

X11KeyGrab::~X11KeyGrab()
{
    if (symbols_)
        xcb_key_symbols_free(symbols_);
}

bool X11KeyGrab::isAvailable() const { return connection_->isOpen(); }

std::vector<quint16> X11KeyGrab::variants(quint16 modifiers) const
{
    // Grabs match the modifier state exactly, so each combination is also grabbed with CapsLock,
    // with NumLock and with both. Control (4) with NumLock on Mod2 (16) gives 4, 6, 20 and 22.
    return {modifiers, quint16(modifiers | XCB_MOD_MASK_LOCK), quint16(modifiers | numLockMask_),
            quint16(modifiers | XCB_MOD_MASK_LOCK | numLockMask_)};
}

X11KeyGrab::Result X11KeyGrab::grab(int id, QKeyCombination combination)
{
    // The old grab of the id is released first, so the id holds nothing when the new combination
    // fails.
    ungrab(id);
    if (!isAvailable())
        return Result::unavailable;
    const quint32 sym = keysym(combination.key());
    if (!sym)
        return Result::unsupported;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    if (!codes || *codes == XCB_NO_SYMBOL) {
        std::free(codes);
        return Result::unsupported;
    }
    xcb_connection_t* c = connection_->get();
    const quint16 modifiers = xModifiers(combination.keyboardModifiers());
    // Every keycode is checked before any grab is made, so a reserved combination leaves no grab
    // behind.
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code) {
        if (serverKeeps(*code, modifiers)) {
            std::free(codes);
            return Result::reserved;
        }
    }
    std::vector<Grab> made;
    Result result = Result::grabbed;
    // Grabbing stops at the first refused request: an access error gives taken, and any other
    // error gives unsupported.
    for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL && result == Result::grabbed; ++code) {
        for (quint16 mods : variants(modifiers)) {
            const xcb_void_cookie_t cookie = xcb_grab_key_checked(c, 1, connection_->root(), mods, *code,
                                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
                result = error->error_code == badAccess ? Result::taken : Result::unsupported;
                std::free(error);
                break;
            }
            made.push_back(Grab{id, *code, mods});
        }
    }
    std::free(codes);
    // On failure the grabs already made are released, so a combination is held in all its variants
    // or not at all.
    if (result != Result::grabbed) {
        for (const Grab& g : made)
            release(g);
        xcb_flush(c);
        return result;
    }
    grabs_.insert(grabs_.end(), made.begin(), made.end());
    xcb_flush(c);
    return result;
}

bool X11KeyGrab::serverKeeps(quint8 keycode, quint16 modifiers) const
{
    // What the key gives with these modifiers, read from the server's keyboard map as it is now
    // (the user may have changed the layout since we started).
    xcb_connection_t* c = connection_->get();
    // Any failure to read the keyboard map answers false, and the grab then goes ahead unchecked.
    if (!xkb_x11_setup_xkb_extension(c, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                     XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr))
        return false;
    const int32_t device = xkb_x11_get_core_keyboard_device_id(c);
    if (device < 0)
        return false;
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
                                                                       &xkb_context_unref);
    if (!context)
        return false;
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), c, device, XKB_KEYMAP_COMPILE_NO_FLAGS), &xkb_keymap_unref);
    if (!keymap)
        return false;
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state(xkb_state_new(keymap.get()), &xkb_state_unref);
    if (!state)
        return false;
    // Only modifiers the keymap knows are set, as depressed ones. The keysyms the key gives in
    // that state are then tested.
    xkb_mod_mask_t mask = 0;
    const std::pair<quint16, const char*> names[] = {{XCB_MOD_MASK_SHIFT, XKB_MOD_NAME_SHIFT},
                                                     {XCB_MOD_MASK_CONTROL, XKB_MOD_NAME_CTRL},
                                                     {XCB_MOD_MASK_1, XKB_MOD_NAME_ALT},
                                                     {XCB_MOD_MASK_4, XKB_MOD_NAME_LOGO}};
    for (const auto& [bit, name] : names) {
        const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap.get(), name);
        if ((modifiers & bit) && index != XKB_MOD_INVALID)
            mask |= xkb_mod_mask_t(1) << index;
    }
    xkb_state_update_mask(state.get(), mask, 0, 0, 0, 0, 0);
    const xkb_keysym_t* syms = nullptr;
    const int count = xkb_state_key_get_syms(state.get(), keycode, &syms);
    // A negative count gives an empty range.
    return std::any_of(syms, syms + std::max(count, 0), serverAction);
}

void X11KeyGrab::release(const Grab& grab)
{
    xcb_ungrab_key(connection_->get(), grab.keycode, connection_->root(), grab.modifiers);
}

void X11KeyGrab::ungrab(int id)
{
    if (!isAvailable())
        return;
    bool any = false;
    // Removes every recorded variant of the id, and flushes only when something was released.
    for (auto it = grabs_.begin(); it != grabs_.end();) {
        if (it->id == id) {
            release(*it);
            it = grabs_.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    if (any)
        xcb_flush(connection_->get());
}

void X11KeyGrab::readEvents()
{
    xcb_connection_t* c = connection_->get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        // The top bit marks events sent by other clients and is masked off. CapsLock, NumLock and
        // the bits above the low byte are cleared from the state, so a press matches whichever of
        // the four variants was grabbed.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const quint16 state = press->state & ~(XCB_MOD_MASK_LOCK | numLockMask_) & 0xff;
            int hit = -1;
            for (const Grab& g : grabs_) {
                if (g.keycode == press->detail && (g.modifiers & ~(XCB_MOD_MASK_LOCK | numLockMask_)) == state) {
                    hit = g.id;
                    break;
                }
            }
            // A grab made with a negative id matches but is never reported, since −1 marks no
            // match.
            if (hit >= 0)
                Q_EMIT activated(hit);
        }
        std::free(event);
    }
}

quint32 X11KeyGrab::keysym(Qt::Key key)
{
    // Letters are handled first because Qt's upper-case codes fall inside the printable range
    // below; here they map to the lower-case keysym, so Key_C gives 'c'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return quint32(key - Qt::Key_A) + 'a';
    // Other printable keys are returned as their own code.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return quint32(key);
    // Function keys are consecutive, so Key_F3 gives the base plus 2.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return 0xffbe + quint32(key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Escape: return 0xff1b;
    case Qt::Key_Tab: return 0xff09;
    case Qt::Key_Backspace: return 0xff08;
    case Qt::Key_Return: return 0xff0d;
    case Qt::Key_Enter: return 0xff8d;
    case Qt::Key_Insert: return 0xff63;
    case Qt::Key_Delete: return 0xffff;
    case Qt::Key_Pause: return 0xff13;
    case Qt::Key_Print: return 0xff61;
    case Qt::Key_Home: return 0xff50;
    case Qt::Key_End: return 0xff57;
    case Qt::Key_Left: return 0xff51;
    case Qt::Key_Up: return 0xff52;
    case Qt::Key_Right: return 0xff53;
    case Qt::Key_Down: return 0xff54;
    case Qt::Key_PageUp: return 0xff55;
    case Qt::Key_PageDown: return 0xff56;
    default: return 0;
    }
}

}  // namespace zembra
