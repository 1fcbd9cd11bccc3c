#include "platform/x11_window_grabber.h"

#include "platform/capture_error.h"
#include "platform/frame_pool.h"
#include "platform/xcb_connection.h"

#include <QColorSpace>

#include <xcb/composite.h>
#include <xcb/shm.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace zembra {
namespace {

// Whether the connection's server knows the extension at all.
bool hasExtension(xcb_connection_t* c, xcb_extension_t* extension)
{
    const xcb_query_extension_reply_t* data = xcb_get_extension_data(c, extension);
    return data && data->present;
}

// Runs a checked request; true when the server accepted it.
bool accepted(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    std::free(error);
    return error == nullptr;
}

}  // namespace

struct X11WindowGrabber::State {
    XcbConnection x;
    xcb_window_t window;
    bool composite = false;
    bool shm = false;
    xcb_pixmap_t pixmap = XCB_NONE;
    QSize pixmapSize;
    bool mapped = true;
    bool destroyed = false;
    FramePool frames;  // frames outlive a grab: they go on to the box and the clip
    xcb_shm_seg_t segment = XCB_NONE;
    int shmId = -1;
    void* shmAddress = nullptr;
    size_t shmSize = 0;

    State(quint32 w, const QByteArray& display) : x(display), window(w) {}

    ~State()
    {
        if (!x.isOpen())
            return;
        xcb_connection_t* c = x.get();
        if (pixmap != XCB_NONE)
            xcb_free_pixmap(c, pixmap);
        if (composite)
            xcb_composite_unredirect_window(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
        releaseSegment();
        xcb_flush(c);
    }

    void releaseSegment()
    {
        if (segment != XCB_NONE)
            xcb_shm_detach(x.get(), segment);
        if (shmAddress)
            shmdt(shmAddress);
        segment = XCB_NONE;
        shmAddress = nullptr;
        shmSize = 0;
    }

    // A segment of at least `bytes`, attached to the server; false when shared memory fails.
    bool ensureSegment(size_t bytes)
    {
        if (shmAddress && shmSize >= bytes)
            return true;
        releaseSegment();
        shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (shmId < 0)
            return false;
        void* address = shmat(shmId, nullptr, 0);
        // Marked for removal now: the segment goes away with its last user, even after a crash.
        shmctl(shmId, IPC_RMID, nullptr);
        if (address == reinterpret_cast<void*>(-1))
            return false;
        const xcb_shm_seg_t seg = xcb_generate_id(x.get());
        if (!accepted(x.get(), xcb_shm_attach_checked(x.get(), seg, uint32_t(shmId), 0))) {
            shmdt(address);
            return false;
        }
        segment = seg;
        shmAddress = address;
        shmSize = bytes;
        return true;
    }

    // Forgets the named pixmap: it holds the window's pixels only until the window is unmapped
    // or resized, after which the server gives the window a new one.
    void dropPixmap()
    {
        if (pixmap != XCB_NONE)
            xcb_free_pixmap(x.get(), pixmap);
        pixmap = XCB_NONE;
        pixmapSize = QSize();
    }

    // Takes in what happened to the window since the last look.
    void followEvents()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.get())) {
            switch (event->response_type & ~0x80) {
            case XCB_MAP_NOTIFY:
                if (reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window) {
                    mapped = true;
                    dropPixmap();
                }
                break;
            case XCB_UNMAP_NOTIFY:
                if (reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window) {
                    mapped = false;
                    dropPixmap();
                }
                break;
            case XCB_CONFIGURE_NOTIFY: {
                const auto* configure = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                if (configure->window == window && QSize(configure->width, configure->height) != pixmapSize)
                    dropPixmap();
                break;
            }
            case XCB_DESTROY_NOTIFY:
                if (reinterpret_cast<xcb_destroy_notify_event_t*>(event)->window == window)
                    destroyed = true;
                break;
            default:
                break;
            }
            std::free(event);
        }
    }

    // The off-screen pixmap of the window at `size`, named anew after every map and resize.
    bool ensurePixmap(const QSize& size)
    {
        if (pixmap != XCB_NONE && pixmapSize == size)
            return true;
        dropPixmap();
        pixmap = xcb_generate_id(x.get());
        if (!accepted(x.get(), xcb_composite_name_window_pixmap_checked(x.get(), window, pixmap))) {
            pixmap = XCB_NONE;
            return false;
        }
        pixmapSize = size;
        return true;
    }
};

