// The command line of orvane-render, read with CLI11. CLI11 matches the options and
// splits "--name=value"; the values are read here, with messages that name the
// option and repeat what was given.

#include "cli/RenderOptions.h"

#include "cli/OptionValues.h"
#include "cli/ImageFormat.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

namespace {

constexpr int kMaxThreads = 1024;
// Beyond this many steps every image is black or white whatever the volume.
constexpr int kMaxExposureSteps = 24;

// The strings of one option, every time it was given, in order.
using Values = std::vector<std::string>;

// Builds the exception and leaves the throw to the caller, so that a function such as ParsePreset
// visibly ends there.
std::invalid_argument Refusal(const std::string& message) {
    return std::invalid_argument(message);
}

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

DragStep ParseDrag(const std::string& text) {
    const auto pair = ParseNumberPair(text);
    if (!pair) {
        throw Refusal("--drag needs two numbers as DX,DY, not " + Quoted(text));
    }
    return DragStep{pair->first, pair->second};
}

int ParseThreads(const std::string& text) {
    const auto value = ParseWholeNumber(text, 1, kMaxThreads);
    if (!value) {
        throw Refusal("--threads needs a whole number from 1 to " + std::to_string(kMaxThreads) +
                      ", not " + Quoted(text));
    }
    return *value;
}

Turntable ParseTurntable(const std::string& text) {
    const auto comma = text.find(',');
    // Without a comma, substr(0, npos) is the whole text and the axis falls back to y. "36,x"
    // gives 36 frames about x, while "36," and "36,x,y" leave an axis that matches neither letter
    // and are refused.
    const auto frames =
        ParseWholeNumber(std::string_view(text).substr(0, comma), 1, kMaxOutputFiles);
    const std::string axis = comma == std::string::npos ? "y" : text.substr(comma + 1);
    if (!frames || (axis != "y" && axis != "x")) {
        throw Refusal("--turntable needs a frame count from 1 to " +
                      std::to_string(kMaxOutputFiles) +
                      ", then optionally ,y or ,x for the axis, not " + Quoted(text));
    }
    return Turntable{*frames, axis == "x" ? Turntable::Axis::X : Turntable::Axis::Y};
}

ViewPreset ParsePreset(const std::string& text) {
    if (const auto preset = ViewPresetFromName(text)) {
        return *preset;
    }
    throw Refusal("--view needs one of front, back, left, right, top, bottom, not " + Quoted(text));
}

DisplayWindow ParseWindow(const std::string& text) {
    const auto pair = ParseNumberPair(text);
    if (!pair) {
        throw Refusal("--window needs two numbers as MIN,MAX, not " + Quoted(text));
    }
    // Equal ends are refused too, so "5,5" fails and the window's width is above zero. Neither
    // value can be NaN here, since ParseNumberPair accepts finite numbers only.
    if (!(pair->first < pair->second)) {
        throw Refusal("--window needs MIN below MAX, not " + Quoted(text));
    }
    return DisplayWindow{pair->first, pair->second};
}

int ParseExposureStep(const std::string& text) {
    const auto value = ParseWholeNumber(text, -kMaxExposureSteps, kMaxExposureSteps);
    if (!value) {
        throw Refusal("--exposure-step needs a whole number from " +
                      std::to_string(-kMaxExposureSteps) + " to " +
                      std::to_string(kMaxExposureSteps) + ", not " + Quoted(text));
    }
    return *value;
}

// The value of an option that may be given once; nullopt when it was not given.
std::optional<std::string> OnlyValue(const Values& values, const char* name) {
    if (values.size() > 1) {
        throw Refusal(std::string(name) + " can be given only once");
    }
    // An option given with an empty value comes back as an empty string, which stays distinct from
    // nullopt.
    return values.empty() ? std::nullopt : std::optional(values.front());
}

// The option of `app` that `word` names exactly ("-o", "--drag"), or null.
const CLI::Option* NamedOption(const CLI::App& app, const std::string& word) {
    // A lone "-" stands for a standard stream and is not an option name.
    if (word.size() < 2 || word[0] != '-') {
        return nullptr;
    }
    return app.get_option_no_throw(word);
}

// Value options are registered with expected(1) and flags expect no word, so the upper bound tells
// them apart.
bool TakesValue(const CLI::Option& option) {
    return option.get_expected_max() > 0;
}

// orvane-render has always taken the word after an option as its value, even one
// that starts with a dash ("-o -", "--drag -.5,3"); CLI11 would read some of those
// as options. Joining each value to its option's long name keeps that rule. Also
// gives the messages for a missing value and for a value given to a flag.
std::vector<std::string> JoinValues(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<std::string> joined;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (const CLI::Option* option = NamedOption(app, word); option && TakesValue(*option)) {
            if (i + 1 >= args.size()) {
                throw Refusal(word + " needs a value");
            }
            // Taken whatever it looks like and not examined as an option itself: in "--drag
            // --quiet" the second word becomes the drag's text, which ParseDrag then refuses.
            const std::string& value = args[++i];
            // The "=" form belongs to long names, so "-o" followed by "-" becomes "--output=-".
            // This needs a long name on every option that takes a value; front() would be invalid
            // without one.
            const std::string longName = "--" + option->get_lnames().front();
            if (value.empty()) { // CLI11 reads "--name=" as a missing value
                joined.insert(joined.end(), {longName, value});
            } else {
                joined.push_back(longName + '=');
                joined.back() += value;
            }
            continue;
        }
        // Words that already carry their value, such as "--drag=1,2", are looked up by the part
        // before the "=". Short options are left out, and an unknown name gives null, so those
        // words go on unchanged.
        const auto equals = word.find('=');
        const CLI::Option* option = equals != std::string::npos && word.rfind("--", 0) == 0
                                        ? NamedOption(app, word.substr(0, equals))
                                        : nullptr;
        if (option && !TakesValue(*option)) {
            throw Refusal(word.substr(0, equals) + " takes no value");
        }
        // "--views=" is split into the name and an empty word, the same shape as an empty value
        // given separately, so both spellings meet the same checks later.
        if (option && equals + 1 == word.size()) {
            joined.insert(joined.end(), {word.substr(0, equals), ""});
        } else {
            joined.push_back(word);
        }
    }
    return joined;
}

