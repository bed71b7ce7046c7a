// The owner hand-off: a worker's result reaches its owner on the owner's
// thread while the hand-off is open, and never once the owner has closed it
// or gone, even when it was posted before.
#include "platform/owner_hand_off.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>

#include <memory>
#include <thread>

using imagesaver::platform::TOwnerHandOff;

TEST(OwnerHandOff, PostsReachTheOwnerOnlyWhileItIsThere)
{
    struct TCase {
        const char* Name;
        bool CloseBeforePost;
        bool CloseBeforeDelivery;
        bool OwnerGoesBeforeDelivery;
        bool Delivered;
    };
    const TCase cases[] = {
        {"open", false, false, false, true},
        {"closed before the post", true, false, false, false},
        {"posted, then closed", false, true, false, false},
        {"posted, then the owner went", false, false, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto owner = std::make_unique<QObject>();
        const TOwnerHandOff handOff(owner.get());
        if (c.CloseBeforePost)
            handOff.Close();
        std::thread::id ranOn;
        bool posted = false;
        // The worker posts from a thread of its own.
        std::thread([handOff, &ranOn, &posted] {
            posted = handOff.Post([&ranOn] { ranOn = std::this_thread::get_id(); });
        }).join();
        EXPECT_EQ(posted, !c.CloseBeforePost);
        if (c.CloseBeforeDelivery)
            handOff.Close();
        if (c.OwnerGoesBeforeDelivery)
            owner.reset();
        QCoreApplication::processEvents();
        EXPECT_EQ(ranOn == std::this_thread::get_id(), c.Delivered);
        EXPECT_EQ(handOff.IsOpen(), !c.CloseBeforePost && !c.CloseBeforeDelivery);
    }
}
