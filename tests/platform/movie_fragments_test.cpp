#include "platform/movie_fragments.h"
#include "platform/video_writer.h"
#include "support/synthetic_frame_source.h"
#include "support/test_clips.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <unistd.h>

using namespace zembra;
using zembra::test::SyntheticFrameSource;

namespace {

// Three seconds at 30 fps written as live clips are: a fragment a second.
QString threeSecondClip(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("clip.mov"));
    VideoWriter::Options options;
    options.timeScale = 90000;
    options.frameDuration = 3000;
    options.realtime = true;
    options.fragmented = true;
    VideoWriter writer(path, QSize(96, 64), options);
    for (int i = 0; i < 90; ++i)
        writer.writeFrame(SyntheticFrameSource::pattern(QSize(96, 64), i), qint64(i) * 3000);
    writer.finish();
    return path;
}

}  // namespace

// A movie that stopped being written part-way is cut back to its last whole fragment, which
// then plays every frame up to there; one without a whole fragment is left alone.
TEST(MovieFragments, AnUnfinishedMovieIsCutBackToItsLastWholeFragment)
{
    QTemporaryDir dir;
    const QString whole = threeSecondClip(dir);
    const std::vector<qint64> ends = MovieFragments::wholeFragmentEnds(whole);
    ASSERT_EQ(ends.size(), 3u);
    const qint64 size = QFileInfo(whole).size();

    struct Case {
        const char* what;
        qint64 cutAt;
        std::optional<double> kept;
        qint64 size;  // afterwards
    };
    const Case cases[] = {
        {"finished", size, 3.0, size},
        {"the third fragment's index only begun", ends[1] + 8, 2.0, ends[1]},
        {"the third fragment's samples half written", (ends[1] + ends[2]) / 2, 2.0, ends[1]},
        {"right after the first fragment", ends[0], 1.0, ends[0]},
        {"inside the first fragment", ends[0] - 1, std::nullopt, ends[0] - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("cut.mov"));
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(whole, path));
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.cutAt), 0);

        EXPECT_EQ(MovieFragments::cutToWholeFragments(path), c.kept);
        EXPECT_EQ(QFileInfo(path).size(), c.size);
        if (!c.kept)
            continue;
        const std::vector<int> indexes = test::frameIndexes(path);
        ASSERT_EQ(indexes.size(), size_t(*c.kept * 30));
        for (size_t i = 0; i < indexes.size(); ++i)
            ASSERT_EQ(indexes[i], int(i));
    }
}
