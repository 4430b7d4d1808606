#include "app/OrvaneApp.h"

#include <QApplication>
#include <QStringList>

#include <optional>

int main(int argc, char** argv) {
    // Help, version and usage errors are answered without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (const std::optional<int> status = COrvaneApp::PrintInformation(arguments)) {
        return *status;
    }
    QApplication qtApp(argc, argv);
    COrvaneApp theApp;
    return theApp.Run();
}