// Refuses what cannot be done together or does not name a writable format.
void CheckCombinations(const RenderOptions& options) {
    // The volume and the two pairs of mode flags are checked even for --info; the rules on
    // outputs, series and contrast come after its early return and so do not apply to it.
    if (options.volume.empty()) {
        throw Refusal("no volume given");
    }
    if (options.quality && options.fast) {
        throw Refusal("--quality and --fast cannot be combined");
    }
    if (options.ctConversion && options.noCtConversion) {
        throw Refusal("--ct and --no-ct cannot be combined");
    }
    if (options.info) {
        return; // only the volume is looked at
    }
    if (options.output.empty()) {
        throw Refusal("no output given (-o OUT.png)");
    }
    const bool series = options.turntable || options.viewsFile;
    if (options.turntable && options.viewsFile) {
        throw Refusal("--turntable and --views cannot be combined");
    }
    // rawOut is optional, and comparing an empty optional with "-" is false, so these tests need
    // no separate check that --raw was given.
    if (series && (options.output == "-" || options.rawOut == "-")) {
        throw Refusal("standard output (-) takes a single image, not a series of frames");
    }
    if (options.output == "-" && options.rawOut == "-") {
        throw Refusal("-o - and --raw - cannot both write to standard output");
    }
    if (options.json && (options.output == "-" || options.rawOut == "-")) {
        throw Refusal("--json cannot share standard output with an image (-)");
    }
    // With --raw each frame makes two files: 500 frames give 1000 and pass, 501 give 1002 and are
    // refused. The frame count is at most kMaxOutputFiles by now, so doubling it cannot overflow.
    // A views file's frames are not known at this point, so only the turntable is tested.
    if (options.turntable && options.rawOut && 2 * options.turntable->frames > kMaxOutputFiles) {
        throw Refusal("--turntable " + std::to_string(options.turntable->frames) +
                      " with --raw makes " + std::to_string(2 * options.turntable->frames) +
                      " files, more than the " + std::to_string(kMaxOutputFiles) +
                      " one run writes");
    }
    if (options.angles && !options.viewsFile) {
        throw Refusal("--angles needs --views");
    }
    if (options.angles && (options.view || !options.drags.empty())) {
        throw Refusal("--angles gives each view's direction in full; it cannot be combined "
                      "with --view or --drag");
    }
    if (options.window && options.autoContrast) {
        throw Refusal("--window and --auto-contrast cannot be combined");
    }
    if (options.exposureRule && (options.window || options.autoContrast)) {
        throw Refusal("--exposure-rule cannot be combined with --window or --auto-contrast");
    }
    // A step of 0 is the same as none, so "--exposure-step 0" is accepted beside --window.
    if (options.exposureStep != 0 && (options.window || options.autoContrast)) {
        throw Refusal("--exposure-step steps the exposure rule; it cannot be combined with "
                      "--window or --auto-contrast");
    }
}

} // namespace

// Sets the mode, the CT conversion and the first contrast only when an option asks for them;
// otherwise the defaults of RendererSettings stand. It relies on CheckCombinations having refused
// contradictory flags: given both, --quality would win over --fast and --ct over --no-ct.
RendererSettings RendererSettingsOf(const RenderOptions& options) {
    RendererSettings settings;
    if (options.quality || options.fast) {
        settings.mode = options.quality ? RenderMode::Quality : RenderMode::Fast;
    }
    settings.wideField = options.wide;
    // With exactly one of the two flags set, ctConversion alone gives the answer: true for --ct,
    // false for --no-ct.
    if (options.ctConversion || options.noCtConversion) {
        settings.ctConversion = options.ctConversion;
    }
    // Steps of the exposure rule need the rule.
    if (options.exposureRule || options.exposureStep != 0) {
        settings.firstContrast = FirstContrast::ExposureRule;
    }
    settings.fullResolution = options.fullResolution;
    settings.threads = options.threads;
    return settings;
}

