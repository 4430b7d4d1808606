#include "app/OrvaneApp.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    // --version and --help answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    if (COrvaneApp::PrintInformation(arguments)) {
        return 0;
    }
    QApplication qtApp(argc, argv);
    COrvaneApp theApp;
    return theApp.Run();
}
