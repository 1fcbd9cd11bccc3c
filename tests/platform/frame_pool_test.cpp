#include "platform/frame_pool.h"

#include <gtest/gtest.h>

#include <thread>

using namespace zembra;

// A frame's memory is handed out again once every copy of it is gone, from whichever thread
// dropped the last one; a frame still held is never handed out twice.
TEST(FramePool, AFramesMemoryComesBackWhenTheLastCopyIsGone)
{
    FramePool pool(1, 2);
    const QSize size(64, 48);
    QImage first = pool.take(size);
    ASSERT_EQ(first.size(), size);
    ASSERT_EQ(first.format(), QImage::Format_RGB32);
    const uchar* pixels = first.constBits();
    first.fill(Qt::red);
    EXPECT_EQ(first.constBits(), pixels) << "writing into it copies nothing";

    QImage held = first;  // the frame box keeps a copy
    first = QImage();
    QImage second = pool.take(size);
    EXPECT_NE(second.constBits(), pixels) << "still held";

    std::thread([image = std::move(held)]() mutable { image = QImage(); }).join();
    QImage third = pool.take(size);
    EXPECT_EQ(third.constBits(), pixels) << "back once the last copy went, on another thread";

    const QImage resized = pool.take(QSize(32, 32));
    EXPECT_EQ(resized.size(), QSize(32, 32));
    const QImage next = pool.take(QSize(32, 32));
    EXPECT_NE(next.constBits(), resized.constBits());
}
