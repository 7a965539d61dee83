// What "sysinfo.txt" tells about the machine a report comes from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zyr_investigator::system_information {

struct Disk {
    std::string name;         // device, "/dev/nvme0n1p2"
    std::string file_system;  // "ext4"
    std::string kind;         // "HDD", "SSD" or "Unknown"
    bool removable = false;
    uint64_t read_bytes = 0;
    uint64_t written_bytes = 0;
    std::string mount_point;
    uint64_t available_bytes = 0;
    uint64_t total_bytes = 0;
};

struct Network {
    std::string name;
    uint64_t received_bytes = 0;
    uint64_t transmitted_bytes = 0;
};

struct Sensor {
    std::string label;
    std::optional<double> temperature;  // degrees Celsius
    std::optional<double> max;
    std::optional<double> critical;
};

struct SystemInformation {
    uint64_t total_memory = 0;
    uint64_t available_memory = 0;
    uint64_t total_swap = 0;
    uint64_t free_swap = 0;
    std::optional<std::string> name;
    std::optional<std::string> kernel_version;
    std::optional<std::string> os_version;
    std::optional<std::string> long_os_version;
    std::optional<std::string> host_name;
    unsigned cpus = 0;
    std::vector<Disk> disks;
    std::vector<Network> networks;
    std::vector<Sensor> sensors;
};

// Reads the state of this machine from /proc, /sys, /etc/os-release and uname.
SystemInformation read();

// The block appended to "sysinfo.txt", every line ending with a line end.
std::string compose(const SystemInformation& info);

}  // namespace zyr_investigator::system_information
