/*
 * Serves the bundled legal texts and keeps the record of the user's consent to the agreement.
 * Texts come from the shell's resource folder and must be valid UTF-8. Accepting stores a SHA-256
 * of the agreement together with the time and the program version; asking for the state hashes the
 * present text again and compares the two, so a changed agreement counts as not accepted. The
 * record lives in the data folder, and without that folder consent can be neither saved nor found.
 */
#include <gas_app/bridge.hpp>
#include <gas_app/commands/codecs.hpp>
#include <gas_app/commands/legal.hpp>

#include <gas_core/base/files.hpp>
#include <gas_core/base/text.hpp>
#include <gas_core/base/time.hpp>

#include <fmt/format.h>
#include <openssl/evp.h>

#include <system_error>

namespace gas_app::commands::legal {

namespace fs = std::filesystem;

std::string missing_resource_text(std::string_view name) {
    return fmt::format("Файл «{}» не найден в поставке. Это ошибка сборки — сообщите в поддержку.", name);
}

// An absent resource folder, an unreadable file and bytes that are not valid UTF-8 all give the
// same message, so a caller cannot tell these cases apart.
gas_core::Result<std::string> find_resource(const Shell& shell, std::string_view name) {
    auto folder = shell.resource_dir();
    if (!folder) return std::unexpected(missing_resource_text(name));
    auto bytes = gas_core::files::read_file(*folder / gas_core::files::path_from_utf8(name));
    if (!bytes || !gas_core::text::is_valid_utf8(*bytes)) return std::unexpected(missing_resource_text(name));
    return std::move(*bytes);
}

// Returns the error message in place of the text, which suits plain display. A caller that must
// know whether the text was found has to use find_resource, as the two agreement functions do.
std::string read_resource(const Shell& shell, std::string_view name) {
    auto found = find_resource(shell, name);
    return found ? std::move(*found) : std::move(found).error().message();
}

std::string hex_lower(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    // The bytes are taken as unsigned because a negative char would give a negative index after
    // the shift. The high half comes first: 0x2F gives "2f".
    for (unsigned char b : bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// The hash covers the exact bytes, so even a changed line ending in the agreement makes an earlier
// consent void. The 32 bytes of SHA-256 become 64 hex digits.
std::string text_hash(std::string_view text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    return hex_lower(std::string_view(reinterpret_cast<const char*>(digest), length));
}

// Writes UTC as a numeric offset: a text ending in "10:00:00Z" ends in "10:00:00+00:00" instead. A
// text without the final Z is returned unchanged.
std::string acceptance_time(const gas_core::Instant& t) {
    std::string text = gas_core::format_rfc3339(t);
    if (!text.empty() && text.back() == 'Z') {
        text.pop_back();
        text += "+00:00";
    }
    return text;
}

std::string write_acceptance(const Acceptance& a) { return gas_core::json::write_stored(gas_core::json::to_json(a)); }

gas_core::Result<Acceptance> read_acceptance(std::string_view text) {
    auto read = gas_core::json::read_text<Acceptance>(text);
    if (!read) return std::unexpected(std::move(read).error());
    return std::move(*read);
}

LegalNotices notices(const Shell& shell) {
    LegalNotices out;
    out.version = shell.version();
    out.third_party = read_resource(shell, kThirdPartyFile);
    out.eula = read_resource(shell, kEulaFile);
    return out;
}

EulaState eula_state(const Shell& shell, const std::optional<DataFolder>& data) {
    EulaState out;
    auto found = find_resource(shell, kEulaFile);
    // The text is filled in either way: with the agreement, or with the message saying that it was
    // not found.
    out.text = found ? *found : found.error().message();
    // Without the agreement text there is nothing the user can have accepted.
    if (!found) return out;
    if (!data) return out;
    auto bytes = gas_core::files::read_file(data->acceptance());
    if (!bytes || !gas_core::text::is_valid_utf8(*bytes)) return out;
    auto stored = read_acceptance(*bytes);
    if (!stored) return out;
    // Only the hash decides. The stored time and version play no part, so a new program version
    // with the same agreement keeps the consent.
    out.accepted = stored->text_hash == text_hash(out.text);
    return out;
}

gas_core::Result<void> eula_accept(const Shell& shell, const std::optional<DataFolder>& data) {
    // Accepting is only possible for an agreement the user was actually shown: without the
    // agreement text nothing is recorded.
    GAS_TRY_ASSIGN(std::string text, find_resource(shell, kEulaFile));
    if (!data) return std::unexpected(std::string("Не удалось определить каталог данных программы"));
    const fs::path path = data->acceptance();
    std::error_code ec;
    // The data folder may not exist yet when consent is given, and the write below needs it.
    // Folders that are already there are no error for create_directories.
    if (path.has_parent_path()) {
        fs::create_directories(path.parent_path(), ec);
        if (ec) return std::unexpected(gas_core::files::system_text(ec));
    }
    Acceptance a{text_hash(text), acceptance_time(gas_core::now_utc()), shell.version()};
    auto written = gas_core::files::write_in_place(path, write_acceptance(a));
    if (!written) return std::unexpected(std::move(written).error());
    return {};
}

void add_commands(CommandTable& table) {
    using gas_core::json::to_json;
    table.add("legal_notices", Runs::ui_thread,
              [](Context& c, const Args&) { return reply(to_json(notices(c.shell))); });
    table.add("eula_state", Runs::ui_thread,
              [](Context& c, const Args&) { return reply(to_json(eula_state(c.shell, c.data))); });
    table.add("eula_accept", Runs::ui_thread, [](Context& c, const Args&) -> Answer {
        auto done = eula_accept(c.shell, c.data);
        if (!done) return std::unexpected(std::move(done).error());
        return reply_null();
    });
}

}  // namespace gas_app::commands::legal
