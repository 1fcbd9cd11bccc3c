/*
 * Fills a library with incompressible stills for the export and import benchmarks. One 1 MiB
 * buffer is refilled from the seeded generator before each screen, so every still differs and a
 * given seed reproduces the same bytes. Each flow's record is written, and its summary appended to
 * the index, after its screens.
 */
#pragma once

#include "models/uuid_text.h"
#include "storage/flow_store.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

namespace zembra::bench {

// Writes one application "Shop" of `flows` flows × 16 stills of 1 MiB of noise (PNG data
// does not compress) under `categoryFolder`; answers the bytes of screens written.
inline qint64 writeNoiseApplication(const FlowStore& store, const QString& categoryFolder, int flows, quint32 seed)
{
    qint64 bytes = 0;
    // Left uninitialised because fillRange overwrites all 262,144 words before each write.
    QByteArray png(1 << 20, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (int f = 0; f < flows; ++f) {
        FlowMeta meta;
        meta.id = newUuidText();
        meta.application = QStringLiteral("Shop");
        meta.name = QStringLiteral("Flow %1").arg(f);
        meta.width = 1179;
        meta.height = 2556;
        // E.g. "shop/uncategorized/flow-3".
        const QString folder = categoryFolder + QStringLiteral("/flow-%1").arg(f);
        QDir().mkpath(store.root() + QLatin1Char('/') + folder);
        for (int s = 1; s <= 16; ++s) {
            ScreenRef screen;
            screen.filename = QStringLiteral("%1.png").arg(s, 2, 10, QLatin1Char('0'));
            meta.screens.push_back(screen);
            gen.fillRange(reinterpret_cast<quint32*>(png.data()), png.size() / 4);
            QFile file(store.filePath(folder, screen.filename));
            if (file.open(QIODevice::WriteOnly))
                file.write(png);
            // The total is flows × 16 × 1,048,576, e.g. 134,217,728 for 8 flows.
            bytes += png.size();
        }
        store.writeMeta(meta, folder);
        store.appendToIndex(FlowStore::summary(meta, folder));
    }
    return bytes;
}

}  // namespace zembra::bench
