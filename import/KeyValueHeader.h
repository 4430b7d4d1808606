#pragma once

// The key/value text headers that NRRD ("key: value") and MetaImage ("Key = Value")
// have in common: fields looked up by their lower-case key, a detached data file named
// relative to the header, and data that are the last bytes of their file.

#include "import/VoxelType.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class KeyValueHeader {
public:
    explicit KeyValueHeader(std::filesystem::path path) : m_path(std::move(path)) {}

    // The header file, as messages name it.
    const std::filesystem::path& Path() const noexcept { return m_path; }

    // Splits `line` at the first `separator` into a key (trimmed, in lower case) and a
    // value (trimmed) and keeps them, a later line winning; false, keeping nothing, when
    // there is no separator. Returns the key in `key` when it is not null.
    bool AddLine(std::string_view line, std::string_view separator, std::string* key = nullptr);
    bool Has(const char* key) const { return m_fields.count(key) != 0; }
    // The value of the first of `keys` that is present (spellings of one field), or null.
    const std::string* Find(std::initializer_list<const char*> keys) const;
    // The value of `key`; throws VolumeLoadError naming the file, followed by `missing`,
    // when there is none.
    const std::string& Require(const char* key, const std::string& missing) const;

    // Throws VolumeLoadError: the file's quoted name followed by `problem`.
    [[noreturn]] void Refuse(const std::string& problem) const;

    // The number of axes in `text`, 1 to 4; throws VolumeLoadError otherwise.
    std::size_t AxisCount(const std::string& text) const;
    // Throws VolumeLoadError when there is not one size per axis.
    void CheckSizeCount(std::size_t sizes, std::size_t axes) const;
    // The voxel type that `names` gives `name` (in lower case when `anyCase`); throws
    // VolumeLoadError when it has none.
    VoxelType TypeOf(const std::map<std::string, VoxelType>& names, const std::string& name,
                     bool anyCase) const;
    // The data file a header names: one file, relative to the header's folder unless
    // absolute. Throws VolumeLoadError when `name` is a list or several words.
    std::filesystem::path DetachedDataFile(const std::string& name) const;

private:
    std::filesystem::path m_path;
    std::map<std::string, std::string> m_fields;
};

// Where `bytes` bytes of data that end `dataFile` start (a skip of -1); 0 when the file
// is shorter or its size cannot be known (reading then says what is wrong with it).
std::uint64_t TrailingDataOffset(const std::filesystem::path& dataFile, std::uint64_t bytes);
