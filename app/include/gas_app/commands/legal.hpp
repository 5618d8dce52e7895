#pragma once
// The legal texts shipped with the program and the user's acceptance of the agreement.

#include <gas_app/bridge.hpp>
#include <gas_app/data_folder.hpp>
#include <gas_app/shell.hpp>

#include <gas_core/base/time.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace gas_app::commands::legal {

inline constexpr std::string_view kEulaFile = "EULA-ru.txt";
inline constexpr std::string_view kThirdPartyFile = "THIRD-PARTY.md";

struct LegalNotices {
    std::string version;
    std::string third_party;
    std::string eula;
};

struct EulaState {
    bool accepted = false;
    std::string text;
};

struct Acceptance {
    std::string text_hash;
    std::string accepted_at;
    std::string app_version;
};

// The text shown in place of a resource that the installation lacks.
std::string missing_resource_text(std::string_view name);

// A resource file's text, or the missing-resource text when the folder is unknown or the
// file cannot be read as UTF-8.
gas_core::Result<std::string> find_resource(const Shell& shell, std::string_view name);
// Always a text: the file's, or the missing-resource text in its place.
std::string read_resource(const Shell& shell, std::string_view name);

// SHA-256 of the text's bytes as 64 lower-case hexadecimal digits.
std::string text_hash(std::string_view text);
std::string hex_lower(std::string_view bytes);

// "2026-12-21T19:46:32.5+00:00": RFC 3339 UTC with the zero offset written out.
std::string acceptance_time(const gas_core::Instant& t);

// The acceptance file's stored text.
std::string write_acceptance(const Acceptance& a);
gas_core::Result<Acceptance> read_acceptance(std::string_view text);

LegalNotices notices(const Shell& shell);
// The acceptance is kept in the data folder; without one nothing counts as accepted and
// accepting fails.
EulaState eula_state(const Shell& shell, const std::optional<DataFolder>& data);
gas_core::Result<void> eula_accept(const Shell& shell, const std::optional<DataFolder>& data);

void add_commands(CommandTable& table);

}  // namespace gas_app::commands::legal
