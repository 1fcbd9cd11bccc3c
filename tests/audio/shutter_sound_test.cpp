#include "audio/shutter_sound.h"
#include "audio/shutter_sound_catalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zembra;

namespace {

// Sound folders made of empty files with the given names.
struct SoundFolders {
    QTemporaryDir dir;
    QString make(const QString& folder, const QStringList& files)
    {
        const QString path = dir.filePath(folder);
        QDir().mkpath(path);
        for (const QString& name : files) {
            QFile file(path + QLatin1Char('/') + name);
            file.open(QIODevice::WriteOnly);
        }
        return path;
    }
};

QStringList ids(const std::vector<ShutterSoundOption>& options)
{
    QStringList out;
    for (const ShutterSoundOption& o : options)
        out << o.id;
    return out;
}

// Records what the player is asked to do; each output is one sound object.
struct RecordingOutputs {
    struct Log {
        QStringList events;
    };
    std::shared_ptr<Log> log = std::make_shared<Log>();
    int made = 0;

    class Output : public SoundOutput {
    public:
        Output(std::shared_ptr<Log> log, int number) : log_(std::move(log)), number_(number) {}
        void load(const QString& path) override
        {
            log_->events << QStringLiteral("#%1 load %2").arg(number_).arg(QFileInfo(path).fileName());
        }
        void play(float volume) override { log_->events << QStringLiteral("#%1 play %2").arg(number_).arg(volume); }

    private:
        std::shared_ptr<Log> log_;
        int number_;
    };

    ShutterSound::OutputFactory factory()
    {
        return [this] { return std::make_unique<Output>(log, ++made); };
    }
};

}  // namespace

// One catalogue over several folders: extensions of any case, the first folder wins a name,
// within a folder the name that sorts first, labels with blanks for underscores, sorted by
// label without regard to case, and "Camera shutter" always first.
TEST(ShutterSoundCatalog, BuildsOneChoicePerName)
{
    SoundFolders f;
    const QString theme = f.make("theme", {"bell.oga", "Zap.WAV", "door_bell.ogg", "readme.txt", "noext", "bell.wav"});
    const QString system = f.make("system", {"bell.aiff", "alarm.AIFF", "apple.caf", "apple.aif", "Beep.m4a"});
    const ShutterSoundCatalog catalog({theme, system, f.dir.filePath("missing")});

    EXPECT_EQ(ids(catalog.options()), (QStringList{"Shutter", "alarm", "apple", "Beep", "bell", "door_bell", "Zap"}));
    EXPECT_EQ(catalog.options().front().label, "Camera shutter");
    const auto door = std::find_if(catalog.options().begin(), catalog.options().end(),
                                   [](const ShutterSoundOption& o) { return o.id == "door_bell"; });
    ASSERT_NE(door, catalog.options().end());
    EXPECT_EQ(door->label, "door bell");
    EXPECT_EQ(catalog.path("bell"), theme + "/bell.oga") << "the first folder, then the first name";
    EXPECT_EQ(catalog.path("apple"), system + "/apple.aif") << "aif sorts before caf";
    EXPECT_EQ(catalog.path("readme"), std::nullopt);
    EXPECT_EQ(catalog.entries().size(), 6u);
}

// A file named Shutter is the first choice itself, listed once.
TEST(ShutterSoundCatalog, AShutterFileIsTheFirstChoice)
{
    SoundFolders f;
    const ShutterSoundCatalog catalog({f.make("a", {"Shutter.wav", "tick.wav"})});
    EXPECT_EQ(ids(catalog.options()), (QStringList{"Shutter", "tick"}));
    EXPECT_EQ(catalog.soundFor("Shutter"), f.dir.filePath("a") + "/Shutter.wav");
}

// What plays for a name: its own file; for "Shutter" the theme's camera shutter; else the
// bell, else the completion sound; nothing without any of them. No folder: only the first choice.
TEST(ShutterSoundCatalog, Fallbacks)
{
    SoundFolders f;
    const QString a = f.make("a", {"camera-shutter.oga", "bell.oga", "complete.oga", "pop.oga"});
    const ShutterSoundCatalog full({a});
    EXPECT_EQ(full.soundFor("Shutter"), a + "/camera-shutter.oga");
    EXPECT_EQ(full.soundFor("pop"), a + "/pop.oga");
    EXPECT_EQ(full.soundFor("gone"), a + "/bell.oga");
    const QString b = f.make("b", {"complete.oga"});
    EXPECT_EQ(ShutterSoundCatalog({b}).soundFor("Shutter"), b + "/complete.oga");
    const ShutterSoundCatalog none({f.dir.filePath("nothing")});
    EXPECT_EQ(none.soundFor("Shutter"), std::nullopt);
    EXPECT_EQ(ids(none.options()), QStringList{"Shutter"});
}

// One sound object per name played last: replays reuse it, another name makes a new one, and
// the volume is clamped on every play. A name without a sound stays silent.
TEST(ShutterSound, PlaysThroughOneCachedSound)
{
    SoundFolders f;
    const ShutterSoundCatalog catalog({f.make("a", {"camera-shutter.oga", "pop.oga"})});
    RecordingOutputs outputs;
    ShutterSound sound(catalog, outputs.factory());
    sound.play("Shutter", 1.7);
    sound.play("Shutter", -0.2);
    sound.play("pop", 0.5);
    sound.play("Shutter", 0.3);
    EXPECT_EQ(outputs.log->events, (QStringList{"#1 load camera-shutter.oga", "#1 play 1", "#1 play 0",
                                                 "#2 load pop.oga", "#2 play 0.5", "#3 load camera-shutter.oga",
                                                 "#3 play 0.3"}));

    const ShutterSoundCatalog empty({f.dir.filePath("none")});
    RecordingOutputs silent;
    ShutterSound quiet(empty, silent.factory());
    quiet.play("Shutter", 1);
    quiet.play("Shutter", 1);
    EXPECT_EQ(silent.made, 0);
    EXPECT_TRUE(silent.log->events.isEmpty());
}
