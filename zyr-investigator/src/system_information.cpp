/*
 * Collects a snapshot of the machine from /proc, /sys, os-release, uname, sysconf and statvfs into
 * a SystemInformation, and renders it as text. read() runs each reader in turn on the same struct.
 * A reader that cannot open or parse its source leaves its fields at their defaults instead of
 * failing, so an absent source shows up as None, unknown, zero or an empty list. compose() only
 * formats what read() gathered and touches no file.
 */
#include "zyr-investigator/src/system_information.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/display/display.h"

namespace fs = std::filesystem;

namespace zyr_investigator::system_information {

namespace {

// An empty or unreadable file gives nullopt; a first line that is itself empty gives an empty
// string.
std::optional<std::string> first_line(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    if (!in || !std::getline(in, line)) return std::nullopt;
    return line;
}

// stoull skips leading blanks and stops at the first non-digit, so "12 kB" gives 12; a line
// without digits, or one too large, throws and gives nullopt.
std::optional<uint64_t> number_in(const fs::path& path) {
    auto line = first_line(path);
    if (!line) return std::nullopt;
    try {
        return std::stoull(*line);
    } catch (...) {
        return std::nullopt;
    }
}

// A sensor value in millidegrees as degrees.
std::optional<double> degrees_in(const fs::path& path) {
    auto line = first_line(path);
    if (!line) return std::nullopt;
    try {
        // "45000" gives 45.0.
        return std::stod(*line) / 1000.0;
    } catch (...) {
        return std::nullopt;
    }
}

void read_memory(SystemInformation& info) {
    std::ifstream in("/proc/meminfo");
    std::string key;
    uint64_t kib = 0;
    std::string unit;
    std::string line;
    // A line such as "MemTotal:  16318852 kB" gives the key with its colon and the kibibytes; the
    // unit is never read. That example stores 16318852 × 1024 bytes.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        if (!(fields >> key >> kib)) continue;
        const uint64_t bytes = kib * 1024;
        if (key == "MemTotal:")
            info.total_memory = bytes;
        else if (key == "MemAvailable:")
            info.available_memory = bytes;
        else if (key == "SwapTotal:")
            info.total_swap = bytes;
        else if (key == "SwapFree:")
            info.free_swap = bytes;
    }
}

std::map<std::string, std::string> os_release() {
    std::map<std::string, std::string> values;
    std::ifstream in("/etc/os-release");
    // /usr/lib/os-release is read only when /etc/os-release cannot be opened.
    if (!in) in.open("/usr/lib/os-release");
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        // A comment line is skipped even when it holds an '='.
        if (eq == std::string::npos || line.starts_with('#')) continue;
        std::string value = line.substr(eq + 1);
        // One pair of matching outer quotes is removed, so NAME="Some OS" stores Some OS; nothing
        // inside is unescaped. A key that repeats keeps its last value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        values[line.substr(0, eq)] = value;
    }
    return values;
}

std::optional<std::string> value_of(const std::map<std::string, std::string>& values, const char* key) {
    auto it = values.find(key);
    // An empty value counts as absent, so "VERSION_ID=" shows as None.
    if (it == values.end() || it->second.empty()) return std::nullopt;
    return it->second;
}

void read_names(SystemInformation& info) {
    const auto release = os_release();
    info.name = value_of(release, "NAME");
    info.os_version = value_of(release, "VERSION_ID");
    info.long_os_version = value_of(release, "PRETTY_NAME");
    utsname uts{};
    if (uname(&uts) == 0) {
        info.kernel_version = std::string(uts.release);
        // The kernel release is kept whenever uname succeeds; the host name only when it is not
        // empty.
        if (uts.nodename[0] != '\0') info.host_name = std::string(uts.nodename);
    }
}

