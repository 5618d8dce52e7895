#include <gas_core/store/records.hpp>

namespace gas_core::json {

using namespace gas_core::store;

Json Codec<SiteObject>::write(const SiteObject& v) {
    Json o = Json::object();
    put(o, "id", v.id);
    put(o, "name", v.name);
    put(o, "location", v.location);
    put(o, "owner", v.owner);
    put(o, "notes", v.notes);
    put(o, "created", v.created);
    return o;
}

Read<SiteObject> Codec<SiteObject>::read(const Json& j) {
    auto f = RecordReader::open(j, "SiteObject", {"id", "name", "location", "owner", "notes", "created"});
    if (!f) return std::unexpected(f.error());
    SiteObject out;
    GAS_TRY(f->required("id", out.id));
    GAS_TRY(f->required("name", out.name));
    GAS_TRY(f->optional("location", out.location));
    GAS_TRY(f->optional("owner", out.owner));
    GAS_TRY(f->optional("notes", out.notes));
    GAS_TRY(f->required("created", out.created));
    return out;
}

Json Codec<SurveyDetails>::write(const SurveyDetails& v) {
    Json o = Json::object();
    put(o, "customer", v.customer);
    put(o, "basis", v.basis);
    put(o, "carrier", v.carrier);
    put(o, "device_serial", v.device_serial);
    put(o, "conditions", v.conditions);
    put(o, "team", v.team);
    put(o, "conclusion", v.conclusion);
    return o;
}

Read<SurveyDetails> Codec<SurveyDetails>::read(const Json& j) {
    auto f = RecordReader::open(j, "SurveyDetails",
                                {"customer", "basis", "carrier", "device_serial", "conditions", "team", "conclusion"});
    if (!f) return std::unexpected(f.error());
    SurveyDetails out;
    GAS_TRY(f->optional("customer", out.customer));
    GAS_TRY(f->optional("basis", out.basis));
    GAS_TRY(f->optional("carrier", out.carrier));
    GAS_TRY(f->optional("device_serial", out.device_serial));
    GAS_TRY(f->optional("conditions", out.conditions));
    GAS_TRY(f->optional("team", out.team));
    GAS_TRY(f->optional("conclusion", out.conclusion));
    return out;
}

Json Codec<FlightFile>::write(const FlightFile& v) {
    Json o = Json::object();
    put(o, "stored", v.stored);
    put(o, "original", v.original);
    put(o, "profile", v.profile);
    return o;
}

Read<FlightFile> Codec<FlightFile>::read(const Json& j) {
    auto f = RecordReader::open(j, "FlightFile", {"stored", "original", "profile"});
    if (!f) return std::unexpected(f.error());
    FlightFile out;
    GAS_TRY(f->required("stored", out.stored));
    GAS_TRY(f->optional("original", out.original));
    GAS_TRY(f->required("profile", out.profile));
    return out;
}

Json Codec<Survey>::write(const Survey& v) {
    Json o = Json::object();
    put(o, "id", v.id);
    put(o, "object_id", v.object_id);
    put(o, "date", v.date);
    put(o, "title", v.title);
    put(o, "created", v.created);
    put(o, "flights", v.flights);
    put(o, "photos", v.photos);
    put(o, "settings", v.settings);
    put(o, "details", v.details);
    return o;
}

Read<Survey> Codec<Survey>::read(const Json& j) {
    auto f = RecordReader::open(
        j, "Survey", {"id", "object_id", "date", "title", "created", "flights", "photos", "settings", "details"});
    if (!f) return std::unexpected(f.error());
    Survey out;
    GAS_TRY(f->required("id", out.id));
    GAS_TRY(f->required("object_id", out.object_id));
    GAS_TRY(f->required("date", out.date));
    GAS_TRY(f->optional("title", out.title));
    GAS_TRY(f->required("created", out.created));
    GAS_TRY(f->optional("flights", out.flights));
    GAS_TRY(f->optional("photos", out.photos));
    GAS_TRY(f->optional("settings", out.settings));
    GAS_TRY(f->optional("details", out.details));
    return out;
}

Json Codec<SurveyBrief>::write(const SurveyBrief& v) {
    Json o = Json::object();
    put(o, "id", v.id);
    put(o, "date", v.date);
    put(o, "title", v.title);
    put(o, "flights", v.flights);
    put(o, "photos", v.photos);
    return o;
}

Json Codec<ObjectEntry>::write(const ObjectEntry& v) {
    Json o = Json::object();
    put(o, "object", v.object);
    put(o, "surveys", v.surveys);
    return o;
}

}  // namespace gas_core::json
