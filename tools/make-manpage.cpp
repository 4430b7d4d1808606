// make-manpage PROGRAM TEMPLATE OUT
//
// Writes a manual page whose synopsis, options and their texts come from what PROGRAM
// prints for --help, so that the page cannot disagree with the program. The help is read
// as the programs lay it out: a usage block ("usage: NAME ...", more lines for the same
// synopsis indented, more synopses starting with NAME again), then blank-line separated
// blocks. A block whose first line is unindented and ends in ':' is a section of
// entries: an entry starts two columns in with an option (or an argument), its text
// follows after two or more spaces, or after one where it starts in the column that the
// texts continued on lines below start in, or on the lines below, indented further. Any
// other block is a paragraph of the description.
//
// TEMPLATE is a roff page by hand, for what --help does not say (settings, files, exit
// statuses); lines ".\" @synopsis", ".\" @description" and ".\" @options" are replaced
// by the generated parts. Fails, writing nothing, when the help has no options or the
// template lacks a marker.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Entry {
    std::string spec; // "-o OUT", "-h, --help", "file"
    std::string text;
};

struct Section {
    std::string title;
    std::vector<std::string> paragraphs; // before its entries
    std::vector<Entry> entries;
};

struct Help {
    std::vector<std::string> synopses; // what follows the program's name
    std::vector<std::string> description;
    std::vector<Section> sections;
};

