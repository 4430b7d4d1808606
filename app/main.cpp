#include "app/OrvaneApp.h"
#include "framework/FileNames.h"

#include <QApplication>
#include <QStringList>

#include <optional>

int main(int argc, char** argv) {
    // Help, version and usage errors are answered without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        // Every byte kept: a file name need not be UTF-8.
        arguments.append(DecodeFileName(QByteArray(argv[i])));
    }
    if (const std::optional<int> status = COrvaneApp::PrintInformation(arguments)) {
        return *status;
    }
    QApplication qtApp(argc, argv);
    COrvaneApp theApp;
    theApp.SetArguments(arguments);
    return theApp.Run();
}
