#pragma once
// The records of the survey store: sites, surveys, their report texts and imported logs, and
// the list view of the sites (their JSON forms are in `codecs.hpp`).

#include <gas_core/devices/devices.hpp>
#include <gas_core/store/settings.hpp>
#include <gas_core/base/time.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace gas_core::store {

// A surveyed site (a pipeline, a facility, a landfill).
struct SiteObject {
    std::string id;  // "o..." id, also the name of the site's folder
    std::string name;
    std::string location;
    std::string owner;
    std::string notes;
    Instant created;
    bool operator==(const SiteObject&) const = default;
};

// Free texts of a survey printed on its report.
struct SurveyDetails {
    std::string customer;
    std::string basis;
    std::string carrier;
    std::string device_serial;
    std::string conditions;
    std::string team;
    std::string conclusion;
    bool operator==(const SurveyDetails&) const = default;
};

// One device log imported into a survey.
struct FlightFile {
    std::string stored;              // file name of the copy in the survey's "raw" folder; the flight's identity
    std::string original;            // where it was imported from, as display text
    devices::DeviceProfile profile;  // the profile it was read with; every later read uses it
    bool operator==(const FlightFile&) const = default;
};

struct Survey {
    std::string id;         // "s..." id, also the name of the survey's folder
    std::string object_id;  // the site it belongs to
    Date date;
    std::string title;
    Instant created;
    std::vector<FlightFile> flights;  // by earliest reading, unreadable logs first
    std::vector<std::string> photos;  // file names in the survey's "photos" folder
    settings::AnalysisSettings settings;
    SurveyDetails details;
    bool operator==(const Survey&) const = default;
};

// The list view of one survey; written only.
struct SurveyBrief {
    std::string id;
    Date date;
    std::string title;
    std::uint64_t flights = 0;
    std::uint64_t photos = 0;
    bool operator==(const SurveyBrief&) const = default;
};

// One site of the site list, with its surveys newest first; written only.
struct ObjectEntry {
    SiteObject object;
    std::vector<SurveyBrief> surveys;
    bool operator==(const ObjectEntry&) const = default;
};

}  // namespace gas_core::store

namespace gas_core {
using store::FlightFile;
using store::ObjectEntry;
using store::SiteObject;
using store::Survey;
using store::SurveyBrief;
using store::SurveyDetails;
}  // namespace gas_core
