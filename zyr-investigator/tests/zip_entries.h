// Reads back what an archive holds, straight from its central directory, so
// tests see the stored fields (method, MS-DOS time, Unix mode) as written.
#pragma once

#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace zyr_test {

// One archive entry: the fields taken from its central directory header, plus its content as read
// through libzip. Directories keep an empty content.
struct ZipEntry {
    std::string name;
    uint16_t method = 0;
    uint16_t dos_time = 0;
    uint16_t dos_date = 0;
    uint8_t made_by_system = 0;  // 3: Unix
    // The upper 16 bits of the external attributes; zero when the writer stored none there.
    uint32_t unix_mode = 0;
    std::string content;
};

// Reads a little-endian value: the bytes 0x50 0x4b give 0x4b50. The caller must keep at + 1 inside
// b.
inline uint16_t le16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
inline uint32_t le32(const std::string& b, size_t at) {
    return le16(b, at) | static_cast<uint32_t>(le16(b, at + 2)) << 16;
}

inline std::vector<ZipEntry> read_zip(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The last end-of-central-directory signature is used, since that record sits at the end of
    // the archive.
    const size_t eocd = bytes.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos) throw std::runtime_error("no end of central directory in " + path.string());
    // The total entry count is at offset 10 and the directory's start offset is at 16. The count
    // is 16 bits wide.
    const uint16_t count = le16(bytes, eocd + 10);
    size_t at = le32(bytes, eocd + 16);
    std::vector<ZipEntry> entries;
    for (uint16_t i = 0; i < count; ++i) {
        // Each header must start with the central file header signature; anything else throws.
        if (le32(bytes, at) != 0x02014b50) throw std::runtime_error("bad central directory header");
        ZipEntry e;
        // The high byte of "version made by" names the host system.
        e.made_by_system = static_cast<uint8_t>(bytes[at + 5]);
        e.method = le16(bytes, at + 10);
        e.dos_time = le16(bytes, at + 12);
        e.dos_date = le16(bytes, at + 14);
        // For example, attributes 0x81A40000 give mode 0x81A4, a regular file with permissions
        // 0644.
        e.unix_mode = le32(bytes, at + 38) >> 16;
        const uint16_t name_length = le16(bytes, at + 28);
        e.name = bytes.substr(at + 46, name_length);
        // Skips the 46-byte fixed part, the name, the extra field (length at 30) and the comment
        // (length at 32); a 5-byte name with 24 extra bytes and no comment advances by 75.
        at += 46 + name_length + le16(bytes, at + 30) + le16(bytes, at + 32);
        entries.push_back(std::move(e));
    }

    // The contents through libzip, which also checks each entry's CRC.
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) throw std::runtime_error("libzip cannot open " + path.string());
    for (ZipEntry& e : entries) {
        // Names ending in '/' are directories and are skipped, so their content stays empty.
        if (!e.name.empty() && e.name.back() == '/') continue;
        zip_file_t* file = zip_fopen(zip, e.name.c_str(), 0);
        if (!file) throw std::runtime_error("cannot open entry " + e.name);
        char buffer[65536];
        zip_int64_t n;
        while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) e.content.append(buffer, static_cast<size_t>(n));
        zip_fclose(file);
        // The entry is closed before the failure check, so a throw does not leave it open.
        if (n < 0) throw std::runtime_error("cannot read entry " + e.name);
    }
    // Closes the archive without writing anything back.
    zip_discard(zip);
    return entries;
}

// Names in central directory order, directories included.
inline std::vector<std::string> names_of(const std::vector<ZipEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    return names;
}

}  // namespace zyr_test
