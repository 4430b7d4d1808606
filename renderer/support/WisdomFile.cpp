/*
 * Reads a small cache file defensively and replaces it atomically. Reading opens first and then
 * checks type and size on the open descriptor, so the checks concern the very file that is read,
 * and failures come back as text in the result. Writing fills a temporary file beside the target
 * and renames it only once its content is complete.
 */
#include "renderer/support/WisdomFile.h"

#include "util/DescriptorIo.h"
#include "util/UniqueFd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

WisdomFileContents ReadWisdomFile(const std::filesystem::path& path) {
    WisdomFileContents contents;
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        // A missing file is an ordinary case: exists stays false and problem stays empty.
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
    const DescriptorTransfer read =
        ReadFully(file.get(), contents.text.data(), contents.text.size());
    if (read.error != 0) {
        contents.problem = std::strerror(read.error);
        contents.text.clear();
        return contents;
    }
    const std::size_t got = read.bytes;
    // Exactly 4194304 bytes pass; filling the extra byte means the file exceeds the limit.
    if (got > kMostWisdomBytes) {
        contents.problem = tooLarge;
        contents.text.clear();
        return contents;
    }
    contents.text.resize(got);
    return contents;
}

bool ReplaceWisdomFile(const std::filesystem::path& path, const std::string& text) {
    // A failure here needs no check, because creating the temporary file then fails as well.
    std::error_code ignored;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ignored);
    }
    // mkstemp creates the file exclusively, mode 600, under a name nobody could plant.
    std::string name = path.string() + ".XXXXXX";
    UniqueFd file(::mkostemp(name.data(), O_CLOEXEC));
    if (!file) {
        return false;
    }
    // Close is checked too, since some file systems report a failed write only then.
    const bool written =
        WriteFully(file.get(), text.data(), text.size()).bytes == text.size() && file.Close() == 0;
    // The rename is tried only after a complete write, so a short one never reaches the target.
    if (!written || ::rename(name.c_str(), path.c_str()) != 0) {
        ::unlink(name.c_str());
        return false;
    }
    return true;
}
