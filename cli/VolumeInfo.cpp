#include "cli/VolumeInfo.h"

#include "renderer/CubeEdge.h"
#include "renderer/DatCubeSource.h"
#include "renderer/VolumeFile.h"
#include "renderer/VolumeMemory.h"

#include <algorithm>

#include <cstdio>
#include <sstream>

namespace {

std::string Number(double value) {
    char text[32];
    // Adding 0 turns -0 into 0.
    std::snprintf(text, sizeof text, "%.6g", value + 0.0);
    return text;
}

std::string Vector(double x, double y, double z) {
    return "(" + Number(x) + ", " + Number(y) + ", " + Number(z) + ")";
}

// The renderer's rules: a power-of-two cube for .dat, else the smallest even edge with no
// prime factor above 7 (before any binning for memory).
int CubeEdge(const CubeSource& source) {
    const std::array<std::int64_t, 3>& extent = source.Shape().extent;
    const std::int64_t largest = std::max({extent[0], extent[1], extent[2]});
    if (dynamic_cast<const DatCubeSource*>(&source) != nullptr) {
        return PaddedEdge(static_cast<int>(largest));
    }
    return largest <= (std::int64_t{1} << 30) ? SmoothEvenEdge(largest) : 0;
}

} // namespace

std::string DescribeVolume(const CubeSource& source) {
    const VolumeShape& shape = source.Shape();
    std::ostringstream out;
    out << "file: " << QuotedFileName(source.Path()) << "\n";
    out << "format: " << (shape.format.empty() ? "unknown" : shape.format) << "\n";
    out << "extents: " << shape.extent[0] << " × " << shape.extent[1] << " × " << shape.extent[2]
        << "\n";
    out << "type: " << (shape.dataType.empty() ? "unknown" : shape.dataType) << "\n";
    out << "spacing: " << Number(shape.spacing[0]) << " × " << Number(shape.spacing[1]) << " × "
        << Number(shape.spacing[2]) << "\n";
    if (shape.orientation) {
        const auto& m = *shape.orientation;
        out << "orientation (LPS): x " << Vector(m[0][0], m[1][0], m[2][0]) << ", y "
            << Vector(m[0][1], m[1][1], m[2][1]) << ", z " << Vector(m[0][2], m[1][2], m[2][2])
            << "\n";
    } else {
        out << "orientation: none\n";
    }
    out << "rescale: value × " << Number(shape.rescaleSlope) << " + "
        << Number(shape.rescaleIntercept) << "\n";
    if (shape.valueRange) {
        out << "value range: " << Number((*shape.valueRange)[0]) << " to "
            << Number((*shape.valueRange)[1]) << "\n";
    }
    if (!shape.modality.empty()) {
        out << "modality: " << shape.modality << "\n";
    }
    if (!shape.note.empty()) {
        out << "note: " << shape.note << "\n";
    }
    const int edge = CubeEdge(source);
    const std::int64_t mib = (VolumeMemoryBytes(edge) + (1 << 20) - 1) >> 20;
    const std::int64_t available = AvailableMemoryBytes() >> 20;
    out << "cube edge: " << edge << "\n";
    out << "memory: " << FormatCount(mib) << " MiB at full resolution (" << FormatCount(available)
        << " MiB available" << (mib > available ? "; the volume is binned to fit)" : ")") << "\n";
    return out.str();
}
