/*
 * Builds a throwaway on-disk library for the search benchmarks. A fixed-seed word list supplies
 * each screen's text, and each flow gets a record and an OCR sidecar. All flow summaries are
 * gathered into one index that is written after the last flow. The settings are created only once
 * that index exists, and they point at the library root with "Shop" selected. Both generators are
 * seeded, so every build yields the same text and folder layout; only the flow ids differ.
 */
#pragma once

#include "models/uuid_text.h"
#include "ocr/ocr_sidecar.h"
#include "storage/app_settings.h"
#include "storage/flow_store.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace zembra::bench {

// Words of recognised text: ASCII, accented and Korean, as screens of many apps show.
inline QStringList textVocabulary()
{
    QStringList words;
    // Seed 11 makes the vocabulary identical on every call and every run.
    QRandomGenerator gen(11);
    // Five of the 31 letters are accented, so random words mix ASCII and non-ASCII letters.
    const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyzéèàçô");
    for (int i = 0; i < 3000; ++i) {
        QString word;
        // bounded(9) yields 0 to 8, so words are 2 to 10 letters long.
        const int length = 2 + static_cast<int>(gen.bounded(9));
        for (int c = 0; c < length; ++c)
            word += letters.at(static_cast<qsizetype>(gen.bounded(static_cast<quint32>(letters.size()))));
        words << word;
    }
    // These four words follow the 3,000 random ones (3,004 entries), so searches for them find
    // hits; Korean text comes only from the two Korean words.
    words << QStringLiteral("continue") << QStringLiteral("카페") << QStringLiteral("결제") << QStringLiteral("créer");
    return words;
}

// One application "Shop" of `flows` flows × `screens` screens, each screen with about `chars`
// characters of lower-cased text in an up-to-date ocr.json (no screen files: their stamp and
// the sidecar's are both 0, so the indexing pass reads the text without recognising).
struct GalleryLibrary {
    // Declared first because the settings file and library both live under it, and member
    // initialisation follows declaration order.
    QTemporaryDir dir;
    QSettings store{dir.path() + QStringLiteral("/settings.conf"), QSettings::IniFormat};
    // Held by pointer so it can be created at the end of the constructor, after the index file is
    // on disk.
    std::unique_ptr<AppSettings> settings;

    GalleryLibrary(int flows, int screens, int chars)
    {
        const FlowStore lib(root());
        const QStringList words = textVocabulary();
        // A fixed seed for word picks, independent of the vocabulary's own seed.
        QRandomGenerator gen(5);
        LibraryIndex index;
        for (int f = 0; f < flows; ++f) {
            const QString category = QStringLiteral("Category %1").arg(f % 25);
            // Flows cycle through 25 categories, e.g. flow 37 goes to "shop/category-12/flow-37".
            const QString folder = QStringLiteral("shop/category-%1/flow-%2").arg(f % 25).arg(f);
            FlowMeta meta;
            meta.id = newUuidText();
            meta.application = QStringLiteral("Shop");
            meta.name = QStringLiteral("Flow %1").arg(f);
            meta.categoryL1 = category;
            OCRSidecar sidecar{OCRSidecar::currentVersion, {}};
            QDir().mkpath(lib.root() + QLatin1Char('/') + folder);
            for (int s = 1; s <= screens; ++s) {
                ScreenRef screen;
                // Names are zero-padded to two digits; every tenth screen gets ".mov", e.g. screen
                // 10 is "10.mov" and screen 11 is "11.png".
                screen.filename = QStringLiteral("%1.%2").arg(s, 2, 10, QLatin1Char('0')).arg(s % 10 == 0 ? "mov" : "png");
                meta.screens.push_back(screen);
                QString text;
                // Whole words plus a space are appended until the text reaches `chars`, so each
                // text can overshoot by up to 10 letters and one space.
                while (text.size() < chars)
                    text += words.at(static_cast<qsizetype>(gen.bounded(static_cast<quint32>(words.size())))) +
                            QLatin1Char(' ');
                // Stamp 0 and no line boxes; only the flat text is stored.
                sidecar.screens[screen.filename] = OCRSidecar::Entry{text, 0, std::nullopt};
            }
            lib.writeMeta(meta, folder);
            lib.recordWriter(FlowStore::encoder().encode(sidecar), lib.ocrPath(folder));
            index.flows.push_back(FlowStore::summary(meta, folder));
            FlowStore::mergeCategory(index, category);
        }
        // The index is written once, after every flow's summary and category have been merged into
        // it.
        lib.indexWriter(FlowStore::encoder().encode(index), lib.indexPath());
        settings = std::make_unique<AppSettings>(store);
        settings->setRootFolderPath(root());
        settings->setSelectedApp(QStringLiteral("Shop"));
    }
    QString root() const { return dir.path() + QStringLiteral("/library"); }
};

}  // namespace zembra::bench
