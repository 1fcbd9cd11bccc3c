/*
 * Tests that a colour-scheme reader gets the desktop preference over D-Bus, using a fake Settings
 * portal served from a separate named session-bus connection. The fixture moves the fake to a
 * worker thread, exports its slots at the portal path and claims a per-process service name. The
 * reader under test is built on the shared session bus with that service name and a 5000 ms
 * timeout, so its blocking Read is answered by the worker thread. Later tests make the fake's
 * connection emit SettingChanged signals and watch the reader follow them.
 */
#include "platform/portal_color_scheme.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using namespace zembra;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");

// A settings portal of our own on the session bus. It answers from a thread of its own, so
// the reader's blocking call on the main thread gets through.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // plain returns the value in one variant, doubleWrapped nests a variant inside the variant,
    // and notFound answers every Read with an error.
    enum class Answer { plain, doubleWrapped, notFound };

    Answer answer = Answer::plain;
    uint value = 0;

public Q_SLOTS:
    QDBusVariant Read(const QString& group, const QString& key)
    {
        // Only the appearance group's color-scheme key is served; any other key gets the same
        // error as notFound.
        if (answer == Answer::notFound || group != "org.freedesktop.appearance" || key != "color-scheme") {
            // Once sendErrorReply has been called, QDBusContext sends the error in place of the
            // reply, so the empty value returned next never reaches the caller.
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // Value 1 is sent as variant(variant(uint 1)); the case table expects dark for it, so the
        // reader has to unwrap both layers.
        if (answer == Answer::doubleWrapped)
            return QDBusVariant(QVariant::fromValue(QDBusVariant(value)));
        return QDBusVariant(value);
    }
};

class PortalColorSchemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without a session bus the test is skipped, unless the environment variable is set, in
        // which case FAIL returns first and the test fails.
        if (!QDBusConnection::sessionBus().isConnected()) {
            if (qEnvironmentVariableIsSet("ZEMBRA_REQUIRE_SECRET_SERVICE"))
                FAIL() << "no session bus";
            GTEST_SKIP() << "no session bus";
        }
        // The thread runs its event loop before the portal moves to it, so slot calls queued to
        // the portal are handled there and not on the main thread, which is blocked in the
        // reader's call.
        thread.start();
        portal->moveToThread(&thread);
        ASSERT_TRUE(bus.isConnected());
        ASSERT_TRUE(bus.registerObject(kPath, portal.get(), QDBusConnection::ExportAllSlots));
        // The service name is claimed last, so a caller that finds the name also finds the object
        // at kPath.
        ASSERT_TRUE(bus.registerService(service));
    }

    void TearDown() override
    {
        bus.unregisterService(service);
        bus.unregisterObject(kPath);
        // The thread is stopped only after the object and connection are gone; the portal member
        // is then destroyed after its thread has finished.
        QDBusConnection::disconnectFromBus(busName);
        thread.quit();
        thread.wait();
    }

    void emitSettingChanged(const QString& group, const QString& key, uint value)
    {
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
        // The new value goes out as a variant, in the same form as a plain Read answer.
        signal << group << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(bus.send(signal));
    }

    // The PID in the name keeps concurrently running test processes from claiming the same
    // service.
    const QString service = QStringLiteral("org.zembra.test.Portal%1").arg(QCoreApplication::applicationPid());
    const QString busName = QStringLiteral("fake-portal");
    // The fake's own named connection is separate from QDBusConnection::sessionBus(), the
    // connection the reader uses.
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, busName);
    QThread thread;
    // The portal has no parent, because moveToThread refuses objects that have one.
    std::unique_ptr<FakePortal> portal = std::make_unique<FakePortal>();
};

}  // namespace

TEST_F(PortalColorSchemeTest, ReadsTheDesktopPreference)
{
    const struct {
        FakePortal::Answer answer;
        uint value;
        ColorScheme expected;
    } cases[] = {
        {FakePortal::Answer::plain, 1, ColorScheme::dark},
        {FakePortal::Answer::doubleWrapped, 1, ColorScheme::dark},
        {FakePortal::Answer::plain, 0, ColorScheme::light},
        {FakePortal::Answer::plain, 2, ColorScheme::light},
        {FakePortal::Answer::plain, 7, ColorScheme::light},
        {FakePortal::Answer::notFound, 1, ColorScheme::light},
    };
    // Each case builds a fresh reader, so what it reports comes from that case's answer. In this
    // table only the value 1 gives dark, and a not-found error falls back to light.
    for (const auto& c : cases) {
        portal->answer = c.answer;
        portal->value = c.value;
        const PortalColorScheme reader(QDBusConnection::sessionBus(), service, 5000);
        EXPECT_EQ(reader.scheme(), c.expected) << c.value << " " << int(c.answer);
    }
}

TEST_F(PortalColorSchemeTest, NoPortalMeansLight)
{
    // No one owns the name with the .Missing suffix, so the reader gets no answer and falls back
    // to light.
    const PortalColorScheme reader(QDBusConnection::sessionBus(), service + QStringLiteral(".Missing"), 5000);
    EXPECT_EQ(reader.scheme(), ColorScheme::light);
}

TEST_F(PortalColorSchemeTest, FollowsChangesOfTheAppearanceKeyOnly)
{
    // Value 2 reads as light, so the later change to 1 is a real change.
    portal->value = 2;
    PortalColorScheme reader(QDBusConnection::sessionBus(), service, 5000);
    ASSERT_EQ(reader.scheme(), ColorScheme::light);
    QSignalSpy spy(&reader, &PortalColorScheme::schemeChanged);

    emitSettingChanged("org.freedesktop.appearance", "accent-color", 1);
    // The accent-color signal goes first. A count of exactly 1 after the color-scheme signal shows
    // the accent change emitted nothing.
    emitSettingChanged("org.freedesktop.appearance", "color-scheme", 1);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<ColorScheme>(), ColorScheme::dark);
    EXPECT_EQ(reader.scheme(), ColorScheme::dark);

    // Changing back to 0 makes a second emission and returns the reader to light.
    emitSettingChanged("org.freedesktop.appearance", "color-scheme", 0);
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(reader.scheme(), ColorScheme::light);
    EXPECT_EQ(spy.count(), 2);
}

#include "portal_color_scheme_test.moc"
