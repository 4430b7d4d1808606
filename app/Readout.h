#pragma once

#include <QString>

class CSpectrumRenderer;

// The readout pane's text: the volume's extents and cube edge, the view direction as
// two angles, the contrast in force and the time of the last view. Empty with no
// volume.
QString ReadoutText(const CSpectrumRenderer& renderer);
