#include "cli/BatchRender.h"

#include "OrvaneVersion.h"
#include "cli/BackgroundJobs.h"
#include "cli/FrameImage.h"
#include "renderer/FrameRender.h"
#include "cli/FrameViews.h"
#include "cli/ImageFormat.h"
#include "cli/JsonText.h"
#include "cli/ProgressLine.h"
#include "cli/ViewsFile.h"
#include "import/OpenVolumeSource.h"
#include "output/ImageEncoders.h"
#include "output/OutputSet.h"
#include "output/OutputTarget.h"
#include "output/TiffEncoder.h"
#include "renderer/SpectrumRenderer.h"
#include "renderer/VolumeLoadError.h"
#include "renderer/support/WisdomLocation.h"
#include "util/DisplayText.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

const char* const kSoftware = "orvane-render " ORVANE_VERSION_STRING;

// One file of the run; its bytes are filled by an encoder thread and written by the
// output set at the end.
struct PlannedOutput {
    std::filesystem::path path; // "-" for standard output
    ImageFormat format = ImageFormat::GreyPng;
    int frame = 0;
    std::vector<std::uint8_t> bytes;
    double encodeMilliseconds = 0.0;
    // Its index in the output set; none for standard output.
    std::optional<std::size_t> file;
};

// What a frame was rendered with, for its text chunk and its JSON line.
struct FrameRecord {
    double renderMilliseconds = 0.0;
    DisplayContrast contrast;
    std::int32_t exposureShift = 0; // the exponent in force, steps included
    std::int32_t chosenExposureShift = 0;
};

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

std::string DescribeContrast(const FrameRecord& record) {
    std::string text;
    if (record.contrast.windowed) {
        text = "window " + ShortestNumber(record.contrast.window.minimum) + "," +
               ShortestNumber(record.contrast.window.maximum);
    } else {
        text = "exposure shift " + std::to_string(record.exposureShift);
        const std::int32_t brighter = record.chosenExposureShift - record.exposureShift;
        if (brighter != 0) {
            text += " (the first image's " + std::to_string(record.chosenExposureShift) + ", " +
                    std::to_string(std::abs(brighter)) +
                    (std::abs(brighter) == 1 ? " step " : " steps ") +
                    (brighter > 0 ? "brighter)" : "darker)");
        }
    }
    return record.contrast.invert ? text + ", inverted" : text;
}

std::string ContrastAsJson(const FrameRecord& record) {
    std::string json = record.contrast.windowed
                           ? "\"window\":[" + ShortestNumber(record.contrast.window.minimum) + "," +
                                 ShortestNumber(record.contrast.window.maximum) + "]"
                           : "\"exposure\":" + std::to_string(record.exposureShift);
    return json + ",\"invert\":" + (record.contrast.invert ? "true" : "false");
}

std::string AsciiOnly(const std::string& text) {
    std::string ascii = text;
    std::replace_if(
        ascii.begin(), ascii.end(),
        [](char c) {
            return static_cast<unsigned char>(c) >= 0x80 || static_cast<unsigned char>(c) < 0x20;
        },
        '?');
    return ascii;
}

const char* FormatName(ImageFormat format) {
    switch (format) {
    case ImageFormat::GreyPng:
        return "png";
    case ImageFormat::FloatTiff:
        return "tiff";
    case ImageFormat::RawFloat32:
        break;
    }
    return "f32";
}

std::vector<std::uint8_t> Encode(const PlannedOutput& output, const FrameImage& image,
                                 const std::string& source, const FrameView& view,
                                 const FrameRecord& record) {
    switch (output.format) {
    case ImageFormat::GreyPng:
        return EncodeGreyPng(image.grey, image.width, image.height,
                             {{"Software", kSoftware},
                              {"Source", ValidUtf8(source)},
                              {"View", DescribeView(view)},
                              {"Contrast", DescribeContrast(record)}},
                             image.pixelMillimetres);
    case ImageFormat::FloatTiff:
        return EncodeFloatTiff(image.real, image.width, image.height,
                               AsciiOnly(source) + "; " + DescribeView(view) +
                                   "; real parts of the slice",
                               kSoftware, image.pixelMillimetres);
    case ImageFormat::RawFloat32:
        break;
    }
    return EncodeFloat32(image.real);
}

// The files of every frame, in frame order. A series numbers them, even a series of
// one, so that a script finds them by the same rule whatever the count.
std::vector<PlannedOutput> PlanOutputs(const RenderOptions& options, int frames,
                                       ImageFormat imageFormat) {
    std::vector<PlannedOutput> outputs;
    const bool series = options.turntable || options.viewsFile;
    const auto name = [frames, series](const std::string& given, int frame) {
        return series ? NumberedName(given, frame, frames) : std::filesystem::path(given);
    };
    for (int frame = 0; frame < frames; ++frame) {
        PlannedOutput image;
        image.path = name(options.output, frame);
        image.format = imageFormat;
        image.frame = frame;
        outputs.push_back(std::move(image));
        if (options.rawOut) {
            PlannedOutput raw;
            raw.path = name(*options.rawOut, frame);
            raw.format = ImageFormat::RawFloat32;
            raw.frame = frame;
            outputs.push_back(std::move(raw));
        }
    }
    return outputs;
}

