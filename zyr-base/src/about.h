// The application's identity record and the per-user directories derived from it.
#pragma once

#include <filesystem>
#include <string>

namespace zyr_base::about {

struct About {
    std::string qualifier;
    std::string organization;
    std::string app_name;
    std::string binary_name;
    std::string version;
};

// About { qualifier: "com", organization: "Velmora", ... }
std::string debug_form(const About& about);

// Stores the record; a second call stops the process with "Already initialized".
// Also creates the base package's localisation loader.
void init(std::string qualifier, std::string organization, std::string app_name, std::string binary_name,
          std::string version);

// The record; stops the process with "Initialize first" before init().
const About& get();

struct ProjectDirs {
    std::filesystem::path cache_dir;
    std::filesystem::path config_dir;
    std::filesystem::path data_dir;
    std::filesystem::path data_local_dir;
};

// Derived on the first call and kept for the rest of the process.
const ProjectDirs& get_project_dirs();

}  // namespace zyr_base::about
