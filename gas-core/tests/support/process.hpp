#pragma once
// Runs a program with UTF-8 arguments and collects its standard output and exit code:
// fork/execv on POSIX, CreateProcessW with a pipe on Windows. `ChildProcess` starts one that
// runs on beside the test, to read its lines, end its input or kill it.

#include "paths.hpp"

#include <filesystem>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace gas_test {

struct ProcessRun {
    int exit_code = -1;  // -1 when the program could not be started or did not exit normally
    std::string out;     // everything written to standard output
};

#ifdef _WIN32

namespace detail {

inline std::wstring wide(std::string_view utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

// One argument quoted so that CommandLineToArgvW gives it back unchanged: backslashes are
// literal except before a quote, where they and the quote are escaped.
inline void append_quoted(std::wstring& line, const std::wstring& arg) {
    line += L'"';
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A run of k backslashes before a quote becomes 2k + 1: for a\"b, one backslash turns into
        // three, then the quote follows.
        if (c == L'"') line.append(backslashes * 2 + 1, L'\\');
        else line.append(backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    // Trailing backslashes are doubled, or the last one would escape the closing quote.
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The command line of `program` with `args`, each quoted.
inline std::wstring command_line(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line;
    append_quoted(line, program.wstring());
    for (const auto& a : args) {
        line += L' ';
        append_quoted(line, wide(a));
    }
    return line;
}

}  // namespace detail

inline ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::wstring line = detail::command_line(program, args);
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return {};
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write_end;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info{};
    const BOOL started =
        CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info);
    CloseHandle(write_end);
    ProcessRun run;
    if (!started) {
        CloseHandle(read_end);
        return run;
    }
    char buf[65536];
    DWORD n = 0;
    while (ReadFile(read_end, buf, sizeof buf, &n, nullptr) && n > 0) run.out.append(buf, n);
    CloseHandle(read_end);
    WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(info.hProcess, &code)) run.exit_code = static_cast<int>(code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return run;
}

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
        std::wstring line = detail::command_line(program, args);
        SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        HANDLE in_read = nullptr, out_write = nullptr;
        if (!CreatePipe(&in_read, &in_, &inherit, 0)) return;
        if (!CreatePipe(&out_, &out_write, &inherit, 0)) {
            CloseHandle(in_read);
            return;
        }
        SetHandleInformation(in_, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(out_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = in_read;
        startup.hStdOutput = out_write;
        startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        if (CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                           &info)) {
            process_ = info.hProcess;
            CloseHandle(info.hThread);
        }
        CloseHandle(in_read);
        CloseHandle(out_write);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        close_input();
        if (process_) {
            kill();
            wait();
        }
        if (out_) CloseHandle(out_);
    }

    bool started() const { return process_ != nullptr; }
    // The next line of its standard output without the line end; what is left at its end.
    std::string read_line() {
        std::string line;
        char c = 0;
        DWORD n = 0;
        while (ReadFile(out_, &c, 1, &n, nullptr) && n == 1 && c != '\n') line += c;
        return line;
    }
    void close_input() {
        if (in_) CloseHandle(in_);
        in_ = nullptr;
    }
    void kill() {
        if (process_) TerminateProcess(process_, 9);
    }
    // Its exit code once it has ended; -1 when it was not started.
    int wait() {
        if (!process_) return -1;
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        CloseHandle(process_);
        process_ = nullptr;
        return static_cast<int>(code);
    }

private:
    HANDLE process_ = nullptr;
    HANDLE in_ = nullptr;   // the writing end of its standard input
    HANDLE out_ = nullptr;  // the reading end of its standard output
};

#else

inline ProcessRun run_process(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> argv_s{program.string()};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argv_s) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    ProcessRun run;
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        run.out.append(buf, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    return run;
}

class ChildProcess {
public:
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args) {
        std::vector<std::string> argv_s{program.string()};
        argv_s.insert(argv_s.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argv_s) argv.push_back(a.data());
        argv.push_back(nullptr);
        // Our ends are closed on exec, so that no other child keeps them open.
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0) return;
        if (pipe2(out, O_CLOEXEC) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
        if (pid_ < 0) {
            close_input();
            pid_ = 0;
        }
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        close_input();
        if (pid_ > 0) {
            kill();
            wait();
        }
        if (out_ >= 0) close(out_);
    }

    bool started() const { return pid_ > 0; }
    // The next line of its standard output without the line end; what is left at its end.
    std::string read_line() {
        std::string line;
        char c = 0;
        while (read(out_, &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    void close_input() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    void kill() {
        if (pid_ > 0) ::kill(pid_, SIGKILL);
    }
    // Its exit code once it has ended (-1 when it did not exit by itself or was not started).
    int wait() {
        if (pid_ <= 0) return -1;
        int status = 0;
        const bool ended = waitpid(pid_, &status, 0) == pid_;
        pid_ = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid_ = 0;
    int in_ = -1;   // the writing end of its standard input
    int out_ = -1;  // the reading end of its standard output
};

#endif

}  // namespace gas_test
