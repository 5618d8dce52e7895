/*
 * Converts the store's records to and from JSON by means of one constexpr field table per type. A
 * codec's write hands its table to write_fields and its read hands the same table to read_fields,
 * so each key is spelled once for both directions. The tables are therefore the layout of the
 * saved records: after a key is renamed, records already on disk no longer match it. SurveyBrief
 * and ObjectEntry get a write here and no read, because Store::list builds them afresh from full
 * records.
 */
#include <gas_core/store/records.hpp>

namespace gas_core::json {

using namespace gas_core::store;

namespace {

// The id matters beyond display: Store::list looks up a site's surveys by this value, not by the
// name of the folder the record was found in.
constexpr auto kSiteObjectFields =
    fields(required("id", &SiteObject::id), required("name", &SiteObject::name),
           optional("location", &SiteObject::location), optional("owner", &SiteObject::owner),
           optional("notes", &SiteObject::notes), required("created", &SiteObject::created));

constexpr auto kSurveyDetailsFields =
    fields(optional("customer", &SurveyDetails::customer), optional("basis", &SurveyDetails::basis),
           optional("carrier", &SurveyDetails::carrier), optional("device_serial", &SurveyDetails::device_serial),
           optional("conditions", &SurveyDetails::conditions), optional("team", &SurveyDetails::team),
           optional("conclusion", &SurveyDetails::conclusion));

// "stored" is the file name inside the survey's raw folder, "original" the path the log was
// imported from. The profile is kept because the stored log is parsed with it again on each load.
constexpr auto kFlightFileFields = fields(required("stored", &FlightFile::stored),
                                          optional("original", &FlightFile::original),
                                          required("profile", &FlightFile::profile));

// The two ids are what Store builds the survey's folder path from when it saves.
constexpr auto kSurveyFields =
    fields(required("id", &Survey::id), required("object_id", &Survey::object_id), required("date", &Survey::date),
           optional("title", &Survey::title), required("created", &Survey::created),
           optional("flights", &Survey::flights), optional("photos", &Survey::photos),
           optional("settings", &Survey::settings), optional("details", &Survey::details));

// Written only.
constexpr auto kSurveyBriefFields =
    fields(required("id", &SurveyBrief::id), required("date", &SurveyBrief::date),
           required("title", &SurveyBrief::title), required("flights", &SurveyBrief::flights),
           required("photos", &SurveyBrief::photos));
// The surveys here are briefs, with counts in place of the flight and photo lists.
constexpr auto kObjectEntryFields =
    fields(required("object", &ObjectEntry::object), required("surveys", &ObjectEntry::surveys));

}  // namespace

Json Codec<SiteObject>::write(const SiteObject& v) { return write_fields(v, kSiteObjectFields); }
Read<SiteObject> Codec<SiteObject>::read(const Json& j) {
    return read_fields<SiteObject>(j, "SiteObject", kSiteObjectFields);
}

Json Codec<SurveyDetails>::write(const SurveyDetails& v) { return write_fields(v, kSurveyDetailsFields); }
Read<SurveyDetails> Codec<SurveyDetails>::read(const Json& j) {
    return read_fields<SurveyDetails>(j, "SurveyDetails", kSurveyDetailsFields);
}

Json Codec<FlightFile>::write(const FlightFile& v) { return write_fields(v, kFlightFileFields); }
Read<FlightFile> Codec<FlightFile>::read(const Json& j) {
    return read_fields<FlightFile>(j, "FlightFile", kFlightFileFields);
}

Json Codec<Survey>::write(const Survey& v) { return write_fields(v, kSurveyFields); }
Read<Survey> Codec<Survey>::read(const Json& j) { return read_fields<Survey>(j, "Survey", kSurveyFields); }

Json Codec<SurveyBrief>::write(const SurveyBrief& v) { return write_fields(v, kSurveyBriefFields); }

Json Codec<ObjectEntry>::write(const ObjectEntry& v) { return write_fields(v, kObjectEntryFields); }

}  // namespace gas_core::json
