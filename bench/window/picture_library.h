#pragma once

#include "../gallery_library.h"
#include "storage/thumbnail_store.h"

#include <QColor>
#include <QDateTime>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <unistd.h>

namespace zembra::bench {

// The 5,000 × 20 library with a real screen and an up-to-date sidecar behind every still:
// one screen and one sidecar, hard-linked everywhere, so the files share one modification time.
struct PictureLibrary {
    bench::GalleryLibrary lib{5000, 20, 500};

    PictureLibrary()
    {
        const QString master = lib.dir.path() + QStringLiteral("/master.png");
        QImage screen(390, 844, QImage::Format_RGB32);
        screen.fill(QColor(245, 245, 250));
        QPainter p(&screen);
        p.fillRect(0, 0, 390, 120, QColor(80, 160, 240));
        p.fillRect(30, 700, 330, 60, QColor(40, 110, 230));
        p.end();
        screen.save(master, "PNG");
        // Stamped like the text sidecars (time 0), so the indexing pass finds them up to date.
        QFile file(master);
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QFileDevice::FileModificationTime);
        file.close();
        ThumbnailStore::makeThumbnail(master);
        const QString masterSidecar = ThumbnailStore::sidecarPath(master);
        const FlowStore store(lib.root());
        for (QDirIterator it(lib.root(), {QStringLiteral("meta.json")}, QDir::Files, QDirIterator::Subdirectories);
             it.hasNext();) {
            const QString folder = QFileInfo(it.next()).absolutePath();
            QDir(folder).mkpath(QStringLiteral(".thumbs/v1"));
            for (int s = 1; s <= 20; ++s) {
                if (s % 10 == 0)
                    continue;  // the clips stay missing: their tiles keep the placeholder
                const QString file = folder + QStringLiteral("/%1.png").arg(s, 2, 10, QLatin1Char('0'));
                ::link(QFile::encodeName(master).constData(), QFile::encodeName(file).constData());
                ::link(QFile::encodeName(masterSidecar).constData(),
                       QFile::encodeName(ThumbnailStore::sidecarPath(file)).constData());
            }
        }
    }
};

inline PictureLibrary& pictures()
{
    static PictureLibrary lib;
    return lib;
}

}  // namespace zembra::bench