// Undoes the octal escapes of /proc/mounts ("\040" for a blank).
std::string unescaped_mount_field(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // Only a backslash followed by three octal digits is decoded: "\040" becomes a blank, 040
        // being 32. Any other backslash is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.size() == 3 && digits.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

void read_disk_device(Disk& disk) {
    const fs::path device = fs::path(disk.name).filename();
    std::error_code ec;
    // Only the device's last path component is looked up; a name with no entry under
    // /sys/class/block ends here, leaving kind "Unknown" and the counters and removable flag as
    // they were.
    fs::path sys = fs::canonical(fs::path("/sys/class/block") / device, ec);
    if (ec) return;
    // A partition's queue and removable flag belong to the disk that holds it.
    fs::path whole = fs::exists(sys / "partition", ec) ? sys.parent_path() : sys;
    // A value of 1 means HDD, 0 means SSD.
    if (auto rotational = number_in(whole / "queue" / "rotational")) disk.kind = *rotational ? "HDD" : "SSD";
    if (auto removable = number_in(whole / "removable")) disk.removable = *removable != 0;
    std::ifstream stat(sys / "stat");
    uint64_t reads = 0, reads_merged = 0, sectors_read = 0, read_ms = 0, writes = 0, writes_merged = 0,
             sectors_written = 0;
    // All seven leading counters must parse, though only the sectors read and the sectors written
    // are kept; 2048 sectors give 1048576 bytes.
    if (stat >> reads >> reads_merged >> sectors_read >> read_ms >> writes >> writes_merged >> sectors_written) {
        // The kernel counts in 512-byte sectors whatever the device's own sector size.
        disk.read_bytes = sectors_read * 512;
        disk.written_bytes = sectors_written * 512;
    }
}

void read_disks(SystemInformation& info) {
    std::ifstream in("/proc/mounts");
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, mount_point, type;
        if (!(fields >> device >> mount_point >> type)) continue;
        // Only mounts whose source lies under /dev/ count, so proc, tmpfs and other mounts without
        // such a device are skipped.
        if (!device.starts_with("/dev/")) continue;
        Disk disk;
        disk.name = unescaped_mount_field(device);
        disk.mount_point = unescaped_mount_field(mount_point);
        // The file system type is kept without undoing escapes.
        disk.file_system = type;
        disk.kind = "Unknown";
        struct statvfs vfs {};
        if (statvfs(disk.mount_point.c_str(), &vfs) == 0) {
            // f_bavail is the space left to unprivileged users, so it can be below the truly free
            // space; widening to 64 bits before multiplying keeps large disks from overflowing.
            disk.available_bytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
            disk.total_bytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
        }
        read_disk_device(disk);
        info.disks.push_back(std::move(disk));
    }
}

void read_networks(SystemInformation& info) {
    std::error_code ec;
    // An error opening or advancing the directory ends the list silently; a missing counter reads
    // as 0.
    for (fs::directory_iterator it("/sys/class/net", ec), end; !ec && it != end; it.increment(ec)) {
        Network network;
        network.name = it->path().filename().string();
        network.received_bytes = number_in(it->path() / "statistics" / "rx_bytes").value_or(0);
        network.transmitted_bytes = number_in(it->path() / "statistics" / "tx_bytes").value_or(0);
        info.networks.push_back(std::move(network));
    }
}

