/*
 * Maps the argument, answer and event records of the command bodies to JSON, one table per type,
 * so that neither the bodies nor the table of commands handle keys by hand. A table is a constexpr
 * function whose unnamed pointer parameter only selects the overload; it stands in the namespace
 * of its type, where argument-dependent lookup can find it. The return type is deduced, so a
 * source file must include this header before it reads or writes one of these types. Each key is a
 * literal bound to a member pointer: renaming a member leaves the JSON unchanged, while changing a
 * literal changes what the other side must send or expect.
 */
#pragma once
// The JSON forms of the commands' own arguments and answers, beside those of the core's and
// the report's records (see `gas_core/base/json.hpp` for how a table gives a type its codec).

#include <gas_app/commands/csv.hpp>
#include <gas_app/commands/import.hpp>
#include <gas_app/commands/legal.hpp>
#include <gas_app/commands/maps/catalog.hpp>
#include <gas_app/commands/maps/download.hpp>
#include <gas_app/commands/maps/state.hpp>
#include <gas_app/commands/report.hpp>
#include <gas_app/commands/sites.hpp>
#include <gas_app/commands/tracks.hpp>

#include <gas_report/build/codecs.hpp>
#include <gas_report/model/codecs.hpp>

#include <calvetrum_maps/store/store.hpp>

#include <gas_core/analysis/codecs.hpp>
#include <gas_core/base/json.hpp>
#include <gas_core/devices/codecs.hpp>
#include <gas_core/import/codecs.hpp>
#include <gas_core/store/codecs.hpp>
#include <gas_core/tracks/codecs.hpp>

namespace gas_app::commands::legal {

constexpr auto json_fields(const LegalNotices*) {
    namespace j = gas_core::json;
    return j::record<LegalNotices>("LegalNotices", j::required("version", &LegalNotices::version),
                                   j::required("third_party", &LegalNotices::third_party),
                                   j::required("eula", &LegalNotices::eula));
}

constexpr auto json_fields(const EulaState*) {
    namespace j = gas_core::json;
    // `accepted` is false whenever there is no data folder, since the acceptance is kept there.
    return j::record<EulaState>("EulaState", j::required("accepted", &EulaState::accepted),
                                j::required("text", &EulaState::text));
}

// The acceptance file.
constexpr auto json_fields(const Acceptance*) {
    namespace j = gas_core::json;
    // This is a format kept on disk. With another required key, files written earlier would no
    // longer read as an acceptance.
    return j::record<Acceptance>("Acceptance", j::required("text_hash", &Acceptance::text_hash),
                                 j::required("accepted_at", &Acceptance::accepted_at),
                                 j::required("app_version", &Acceptance::app_version));
}

}  // namespace gas_app::commands::legal

namespace gas_app::commands::import {

constexpr auto json_fields(const ImportRequest*) {
    namespace j = gas_core::json;
    using R = ImportRequest;
    // Only the two ids must be present. A request such as {"object_id": "a", "survey_id": "b",
    // "files": ["x.csv"]} is complete, so the import has to cope with no folders and no profile.
    return j::record<R>("ImportRequest", j::required("object_id", &R::object_id),
                        j::required("survey_id", &R::survey_id), j::optional("folders", &R::folders),
                        j::optional("files", &R::files), j::optional("profile_id", &R::profile_id));
}

// The payload of the event "import:progress".
constexpr auto json_fields(const Progress*) {
    namespace j = gas_core::json;
    // The record's name differs from the struct's; it is plain text and does not follow a renaming
    // of `Progress`.
    return j::record<Progress>("ImportProgress", j::required("done", &Progress::done),
                               j::required("total", &Progress::total), j::required("current", &Progress::current));
}

constexpr auto json_fields(const ImportAnswer*) {
    namespace j = gas_core::json;
    return j::record<ImportAnswer>("ImportAnswer", j::required("survey", &ImportAnswer::survey),
                                   j::required("report", &ImportAnswer::report));
}

}  // namespace gas_app::commands::import

namespace gas_app::commands::sites {

// Only read.
constexpr auto json_fields(const SurveyEdit*) {
    namespace j = gas_core::json;
    // All four keys are required because an edit replaces these parts of the survey whole. It is
    // not a patch: a caller changing just the title must send the current date, details and
    // settings too.
    return j::record<SurveyEdit>("SurveyEdit", j::required("date", &SurveyEdit::date),
                                 j::required("title", &SurveyEdit::title), j::required("details", &SurveyEdit::details),
                                 j::required("settings", &SurveyEdit::settings));
}

}  // namespace gas_app::commands::sites

