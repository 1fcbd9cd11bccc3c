/*
 * Lists the viewable top-level windows of an X server with their WM_CLASS parts, title and size.
 * clientWindows takes the ids from the window manager's client list, or from the root's children.
 * list then sends the attribute, geometry and property requests for every id before it reads any
 * reply. It keeps only the windows whose attributes and geometry came back and whose map state is
 * viewable. xcb hands out each reply as a malloc'd block, owned through Reply so that std::free
 * releases it.
 */
#include "platform/x11_windows.h"

#include "platform/xcb_connection.h"

#include <QList>

#include <cstdlib>
#include <memory>

namespace zembra::X11Windows {
namespace {

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply)
{
    return Reply<T>(reply, &std::free);
}

std::vector<xcb_window_t> clientWindows(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList)
{
    std::vector<xcb_window_t> windows;
    // A missing atom means no client ever interned the name, so the property can't exist. The
    // request asks for up to 65536 values of 32 bits, since its length counts 4-byte units.
    if (clientList != XCB_ATOM_NONE) {
        auto reply = own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
            // The value length is in bytes, so 12 bytes give 3 window ids.
            windows.assign(ids, ids + xcb_get_property_value_length(reply.get()) / 4);
        }
    }
    // An absent or empty client list falls back to the root window's direct children.
    if (!windows.empty())
        return windows;
    auto tree = own(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        windows.assign(children, children + xcb_query_tree_children_length(tree.get()));
    }
    return windows;
}

QByteArray propertyBytes(xcb_get_property_reply_t* reply)
{
    // Only 8-bit data is taken as text. A null reply or another format yields an empty array,
    // which becomes an empty string.
    if (!reply || reply->format != 8)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
}

}  // namespace

std::vector<X11WindowInfo> list(const QByteArray& display)
{
    XcbConnection x(display);
    if (!x.isOpen())
        return {};
    xcb_connection_t* c = x.get();
    const xcb_atom_t clientList = x.atom("_NET_CLIENT_LIST");
    const xcb_atom_t netName = x.atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = x.atom("UTF8_STRING");

    const std::vector<xcb_window_t> windows = clientWindows(c, x.root(), clientList);
    // Every question is asked before any answer is read: one round trip for the whole list.
    struct Asked {
        xcb_get_window_attributes_cookie_t attributes;
        xcb_get_geometry_cookie_t geometry;
        xcb_get_property_cookie_t wmClass, netTitle, title;
    };
    std::vector<Asked> asked;
    asked.reserve(windows.size());
    for (xcb_window_t w : windows) {
        asked.push_back(Asked{xcb_get_window_attributes(c, w), xcb_get_geometry(c, w),
                              xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 1024),
                              xcb_get_property(c, 0, w, netName, utf8, 0, 4096),
                              xcb_get_property(c, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096)});
    }
    std::vector<X11WindowInfo> found;
    for (size_t i = 0; i < windows.size(); ++i) {
        auto attributes = own(xcb_get_window_attributes_reply(c, asked[i].attributes, nullptr));
        auto geometry = own(xcb_get_geometry_reply(c, asked[i].geometry, nullptr));
        auto wmClass = own(xcb_get_property_reply(c, asked[i].wmClass, nullptr));
        auto netTitle = own(xcb_get_property_reply(c, asked[i].netTitle, nullptr));
        auto title = own(xcb_get_property_reply(c, asked[i].title, nullptr));
        // Every reply is taken and freed before this check, also for skipped windows. A window
        // destroyed since the list was read returns null replies and is skipped.
        if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        X11WindowInfo info;
        info.id = windows[i];
        info.size = QSize(geometry->width, geometry->height);
        // WM_CLASS holds two NUL-terminated strings: "xterm\0XTerm\0" splits into "xterm", "XTerm"
        // and "". value() gives an empty array for a part that is missing.
        const QList<QByteArray> classParts = propertyBytes(wmClass.get()).split('\0');
        info.instance = QString::fromLocal8Bit(classParts.value(0));
        info.className = QString::fromLocal8Bit(classParts.value(1));
        const QByteArray utf8Title = propertyBytes(netTitle.get());
        // A non-empty _NET_WM_NAME wins. Otherwise WM_NAME is decoded as UTF-8 when its type is
        // UTF8_STRING, else as Latin-1, and a missing WM_NAME gives an empty title.
        if (!utf8Title.isEmpty())
            info.title = QString::fromUtf8(utf8Title);
        else if (title && title->type == utf8)
            info.title = QString::fromUtf8(propertyBytes(title.get()));
        else
            info.title = QString::fromLatin1(propertyBytes(title.get()));
        found.push_back(std::move(info));
    }
    return found;
}

}  // namespace zembra::X11Windows
