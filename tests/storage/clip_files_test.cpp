#include "storage/clip_files.h"

#include "library/library_harness.h"
#include "support/test_clips.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;
using namespace zembra::test;

namespace {

QString write(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the test file");
    return path;
}

}  // namespace

TEST(ClipFiles, OnlyAMovieWithAPictureTrackIsAClipAndTheNameDecidesFirst)
{
    QTemporaryDir dir;
    const QString clip = dir.filePath(QStringLiteral("01.MOV"));
    writeClip(clip, QSize(32, 64), 5, 10, true);
    const QString sound = dir.filePath(QStringLiteral("02.mov"));
    writeSoundOnlyClip(sound, 1);
    // Not a movie at all: the name's word stands.
    const QString unreadable = write(dir, QStringLiteral("03.mov"), "clip");
    // A movie under another name is never opened: the name says still.
    const QString renamed = dir.filePath(QStringLiteral("04.png"));
    ASSERT_TRUE(QFile::copy(clip, renamed));

    struct Case {
        QString path;
        bool clip;
    };
    for (const Case& c : {Case{clip, true}, Case{sound, false}, Case{unreadable, true}, Case{renamed, false}}) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(ClipFiles::isClip(c.path), c.clip);
    }
}

TEST(ClipFiles, TheMainThreadUsesWhatAProbeOfTheSameFileFound)
{
    QTemporaryDir dir;
    const QString sound = dir.filePath(QStringLiteral("01.mov"));
    writeSoundOnlyClip(sound, 1);
    // Not probed yet: the name's word.
    EXPECT_TRUE(ClipFiles::looksLikeClip(sound, FileIdentity::of(sound)));
    EXPECT_FALSE(ClipFiles::isClip(sound));
    EXPECT_FALSE(ClipFiles::looksLikeClip(sound, FileIdentity::of(sound)));

    // Rewritten as a clip: another identity, known only once probed again.
    QFile::remove(sound);
    writeClip(sound, QSize(32, 64), 5, 10, false);
    EXPECT_TRUE(ClipFiles::looksLikeClip(sound, FileIdentity::of(sound)));
    EXPECT_TRUE(ClipFiles::isClip(sound));
}

// A flow's counts go by the names alone, as the media filters and the editor tell a clip: a
// movie of sound alone is counted with the clips, probed or not.
TEST(ClipFiles, AFlowCountsItsSoundOnlyMovieAsAClip)
{
    TempLibrary lib;
    const QString folder = QStringLiteral("shop/pay/checkout");
    const FlowMeta meta = addScreensFlow(lib, folder, QStringLiteral("Shop"), QStringLiteral("Pay"),
                                         {{QStringLiteral("01.png"), 40}, {QStringLiteral("02.mov")}, {QStringLiteral("03.mov")}});
    writeSoundOnlyClip(lib.path(folder + QStringLiteral("/03.mov")), 1);

    EXPECT_FALSE(ClipFiles::isClip(lib.path(folder + QStringLiteral("/03.mov")))) << "its card shows no play symbol";
    EXPECT_EQ(MediaCounts::of(meta.screens), (MediaCounts{1, 2})) << "after a probe too";
}
