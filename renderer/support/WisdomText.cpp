// The check is a tokenizer (parentheses, and runs of anything else between
// whitespace) and a walk over the tokens that knows the shape of the preamble and of
// an entry. Every number is bounded in its digits before it is read, so no field can
// overflow here or in FFTW, and the flags are checked against the widths of the
// bit-fields FFTW stores them in (20, 20 and 9 bits), whose overflow it asserts on.

#include "renderer/support/WisdomText.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr std::size_t kLongestSolverName = 64; // FFTW's own buffer for it
constexpr std::size_t kLongestHex = 8;
constexpr std::size_t kLongestSolverId = 6;
constexpr std::uint32_t kFlagsLimit = std::uint32_t{1} << 20;
constexpr std::uint32_t kTimeLimitLimit = std::uint32_t{1} << 9;

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class Tokens {
public:
    explicit Tokens(std::string_view text) : m_text(text) {}

    // The next token, or an empty view at the end of the text.
    std::string_view Next() {
        while (m_at < m_text.size() && IsSpace(m_text[m_at])) {
            ++m_at;
        }
        const std::size_t start = m_at;
        if (m_at < m_text.size() && (m_text[m_at] == '(' || m_text[m_at] == ')')) {
            ++m_at;
        } else {
            while (m_at < m_text.size() && !IsSpace(m_text[m_at]) && m_text[m_at] != '(' &&
                   m_text[m_at] != ')') {
                ++m_at;
            }
        }
        return m_text.substr(start, m_at - start);
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

bool AllOf(std::string_view text, bool (*accept)(char)) {
    return std::all_of(text.begin(), text.end(), accept);
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

bool IsDecimalDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || IsDecimalDigit(c) || c == '_';
}

bool IsVersionChar(char c) {
    return IsNameChar(c) || c == '.' || c == '-';
}

// "#x" and 1 to 8 lower-case hex digits; the value through `value`.
bool ReadHex(std::string_view token, std::uint32_t& value) {
    if (token.size() < 3 || token.size() > 2 + kLongestHex || token.substr(0, 2) != "#x" ||
        !AllOf(token.substr(2), IsHexDigit)) {
        return false;
    }
    value = 0;
    for (const char c : token.substr(2)) {
        const auto digit = static_cast<std::uint32_t>(c <= '9' ? c - '0' : c - 'a' + 10);
        value = value * 16 + digit;
    }
    return true;
}

std::string Shorten(std::string_view token) {
    constexpr std::size_t kShown = 24;
    return token.size() <= kShown ? std::string(token)
                                  : std::string(token.substr(0, kShown)) + "...";
}

// One entry after its "(": the solver, its id, three flags fields and four words of
// the problem's signature, then ")". Appends the entry's canonical text to `entry`.
std::string ParseEntry(Tokens& tokens, std::string& entry) {
    const std::string_view name = tokens.Next();
    if (name.empty() || name.size() > kLongestSolverName || !AllOf(name, IsNameChar)) {
        return "bad solver name \"" + Shorten(name) + "\"";
    }
    const std::string_view id = tokens.Next();
    if (id.empty() || id.size() > kLongestSolverId || !AllOf(id, IsDecimalDigit)) {
        return "bad solver number \"" + Shorten(id) + "\"";
    }
    entry.assign(1, '(');
    entry.append(name).append(" ").append(id);
    for (int field = 0; field < 7; ++field) {
        const std::string_view token = tokens.Next();
        std::uint32_t value = 0;
        if (!ReadHex(token, value)) {
            return "bad number \"" + Shorten(token) + "\"";
        }
        const bool outOfRange =
            (field < 2 && value >= kFlagsLimit) || (field == 2 && value >= kTimeLimitLimit);
        if (outOfRange) {
            return "flags field " + std::string(token) + " is out of range";
        }
        entry.append(" ").append(token);
    }
    if (tokens.Next() != ")") {
        return "an entry does not end after its nine fields";
    }
    entry.append(")");
    return {};
}

} // namespace

std::string ParseWisdom(std::string_view text, WisdomText& wisdom) {
    wisdom = WisdomText{};
    Tokens tokens(text);
    if (tokens.Next() != "(") {
        return "it does not start with \"(\"";
    }
    const std::string_view version = tokens.Next();
    if (version.size() < 6 || version.size() > 64 || version.substr(0, 5) != "fftw-" ||
        !AllOf(version, IsVersionChar)) {
        return "it does not name an FFTW version";
    }
    if (tokens.Next() != "fftwf_wisdom") {
        return "it is not single-precision FFTW wisdom";
    }
    wisdom.preamble.append(version).append(" fftwf_wisdom");
    for (int word = 0; word < 4; ++word) {
        const std::string_view token = tokens.Next();
        std::uint32_t value = 0;
        if (!ReadHex(token, value)) {
            return "bad checksum \"" + Shorten(token) + "\"";
        }
        wisdom.preamble.append(" ").append(token);
    }
    for (;;) {
        const std::string_view token = tokens.Next();
        if (token == ")") {
            break;
        }
        if (token != "(") {
            return token.empty() ? "it ends before its last \")\""
                                 : "unexpected \"" + Shorten(token) + "\"";
        }
        if (wisdom.entries.size() == kMostWisdomEntries) {
            return "it has more than " + std::to_string(kMostWisdomEntries) + " entries";
        }
        std::string entry;
        if (std::string problem = ParseEntry(tokens, entry); !problem.empty()) {
            return "entry " + std::to_string(wisdom.entries.size() + 1) + ": " + problem;
        }
        wisdom.entries.push_back(std::move(entry));
    }
    if (!tokens.Next().empty()) {
        return "text follows its last \")\"";
    }
    std::sort(wisdom.entries.begin(), wisdom.entries.end());
    wisdom.entries.erase(std::unique(wisdom.entries.begin(), wisdom.entries.end()),
                         wisdom.entries.end());
    return {};
}

std::string FormatWisdom(const WisdomText& wisdom) {
    std::string text = "(" + wisdom.preamble + "\n";
    for (const std::string& entry : wisdom.entries) {
        text.append("  ").append(entry).append("\n");
    }
    text.append(")\n");
    return text;
}