// Works in stages: CLI11 gathers the words as plain strings, the strings are converted, and the
// combinations are checked last. A malformed value is therefore reported before a conflict between
// options. Refusals leave as std::invalid_argument, CLI11's own parse errors included.
RenderOptions ParseRenderOptions(const std::vector<std::string>& args) {
    CLI::App app("orvane-render");
    // Called without a name, this removes CLI11's built-in help flag, which would otherwise clash
    // with the "-h,--help" registered below. Help is then an ordinary bool and parsing does not
    // stop at it.
    app.set_help_flag();
    // Unmatched words are kept for the loop after the parse instead of failing inside CLI11.
    app.allow_extras();
    Values outputs;
    Values raws;
    Values drags;
    Values threads;
    Values turntables;
    Values viewsFiles;
    Values presets;
    Values windows;
    Values exposureSteps;
    RenderOptions options;
    // Binds each option to a vector that CLI11 fills during the parse, so the vectors must outlive
    // it. Keeping every occurrence lets OnlyValue notice a repeated option and keeps the drags in
    // the order given.
    const auto valueOption = [&app](const char* names, Values& values) {
        app.add_option(names, values)
            ->expected(1)
            ->allow_extra_args(false) // one word each time, never the volume after it
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    };
    valueOption("-o,--output", outputs);
    valueOption("--raw", raws);
    valueOption("--drag", drags);
    valueOption("--threads", threads);
    valueOption("--turntable", turntables);
    valueOption("--views", viewsFiles);
    valueOption("--view", presets);
    valueOption("--window", windows);
    valueOption("--exposure-step", exposureSteps);
    const auto flag = [&app](const char* names, bool& value) {
        app.add_flag(names, value)->disable_flag_override();
    };
    flag("-h,--help", options.help);
    flag("--version", options.version);
    flag("--angles", options.angles);
    flag("--auto-contrast", options.autoContrast);
    flag("--invert", options.invert);
    flag("--quiet", options.quiet);
    flag("--json", options.json);
    flag("--info", options.info);
    flag("--quality", options.quality);
    flag("--fast", options.fast);
    flag("--no-ct", options.noCtConversion);
    flag("--exposure-rule", options.exposureRule);
    flag("--wide", options.wide);
    flag("--ct", options.ctConversion);
    flag("--full-resolution", options.fullResolution);

    // Has to follow the registrations, because JoinValues looks the names up in app.
    std::vector<std::string> words = JoinValues(app, args);
    std::reverse(words.begin(), words.end()); // CLI11 takes them last first
    try {
        app.parse(words);
    } catch (const CLI::ParseError& error) {
        throw Refusal(error.what());
    }

    // Everything CLI11 did not match, in order: the volume and unknown options.
    for (const std::string& word : app.remaining()) {
        // A lone "-" passes as the volume; any longer word with a leading dash is taken for an
        // unknown option.
        if (word.size() > 1 && word[0] == '-') {
            throw Refusal("unknown option " + word);
        }
        if (!options.volume.empty()) {
            throw Refusal("only one volume can be rendered, " + Quoted(word) + " is one too many");
        }
        options.volume = word;
    }
    // The order is kept because turns about different axes do not commute.
    for (const std::string& drag : drags) {
        options.drags.push_back(ParseDrag(drag));
    }
    for (const std::string& count : threads) {
        // Every count is parsed, so a malformed earlier one is refused even when a later one is
        // valid.
        options.threads = ParseThreads(count); // the last one counts, as it always has
    }
    // A missing -o and an empty one both become "", which CheckCombinations refuses as no output
    // unless --info is set.
    options.output = OnlyValue(outputs, "-o").value_or("");
    options.rawOut = OnlyValue(raws, "--raw");
    if (const auto text = OnlyValue(turntables, "--turntable")) {
        options.turntable = ParseTurntable(*text);
    }
    options.viewsFile = OnlyValue(viewsFiles, "--views");
    // An empty name would still leave the optional set, and the run would count as a series
    // without a file to read.
    if (options.viewsFile && options.viewsFile->empty()) {
        throw Refusal("--views needs a file name, or - for standard input");
    }
    if (const auto text = OnlyValue(presets, "--view")) {
        options.view = ParsePreset(*text);
    }
    if (const auto text = OnlyValue(windows, "--window")) {
        options.window = ParseWindow(*text);
    }
    if (const auto text = OnlyValue(exposureSteps, "--exposure-step")) {
        options.exposureStep = ParseExposureStep(*text);
    }
    // Returns before the combinations are checked, so --help and --version work without a volume
    // or an output. Values have been converted by then, so a malformed one is refused even beside
    // --help.
    if (options.help || options.version) {
        return options;
    }
    CheckCombinations(options);
    return options;
}
