/*
 * Drives a real top-level X window over its own xcb connection. The constructor connects, paints
 * the starting picture into a pixmap and creates the window with that pixmap as its background. It
 * then sets WM_CLASS and _NET_WM_NAME and maps the window. paint uploads a picture into a fresh
 * pixmap, installs it as the background and frees the old one; resize, repaint and repaintSolid
 * all go through it, while fill draws on the window directly and leaves picture_ as it was. Calls
 * that change the server end with a round trip, so the change is done when the call returns.
 */
#include "support/x11_test_window.h"

#include <cstdlib>
#include <cstring>

namespace zembra::test {
namespace {

// Creates the atom if it does not exist yet. Yields XCB_ATOM_NONE when no reply comes back.
xcb_atom_t internAtom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

}  // namespace

QImage X11TestWindow::pattern(QSize size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        // An RGB32 scan line is an array of QRgb, so row[x] is pixel x of row y.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x + seed * 37) & 0xff, (y + seed * 91) & 0xff, (((x >> 8) << 4 | (y >> 8)) ^ 0x5a) + seed * 53);
    }
    return image;
}

// picture_ is set before connecting, so picture() holds the pattern even if the connection fails.
X11TestWindow::X11TestWindow(const QByteArray& display, QSize size, const QByteArray& instance,
                             const QByteArray& className, const QString& title)
    : picture_(pattern(size))
{
    connection_ = xcb_connect(display.constData(), nullptr);
    // On a failed connection the constructor stops with window_ still 0, so isValid() is false.
    if (xcb_connection_has_error(connection_))
        return;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen->root;

    // The pixmap and the image upload both use the root's depth.
    depth_ = screen->root_depth;
    // window_ is still 0 here, so paint only builds the pixmap, which the window then gets as its
    // background at creation.
    paint(picture_);

    window_ = xcb_generate_id(connection_);
    const uint32_t values[] = {pixmap_};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, root_, 10, 10, uint16_t(size.width()),
                      uint16_t(size.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXMAP,
                      values);
    // WM_CLASS holds the instance name, then the class name, each ending in a NUL byte.
    QByteArray wmClass = instance + '\0' + className + '\0';
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        uint32_t(wmClass.size()), wmClass.constData());
    const QByteArray utf8 = title.toUtf8();
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, internAtom(connection_, "_NET_WM_NAME"),
                        internAtom(connection_, "UTF8_STRING"), 8, uint32_t(utf8.size()), utf8.constData());
    xcb_map_window(connection_, window_);
    sync();
}

// The server handles requests in order, so a reply to this query means all earlier requests have
// been processed.
void X11TestWindow::sync()
{
    // Done once the server has answered a request sent after the others.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

// The picture becomes the window's background (which the server redraws by itself).
void X11TestWindow::paint(const QImage& picture)
{
    // The old pixmap is freed only after the new one is installed, so the window never has a freed
    // background.
    const xcb_pixmap_t previous = pixmap_;
    pixmap_ = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, uint8_t(depth_), pixmap_, root_, uint16_t(picture.width()), uint16_t(picture.height()));
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    xcb_create_gc(connection_, gc, pixmap_, 0, nullptr);
    // In strips well under the request size limit.
    const int rowsPerStrip = std::max(1, 60000 / picture.width());
    for (int y = 0; y < picture.height(); y += rowsPerStrip) {
        const int rows = std::min(rowsPerStrip, picture.height() - y);
        xcb_put_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap_, gc, uint16_t(picture.width()), uint16_t(rows), 0,
                      int16_t(y), 0, uint8_t(depth_), uint32_t(rows * picture.bytesPerLine()), picture.constScanLine(y));
    }
    xcb_free_gc(connection_, gc);
    picture_ = picture;
    // Skipped during construction, before the window exists.
    if (window_) {
        const uint32_t values[] = {pixmap_};
        xcb_change_window_attributes(connection_, window_, XCB_CW_BACK_PIXMAP, values);
        // A width and height of 0 clear to the window's edges, so the server redraws the whole
        // window from the new background.
        xcb_clear_area(connection_, 0, window_, 0, 0, 0, 0);
    }
    if (previous)
        xcb_free_pixmap(connection_, previous);
    sync();
}

void X11TestWindow::unmap()
{
    xcb_unmap_window(connection_, window_);
    sync();
}

void X11TestWindow::map()
{
    xcb_map_window(connection_, window_);
    sync();
}

void X11TestWindow::resize(QSize size, int seed)
{
    // The window is resized first, then a pattern of the new size becomes its background.
    const uint32_t values[] = {uint32_t(size.width()), uint32_t(size.height())};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    paint(pattern(size, seed));
}

void X11TestWindow::fill(const QRect& rect, QRgb color)
{
    const xcb_gcontext_t gc = xcb_generate_id(connection_);
    // Only the low 24 bits are used as the pixel value; the alpha byte is dropped.
    const uint32_t values[] = {color & 0xffffffu};
    xcb_create_gc(connection_, gc, window_, XCB_GC_FOREGROUND, values);
    const xcb_rectangle_t r{int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height())};
    xcb_poly_fill_rectangle(connection_, window_, gc, 1, &r);
    xcb_free_gc(connection_, gc);
    sync();
}

void X11TestWindow::repaint(int seed)
{
    paint(pattern(picture_.size(), seed));
}

void X11TestWindow::repaintSolid(QRgb colour)
{
    QImage picture(picture_.size(), QImage::Format_RGB32);
    picture.fill(colour);
    paint(picture);
}

X11TestWindow::~X11TestWindow()
{
    // Frees the window and pixmap before the connection closes.
    destroy();
    if (connection_)
        xcb_disconnect(connection_);
}

void X11TestWindow::publishClientList(const std::vector<quint32>& windows)
{
    // The window ids are written as 32-bit values on the root, replacing any earlier list.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root_, internAtom(connection_, "_NET_CLIENT_LIST"),
                        XCB_ATOM_WINDOW, 32, uint32_t(windows.size()), windows.data());
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11TestWindow::destroy()
{
    // Calling destroy again is harmless, because window_ is zeroed below.
    if (!window_)
        return;
    xcb_destroy_window(connection_, window_);
    xcb_free_pixmap(connection_, pixmap_);
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    window_ = 0;
}

}  // namespace zembra::test