// Encoding a PNG costs a few times a view, so a few threads keep up with the renderer
// without taking many of its cores.
// Files written and flushed at once: a disk flushes several in about the time of one,
// and a writer waiting for its flush takes no processor time.
constexpr int kWriterThreads = 8;

int EncoderThreads() {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(cores / 4, 1, 4);
}

void WriteToStandardOutput(const std::vector<std::uint8_t>& bytes) {
    try {
        WriteAll(STDOUT_FILENO, bytes);
    } catch (const std::system_error& error) {
        throw std::runtime_error("standard output cannot be written: " + error.code().message());
    }
}

// Refuses a run that would write more files than one run may.
void CheckFileCount(const RenderOptions& options, int frames) {
    const int filesPerFrame = options.rawOut ? 2 : 1;
    if (frames * filesPerFrame > kMaxOutputFiles) {
        throw std::runtime_error(std::to_string(frames) + " views with --raw make " +
                                 std::to_string(frames * filesPerFrame) + " files, more than the " +
                                 std::to_string(kMaxOutputFiles) + " one run writes");
    }
}

// The inputs and every output but standard output, so that the set checks them against
// each other before anything is rendered; each output's writer hands over its bytes.
void RegisterFiles(OutputSet& files, const RenderOptions& options,
                   std::vector<PlannedOutput>& outputs) {
    files.AddInput(options.volume);
    if (options.viewsFile && *options.viewsFile != "-") {
        files.AddInput(*options.viewsFile);
    }
    for (PlannedOutput& output : outputs) {
        if (output.path != "-") {
            output.file = files.Add(output.path, [&output](int fd) {
                WriteAll(fd, output.bytes);
                std::vector<std::uint8_t>().swap(output.bytes);
            });
        }
    }
}

// The renderer with the run's settings, `volume` loaded into it.
CSpectrumRenderer& LoadRenderer(const RenderOptions& options, CubeSource& volume,
                                ProgressLine& progress) {
    CSpectrumRenderer& renderer = g_renderer;
    renderer.SetWisdomPath(DefaultWisdomPath());
    renderer.SetSourceOpener(OpenVolumeSource);
    renderer.ApplySettings(RendererSettingsOf(options));
    progress.StartTicker(
        "orvane-render: loading " +
        EscapedForDisplay(std::filesystem::path(options.volume).filename().string()));
    renderer.OpenVolume(volume);
    progress.StopTicker();
    progress.Clear();
    // What reading found (voxels read as 0, say) is only known now, and said once.
    if (const std::string note = volume.ReadNote(); !note.empty()) {
        std::cerr << "orvane-render: " << QuotedFileName(volume.Path()) << ": " << note << "\n";
    }
    return renderer;
}

void ApplyContrastOptions(CSpectrumRenderer& renderer, const RenderOptions& options) {
    renderer.SetInvert(options.invert);
    if (options.window) {
        renderer.SetDisplayWindow(*options.window);
    }
    if (options.exposureStep != 0) {
        renderer.StepExposure(options.exposureStep);
    }
}

// Renders every frame in turn and hands its outputs to the encoders, which fill them
// while the next frame renders, and then to the writers, which write each file of
// `files` to its temporary and flush it; returns what each frame was rendered with.
std::vector<FrameRecord> RenderFrames(CSpectrumRenderer& renderer, const RenderOptions& options,
                                      const std::vector<FrameView>& views,
                                      std::vector<PlannedOutput>& outputs, OutputSet& files,
                                      ProgressLine& progress) {
    // Whether the load's first image chose the exposure (it was bright enough) or every
    // frame chooses it again (RenderFrame).
    const bool exposureChosen = g_exposureShift != 0;
    const std::int32_t chosenExposure = g_exposureShift;
    ApplyContrastOptions(renderer, options);
    const bool needsGrey = std::any_of(outputs.begin(), outputs.end(), [](const PlannedOutput& o) {
        return o.format == ImageFormat::GreyPng;
    });
    const bool needsReal = std::any_of(outputs.begin(), outputs.end(), [](const PlannedOutput& o) {
        return o.format != ImageFormat::GreyPng;
    });
    const std::string source = std::filesystem::path(options.volume).filename().string();
    const int frames = static_cast<int>(views.size());

    std::vector<FrameRecord> records(views.size());
    // Declared first so that it outlives the encoders, which hand it their files.
    BackgroundJobs writing(kWriterThreads, static_cast<std::size_t>(kMaxOutputFiles));
    const int encoders = EncoderThreads();
    BackgroundJobs encoding(encoders, static_cast<std::size_t>(2 * encoders));
    auto nextOutput = outputs.begin();
    for (int frame = 0; frame < frames; ++frame) {
        const FrameView& view = views[static_cast<std::size_t>(frame)];
        FrameRecord& record = records[static_cast<std::size_t>(frame)];
        const auto start = std::chrono::steady_clock::now();
        RenderFrame(renderer, view, exposureChosen);
        if (frame == 0 && options.autoContrast) {
            renderer.AutoContrast(); // one window for every frame, from the first
        }
        record.renderMilliseconds = MillisecondsSince(start);
        record.contrast = renderer.Contrast();
        record.chosenExposureShift = exposureChosen ? chosenExposure : g_exposureShift;
        record.exposureShift = record.chosenExposureShift + record.contrast.exposureSteps;
        auto image =
            std::make_shared<const FrameImage>(CopyFrameImage(renderer, needsGrey, needsReal));
        for (; nextOutput != outputs.end() && nextOutput->frame == frame; ++nextOutput) {
            PlannedOutput& output = *nextOutput;
            encoding.Submit([&output, image, &source, &view, &record, &files, &writing] {
                const auto encodeStart = std::chrono::steady_clock::now();
                try {
                    output.bytes = Encode(output, *image, source, view, record);
                } catch (const std::runtime_error& error) {
                    throw OutputError(Quoted(output.path) + " cannot be written: " + error.what());
                }
                output.encodeMilliseconds = MillisecondsSince(encodeStart);
                if (output.file) {
                    writing.Submit([&files, index = *output.file] { files.WriteNow(index); });
                }
            });
        }
        progress.Frames(frame + 1, frames);
    }
    encoding.Wait();
    writing.Wait();
    return records;
}