void read_sensors(SystemInformation& info) {
    std::error_code ec;
    for (fs::directory_iterator hwmon("/sys/class/hwmon", ec), end; !ec && hwmon != end; hwmon.increment(ec)) {
        const fs::path dir = hwmon->path();
        // Without a "name" file the chip is named after its directory.
        const std::string chip = first_line(dir / "name").value_or(dir.filename().string());
        std::error_code inner;
        for (fs::directory_iterator file(dir, inner); !inner && file != end; file.increment(inner)) {
            const std::string name = file->path().filename().string();
            // Only temperature inputs count; dropping the six characters of "_input" turns
            // "temp1_input" into the stem "temp1", from which the label, highest and critical
            // files are named.
            if (!name.starts_with("temp") || !name.ends_with("_input")) continue;
            const std::string stem = name.substr(0, name.size() - 6);
            Sensor sensor;
            const auto label = first_line(dir / (stem + "_label"));
            // With a label the sensor reads "<chip> <label>", otherwise just the chip name.
            sensor.label = label ? chip + " " + *label : chip;
            sensor.temperature = degrees_in(file->path());
            // Read once, the highest temperature seen is the current one unless the chip keeps its own.
            sensor.max = degrees_in(dir / (stem + "_highest"));
            if (!sensor.max) sensor.max = sensor.temperature;
            sensor.critical = degrees_in(dir / (stem + "_crit"));
            info.sensors.push_back(std::move(sensor));
        }
    }
}

std::string optional_value(const std::optional<std::string>& value) {
    // A present value prints as Some("text"), quoted, and an absent one as None.
    return value ? "Some(" + platform::display::quoted(*value) + ")" : "None";
}

std::string degrees(const std::optional<double>& value) {
    return value ? platform::display::number(*value) + "°C" : "unknown";
}

}  // namespace

SystemInformation read() {
    SystemInformation info;
    read_memory(info);
    read_names(info);
    // sysconf answers -1 on failure, which is stored as 0 CPUs.
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    info.cpus = cpus > 0 ? static_cast<unsigned>(cpus) : 0;
    read_disks(info);
    read_networks(info);
    read_sensors(info);
    return info;
}

std::string compose(const SystemInformation& info) {
    const auto q = [](const std::string& text) { return platform::display::quoted(text); };
    const auto n = [](uint64_t value) { return std::to_string(value); };
    std::string out = "=> system:\n";
    out += "total memory: " + n(info.total_memory) + " bytes\n";
    // Available memory is capped at the total, so a larger available figure prints 0 used instead
    // of wrapping around; the swap line below does the same with free swap.
    out += "used memory : " + n(info.total_memory - std::min(info.available_memory, info.total_memory)) + " bytes\n";
    out += "total swap  : " + n(info.total_swap) + " bytes\n";
    out += "used swap   : " + n(info.total_swap - std::min(info.free_swap, info.total_swap)) + " bytes\n";
    out += "System name:             " + optional_value(info.name) + "\n";
    out += "System kernel version:   " + optional_value(info.kernel_version) + "\n";
    out += "System OS version:       " + optional_value(info.os_version) + "\n";
    out += "System long OS version:  " + optional_value(info.long_os_version) + "\n";
    out += "System host name:        " + optional_value(info.host_name) + "\n";
    out += "NB CPUs: " + n(info.cpus) + "\n";
    out += "=> disks:\n";
    for (const Disk& d : info.disks) {
        out += "Disk(" + q(d.name) + ")[FS: " + q(d.file_system) + "][Type: " + d.kind +
               "][removable: " + (d.removable ? "yes" : "no") + "][I/O: read " + n(d.read_bytes) + " B, written " +
               n(d.written_bytes) + " B] mounted on " + q(d.mount_point) + ": " + n(d.available_bytes) + "/" +
               n(d.total_bytes) + " B\n";
    }
    out += "=> networks:\n";
    for (const Network& net : info.networks) {
        out += net.name + ": " + n(net.received_bytes) + " B (down) / " + n(net.transmitted_bytes) + " B (up)\n";
    }
    out += "=> components:\n";
    for (const Sensor& s : info.sensors) {
        // An absent temperature or critical value prints "unknown" in its place; an absent max
        // goes through degrees(), which also prints "unknown".
        out += s.label + " temperature: " + (s.temperature ? degrees(s.temperature) + " (" : "unknown (") +
               "max: " + degrees(s.max) + " / critical: " + (s.critical ? degrees(s.critical) + ")" : "unknown)") +
               "\n";
    }
    return out;
}

}  // namespace zyr_investigator::system_information
