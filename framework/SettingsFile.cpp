/*
 * Checks that a settings file is fit to read before it is opened for real, and lists the user's
 * settings files. An empty result means no objection, which includes a file that cannot be opened.
 */
#include "framework/SettingsFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

QString SettingsFileProblem(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // Missing, or not ours to read: Qt's own open fails at once as well.
        return QString();
    }
    struct stat info {};
    // Examines the opened descriptor rather than the path, so the answer concerns the very file
    // that was opened.
    const bool examined = ::fstat(fd, &info) == 0;
    // Saved at once, because close may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!examined) {
        return QStringLiteral("cannot be examined: %1")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISREG(info.st_mode)) {
        return QStringLiteral("is not a regular file");
    }
    if (info.st_size > kMostSettingsBytes) {
        // Shifting by 20 divides by 1048576, turning bytes into MiB. A file of exactly the limit
        // passes.
        return QStringLiteral("is larger than %1 MiB").arg(kMostSettingsBytes >> 20);
    }
    return QString();
}

QStringList UserSettingsFiles() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    // The application's own file comes first, then the one shared by the organisation, which is
    // the order in which QSettings searches them.
    return {folder + QLatin1Char('/') + organisation + QLatin1Char('/') +
                QCoreApplication::applicationName() + QStringLiteral(".conf"),
            folder + QLatin1Char('/') + organisation + QStringLiteral(".conf")};
}
