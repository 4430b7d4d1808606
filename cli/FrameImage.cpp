/*
 * Copies the renderer's current image into vectors the frame owns. Pixels not asked for stay an
 * empty vector, so width times height holds only for requested ones.
 */
#include "cli/FrameImage.h"

#include "renderer/ImageRows.h"
#include "renderer/SpectrumRenderer.h"

FrameImage CopyFrameImage(const CSpectrumRenderer& renderer, bool withGrey, bool withReal) {
    FrameImage frame;
    frame.width = renderer.m_imageWidth;
    frame.height = renderer.m_imageHeight;
    frame.pixelMillimetres = renderer.Geometry().pixelSize;
    if (withGrey) {
        frame.grey = GreyRowsTopFirst(renderer);
    }
    if (withReal) {
        frame.real = RealPartsTopFirst(renderer);
    }
    return frame;
}