// PROGRAM --help, all of its standard output; throws unless it exits with 0.
std::string RunHelp(const std::string& program) {
    int ends[2];
    if (::pipe(ends) != 0) {
        throw std::runtime_error("cannot make a pipe");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string flag = "--help";
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0) {
        ::close(ends[0]);
        throw std::runtime_error("cannot run " + program);
    }
    std::string out;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(ends[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        out.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(program + " --help did not exit with 0");
    }
    return out;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::size_t Indent(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

void AppendWords(std::string& to, const std::string& words) {
    if (words.empty()) {
        return;
    }
    if (!to.empty()) {
        to += ' ';
    }
    to += words;
}

// The line without a leading "usage:" in any case.
std::string WithoutUsageWord(const std::string& line) {
    const std::string lower = [&] {
        std::string copy = line.substr(0, 6);
        for (char& c : copy) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return copy;
    }();
    return lower == "usage:" ? line.substr(6) : line;
}

// The usage block: each synopsis is what follows `name` where a line names it.
std::vector<std::string> ReadSynopses(const std::vector<std::string>& block,
                                      const std::string& name) {
    std::vector<std::string> synopses;
    for (const std::string& line : block) {
        std::string rest = WithoutUsageWord(line);
        rest.erase(0, Indent(rest));
        if (rest.rfind(name, 0) == 0 && (rest.size() == name.size() || rest[name.size()] == ' ')) {
            synopses.push_back(rest.substr(std::min(rest.size(), name.size() + 1)));
        } else if (!synopses.empty()) {
            AppendWords(synopses.back(), rest);
        } else {
            throw std::runtime_error("the usage does not start with the program's name");
        }
    }
    return synopses;
}

// Where the text of an entry that starts `indent` in begins: after the first gap of two
// spaces, or at `column` when a single space stands before it there and earlier.
std::size_t TextStart(const std::string& line, std::size_t indent, std::size_t column) {
    std::size_t gap = line.find("  ", indent);
    if (column < line.size() && column > indent + 1 && line[column - 1] == ' ' &&
        line[column] != ' ' && (gap == std::string::npos || column < gap)) {
        return column;
    }
    return gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
}

// The indent that continued entry texts share most often: the help's text column. The
// usage block, first, has indents of its own.
std::size_t TextColumn(const std::vector<std::vector<std::string>>& blocks) {
    std::vector<std::size_t> counts;
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        for (const std::string& line : blocks[i]) {
            const std::size_t indent = Indent(line);
            if (indent >= 4) {
                counts.resize(std::max(counts.size(), indent + 1));
                ++counts[indent];
            }
        }
    }
    const auto most = std::max_element(counts.begin(), counts.end());
    return most == counts.end() || *most == 0 ? std::string::npos
                                              : static_cast<std::size_t>(most - counts.begin());
}

Section ReadSection(const std::vector<std::string>& block, std::size_t column) {
    Section section;
    section.title = block.front().substr(0, block.front().size() - 1);
    std::size_t entryIndent = std::string::npos;
    for (std::size_t i = 1; i < block.size(); ++i) {
        const std::string& line = block[i];
        const std::size_t indent = Indent(line);
        const bool continues = !section.entries.empty() && indent > entryIndent + 1;
        if (continues) {
            AppendWords(section.entries.back().text, line.substr(indent));
            continue;
        }
        if (indent == 0) {
            if (!section.entries.empty()) {
                throw std::runtime_error("text after the entries of \"" + section.title + "\"");
            }
            AppendWords(section.paragraphs.emplace_back(), line);
            continue;
        }
        entryIndent = indent;
        const std::size_t text = TextStart(line, indent, column);
        Entry entry;
        entry.spec = line.substr(indent, text == std::string::npos ? text : text - indent);
        while (!entry.spec.empty() && entry.spec.back() == ' ') {
            entry.spec.pop_back();
        }
        if (text != std::string::npos) {
            entry.text = line.substr(text);
        }
        section.entries.push_back(entry);
    }
    return section;
}

Help ReadHelp(const std::string& text, const std::string& name) {
    std::vector<std::vector<std::string>> blocks(1);
    for (const std::string& line : Lines(text)) {
        if (line.empty()) {
            if (!blocks.back().empty()) {
                blocks.emplace_back();
            }
        } else {
            blocks.back().push_back(line);
        }
    }
    if (blocks.back().empty()) {
        blocks.pop_back();
    }
    if (blocks.empty()) {
        throw std::runtime_error("the help is empty");
    }
    const std::size_t column = TextColumn(blocks);
    Help help;
    help.synopses = ReadSynopses(blocks.front(), name);
    for (std::size_t i = 1; i < blocks.size(); ++i) {
        const std::vector<std::string>& block = blocks[i];
        if (Indent(block.front()) == 0 && block.front().back() == ':') {
            help.sections.push_back(ReadSection(block, column));
        } else {
            std::string paragraph;
            for (const std::string& line : block) {
                AppendWords(paragraph, line.substr(Indent(line)));
            }
            help.description.push_back(paragraph);
        }
    }
    return help;
}

// Text for roff: backslashes and hyphens escaped (a hyphen in a help text is an
// option's, to be typed as it stands), and no line starting with a control character.
std::string Roff(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
    }
    if (!out.empty() && (out.front() == '.' || out.front() == '\'')) {
        out.insert(0, "\\&");
    }
    return out;
}

// Options in bold, their values in italics; the comma between names stays plain.
std::string RoffSpec(const std::string& spec) {
    std::string out;
    std::istringstream words(spec);
    for (std::string word; words >> word;) {
        std::string comma;
        if (word.size() > 1 && word.back() == ',') {
            comma = ",";
            word.pop_back();
        }
        if (!out.empty()) {
            out += ' ';
        }
        out += (word.front() == '-' ? "\\fB" : "\\fI") + Roff(word) + "\\fR" + comma;
    }
    return out;
}

std::string RoffSynopsis(const Help& help, const std::string& name) {
    std::string out;
    for (const std::string& synopsis : help.synopses) {
        out += ".SY " + name + "\n" + Roff(synopsis) + "\n.YS\n";
    }
    return out;
}

std::string RoffDescription(const Help& help) {
    std::string out;
    for (std::size_t i = 0; i < help.description.size(); ++i) {
        out += (i == 0 ? "" : ".PP\n") + Roff(help.description[i]) + "\n";
    }
    return out;
}

std::string RoffOptions(const Help& help) {
    std::string out;
    for (const Section& section : help.sections) {
        // Under OPTIONS a section called options needs no heading of its own.
        if (section.title != "Options") {
            out += ".SS " + Roff(section.title) + "\n";
        }
        for (const std::string& paragraph : section.paragraphs) {
            out += Roff(paragraph) + "\n";
        }
        for (const Entry& entry : section.entries) {
            out += ".TP\n" + RoffSpec(entry.spec) + "\n" + Roff(entry.text) + "\n";
        }
    }
    return out;
}

std::size_t CountEntries(const Help& help) {
    std::size_t count = 0;
    for (const Section& section : help.sections) {
        count += section.entries.size();
    }
    return count;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string FillTemplate(const std::string& page, const Help& help, const std::string& name) {
    const std::pair<std::string, std::string> parts[] = {
        {".\\\" @synopsis\n", RoffSynopsis(help, name)},
        {".\\\" @description\n", RoffDescription(help)},
        {".\\\" @options\n", RoffOptions(help)},
    };
    std::string out = page;
    for (const auto& [marker, generated] : parts) {
        const std::size_t at = out.find(marker);
        if (at == std::string::npos) {
            throw std::runtime_error("the template has no line " +
                                     marker.substr(0, marker.size() - 1));
        }
        out.replace(at, marker.size(), generated);
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: make-manpage PROGRAM TEMPLATE OUT\n";
        return 2;
    }
    const std::string program = argv[1];
    const std::string name = program.substr(program.find_last_of('/') + 1);
    try {
        const Help help = ReadHelp(RunHelp(program), name);
        if (CountEntries(help) == 0) {
            throw std::runtime_error(program + " --help lists no options");
        }
        const std::string page = FillTemplate(ReadFile(argv[2]), help, name);
        const std::string out = argv[3];
        const std::string part = out + ".part";
        {
            std::ofstream file(part, std::ios::binary | std::ios::trunc);
            file << page;
            if (!file.flush()) {
                throw std::runtime_error("cannot write " + part);
            }
        }
        if (std::rename(part.c_str(), out.c_str()) != 0) {
            throw std::runtime_error("cannot write " + out);
        }
    } catch (const std::exception& error) {
        std::cerr << "make-manpage: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
