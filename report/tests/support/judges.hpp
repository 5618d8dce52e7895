#pragma once
// What the PDF and DOCX writer tests share to judge a written file: running an outside
// reader on it, and scratch folders to write it into.

#include <gas_core/base/files.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace gas_test {

// The judges (qpdf, pdftotext, pdftoppm, python-docx, LibreOffice) have no Windows build here.
#ifdef _WIN32
#define GAS_NEEDS_RENDER_TOOLS() GTEST_SKIP() << "qpdf, poppler, python-docx and LibreOffice have no Windows build here"
#else
#define GAS_NEEDS_RENDER_TOOLS() (void)0
#endif

struct Output {
    int status = -1;
    std::string text;  // standard output (standard error joins it when asked)
};

// Runs a shell command line and collects what it prints.
inline Output shell(const std::string& command) {
    Output out;
#ifdef _WIN32
    (void)command;
    return out;
#else
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.text.append(buffer, n);
    const int status = pclose(pipe);
    out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
#endif
}

inline std::string shell_arg(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// A fresh folder under the system's temporary folder, removed with the object.
class Scratch {
public:
    Scratch() {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() / ("gas-report-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path write(const std::string& name, std::string_view bytes) const {
        const auto path = dir_ / name;
        std::filesystem::create_directories(path.parent_path());
        EXPECT_TRUE(gas_core::files::write_in_place(path, bytes));
        return path;
    }

private:
    std::filesystem::path dir_;
};

}  // namespace gas_test
