// The entry point of every desktop-program test: widgets need a
// QApplication, made once before the tests run.
#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // CTest sets the offscreen platform for the runs, but test discovery
    // starts the executable without it; with no display it must still start.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Anything Qt itself would write for the user goes to a test location.
    QStandardPaths::setTestModeEnabled(true);
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
