#include "renderer/support/WisdomFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace {

// Closes a descriptor once.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now; false when the close reported an error (for a file just written).
    bool Close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

} // namespace

WisdomFileContents ReadWisdomFile(const std::filesystem::path& path) {
    WisdomFileContents contents;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno != ENOENT) {
            contents.exists = true;
            contents.problem = std::strerror(errno);
        }
        return contents;
    }
    contents.exists = true;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        contents.problem = std::strerror(errno);
        return contents;
    }
    if (!S_ISREG(status.st_mode)) {
        contents.problem = "it is not a regular file";
        return contents;
    }
    const std::string tooLarge =
        "it is larger than " + std::to_string(kMostWisdomBytes >> 20) + " MiB";
    if (status.st_size > static_cast<off_t>(kMostWisdomBytes)) {
        contents.problem = tooLarge;
        return contents;
    }
    // One byte more than allowed, to notice a file that grew after fstat.
    contents.text.resize(kMostWisdomBytes + 1);
    std::size_t got = 0;
    while (got < contents.text.size()) {
        const ssize_t n =
            ::read(file.get(), contents.text.data() + got, contents.text.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            contents.problem = std::strerror(errno);
            contents.text.clear();
            return contents;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    if (got > kMostWisdomBytes) {
        contents.problem = tooLarge;
        contents.text.clear();
        return contents;
    }
    contents.text.resize(got);
    return contents;
}

bool ReplaceWisdomFile(const std::filesystem::path& path, const std::string& text) {
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // mkstemp creates the file exclusively, mode 600, under a name nobody could plant.
    std::string name = path.string() + ".XXXXXX";
    Descriptor file(::mkostemp(name.data(), O_CLOEXEC));
    if (file.get() < 0) {
        return false;
    }
    const bool written = WriteAll(file.get(), text) && file.Close();
    if (!written || ::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    return true;
}
