// The Qt services against a private session bus of their own, where a fake
// desktop (portal settings, notification server, file manager) answers on its
// own thread: replies and signals arrive as the real bus delivers them.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>

#include "framework/app/app.hpp"
#include "framework/platform/qt/qt_dbus.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "framework/platform/qt/qt_services.hpp"

// Runs the Qt services against a dbus-daemon started just for this process, with a fake desktop
// that answers calls and records what it was asked. The fixture builds the bus, application, fake
// desktop and app once for the whole suite, in that order, and takes them down with the app first
// and the bus last. Tests call the services, then pump the Qt event loop until the reply or signal
// has come in. The fake desktop is shared, so settings one test changes are still in force for the
// next.
extern char** environ;

namespace fs = std::filesystem;
namespace qt = fw::platform::qt;

namespace {

// A bus daemon that knows no services of its own, so nothing on the machine
// is started or reached.
struct PrivateBus {
    // Zero means there is no daemon to stop. The destructor depends on this, since kill with pid 0
    // would signal the test's own process group.
    pid_t pid = 0;
    std::string address;

    // Succeeds only once the daemon has printed an address. If it starts but prints nothing, this
    // returns false with `pid` still set, so the destructor stops it.
    bool start() {
        fs::path dir = fs::path(VELTO_TEST_OUTPUT) / "private-bus";
        fs::create_directories(dir);
        fs::path config = dir / "bus.conf";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the daemon is started to read it.
        std::ofstream(config) << R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child's standard output becomes the pipe's write end, which is where
        // --print-address=1 writes. With --nofork the spawned pid is the daemon itself, so the
        // destructor signals and reaps the right process.
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::string config_arg = "--config-file=" + config.string();
        char* argv[] = {const_cast<char*>("dbus-daemon"), config_arg.data(), const_cast<char*>("--nofork"),
                        const_cast<char*>("--print-address=1"), nullptr};
        int rc = posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        // The parent must drop its write end, or a daemon that died without printing would leave
        // the read below waiting forever instead of reaching end of file.
        close(fds[1]);
        // posix_spawnp returns its error code directly, and after a failure the pid's value is
        // unspecified, so it is put back to 0 for the destructor.
        if (rc != 0) {
            close(fds[0]);
            pid = 0;
            return false;
        }
        // Stops at the newline because the daemon keeps its output open while it runs, so end of
        // file would not come. This also makes the caller wait until the bus has an address.
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        close(fds[0]);
        return !address.empty();
    }
    // waitpid follows the signal so that the daemon is gone, and not left as a zombie, when this
    // returns.
    ~PrivateBus() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Handlers run on the desktop thread while tests read from the main one. The switches are
// therefore atomic, and both lists must be accessed with `mutex` held.
struct FakeDesktop : QDBusVirtualObject {
    std::atomic<std::uint32_t> scheme{1};
    std::atomic<bool> old_portal{false};  // knows Read only
    std::atomic<int> delay_ms{0};         // a portal still starting up
    std::mutex mutex;
    std::vector<QVariantList> notifications;
    std::vector<QStringList> shown_items;

    QString introspect(const QString&) const override { return {}; }
    // Each handled call sends its own reply before returning true; true without a reply would
    // leave a waiting caller to time out.
    bool handleMessage(const QDBusMessage& m, const QDBusConnection& bus) override {
        auto variant = [](const QVariant& v) { return QVariant::fromValue(QDBusVariant(v)); };
        if (m.interface() == qt::PORTAL_SETTINGS && m.member() == "ReadOne") {
            // Sleeping holds up the whole desktop thread, so other calls to the fake desktop also
            // wait until the delay is over.
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms.load()));
            if (old_portal) bus.send(m.createErrorReply(QDBusError::UnknownMethod, "ReadOne"));
            else bus.send(m.createReply(QVariantList{variant(scheme.load())}));
            return true;
        }
        if (m.interface() == qt::PORTAL_SETTINGS && m.member() == "Read") {
            // Read wraps the value in two variants where ReadOne uses one, so a client has to
            // unwrap one more level here.
            bus.send(m.createReply(QVariantList{variant(variant(scheme.load()))}));
            return true;
        }
        if (m.interface() == qt::NOTIFICATIONS_INTERFACE && m.member() == "GetCapabilities") {
            // Announcing body-markup is what makes characters such as & and < in a notification
            // body significant.
            bus.send(m.createReply(QVariantList{QStringList{"body", "body-markup"}}));
            return true;
        }
        if (m.interface() == qt::NOTIFICATIONS_INTERFACE && m.member() == "Notify") {
            std::lock_guard lock(mutex);
            // Recorded before the reply goes out, so a test that has received id 42 will find the
            // entry in the list.
            notifications.push_back(m.arguments());
            bus.send(m.createReply(QVariantList{QVariant(42u)}));
            return true;
        }
        if (m.interface() == qt::FILE_MANAGER_INTERFACE && m.member() == "ShowItems") {
            std::lock_guard lock(mutex);
            shown_items.push_back(m.arguments().value(0).toStringList());
            bus.send(m.createReply());
            return true;
        }
        // Anything else is left unhandled, and Qt answers the caller with an error.
        return false;
    }
};

