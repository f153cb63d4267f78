#include <gtest/gtest.h>

#include <QCoreApplication>

// The engine tests run inside a plain core application, as the program does.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
