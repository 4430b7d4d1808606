#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// FFTW 3's wisdom as single-precision FFTW exports it:
//
//   (fftw-3.3.10 fftwf_wisdom #x9e7d4dee #xdb14fed1 #x34bf76a4 #xeb6e8fdf
//     (fftwf_codelet_n1fv_64_avx 0 #x11bdd #x11bdd #x0 #x08c23573 #x5da8cb54 ...)
//   )
//
// FFTW's own reader asserts on entries it cannot store (a flags field of 2^20 or more
// ends the process), so text from a file is checked here first and only the form
// written back by FormatWisdom ever reaches FFTW. The entries are kept sorted and
// unique, which also makes two texts with the same plans compare equal.
struct WisdomText {
    // "fftw-3.3.10 fftwf_wisdom #x... #x... #x... #x...": the library and the
    // checksum of its configuration, which FFTW compares itself.
    std::string preamble;
    // One "(solver id #xflags #xflags #xtimelimit #xsig #xsig #xsig #xsig)" each.
    std::vector<std::string> entries;
};

// More entries than any run of this program makes; a file with more is not ours.
inline constexpr std::size_t kMostWisdomEntries = 16384;

// Parses `text` into `wisdom`. Returns an empty string on success, otherwise the
// problem in a few words ("entry 3: flags field #x100000 is out of range"); `wisdom`
// is then unspecified. Accepts exactly the grammar above, with any whitespace between
// tokens, flags below FFTW's field widths and at most 8 hex digits per number.
std::string ParseWisdom(std::string_view text, WisdomText& wisdom);

// The text FFTW's export would give for these entries, in sorted order.
std::string FormatWisdom(const WisdomText& wisdom);
