#include "storage/thumbnail_store.h"

#include "models/uuid_text.h"
#include "platform/file_system.h"
#include "platform/png_codec.h"
#include "storage/file_identity.h"
#include "storage/file_name_parts.h"
#include "storage/file_times.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>

namespace fs = std::filesystem;

namespace zembra::ThumbnailStore {
namespace {

QString folderOf(const QString& path)
{
    return QFileInfo(path).path();
}

QString newTempPath(const QString& folder)
{
    return folder + QStringLiteral("/.") + newUuidText() + QStringLiteral(".tmp");
}

fs::path toPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

void removeQuietly(const QString& path)
{
    std::error_code ignored;
    fs::remove(toPath(path), ignored);
}

bool sameStamp(const FileTimes::Stamp& a, const FileTimes::Stamp& b)
{
    const qint64 seconds = a.seconds - b.seconds;
    // Beyond this the difference is far outside the tolerance and would overflow in nanoseconds.
    if (seconds > 1 || seconds < -1)
        return false;
    const qint64 apart = seconds * 1'000'000'000 + (a.nanoseconds - b.nanoseconds);
    return std::abs(apart) <= stampToleranceNanoseconds;
}

// Pixels of a PNG that is decoded whole through the still codec and scaled after: a phone
// screenshot (about 12 MB) comes out that way in well under half the time of scaled decoding.
constexpr qint64 wholeDecodeBytes = qint64(32) << 20;

// A PNG of ordinary size, decoded whole and scaled; null when it is larger (or no PNG).
QImage downsampleWhole(QIODevice& screen)
{
    if (!PngCodec::isPng(screen.peek(8)))
        return {};
    QSize size;
    {
        QImageReader header(&screen, "png");
        size = header.size();
    }
    screen.seek(0);
    if (!size.isValid() || qint64(size.width()) * size.height() * 4 > wholeDecodeBytes)
        return {};
    QImage image = PngCodec::decode(screen.readAll());
    screen.seek(0);
    const QSize target = thumbnailSize(image.size());
    if (!image.isNull() && target != image.size())
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// Through the reader's scaled decoding, with the orientation the file carries applied: a
// larger screenshot's rows are folded into the thumbnail as they are read (JPEG decodes at a
// fraction of its size), so a full-page capture many times taller than a screen never sits
// in memory whole.
QImage downsample(QIODevice& screen)
{
    if (QImage whole = downsampleWhole(screen); !whole.isNull())
        return whole;
    QImageReader reader(&screen);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid()) {
        // The size and the scaling are in stored orientation; the limit is for the picture as shown.
        const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
        const QSize shown = turned ? stored.transposed() : stored;
        const QSize target = thumbnailSize(shown);
        if (target != shown)
            reader.setScaledSize(turned ? target.transposed() : target);
    }
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (!stored.isValid()) {
        const QSize target = thumbnailSize(image.size());
        if (target != image.size())
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

// Makes "<flow>/.thumbs/v1" but never the flow folder itself: a flow deleted while one of its
// thumbnails was being made must not come back as a folder of thumbnails.
bool makeSidecarFolder(const QString& folder)
{
    QDir dir;
    for (const QString& path : {folderOf(folder), folder}) {
        if (!dir.mkdir(path) && !QFileInfo(path).isDir())
            return false;
    }
    return true;
}

// The sidecar's bytes; empty when the image can't be encoded.
QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    if (!writer.write(image))
        return {};
    return bytes;
}

void write(const QByteArray& jpeg, const QString& target, const std::optional<FileTimes::Stamp>& stamp)
{
    const QString folder = folderOf(target);
    if (!makeSidecarFolder(folder))
        return;
    const QString temp = newTempPath(folder);
    QFile file(temp);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size() || !file.flush()) {
        file.close();
        removeQuietly(temp);
        return;
    }
    file.close();
    // Stamped before it takes its name, so no reader ever sees it with its own writing time.
    if (stamp) {
        try {
            FileTimes::setModificationTime(temp, *stamp);
        } catch (...) {
        }
    }
    place(temp, target);
}

}  // namespace

QString sidecarPath(const QString& screenPath)
{
    const QFileInfo info(screenPath);
    const QString name = info.fileName();
    return info.path() + QStringLiteral("/.thumbs/v1/") + FileNameParts::stem(name) + QStringLiteral(".jpg");
}

QSize thumbnailSize(QSize imageSize)
{
    if (imageSize.isEmpty())
        return imageSize;
    const double aspect = static_cast<double>(imageSize.width()) / imageSize.height();
    const double limit = maxPixelSize * std::max(aspect, 1.0);
    const int longer = std::max(imageSize.width(), imageSize.height());
    if (longer <= limit)
        return imageSize;
    const double scale = limit / longer;
    return QSize(std::max(1, static_cast<int>(std::lround(imageSize.width() * scale))),
                 std::max(1, static_cast<int>(std::lround(imageSize.height() * scale))));
}

QImage load(const QString& screenPath)
{
    // The stamp of the very sidecar decoded: one put in its place meanwhile is another file.
    QFile side(sidecarPath(screenPath));
    if (!side.open(QIODevice::ReadOnly))
        return {};
    const std::optional<FileIdentity> sideIdentity = FileIdentity::ofOpenFile(side.handle());
    if (!sideIdentity)
        return {};
    const auto screenStamp = FileTimes::modificationTime(screenPath);
    if (!screenStamp || !sameStamp(sideIdentity->modified, *screenStamp))
        return {};
    QImageReader reader(&side, "jpeg");
    return reader.read();
}

QImage makeThumbnail(const QString& screenPath)
{
    // The stamp and the pixels of one and the same file: a screen replaced while this runs (a
    // save, or a revert that brings the capture's older time back) never lends its time to
    // the other's picture.
    QFile screen(screenPath);
    if (!screen.open(QIODevice::ReadOnly))
        return {};
    const std::optional<FileIdentity> identity = FileIdentity::ofOpenFile(screen.handle());
    const QImage image = downsample(screen);
    if (image.isNull())
        return {};
    const QByteArray jpeg = encodeJpeg(image);
    if (jpeg.isEmpty())
        return image;
    write(jpeg, sidecarPath(screenPath), identity ? std::optional<FileTimes::Stamp>(identity->modified) : std::nullopt);
    // The picture as the sidecar holds it, so that a screen looks the same whether its card
    // made the thumbnail or read it back.
    const QImage kept = QImage::fromData(jpeg, "jpeg");
    return kept.isNull() ? image : kept;
}

void place(const QString& tempPath, const QString& target)
{
    const QByteArray from = QFile::encodeName(tempPath);
    if (std::rename(from.constData(), QFile::encodeName(target).constData()) == 0)
        return;
    if (errno != EXDEV) {
        removeQuietly(tempPath);
        return;
    }
    // Another file system: a copy beside the target, with the stamp kept, takes its name in one rename.
    const QString local = newTempPath(folderOf(target));
    std::error_code ec;
    fs::copy_file(toPath(tempPath), toPath(local), fs::copy_options::overwrite_existing, ec);
    if (!ec) {
        try {
            if (const auto stamp = FileTimes::modificationTime(tempPath))
                FileTimes::setModificationTime(local, *stamp);
            FileSystem::replaceItem(local, target);
        } catch (...) {
            removeQuietly(local);
        }
    } else {
        removeQuietly(local);
    }
    removeQuietly(tempPath);
}

void remap(const std::vector<ThumbEdits::Rename>& renames)
{
    // Phase one takes every moving sidecar out of the way, so no arriving one meets a sidecar
    // that is itself about to leave.
    std::vector<std::pair<QString, QString>> staged;
    for (const auto& rename : renames) {
        const QString source = sidecarPath(rename.from);
        if (!FileSystem::exists(source))
            continue;
        const QString temp = newTempPath(folderOf(source));
        try {
            FileSystem::replaceItem(source, temp);
        } catch (...) {
            continue;
        }
        staged.emplace_back(temp, sidecarPath(rename.to));
    }
    for (const auto& [temp, target] : staged) {
        // A screen moved into another flow may find no sidecar folder there yet.
        if (makeSidecarFolder(folderOf(target)))
            place(temp, target);
        else
            removeQuietly(temp);
    }
}

void apply(const ThumbEdits& edits)
{
    for (const QString& removed : edits.removals)
        removeQuietly(sidecarPath(removed));
    remap(edits.renames);
}

}  // namespace zembra::ThumbnailStore
