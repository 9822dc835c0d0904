// Widget tests need one QApplication for the whole program; they run offscreen, and their
// settings go to a folder of their own so that a user's settings are never touched.

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The offscreen platform says for every window that it cannot pass size hints on; that is
// noise in a test log. Everything else goes out as Qt would write it.
QtMessageHandler qtDefault = nullptr;

void quietOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text.contains(QLatin1String("propagateSizeHints")))
        return;
    qtDefault(type, context, text);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    if (qEnvironmentVariableIsEmpty("BRISKO_CONFIG_HOME") && settings.isValid())
        qputenv("BRISKO_CONFIG_HOME", settings.path().toUtf8());
    qtDefault = qInstallMessageHandler(quietOffscreenNoise);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
