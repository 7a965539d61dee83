/*
 * Reads a licence data file from disk and turns its JSON into ThirdPartyLicenses. load reads the
 * whole file, checks that the text is UTF-8 and passes it to parse. parse reads the root record,
 * which reads each library through read_library, and each library's licences through read_license.
 * Every reader returns at its first error, so a failure deep in one library ends the whole parse
 * with that error. load adds the file's path as context, whether reading or parsing failed.
 */
#include "lorvic/src/third_party_licenses.h"

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/json_reader/json_reader.h"

namespace lorvic::third_party_licenses {

namespace {

using platform::json_reader::Field;
using platform::json_reader::into;
using platform::json_reader::read_record;
using platform::json_reader::read_string;
using platform::json_reader::Value;

template <class T>
using Reader = platform::Result<T> (*)(const Value&);

// A list of records, each read by `read_item`.
template <class T>
platform::Result<std::vector<T>> read_list(const Value& value, Reader<T> read_item) {
    // A value that is not an array fails with a type error naming "a sequence". An empty array
    // gives an empty vector.
    if (!value.json().is_array()) return value.invalid_type("a sequence");
    std::vector<T> items;
    for (size_t i = 0; i < value.json().size(); ++i) {
        // The first element that fails to read ends the loop, and its error is returned instead of
        // a partial list.
        auto item = read_item(value.element(i));
        if (!item) return std::move(item).error();
        items.push_back(std::move(item).value());
    }
    return items;
}

platform::Result<License> read_license(const Value& value) {
    License license;
    auto status = read_record(value, "License",
                              {Field{"license", true, into(license.license, read_string)},
                               Field{"text", true, into(license.text, read_string)}});
    if (!status) return std::move(status).error();
    return license;
}

platform::Result<std::vector<License>> read_licenses(const Value& value) { return read_list(value, &read_license); }

platform::Result<ThirdPartyLibrary> read_library(const Value& value) {
    ThirdPartyLibrary library;
    auto status = read_record(value, "ThirdPartyLibrary",
                              {Field{"package_name", true, into(library.package_name, read_string)},
                               Field{"package_version", true, into(library.package_version, read_string)},
                               Field{"license", true, into(library.license, read_string)},
                               Field{"licenses", true, into(library.licenses, read_licenses)}});
    if (!status) return std::move(status).error();
    return library;
}

platform::Result<std::vector<ThirdPartyLibrary>> read_libraries(const Value& value) {
    return read_list(value, &read_library);
}

// A path as context text; one that is not UTF-8 cannot be shown and reads "empty".
std::string path_text(const std::filesystem::path& path) {
    const std::string& native = path.native();
    return g_utf8_validate(native.data(), static_cast<gssize>(native.size()), nullptr) ? native : "empty";
}

platform::Result<std::string> read_whole_file(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor from leaking into child processes started while the file is
    // open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return platform::Error::from_errno(errno);
    std::string text;
    char buffer[65536];
    for (;;) {
        // Reads in 64 KiB chunks until read returns 0 at end of file. For example, a 100 KiB file
        // takes two reads with data and a third that returns 0.
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is retried, not treated as an error.
            if (errno == EINTR) continue;
            // errno is saved before close, because close may overwrite it.
            const int err = errno;
            ::close(fd);
            return platform::Error::from_errno(err);
        }
        text.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    // The check runs only after the whole file is read, so a multibyte character split across two
    // chunks is not rejected.
    if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr))
        return platform::Error("stream did not contain valid UTF-8");
    return text;
}

}  // namespace

platform::Result<ThirdPartyLicenses> parse(std::string_view text) {
    auto document = platform::json_reader::Document::parse(text);
    if (!document) return std::move(document).error();
    ThirdPartyLicenses licenses;
    const Value root(*document, document->root(), "");
    auto status =
        read_record(root, "ThirdPartyLicenses",
                    {Field{"root_name", true, into(licenses.root_name, read_string)},
                     Field{"third_party_libraries", true, into(licenses.third_party_libraries, read_libraries)}});
    if (!status) return std::move(status).error();
    return licenses;
}

platform::Result<ThirdPartyLicenses> load(const std::filesystem::path& path) {
    auto text = read_whole_file(path);
    // Read failures and parse failures both carry the same path context, so the caller sees which
    // file failed.
    if (!text) return std::move(text).error().context("Cannot read third party licenses from file " + path_text(path));
    return parse(*text).context("Cannot parse third party licenses from file " + path_text(path));
}

}  // namespace lorvic::third_party_licenses
