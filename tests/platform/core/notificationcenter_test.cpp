/*
 * Checks how a notification center picks and calls its observers. An observer is registered with a
 * name and a sender, either of which may be left open, and post calls the matching ones in
 * registration order before it returns. The tests record the calls in a string list, and they also
 * change the observer list or post again from inside a callback.
 */
#include "platform/core/notificationcenter.h"

#include <QStringList>

#include <gtest/gtest.h>

// The cases of this file keep to a namespace of their own: the test program compiles its
// files in batches, and what this file brings into scope stays out of the others.
namespace notificationcenter_cases
{

using namespace vx;

TEST(NotificationCenter, DeliversByNameAndSenderInRegistrationOrder)
{
    NotificationCenter center;
    // Senders are told apart by address: both variables hold 0, so comparing values would confuse
    // them.
    const int sender = 0, otherSender = 0;
    QStringList heard;
    center.addObserver("Changed", nullptr, [&](const Notification &n) {
        heard << "any sender: " + n.userInfo.value("what").toString();
    });
    center.addObserver("Changed", &sender, [&](const Notification &) { heard << "sender only"; });
    // An empty name matches every name, as a null sender matches every sender.
    center.addObserver(
        {}, nullptr, [&](const Notification &n) { heard << "every name: " + n.name; });
    center.addObserver("Other", nullptr, [&](const Notification &) { heard << "other"; });

    center.post("Changed", &sender, { { "what", "x" } });
    EXPECT_EQ(heard, (QStringList { "any sender: x", "sender only", "every name: Changed" }));
    heard.clear();
    center.post("Changed", &otherSender);
    EXPECT_EQ(heard, (QStringList { "any sender: ", "every name: Changed" }));
    heard.clear();
    center.post("Unobserved");
    EXPECT_EQ(heard, QStringList { "every name: Unobserved" });
}

TEST(NotificationCenter, ObserversMayChangeTheListDuringDelivery)
{
    NotificationCenter center;
    QStringList heard;
    // The tokens are declared ahead because the callbacks capture them by reference and
    // addObserver returns them only afterwards.
    NotificationCenter::Token self = 0, later = 0;
    self = center.addObserver("N", nullptr, [&](const Notification &) {
        heard << "self-removing";
        center.removeObserver(self);
    });
    center.addObserver("N", nullptr, [&](const Notification &) {
        heard << "remover";
        center.removeObserver(later);
        center.addObserver("N", nullptr, [&](const Notification &) { heard << "added"; });
    });
    later = center.addObserver("N", nullptr, [&](const Notification &) { heard << "removed"; });

    center.post("N");
    // Removal takes effect within the delivery under way, while an observer added during it waits
    // for the next post.
    EXPECT_EQ(heard, (QStringList { "self-removing", "remover" }));
    heard.clear();
    center.post("N");
    // The remover adds another observer in this round as well, but only the one from the first
    // round is heard.
    EXPECT_EQ(heard, (QStringList { "remover", "added" }));

    center.removeObserver(later); // already gone: nothing happens
    center.removeObserver(9999);
}

TEST(NotificationCenter, ACallbackMayPostAgain)
{
    NotificationCenter center;
    QStringList heard;
    center.addObserver("First", nullptr, [&](const Notification &) {
        heard << "first";
        center.post("Second");
    });
    center.addObserver("Second", nullptr, [&](const Notification &) { heard << "second"; });
    center.post("First");
    EXPECT_EQ(heard, (QStringList { "first", "second" }));
    EXPECT_EQ(&NotificationCenter::local(), &NotificationCenter::local());
}

} // namespace notificationcenter_cases
