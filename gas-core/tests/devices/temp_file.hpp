#pragma once
// A small log file written for a test, in a folder of the devices tests.

#include <filesystem>
#include <fstream>
#include <string>

inline std::filesystem::path temp_file(const std::string& name, const std::string& bytes) {
    auto dir = std::filesystem::temp_directory_path() / "gas_devices_test";
    std::filesystem::create_directories(dir);
    auto path = dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}
