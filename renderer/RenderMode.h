#pragma once

// How views are formed from the volume's spectrum: Fast samples the power-of-two
// cube's spectrum trilinearly (the default); Quality samples a padded spectrum of the
// volume with its roll-off divided out through a four-tap kernel, which keeps the
// periodic copies of the volume out of the image.
enum class RenderMode { Fast, Quality };
