/*
 * Computes where an image lies in the view and at what zoom, purely from the arguments. Fitting
 * and actual size share one centring helper. Zoom steps follow half powers of two, and ZoomAbout
 * applies a zoom around a chosen point.
 */
#include "view/ImagePlacement.h"

#include <algorithm>
#include <cmath>

namespace {

// Half powers of two: the index of the level nearest to `zoom`.
double LevelOf(double zoom) {
    return std::round(2.0 * std::log2(zoom));
}

double ZoomOfLevel(double level) {
    return std::clamp(std::exp2(level / 2.0), kSmallestZoom, kLargestZoom);
}

ImagePlacement Centred(int viewWidth, int viewHeight, int imageWidth, int imageHeight,
                       double zoom) {
    return ImagePlacement{std::round((viewWidth - imageWidth * zoom) / 2.0),
                          std::round((viewHeight - imageHeight * zoom) / 2.0), zoom};
}

} // namespace

ImagePlacement FitPlacement(int viewWidth, int viewHeight, int imageWidth, int imageHeight) {
    const double across = static_cast<double>(viewWidth - 2 * kFitMargin) / imageWidth;
    const double down = static_cast<double>(viewHeight - 2 * kFitMargin) / imageHeight;
    // A view smaller than its two margins gives a negative zoom, which the lower bound catches.
    const double zoom = std::max(std::min(across, down), kSmallestZoom);
    return Centred(viewWidth, viewHeight, imageWidth, imageHeight, zoom);
}

ImagePlacement ActualSizePlacement(int viewWidth, int viewHeight, int imageWidth, int imageHeight) {
    return Centred(viewWidth, viewHeight, imageWidth, imageHeight, 1.0);
}

ImagePlacement ZoomAbout(const ImagePlacement& placement, double zoom, double px, double py) {
    const double clamped = std::clamp(zoom, kSmallestZoom, kLargestZoom);
    // With x 250, px 400 and zoom going from 2 to 4, the ratio is 2 and the new x is 400 - 150 * 2
    // = 100.
    const double ratio = clamped / placement.zoom;
    // Whole pixels: the image's pixel grid stays on the view's.
    return ImagePlacement{std::round(px - (px - placement.x) * ratio),
                          std::round(py - (py - placement.y) * ratio), clamped};
}

double NextZoomIn(double zoom) {
    const double level = LevelOf(zoom);
    // The nearest level can lie on either side of zoom: 3 gives level 3 (about 2.83), which is not
    // above it, so level 4 (zoom 4) is returned.
    return ZoomOfLevel(ZoomOfLevel(level) > zoom ? level : level + 1.0);
}

double NextZoomOut(double zoom) {
    const double level = LevelOf(zoom);
    return ZoomOfLevel(ZoomOfLevel(level) < zoom ? level : level - 1.0);
}
