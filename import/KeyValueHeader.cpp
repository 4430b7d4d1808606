/*
 * Keeps a text header's fields in a map and turns them into checked values, with every failed
 * check ending in Refuse, which throws with the file's name. AddLine must have stored the lines
 * before the lookups can find them. Lookups hand out pointers and references into the map, valid
 * while the header lives, though a later line with the same key changes the text behind them.
 */
#include "import/KeyValueHeader.h"

#include "import/HeaderText.h"
#include "renderer/VolumeLoadError.h"

bool KeyValueHeader::AddLine(std::string_view line, std::string_view separator, std::string* key) {
    const auto at = line.find(separator);
    if (at == std::string_view::npos) {
        return false;
    }
    // Only the first separator splits, so "a: b: c" gives the key "a" and the value "b: c".
    std::string name = ToLower(TrimSpaces(line.substr(0, at)));
    m_fields[name] = std::string(TrimSpaces(line.substr(at + separator.size())));
    // Moved out only now, since the map lookup above still needed the name.
    if (key != nullptr) {
        *key = std::move(name);
    }
    return true;
}

const std::string* KeyValueHeader::Find(std::initializer_list<const char*> keys) const {
    for (const char* key : keys) {
        if (const auto found = m_fields.find(key); found != m_fields.end()) {
            return &found->second;
        }
    }
    return nullptr;
}

const std::string& KeyValueHeader::Require(const char* key, const std::string& missing) const {
    const std::string* value = Find({key});
    if (value == nullptr) {
        // Refuse does not return, so the pointer is not null below.
        Refuse(missing);
    }
    return *value;
}

void KeyValueHeader::Refuse(const std::string& problem) const {
    throw VolumeLoadError(m_path, QuotedFileName(m_path) + " " + problem);
}

std::size_t KeyValueHeader::AxisCount(const std::string& text) const {
    const std::optional<std::int64_t> count = ParseInteger(text);
    if (!count || *count < 1 || *count > 4) {
        Refuse("has " + text + " dimensions (1 to 4 can be read)");
    }
    return static_cast<std::size_t>(*count);
}

void KeyValueHeader::CheckSizeCount(std::size_t sizes, std::size_t axes) const {
    if (sizes != axes) {
        Refuse("has " + std::to_string(sizes) + " sizes for " + std::to_string(axes) +
               " dimensions");
    }
}

VoxelType KeyValueHeader::TypeOf(const std::map<std::string, VoxelType>& names,
                                 const std::string& name, bool anyCase) const {
    // Only the name is lowered, so with anyCase the table's own keys must be in lower case.
    const auto found = names.find(anyCase ? ToLower(name) : name);
    if (found == names.end()) {
        Refuse("holds voxels of type \"" + name +
               "\", which cannot be shown (only scalar integers up to 32 bits and floats)");
    }
    return found->second;
}

std::filesystem::path KeyValueHeader::DetachedDataFile(const std::string& name) const {
    // An empty name splits into no words and is refused here too.
    if (name == "LIST" || SplitWords(name).size() != 1) {
        Refuse("spreads its data over several files, which is not supported");
    }
    std::filesystem::path file(name);
    return file.is_relative() ? m_path.parent_path() / file : file;
}

std::uint64_t TrailingDataOffset(const std::filesystem::path& dataFile, std::uint64_t bytes) {
    std::error_code error;
    const std::uint64_t size = std::filesystem::file_size(dataFile, error);
    // The error is tested first because a failed file_size returns the largest value, which would
    // pass the comparison. A 1000-byte file ending in 600 bytes of data gives 400.
    return !error && size >= bytes ? size - bytes : 0;
}
