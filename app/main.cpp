#include "app/OrvaneApp.h"
#include "framework/FileNames.h"

#include <QApplication>
#include <QStringList>

int main(int argc, char** argv) {
    // --version and --help answer without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Every byte kept: a file name need not be UTF-8.
        arguments.append(DecodeFileName(QByteArray(argv[i])));
    }
    if (COrvaneApp::PrintInformation(arguments)) {
        return 0;
    }
    QApplication qtApp(argc, argv);
    COrvaneApp theApp;
    theApp.SetArguments(arguments);
    return theApp.Run();
}
