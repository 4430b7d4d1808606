#pragma once

// The views of one run: a single image, the frames of a turntable, or one frame per
// line of a views file. Each is described by what a single run would be given for it,
// so that every frame can be reproduced alone.

#include "cli/RenderOptions.h"
#include "cli/ViewsFile.h"
#include "renderer/FrameRender.h"

#include <optional>
#include <string>
#include <vector>

// The frames `options` ask for; `lines` are the views file's (empty without one).
// One frame without --turntable or --views. Turntable frame k adds one drag step of
// k × 360 / N degrees after the drags.
std::vector<FrameView> PlanFrameViews(const RenderOptions& options,
                                      const std::vector<ViewPair>& lines);

// A short description for people: "drags -7,12 0,-45", "view top, drags 10,0",
// "yaw 30, pitch -10", "default view". Numbers read back as the same floats.
std::string DescribeView(const FrameView& view);

// The same as a JSON object: {"view":"top","drags":[[10,0]]} or {"yaw":30,"pitch":-10}.
std::string ViewAsJson(const FrameView& view);

// A float in its shortest form that reads back as the same value ("0.1", "-45", "1e+30").
std::string ShortestNumber(float value);