// Runs the event loop until `done` holds; false after a generous bound.
template <class F>
bool pump_until(F done) {
    // The condition is tested before any events are processed, so one that already holds returns
    // at once. A steady clock keeps the limit unaffected by changes to the system time.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns as soon as nothing is pending, so this short sleep keeps the loop
        // from spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

class PrivateBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        bus_ = std::make_unique<PrivateBus>();
        // Leaves `app_` null, which SetUp takes as the sign to skip each test.
        if (!bus_->start()) return;
        // Has to come before anything opens the session bus, because the address is looked up when
        // that connection is made. The final 1 replaces an address already set.
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address.c_str(), 1);
        // The fake desktop's connection needs the application object before
        // the platform exists; the platform then uses this one.
        static int argc = 1;
        // QApplication keeps referring to argc and argv for as long as it lives, so they are
        // static rather than local.
        static char name[] = "test_fw_qt_dbus";
        static char* argv[] = {name, nullptr};
        qapp_ = std::make_unique<QApplication>(argc, argv);
        desktop_thread_ = std::make_unique<QThread>();
        desktop_ = std::make_unique<FakeDesktop>();
        // With its own thread the fake desktop can reply while the main thread is blocked in a
        // call; on the main thread, such a call would wait for an answer that could not be given.
        desktop_->moveToThread(desktop_thread_.get());
        desktop_thread_->start();
        // A second, named connection, so requests really cross the bus. Tests and teardown find it
        // again by this name.
        QDBusConnection fake =
            QDBusConnection::connectToBus(QString::fromStdString(bus_->address), "velto-fake-desktop");
        for (const char* name : {qt::PORTAL_SERVICE, qt::NOTIFICATIONS_SERVICE, qt::FILE_MANAGER_SERVICE})
            fake.registerService(name);
        for (const char* path : {qt::PORTAL_PATH, qt::NOTIFICATIONS_PATH, qt::FILE_MANAGER_PATH})
            fake.registerVirtualObject(path, desktop_.get());
        // Created last, so the names and objects are already registered when the app's services
        // first look for them.
        app_ = std::make_unique<fw::App>(qt::make_platform());
    }
    static void TearDownTestSuite() {
        app_.reset();
        QDBusConnection::disconnectFromBus("velto-fake-desktop");
        if (desktop_thread_) {
            // The thread is stopped and joined before the fake desktop is deleted, so no handler
            // can be running in it at that point. The pointer is null if the bus never started.
            desktop_thread_->quit();
            desktop_thread_->wait();
        }
        desktop_.reset();
        desktop_thread_.reset();
        qapp_.reset();
        bus_.reset();
    }
    void SetUp() override {
        if (!app_) GTEST_SKIP() << "dbus-daemon could not be started";
    }
    static qt::QtServices& services() { return static_cast<qt::QtServices&>(app_->services()); }

    static std::unique_ptr<PrivateBus> bus_;
    static std::unique_ptr<QApplication> qapp_;
    static std::unique_ptr<QThread> desktop_thread_;
    static std::unique_ptr<FakeDesktop> desktop_;
    static std::unique_ptr<fw::App> app_;
};
std::unique_ptr<PrivateBus> PrivateBusTest::bus_;
std::unique_ptr<QApplication> PrivateBusTest::qapp_;
std::unique_ptr<QThread> PrivateBusTest::desktop_thread_;
std::unique_ptr<FakeDesktop> PrivateBusTest::desktop_;
std::unique_ptr<fw::App> PrivateBusTest::app_;

