/*
 * Writes the text of --info from a volume's shape and the renderer's settings, without rendering.
 * DescribeVolume first prints what the source says about itself, then asks the renderer for the
 * plan, image size and mode a render would use, so the figures follow the same decisions.
 * DescribeCtDecision adds the closing line; it takes the source as non-const because deciding may
 * read the voxels, which the description itself does not ask for.
 */
#include "cli/VolumeInfo.h"

#include "renderer/HounsfieldCheck.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/VolumeMemory.h"

#include <cstdio>
#include <sstream>

namespace {

// Six significant digits, without trailing zeros: 0.50 prints as 0.5 and 1234567 as 1.23457e+06.
// The longest result is well below the 32 characters of the buffer.
std::string Number(double value) {
    char text[32];
    // Adding 0 turns -0 into 0.
    std::snprintf(text, sizeof text, "%.6g", value + 0.0);
    return text;
}

std::string Vector(double x, double y, double z) {
    std::string text(1, '(');
    text.append(Number(x)).append(", ").append(Number(y)).append(", ").append(Number(z));
    text.push_back(')');
    return text;
}

} // namespace

std::string DescribeVolume(const CubeSource& source, const CSpectrumRenderer& renderer) {
    const VolumeShape& shape = source.Shape();
    std::ostringstream out;
    out << "file: " << QuotedFileName(source.Path()) << "\n";
    // Format and type keep their line and say "unknown" when empty, whereas value range, modality
    // and note are left out altogether when the volume has none.
    out << "format: " << (shape.format.empty() ? "unknown" : shape.format) << "\n";
    out << "extents: " << shape.extent[0] << " × " << shape.extent[1] << " × " << shape.extent[2]
        << "\n";
    out << "type: " << (shape.dataType.empty() ? "unknown" : shape.dataType) << "\n";
    out << "spacing: " << Number(shape.spacing[0]) << " × " << Number(shape.spacing[1]) << " × "
        << Number(shape.spacing[2]) << "\n";
    if (shape.orientation) {
        const auto& m = *shape.orientation;
        // Each vector is a column of the matrix, not a row: the first index runs over the three
        // components, the second picks the volume's axis.
        out << "orientation (LPS): x " << Vector(m[0][0], m[1][0], m[2][0]) << ", y "
            << Vector(m[0][1], m[1][1], m[2][1]) << ", z " << Vector(m[0][2], m[1][2], m[2][2])
            << "\n";
    } else {
        out << "orientation: none\n";
    }
    if (shape.rescaleRange) {
        // Each part as a range only where it varies.
        const auto part = [](const std::array<double, 2>& range) {
            // With slopes 1 to 1 and intercepts -1024 to -1000 the line reads "value × 1 + -1024
            // to -1000".
            return range[0] == range[1] ? Number(range[0])
                                        : Number(range[0]) + " to " + Number(range[1]);
        };
        out << "rescale: value × " << part(shape.rescaleRange->slope) << " + "
            << part(shape.rescaleRange->intercept) << " (differs between images)\n";
    } else {
        out << "rescale: value × " << Number(shape.rescaleSlope) << " + "
            << Number(shape.rescaleIntercept) << "\n";
    }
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
    // What a render with the renderer's settings loads: the plan's cube, binned or not,
    // and the image that cube gives in the field in force.
    const CubePlan plan = renderer.PlanCube(source);
    const int image = CSpectrumRenderer::ImageEdge(plan.edge, renderer.WideField());
    // The shift by 20 divides by 1048576 and rounds down, while the memory needed is rounded up
    // below, so neither figure flatters the volume's chances.
    const std::int64_t available = AvailableMemoryBytes() >> 20;
    out << "cube edge: " << plan.edge << "\n";
    out << "image size: " << image << " × " << image << "\n";
    out << "pixel size: " << Number(plan.pixelSize) << "\n";
    out << "mode: " << (renderer.ModeFor(shape) == RenderMode::Quality ? "quality" : "fast")
        << (renderer.WideField() ? ", wide field" : "") << "\n";
    // Adding one less than a MiB before the shift rounds up: 1048576 bytes give 1 MiB, 1048577
    // give 2.
    const std::int64_t mib = (VolumeMemoryBytes(plan.edge) + (1 << 20) - 1) >> 20;
    out << "memory: " << FormatCount(mib) << " MiB (" << FormatCount(available) << " MiB available";
    // Tested before the binning, so a volume that does not fit even when binned is reported only
    // as too large.
    if (!plan.fits) {
        out << "; too large to load";
    } else if (plan.binning > 1) {
        const std::int64_t fullMib = (plan.fullBytes + (1 << 20) - 1) >> 20;
        out << "; binned by " << plan.binning << " to fit, full resolution needs "
            << FormatCount(fullMib) << " MiB for a " << plan.fullEdge << " cube";
    }
    out << ")\n";
    return out.str();
}

std::string DescribeCtDecision(CubeSource& source, const CSpectrumRenderer& renderer) {
    CSpectrumRenderer::CtDecision decision;
    std::string line = "CT numbers: ";
    try {
        // Only a VolumeLoadError becomes part of the line; other exceptions, such as running out
        // of memory, go on to the caller.
        decision = renderer.DecideCtConversion(source);
    } catch (const VolumeLoadError& error) {
        // Describing refuses nothing; the render says what is wrong with the voxels.
        return line + "cannot be decided: " + error.what() + "\n";
    }
    if (!decision.convert) {
        line += "not converted";
    } else if (decision.recognised) {
        // The rule is quoted only when the values themselves led to the conversion; otherwise the
        // line just says "converted".
        line += std::string("recognised (") + HounsfieldCheck::kRule + "), converted";
    } else {
        line += "converted";
    }
    return line + "\n";
}