// Puts every file in place at once (each written already, see RenderFrames). Standard
// output (an image, or the JSON lines of `writeJson`) is written once the files are
// complete and before they replace anything, so that a run whose standard output fails
// leaves no file behind.
void WriteFiles(OutputSet& files, const std::vector<PlannedOutput>& outputs, ProgressLine& progress,
                const std::function<void()>& writeJson) {
    progress.Clear();
    progress.StartTicker("orvane-render: writing " + std::to_string(outputs.size()) +
                         (outputs.size() == 1 ? " file" : " files"));
    files.Commit([&] {
        for (const PlannedOutput& output : outputs) {
            if (output.path == "-") {
                WriteToStandardOutput(output.bytes);
            }
        }
        writeJson();
    });
    progress.StopTicker();
    progress.Clear();
}

void WriteJsonLines(std::ostream& json, const std::vector<PlannedOutput>& outputs,
                    const std::vector<FrameView>& views, const std::vector<FrameRecord>& records) {
    for (const PlannedOutput& output : outputs) {
        const FrameRecord& record = records[static_cast<std::size_t>(output.frame)];
        json << "{\"path\":" << JsonString(output.path.string()) << ",\"format\":\""
             << FormatName(output.format) << "\",\"frame\":" << output.frame
             << ",\"view\":" << ViewAsJson(views[static_cast<std::size_t>(output.frame)]) << ","
             << ContrastAsJson(record)
             << ",\"render_ms\":" << JsonMilliseconds(record.renderMilliseconds)
             << ",\"encode_ms\":" << JsonMilliseconds(output.encodeMilliseconds) << "}\n";
    }
    json.flush();
    if (!json) {
        throw std::runtime_error("standard output cannot be written");
    }
}

} // namespace

void RenderBatch(const RenderOptions& options, std::ostream& json) {
    // The volume's header first: a file that is no volume is the first thing to say.
    const std::unique_ptr<CubeSource> volume =
        OpenVolumeSource(options.volume, options.volumeChoice);
    std::vector<ViewPair> lines;
    if (options.viewsFile) {
        lines = ReadViewsFile(*options.viewsFile, options.angles ? "yaw,pitch" : "DX,DY");
    }
    const std::vector<FrameView> views = PlanFrameViews(options, lines);
    const int frames = static_cast<int>(views.size());
    CheckFileCount(options, frames);

    // The outputs are checked against each other and the inputs before anything is
    // rendered; each is filled by its encoder, written to its temporary and flushed by a
    // writer while the next frames render, and all are put in place together.
    const std::optional<ImageFormat> imageFormat = OutputFormatOf(options.output);
    std::vector<PlannedOutput> outputs =
        PlanOutputs(options, frames, imageFormat.value_or(ImageFormat::GreyPng));
    OutputSet files;
    RegisterFiles(files, options, outputs);
    // After the collisions: "-o IN.dat" is first of all the volume itself.
    if (!imageFormat) {
        throw UsageError("-o needs a name ending in .png, .tif, .tiff or .f32, not \"" +
                         options.output + "\"");
    }

    ProgressLine progress(!options.quiet && ProgressLine::StandardErrorIsTerminal());
    CSpectrumRenderer& renderer = LoadRenderer(options, *volume, progress);
    const std::vector<FrameRecord> records =
        RenderFrames(renderer, options, views, outputs, files, progress);
    WriteFiles(files, outputs, progress, [&] {
        if (options.json) {
            WriteJsonLines(json, outputs, views, records);
        }
    });
}