TEST_F(PrivateBusTest, ThePortalsColourSchemeWinsAndItsChangesReachWatchers) {
    ASSERT_TRUE(services().bus_connected());
    EXPECT_EQ(services().portal_color_scheme(), 1u);
    EXPECT_EQ(qt::system_appearance(), fw::Appearance::Dark);  // the offscreen palette is light

    std::vector<fw::Appearance> seen;
    std::size_t watch = qt::watch_appearance([&](fw::Appearance a) { seen.push_back(a); });
    // Looks up the existing connection by name instead of opening another, so the signals come
    // from the owner of the portal's service name.
    QDBusConnection fake = QDBusConnection(QString("velto-fake-desktop"));
    auto change = [&](const char* key, std::uint32_t value) {
        QDBusMessage m = QDBusMessage::createSignal(qt::PORTAL_PATH, qt::PORTAL_SETTINGS, "SettingChanged");
        m << QString(qt::APPEARANCE_NAMESPACE) << QString(key) << QVariant::fromValue(QDBusVariant(value));
        fake.send(m);
    };
    change("contrast", 1);  // another setting: no change
    change(qt::COLOR_SCHEME_KEY, 2);
    ASSERT_TRUE(pump_until([&] { return !seen.empty(); }));
    // Messages from one connection arrive in order, so the contrast signal was already delivered
    // by now and added no entry.
    EXPECT_EQ(seen, std::vector<fw::Appearance>{fw::Appearance::Light});
    EXPECT_EQ(qt::system_appearance(), fw::Appearance::Light);
    change(qt::COLOR_SCHEME_KEY, 0);  // no preference: the (light) palette, so nothing changes
    change(qt::COLOR_SCHEME_KEY, 1);
    // Had the 0 been reported, `seen` would hold Light twice at this point and the check for Dark
    // would fail.
    ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen.back(), fw::Appearance::Dark);
    // The callback refers to the local `seen`, so it must be removed before the test returns.
    qt::unwatch_appearance(watch);
}

TEST_F(PrivateBusTest, NotificationsCarryTheAppNameAndAPlainBody) {
    std::optional<fw::NotificationAnswer> answer;
    app_->show_notification({"周报", "R&D <10:00>"}, [&](fw::NotificationAnswer a, fw::App&) { answer = a; }).detach();
    ASSERT_TRUE(pump_until([&] { return answer.has_value(); }));
    // The outer optional says that an answer came, the inner value whether it succeeded; the id is
    // only read after both.
    ASSERT_TRUE(*answer) << answer->error();
    EXPECT_EQ(**answer, 42u);
    std::lock_guard lock(desktop_->mutex);
    ASSERT_EQ(desktop_->notifications.size(), 1u);
    const QVariantList& args = desktop_->notifications[0];
    ASSERT_EQ(args.size(), 8);
    EXPECT_EQ(args[0].toString(), "velto.md");
    EXPECT_EQ(args[3].toString(), "周报");
    EXPECT_EQ(args[4].toString(), "R&amp;D &lt;10:00&gt;");  // the server reads markup
}

TEST_F(PrivateBusTest, RevealAsksTheFileManager) {
    ASSERT_TRUE(app_->reveal_path("/tmp/my notes/Velto.md"));
    // The lock lasts for one check only. Held while pumping, it would block the handler that adds
    // the item being waited for.
    ASSERT_TRUE(pump_until([&] {
        std::lock_guard lock(desktop_->mutex);
        return !desktop_->shown_items.empty();
    }));
    std::lock_guard lock(desktop_->mutex);
    EXPECT_EQ(desktop_->shown_items[0], QStringList{"file:///tmp/my%20notes/Velto.md"});
}

TEST_F(PrivateBusTest, ASlowPortalDoesNotHoldUpStartButItsAnswerCounts) {
    // Twice the timeout makes the first read certain to give up, while the late reply still
    // arrives well within the pump's ten seconds.
    desktop_->delay_ms = 2 * qt::QtServices::PORTAL_READ_TIMEOUT_MS;
    desktop_->scheme = 1;
    // A separate set of services is made so that the start-up read happens again under the delay;
    // the app's own did theirs earlier.
    auto slow = qt::make_services();
    EXPECT_FALSE(slow->portal_color_scheme());  // gave up waiting
    EXPECT_TRUE(pump_until([&] { return slow->portal_color_scheme() == 1u; }));
    // Put back because the delay would otherwise also slow the reads of services created by later
    // tests.
    desktop_->delay_ms = 0;
}

TEST_F(PrivateBusTest, AnOlderPortalIsReadThroughRead) {
    desktop_->old_portal = true;
    desktop_->scheme = 2;
    auto older = qt::make_services();
    // No events are pumped first, so the refused ReadOne and the fallback to Read must both be
    // finished by the time make_services returns.
    EXPECT_EQ(older->portal_color_scheme(), 2u);
}

}  // namespace
