// The bytes of a whole file for readers that parse a file in place: read once
// into a buffer of their own that is never zeroed first (pipes and special
// files that report no size are read to their end).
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
    std::unique_ptr<char[]> FOwned;
};
