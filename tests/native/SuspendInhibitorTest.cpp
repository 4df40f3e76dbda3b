/*
 * Runs SuspendInhibitor against a fake desktop portal that lives in the test's own process, on the
 * fixture's session bus. The portal notes the calls it receives, and the tests let events run with
 * Spin until the inhibitor or the portal reaches an expected state, then check what was noted. The
 * cases are a hold that is granted and released, a grant that comes after the release, and a bus
 * without a portal.
 */
#include <gmock/gmock.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <memory>

#include "native/SessionBus.h"
#include "native/desktop/SuspendInhibitor.h"
#include "support/Test.h"

namespace tovrel::native {
namespace {

constexpr auto kRequest = "/org/freedesktop/portal/desktop/request/1/tovrel";

/// The desktop portal's inhibitor on a bus of its own: it grants each hold with one request, answering at once or
/// only when told, and notes the requests that are closed.
class Portal : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    // Returning false leaves a message to Qt's default handling, so the portal answers no calls
    // but these two.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.interface() == "org.freedesktop.portal.Inhibit" && message.member() == "Inhibit") {
            asked.push_back(message.arguments());
            if (holdAnswers) {
                // The reply is built now, as it must name the request it answers, and Qt is told
                // not to expect it yet. A test sends it later from held.
                message.setDelayedReply(true);
                held.push_back(message.createReply(QVariant::fromValue(QDBusObjectPath(kRequest))));
            } else {
                connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(kRequest))));
            }
            return true;
        }
        if (message.interface() == "org.freedesktop.portal.Request" && message.member() == "Close") {
            closed.push_back(message.path());
            connection.send(message.createReply());
            return true;
        }
        return false;
    }

    bool holdAnswers = false;
    std::vector<QDBusMessage> held;
    std::vector<QVariantList> asked;
    std::vector<QString> closed;
};

class SuspendInhibitorTest : public testing::Test {
protected:
    /// Puts the portal on the bus.
    void offerPortal() {
        // Qt keeps the connection under the name "portal", which is how a test can find it again
        // to send a held reply.
        QDBusConnection side = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "portal");
        ASSERT_TRUE(side.registerService("org.freedesktop.portal.Desktop"));
        // SubPath hands over calls to paths below this one too, and kRequest is such a path, so
        // Inhibit and Close both arrive at the same object.
        ASSERT_TRUE(side.registerVirtualObject("/org/freedesktop/portal", &portal, QDBusConnection::SubPath));
    }

    // QCoreApplication keeps a reference to the count, so this member must be declared before it
    // and outlive it.
    int arguments = 0;
    QCoreApplication application{arguments, nullptr};
    const TempFolder folder;
    const SessionBus bus;
    Portal portal;
};

TEST_F(SuspendInhibitorTest, HoldsThroughThePortalUntilItIsReleased) {
    offerPortal();
    auto inhibitor = std::make_unique<SuspendInhibitor>("Downloading the selected video");
    ASSERT_TRUE(Spin([&] { return inhibitor->holder() == "portal"; }));
    ASSERT_EQ(portal.asked.size(), 1u);
    const QVariantList& asked = portal.asked.front();
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[0].toString(), "");
    EXPECT_EQ(asked[1].toUInt(), 4u) << "suspending";
    EXPECT_EQ(qdbus_cast<QVariantMap>(asked[2]).value("reason").toString(), "Downloading the selected video");
    EXPECT_TRUE(portal.closed.empty());

    // Destroying the inhibitor is its release. Close travels over the bus, so it is awaited and
    // not expected at once.
    inhibitor.reset();
    ASSERT_TRUE(Spin([&] { return !portal.closed.empty(); }));
    EXPECT_THAT(portal.closed, testing::ElementsAre(kRequest));
}

TEST_F(SuspendInhibitorTest, LetsGoOfAHoldThatIsGrantedAfterItsRelease) {
    offerPortal();
    portal.holdAnswers = true;
    auto inhibitor = std::make_unique<SuspendInhibitor>("Downloading the selected video");
    ASSERT_TRUE(Spin([&] { return !portal.held.empty(); }));
    // The inhibitor goes while its request is unanswered. Were the grant that follows ignored, the
    // portal would keep a hold that nobody closes.
    inhibitor.reset();
    QDBusConnection("portal").send(portal.held.front());
    ASSERT_TRUE(Spin([&] { return !portal.closed.empty(); }));
    EXPECT_THAT(portal.closed, testing::ElementsAre(kRequest));
}

TEST_F(SuspendInhibitorTest, HoldsNothingWithoutAPortalOrALoginManager) {
    // The address names a socket that does not exist, so the login manager of the computer running
    // the test cannot grant the hold.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", QByteArray("unix:path=") + (folder / "no system bus").c_str());
    SuspendInhibitor inhibitor("Downloading the selected video");
    bool answered = false;
    QObject::connect(&inhibitor, &SuspendInhibitor::answered, [&] { answered = true; });
    ASSERT_TRUE(Spin([&] { return answered; }));
    EXPECT_EQ(inhibitor.holder(), "");
}

}  // namespace
}  // namespace tovrel::native
