#pragma once

// Where the view puts the image: its lower-left corner in view pixels (origin at the
// view's lower-left corner, y up) and how many view pixels one image pixel covers.
// Scaling only changes how the stored image is drawn; nothing is rendered again.

struct ImagePlacement {
    double x = 250.0;
    double y = 100.0;
    double zoom = 2.0;

    bool operator==(const ImagePlacement&) const = default;
};

// The placement the view has always used: raster position (250, 100), zoom 2.
inline constexpr ImagePlacement kDefaultPlacement{};

// View pixels kept free around a fitted image.
inline constexpr int kFitMargin = 8;
inline constexpr double kSmallestZoom = 1.0 / 16.0;
inline constexpr double kLargestZoom = 64.0;

// The largest image of `imageWidth` x `imageHeight` that fits the view with
// kFitMargin on every side (never below kSmallestZoom), centred to the nearest pixel.
// Requires positive image sizes.
ImagePlacement FitPlacement(int viewWidth, int viewHeight, int imageWidth, int imageHeight);
// One image pixel per view pixel, centred.
ImagePlacement ActualSizePlacement(int viewWidth, int viewHeight, int imageWidth, int imageHeight);
// `placement` zoomed to `zoom` (clamped to kSmallestZoom ... kLargestZoom) so that the
// image point under view point (px, py) stays under it.
ImagePlacement ZoomAbout(const ImagePlacement& placement, double zoom, double px, double py);
// The next zoom level up or down: the levels are the powers of the square root of 2.
double NextZoomIn(double zoom);
double NextZoomOut(double zoom);
