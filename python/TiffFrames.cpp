/*
 * Encodes each image in memory, adds it to one OutputSet and commits the set at the end. An
 * exception on the way leaves before the commit, so no file is put in place.
 */
#include "python/TiffFrames.h"

#include "OrvaneVersion.h"
#include "output/OutputError.h"
#include "output/OutputSet.h"
#include "output/TiffEncoder.h"

#include <cstddef>
#include <span>
#include <stdexcept>

namespace {

std::string Quoted(const std::filesystem::path& path) {
    return "\"" + path.string() + "\"";
}

} // namespace

void WriteFloatTiffs(const std::vector<std::filesystem::path>& paths, const float* images,
                     int width, int height, const std::string& description) {
    const auto pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    OutputSet files;
    for (std::size_t k = 0; k < paths.size(); ++k) {
        try {
            files.Add(paths[k],
                      EncodeFloatTiff(std::span(images + k * pixels, pixels), width, height,
                                      description, "orvane " ORVANE_VERSION_STRING));
        } catch (const OutputError&) {
            // Caught first so that its message passes unchanged and is not wrapped again below.
            throw;
        } catch (const std::invalid_argument& error) {
            throw OutputError(Quoted(paths[k]) + " cannot be written: " + error.what());
        } catch (const std::runtime_error& error) {
            throw OutputError(Quoted(paths[k]) + " cannot be written: " + error.what());
        }
    }
    files.Commit();
}
