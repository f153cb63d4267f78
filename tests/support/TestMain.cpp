#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

// Test binaries that need a GUI application (widgets, fonts) define this function themselves;
// the others get a plain core application.
__attribute__((weak)) std::unique_ptr<QCoreApplication> CreateTestApplication(int &argc, char **argv)
{
    return std::make_unique<QCoreApplication>(argc, argv);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QCoreApplication> app = CreateTestApplication(argc, argv);
    return RUN_ALL_TESTS();
}
