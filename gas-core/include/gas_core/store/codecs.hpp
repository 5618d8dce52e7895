/*
 * Maps JSON keys to struct members, so that one table serves both writing a record and reading it
 * back. The generic JSON code picks a table by overload on a pointer to the record type; the
 * pointer is unnamed and its value is never used. Each table sits in the namespace of its type,
 * where argument-dependent lookup finds it. Tables nest: a survey's goes through its flight files
 * to the device profile table from the devices codecs, and the preferences reuse the analysis
 * settings table.
 */
#pragma once
// The JSON forms of the store's records: analysis settings, sites, surveys and their list
// view, and the user's preferences (see `json.hpp` for how a table gives a type its codec).

#include <gas_core/base/json.hpp>
#include <gas_core/devices/codecs.hpp>
#include <gas_core/store/prefs.hpp>
#include <gas_core/store/records.hpp>
#include <gas_core/store/settings.hpp>

namespace gas_core::settings {

// A missing key and a null differ: {} leaves min_signal at 200, while {"min_signal": null}
// switches the signal test off.
constexpr auto json_fields(const QualitySettings*) {
    using Q = QualitySettings;
    return json::record<Q>("QualitySettings", json::optional("min_signal", &Q::min_signal),
                           json::optional("min_satellites", &Q::min_satellites),
                           json::optional("max_range", &Q::max_range), json::optional("min_height", &Q::min_height));
}

constexpr auto json_fields(const HotspotSettings*) {
    using H = HotspotSettings;
    return json::record<H>("HotspotSettings", json::optional("join_distance_m", &H::join_distance_m),
                           json::optional("min_points", &H::min_points), json::optional("spike_ratio", &H::spike_ratio),
                           json::optional("slant_offset_m", &H::slant_offset_m));
}

// Each key falls back on its own and the pair is not checked. {"high": 50} keeps elevated at 100,
// so a value of 70 is already High and no value can be Elevated.
constexpr auto json_fields(const Levels*) {
    return json::record<Levels>("Levels", json::optional("elevated", &Levels::elevated),
                                json::optional("high", &Levels::high));
}

constexpr auto json_fields(const AnalysisSettings*) {
    using A = AnalysisSettings;
    return json::record<A>("AnalysisSettings", json::optional("quality", &A::quality),
                           json::optional("levels", &A::levels), json::optional("hotspots", &A::hotspots));
}

// Written only: nothing reads a level from JSON.
constexpr auto json_names(const Level*) {
    // The texts come from level_name, not from the Russian level_label. A new enumerator has to be
    // added to this list as well.
    return json::names("Level", "enum Level", &level_name, Level::Background, Level::Elevated, Level::High);
}

}  // namespace gas_core::settings

namespace gas_core::store {

constexpr auto json_fields(const SiteObject*) {
    using O = SiteObject;
    return json::record<O>("SiteObject", json::required("id", &O::id), json::required("name", &O::name),
                           json::optional("location", &O::location), json::optional("owner", &O::owner),
                           json::optional("notes", &O::notes), json::required("created", &O::created));
}

constexpr auto json_fields(const SurveyDetails*) {
    using D = SurveyDetails;
    return json::record<D>("SurveyDetails", json::optional("customer", &D::customer),
                           json::optional("basis", &D::basis), json::optional("carrier", &D::carrier),
                           json::optional("device_serial", &D::device_serial),
                           json::optional("conditions", &D::conditions), json::optional("team", &D::team),
                           json::optional("conclusion", &D::conclusion));
}

// The profile is required because every later read of the stored log uses it; the original path is
// only display text.
constexpr auto json_fields(const FlightFile*) {
    using F = FlightFile;
    return json::record<F>("FlightFile", json::required("stored", &F::stored), json::optional("original", &F::original),
                           json::required("profile", &F::profile));
}

// quick_record<Survey> accepts only text exactly as the store writes it, so check it whenever a
// key is added, renamed or moved here.
constexpr auto json_fields(const Survey*) {
    using S = Survey;
    return json::record<S>("Survey", json::required("id", &S::id), json::required("object_id", &S::object_id),
                           json::required("date", &S::date), json::optional("title", &S::title),
                           json::required("created", &S::created), json::optional("flights", &S::flights),
                           json::optional("photos", &S::photos), json::optional("settings", &S::settings),
                           json::optional("details", &S::details));
}

// Written only.
constexpr auto json_fields(const SurveyBrief*) {
    using B = SurveyBrief;
    // Here "flights" and "photos" are numbers, whereas the same keys in a Survey hold lists.
    return json::record<B>("SurveyBrief", json::required("id", &B::id), json::required("date", &B::date),
                           json::required("title", &B::title), json::required("flights", &B::flights),
                           json::required("photos", &B::photos));
}

// Written only, like the briefs it holds. The site stays nested under "object" rather than merged
// with "surveys".
constexpr auto json_fields(const ObjectEntry*) {
    using E = ObjectEntry;
    return json::record<E>("ObjectEntry", json::required("object", &E::object), json::required("surveys", &E::surveys));
}

}  // namespace gas_core::store

namespace gas_core::prefs {

constexpr auto json_fields(const Requisites*) {
    using R = Requisites;
    return json::record<R>(
        "Requisites", json::optional("organization", &R::organization), json::optional("department", &R::department),
        json::optional("address", &R::address), json::optional("contacts", &R::contacts),
        json::optional("executor_name", &R::executor_name), json::optional("executor_position", &R::executor_position),
        json::optional("approver_name", &R::approver_name), json::optional("approver_position", &R::approver_position));
}

// Every key is optional because Preferences::load answers a text that does not parse with the
// defaults: a required key missing from a stored file would hide the user's profiles too. Without
// its key, the display offset stays 180.
constexpr auto json_fields(const Preferences*) {
    using P = Preferences;
    return json::record<P>("Preferences", json::optional("requisites", &P::requisites),
                           json::optional("display_utc_offset_minutes", &P::display_utc_offset_minutes),
                           json::optional("default_settings", &P::default_settings),
                           json::optional("profiles", &P::profiles));
}

}  // namespace gas_core::prefs
