#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>

// The test binary's entry: a core application around the tests. (A shared test main in
// tests/support takes this over once the branches meet; this one keeps the same contract.)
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
