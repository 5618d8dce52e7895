#pragma once
// The page's shell operations (native dialogs, process control, the self-updater), on a
// channel of their own beside the command table. Each operation takes one JSON object and
// answers one JSON value or a failure text, as a command does. The dialogs and the process
// control are the platform's; reading the arguments and writing the answers is here.

#include <gas_app/bridge.hpp>
#include <gas_app/data_folder.hpp>
#include <gas_app/updater.hpp>

#include <gas_core/base/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace gas_app::shell_ops {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot
};

struct OpenRequest {
    std::string title;
    bool multiple = false;
    bool directory = false;
    std::vector<FileFilter> filters;
};

struct SaveRequest {
    std::string title;
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

enum class QuestionKind { info, warning, error };

struct Question {
    std::string message;
    std::string title;
    QuestionKind kind = QuestionKind::info;
    std::string ok_label;
    std::string cancel_label;
};

// Native dialogs; each calls its callback once, on the UI thread, when the user is done.
class NativeDialogs {
public:
    virtual ~NativeDialogs() = default;
    // None when cancelled; absolute paths otherwise.
    virtual void open(OpenRequest request, std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
    virtual void save(SaveRequest request, std::function<void(std::optional<std::string>)> done) = 0;
    // True when the OK button was chosen.
    virtual void ask(Question question, std::function<void(bool)> done) = 0;
};

class ProcessControl {
public:
    virtual ~ProcessControl() = default;
    // Both end the event loop; the process then ends with `code`, or a new copy is started.
    virtual void exit(int code) = 0;
    virtual void restart() = 0;
};

// The argument readers, exposed for their tests.
gas_core::Result<OpenRequest> read_open(const gas_core::json::Json& args);
gas_core::Result<SaveRequest> read_save(const gas_core::json::Json& args);
gas_core::Result<Question> read_question(const gas_core::json::Json& args);

// Progress of a download goes to an event of this form, chosen by the page per download.
bool is_progress_channel(std::string_view event);

class ShellOps {
public:
    using Operation = std::function<void(const gas_core::json::Json& args, Done done)>;

    // Update packages are kept in the data folder; without one installing fails.
    ShellOps(Shell& shell, NativeDialogs& dialogs, ProcessControl& process, std::optional<DataFolder> data,
             updater::Settings updater);
    ShellOps(const ShellOps&) = delete;
    ShellOps& operator=(const ShellOps&) = delete;

    // Adds an operation of the caller's own (the self-test's).
    void add(std::string name, Operation operation);

    // Handles one message; `done` is called exactly once, on any thread.
    void handle(std::string_view name, const gas_core::json::Json& args, Done done);

private:
    void check_update(Done done);
    void download_update(const gas_core::json::Json& args, Done done);

    Shell& shell_;
    std::optional<DataFolder> data_;
    updater::Settings updater_;
    std::map<std::string, Operation, std::less<>> operations_;
    std::mutex offer_mutex_;
    std::optional<updater::Offer> offer_;  // the last check's offer
};

}  // namespace gas_app::shell_ops
