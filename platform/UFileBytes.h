// The bytes of a whole file for readers that parse a file in place: mapped
// read-only when the file allows it (no copy, no zeroed buffer), read into
// memory otherwise (pipes, special files).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class TFileBytes {
public:
    // Raises "Can not open file "<path>"" or "Can not read file "<path>"".
    static std::shared_ptr<const TFileBytes> Open(const std::string& path);
    ~TFileBytes();
    TFileBytes(const TFileBytes&) = delete;
    TFileBytes& operator=(const TFileBytes&) = delete;

    std::string_view View() const { return {FData, FSize}; }

private:
    TFileBytes() = default;
    const char* FData = "";
    size_t FSize = 0;
    void* FMap = nullptr; // the mapping, when the bytes are mapped
    std::string FCopy;    // the bytes, when they were read
};
