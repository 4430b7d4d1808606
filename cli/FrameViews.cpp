/*
 * Plans the views of a run from its options and describes a view in words or as JSON. Planning
 * copies one start view, made of the preset and the drags, then adds a last drag step or sets
 * angles on each copy. Both descriptions test the angles first and ignore the rest when they are
 * set, and both write their numbers through the same round-trip form.
 */
#include "cli/FrameViews.h"

#include <array>
#include <charconv>

std::vector<FrameView> PlanFrameViews(const RenderOptions& options,
                                      const std::vector<ViewPair>& lines) {
    const FrameView start{options.view, options.drags, std::nullopt};
    std::vector<FrameView> frames;
    if (options.turntable) {
        const int count = options.turntable->frames;
        const bool aboutY = options.turntable->axis == Turntable::Axis::Y;
        for (int k = 0; k < count; ++k) {
            // Worked out from k in double and narrowed once, so rounding does not build up over
            // the frames: with 8 frames, k = 3 gives 360.0 * 3 / 8 = 135. Frame 0 still gets a
            // step, of 0 degrees.
            const auto degrees = static_cast<float>(360.0 * k / count);
            FrameView frame = start;
            frame.drags.push_back(aboutY ? DragStep{degrees, 0.0f} : DragStep{0.0f, degrees});
            frames.push_back(std::move(frame));
        }
    } else if (options.viewsFile) {
        for (const ViewPair& line : lines) {
            FrameView frame = start;
            if (options.angles) {
                frame.angles = line;
            } else {
                frame.drags.push_back(DragStep{line.first, line.second});
            }
            frames.push_back(std::move(frame));
        }
    } else {
        frames.push_back(start);
    }
    return frames;
}

std::string ShortestNumber(float value) {
    // The shortest form of a float fits well within 32 characters.
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0");
}

std::string DescribeView(const FrameView& view) {
    if (view.angles) {
        return "yaw " + ShortestNumber(view.angles->first) + ", pitch " +
               ShortestNumber(view.angles->second);
    }
    std::string text;
    if (view.preset) {
        text.append("view ").append(ViewPresetName(*view.preset));
    }
    if (!view.drags.empty()) {
        text += text.empty() ? "drags" : ", drags";
        for (const DragStep& step : view.drags) {
            text.append(" ").append(ShortestNumber(step.dx));
            text.append(",").append(ShortestNumber(step.dy));
        }
    }
    return text.empty() ? "default view" : text;
}

std::string ViewAsJson(const FrameView& view) {
    if (view.angles) {
        return "{\"yaw\":" + ShortestNumber(view.angles->first) +
               ",\"pitch\":" + ShortestNumber(view.angles->second) + "}";
    }
    std::string json = "{";
    if (view.preset) {
        json += "\"view\":\"" + std::string(ViewPresetName(*view.preset)) + "\",";
    }
    json += "\"drags\":[";
    for (std::size_t i = 0; i < view.drags.size(); ++i) {
        // Later steps open with ",[" so that 10,0 and 0,5 give [10,0],[0,5], and no drags give an
        // empty array.
        json += (i == 0 ? "[" : ",[") + ShortestNumber(view.drags[i].dx) + "," +
                ShortestNumber(view.drags[i].dy) + "]";
    }
    return json + "]}";
}