namespace gas_app::commands::report {

constexpr auto json_names(const ReportFormat*) {
    // The texts come from `format_name` and the values from this list, so a new format has to be
    // added to both. Case counts: "pdf" reads, "PDF" does not.
    return gas_core::json::names("ReportFormat", "enum ReportFormat", &format_name, ReportFormat::Pdf,
                                 ReportFormat::Docx)
        .also_as_object();
}

constexpr auto json_fields(const ExportAnswer*) {
    namespace j = gas_core::json;
    return j::record<ExportAnswer>("ExportAnswer", j::required("left_out", &ExportAnswer::left_out));
}

}  // namespace gas_app::commands::report

namespace gas_app::commands::tracks {

constexpr auto json_fields(const TrackAdded*) {
    namespace j = gas_core::json;
    return j::record<TrackAdded>("TrackAdded", j::required("track", &TrackAdded::track));
}

constexpr auto json_fields(const TrackNeedsCrs*) {
    namespace j = gas_core::json;
    return j::record<TrackNeedsCrs>("TrackNeedsCrs", j::required("message", &TrackNeedsCrs::message));
}

constexpr auto json_variant(const TrackImport*) {
    namespace j = gas_core::json;
    // The text under "kind" tells the alternatives apart: "added" comes with the stored track,
    // "need_crs" with a message. These tags are independent of the type names.
    return j::tagged<TrackImport>("TrackImport", "kind", j::alternative<TrackAdded>("added"),
                                  j::alternative<TrackNeedsCrs>("need_crs"));
}

}  // namespace gas_app::commands::tracks

namespace calvetrum_maps {

// Declared in the map library's namespace because the type belongs there; among this program's own
// tables the lookup would miss it.
constexpr auto json_fields(const InstalledRegion*) {
    namespace j = gas_core::json;
    using R = InstalledRegion;
    return j::record<R>("InstalledRegion", j::required("id", &R::id), j::required("size", &R::size),
                        j::required("bounds", &R::bounds), j::required("max_zoom", &R::max_zoom));
}

}  // namespace calvetrum_maps

namespace gas_app::commands::maps {

// Written only: the catalog files are read by `read_catalog`, more strictly than a record.
constexpr auto json_fields(const CatalogRegion*) {
    namespace j = gas_core::json;
    using R = CatalogRegion;
    // A region with unknown data is still written with all its keys: size 0 and an empty digest
    // then mean that the catalog must be refreshed, not that the file is empty.
    return j::record<R>("CatalogRegion", j::required("id", &R::id), j::required("name", &R::name),
                        j::required("district", &R::district), j::required("file", &R::file),
                        j::required("size", &R::size), j::required("sha256", &R::sha256),
                        j::required("bounds", &R::bounds));
}

constexpr auto json_fields(const Catalog*) {
    namespace j = gas_core::json;
    // `built` must stay in year-month-day form, since it is compared as bytes: "2025-12-31" sorts
    // before "2026-01-01" only because the year comes first and the widths are fixed.
    return j::record<Catalog>("Catalog", j::required("built", &Catalog::built),
                              j::required("regions", &Catalog::regions));
}

// The payload of the event "maps:progress".
constexpr auto json_fields(const MapsProgress*) {
    namespace j = gas_core::json;
    // `received` is a running count of bytes, not the size of the latest piece. For a fresh
    // download of 614400 bytes in pieces of 262144, the counts are 262144, 524288 and 614400.
    return j::record<MapsProgress>("MapsProgress", j::required("id", &MapsProgress::id),
                                   j::required("received", &MapsProgress::received),
                                   j::required("total", &MapsProgress::total));
}

constexpr auto json_fields(const MapsState*) {
    namespace j = gas_core::json;
    using S = MapsState;
    // Nests the catalog and installed-region tables above, so a key changed in either also changes
    // the answer of the maps commands that return this state.
    return j::record<S>("MapsState", j::required("catalog", &S::catalog), j::required("installed", &S::installed),
                        j::required("downloading", &S::downloading), j::required("has_overview", &S::has_overview),
                        j::required("folder", &S::folder));
}

}  // namespace gas_app::commands::maps
