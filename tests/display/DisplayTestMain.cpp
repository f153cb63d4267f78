#include <QApplication>

#include <memory>

// The display tests paint widgets and measure fonts: they need a GUI application, with Qt's own
// density scaling off as in the program.
std::unique_ptr<QCoreApplication> CreateTestApplication(int &argc, char **argv)
{
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    return std::make_unique<QApplication>(argc, argv);
}