X11WindowGrabber::X11WindowGrabber(quint32 window, const QByteArray& display)
    : d(std::make_unique<State>(window, display))
{
    if (!d->x.isOpen())
        throw CaptureError(CaptureError::Kind::noDisplay);
    xcb_connection_t* c = d->x.get();
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const bool exists = geometry != nullptr;
    const int depth = geometry ? geometry->depth : 0;
    std::free(geometry);
    if (!exists)
        throw CaptureError(CaptureError::Kind::windowUnavailable);
    bool fourBytes = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(xcb_get_setup(c)); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            fourBytes = it.data->bits_per_pixel == 32;
    }
    if (!fourBytes)
        throw CaptureError(CaptureError::Kind::windowUnavailable, QStringLiteral("Its pixel format is not supported."));

    // Map, unmap, resize and destruction arrive as events on this connection, before the state
    // is read, so that none is missed.
    const uint32_t events[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, events);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    d->mapped = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);

    if (hasExtension(c, &xcb_composite_id)) {
        xcb_composite_query_version_reply_t* version =
            xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 2), nullptr);
        const bool canName = version && (version->major_version > 0 || version->minor_version >= 2);
        std::free(version);
        d->composite = canName && accepted(c, xcb_composite_redirect_window_checked(c, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    }
    d->shm = hasExtension(c, &xcb_shm_id);
}

X11WindowGrabber::~X11WindowGrabber() = default;

bool X11WindowGrabber::usesComposite() const
{
    return d->composite;
}

bool X11WindowGrabber::usesSharedMemory() const
{
    return d->shm;
}

QImage X11WindowGrabber::grab()
{
    xcb_connection_t* c = d->x.get();
    if (xcb_connection_has_error(c))
        throw CaptureError(CaptureError::Kind::windowLost);
    d->followEvents();
    if (d->destroyed)
        throw CaptureError(CaptureError::Kind::windowLost);
    if (!d->mapped)
        return {};  // minimised or hidden: nothing current to read
    // Both asked at once: one round trip. A window whose frame the window manager unmapped
    // (another desktop) is mapped but not viewable, and tells no event of it.
    const xcb_get_geometry_cookie_t geometryAsked = xcb_get_geometry(c, d->window);
    const xcb_get_window_attributes_cookie_t attributesAsked = xcb_get_window_attributes(c, d->window);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, geometryAsked, nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(c, attributesAsked, nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!geometry)
        throw CaptureError(CaptureError::Kind::windowLost);
    const QSize size(geometry->width, geometry->height);
    std::free(geometry);
    if (!viewable) {
        d->dropPixmap();
        return {};
    }

    xcb_drawable_t drawable = d->window;
    if (d->composite) {
        if (!d->ensurePixmap(size))
            return {};  // not viewable just now
        drawable = d->pixmap;
    }
    const size_t bytes = size_t(size.width()) * size.height() * 4;
    const uint8_t* pixels = nullptr;
    xcb_get_image_reply_t* plain = nullptr;
    if (d->shm && d->ensureSegment(bytes)) {
        xcb_generic_error_t* error = nullptr;
        xcb_shm_get_image_reply_t* reply = xcb_shm_get_image_reply(
            c, xcb_shm_get_image(c, drawable, 0, 0, size.width(), size.height(), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, d->segment, 0),
            &error);
        const bool ok = reply && !error;
        std::free(reply);
        std::free(error);
        if (!ok) {
            d->dropPixmap();  // name it again next time
            return {};
        }
        pixels = static_cast<const uint8_t*>(d->shmAddress);
    } else {
        d->shm = false;
        plain = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, 0, 0, size.width(), size.height(), ~0u), nullptr);
        if (!plain || size_t(xcb_get_image_data_length(plain)) < bytes) {
            std::free(plain);
            d->dropPixmap();
            return {};
        }
        pixels = xcb_get_image_data(plain);
    }

    // The server leaves the top byte undefined (0 for depth 24); RGB32 wants it opaque.
    QImage image = d->frames.take(size);
    const int width = size.width();
    for (int y = 0; y < size.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(pixels + size_t(y) * width * 4);
        auto* to = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = from[x] | 0xff000000u;
    }
    std::free(plain);
    image.setColorSpace(QColorSpace::SRgb);
    return image;
}

}  // namespace zembra
