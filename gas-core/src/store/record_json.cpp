// A quick reader for the store's record files.
//
// Listing a store reads every site and survey record, and the general JSON parser spends
// most of that time in its lexer. This reader handles plain, well-formed JSON directly into
// the same `json::Json` value; whenever anything is unusual (a syntax error, a repeated key,
// a number out of range, deep nesting, a large object, invalid UTF-8) it gives up and the
// general parser reads the text instead, so results and error messages are exactly those of
// `json::parse`.

#include <gas_core/store/record_files.hpp>
#include <gas_core/store/store.hpp>
#include <gas_core/base/json_fast.hpp>
#include <gas_core/base/text.hpp>

#include <optional>

namespace gas_core::store {

namespace {

// A whole JSON value into a `json::Json`, or false to leave the text to the general parser.
class QuickReader {
public:
    explicit QuickReader(json::fast::Cursor& in) : in_(in) {}

    bool document(json::Json& out) {
        in_.skip_space();
        if (!value(out, 0)) return false;
        in_.skip_space();
        return in_.at_end();
    }

    static constexpr int kMaxDepth = 128;
    static constexpr std::size_t kMaxKeys = 64;  // duplicate tests are linear in the keys

    bool value(json::Json& out, int depth) {
        if (in_.at_end()) return false;
        switch (*in_.position()) {
            case '{': return object(out, depth + 1);
            case '[': return array(out, depth + 1);
            case '"': {
                std::string s;
                if (!in_.string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't': out = true; return in_.literal("true");
            case 'f': out = false; return in_.literal("false");
            case 'n': out = nullptr; return in_.literal("null");
            default: return in_.number(out);
        }
    }

private:
    bool object(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        in_.take('{');
        out = json::Json::object();
        // Keys are held in a vector whose entries cannot be moved (their keys are const),
        // so growing it copies every key: make room for a whole record at once.
        out.get_ref<json::Json::object_t&>().reserve(16);
        in_.skip_space();
        if (in_.take('}')) return true;
        while (true) {
            in_.skip_space();
            if (!in_.next_is('"')) return false;
            std::string key;
            if (!in_.string(key)) return false;
            in_.skip_space();
            if (!in_.take(':')) return false;
            in_.skip_space();
            json::Json item;
            if (!value(item, depth)) return false;
            if (out.size() >= kMaxKeys) return false;
            if (!out.get_ref<json::Json::object_t&>().emplace(key, std::move(item)).second) return false;
            in_.skip_space();
            if (in_.take(',')) continue;
            return in_.take('}');
        }
    }

    bool array(json::Json& out, int depth) {
        if (depth > kMaxDepth) return false;
        in_.take('[');
        out = json::Json::array();
        in_.skip_space();
        if (in_.take(']')) return true;
        while (true) {
            in_.skip_space();
            json::Json item;
            if (!value(item, depth)) return false;
            out.push_back(std::move(item));
            in_.skip_space();
            if (in_.take(',')) continue;
            return in_.take(']');
        }
    }

    json::fast::Cursor& in_;
};

// Typed readers for the two records a store listing reads by the thousand. They take only
// the exact form the store writes (an object of known keys, each once, with values of the
// right kind) and answer none for anything else, which then goes the general way: text to
// JSON value to record codec. A none is never an error by itself.
class TypedReader {
public:
    explicit TypedReader(std::string_view text) : in_(text) {}

    // Reads `{ "key": value, ... }`: `field(key)` reads the value and answers false to give
    // up (also for a key it does not know). Keys are told apart by `field`'s own bit mask.
    template <class Field>
    bool object(Field&& field) {
        in_.skip_space();
        if (!in_.take('{')) return false;
        in_.skip_space();
        if (in_.take('}')) return true;
        while (true) {
            in_.skip_space();
            if (!in_.next_is('"')) return false;
            std::string key;
            if (!in_.string(key)) return false;
            in_.skip_space();
            if (!in_.take(':')) return false;
            in_.skip_space();
            if (!field(key)) return false;
            in_.skip_space();
            if (in_.take(',')) continue;
            return in_.take('}');
        }
    }

    template <class Item>
    bool array(Item&& item) {
        in_.skip_space();
        if (!in_.take('[')) return false;
        in_.skip_space();
        if (in_.take(']')) return true;
        while (true) {
            in_.skip_space();
            if (!item()) return false;
            in_.skip_space();
            if (in_.take(',')) continue;
            return in_.take(']');
        }
    }

    bool text(std::string& out) {
        if (!in_.next_is('"')) return false;
        out.clear();
        return in_.string(out);
    }

    bool date(Date& out) {
        std::string t;
        if (!text(t)) return false;
        auto d = parse_date(t);
        if (!d) return false;
        out = *d;
        return true;
    }

    bool instant(Instant& out) {
        std::string t;
        if (!text(t)) return false;
        auto i = parse_rfc3339(t);
        if (!i) return false;
        out = *i;
        return true;
    }

    // Any other record: through a JSON value and its codec.
    template <class T>
    bool record(T& out) {
        json::Json value;
        if (!QuickReader(in_).value(value, 1)) return false;
        auto read = json::Codec<T>::read(value);
        if (!read) return false;
        out = std::move(*read);
        return true;
    }

    // A single JSON value read by the codec of T (numbers, null, booleans: no allocation).
    template <class T>
    bool scalar(T& out) {
        json::Json value;
        if (!QuickReader(in_).value(value, 1) || value.is_structured()) return false;
        auto read = json::Codec<T>::read(value);
        if (!read) return false;
        out = std::move(*read);
        return true;
    }

    bool end() {
        in_.skip_space();
        return in_.at_end();
    }

    const char* position() const { return in_.position(); }
    void rewind(const char* to) { in_.rewind(to); }

private:
    json::fast::Cursor in_;
};

// Marks key `bit` as seen; false when it was seen already.
bool first_time(unsigned& seen, unsigned bit) {
    if (seen & (1u << bit)) return false;
    seen |= 1u << bit;
    return true;
}

bool read_details(TypedReader& r, SurveyDetails& out) {
    unsigned seen = 0;
    return r.object([&](const std::string& key) {
        std::string* field = nullptr;
        unsigned bit = 0;
        if (key == "customer") field = &out.customer, bit = 0;
        else if (key == "basis") field = &out.basis, bit = 1;
        else if (key == "carrier") field = &out.carrier, bit = 2;
        else if (key == "device_serial") field = &out.device_serial, bit = 3;
        else if (key == "conditions") field = &out.conditions, bit = 4;
        else if (key == "team") field = &out.team, bit = 5;
        else if (key == "conclusion") field = &out.conclusion, bit = 6;
        else return false;
        return first_time(seen, bit) && r.text(*field);
    });
}

bool read_quality(TypedReader& r, settings::QualitySettings& out) {
    unsigned seen = 0;
    return r.object([&](const std::string& key) {
        if (key == "min_signal") return first_time(seen, 0) && r.scalar(out.min_signal);
        if (key == "min_satellites") return first_time(seen, 1) && r.scalar(out.min_satellites);
        if (key == "max_range") return first_time(seen, 2) && r.scalar(out.max_range);
        if (key == "min_height") return first_time(seen, 3) && r.scalar(out.min_height);
        return false;
    });
}

bool read_levels(TypedReader& r, settings::Levels& out) {
    unsigned seen = 0;
    return r.object([&](const std::string& key) {
        if (key == "elevated") return first_time(seen, 0) && r.scalar(out.elevated);
        if (key == "high") return first_time(seen, 1) && r.scalar(out.high);
        return false;
    });
}

bool read_hotspots(TypedReader& r, settings::HotspotSettings& out) {
    unsigned seen = 0;
    return r.object([&](const std::string& key) {
        if (key == "join_distance_m") return first_time(seen, 0) && r.scalar(out.join_distance_m);
        if (key == "min_points") return first_time(seen, 1) && r.scalar(out.min_points);
        if (key == "spike_ratio") return first_time(seen, 2) && r.scalar(out.spike_ratio);
        if (key == "slant_offset_m") return first_time(seen, 3) && r.scalar(out.slant_offset_m);
        return false;
    });
}

bool read_settings(TypedReader& r, settings::AnalysisSettings& out) {
    unsigned seen = 0;
    return r.object([&](const std::string& key) {
        if (key == "quality") return first_time(seen, 0) && read_quality(r, out.quality);
        if (key == "levels") return first_time(seen, 1) && read_levels(r, out.levels);
        if (key == "hotspots") return first_time(seen, 2) && read_hotspots(r, out.hotspots);
        return false;
    });
}

// Only a BLV format, written as the store writes it, is read here; a column mapping (or any
// other form) is left to the record codec by giving up.
bool read_blv_format(TypedReader& r, devices::Format& out) {
    unsigned seen = 0;
    std::string kind;
    const bool ok = r.object([&](const std::string& key) {
        if (key == "kind") return first_time(seen, 0) && r.text(kind);
        return false;
    });
    if (!ok || kind != "blv") return false;
    out = devices::Format::blv();
    return true;
}

bool read_profile(TypedReader& r, devices::DeviceProfile& out) {
    unsigned seen = 0;
    const bool ok = r.object([&](const std::string& key) {
        if (key == "id") return first_time(seen, 0) && r.text(out.id);
        if (key == "name") return first_time(seen, 1) && r.text(out.name);
        if (key == "format") return first_time(seen, 2) && read_blv_format(r, out.format);
        if (key == "utc_offset_minutes") return first_time(seen, 3) && r.scalar(out.utc_offset_minutes);
        return false;
    });
    return ok && seen == 0b1111;
}

bool read_flight_file(TypedReader& r, FlightFile& out) {
    unsigned seen = 0;
    const bool ok = r.object([&](const std::string& key) {
        if (key == "stored") return first_time(seen, 0) && r.text(out.stored);
        if (key == "original") return first_time(seen, 1) && r.text(out.original);
        if (key == "profile") {
            if (!first_time(seen, 2)) return false;
            // A column-mapped profile (or any other form) goes through its codec.
            const char* start = r.position();
            if (read_profile(r, out.profile)) return true;
            r.rewind(start);
            out.profile = devices::DeviceProfile{};
            return r.record(out.profile);
        }
        return false;
    });
    return ok && (seen & 0b101) == 0b101;
}

}  // namespace

template <>
std::optional<Survey> quick_record<Survey>(std::string_view text) {
    TypedReader r(text);
    Survey out;
    unsigned seen = 0;
    const bool ok = r.object([&](const std::string& key) {
        if (key == "id") return first_time(seen, 0) && r.text(out.id);
        if (key == "object_id") return first_time(seen, 1) && r.text(out.object_id);
        if (key == "date") return first_time(seen, 2) && r.date(out.date);
        if (key == "title") return first_time(seen, 3) && r.text(out.title);
        if (key == "created") return first_time(seen, 4) && r.instant(out.created);
        if (key == "flights") {
            return first_time(seen, 5) && r.array([&] {
                       FlightFile file;
                       if (!read_flight_file(r, file)) return false;
                       out.flights.push_back(std::move(file));
                       return true;
                   });
        }
        if (key == "photos") {
            return first_time(seen, 6) && r.array([&] {
                       std::string name;
                       if (!r.text(name)) return false;
                       out.photos.push_back(std::move(name));
                       return true;
                   });
        }
        if (key == "settings") return first_time(seen, 7) && read_settings(r, out.settings);
        if (key == "details") return first_time(seen, 8) && read_details(r, out.details);
        return false;
    });
    constexpr unsigned required = 0b10111;  // id, object_id, date, created
    if (!ok || !r.end() || (seen & required) != required) return std::nullopt;
    return out;
}

template <>
std::optional<tracks::Track> quick_record<tracks::Track>(std::string_view text) {
    return tracks::read_quick(text);
}

template <>
std::optional<SiteObject> quick_record<SiteObject>(std::string_view text) {
    TypedReader r(text);
    SiteObject out;
    unsigned seen = 0;
    const bool ok = r.object([&](const std::string& key) {
        if (key == "id") return first_time(seen, 0) && r.text(out.id);
        if (key == "name") return first_time(seen, 1) && r.text(out.name);
        if (key == "location") return first_time(seen, 2) && r.text(out.location);
        if (key == "owner") return first_time(seen, 3) && r.text(out.owner);
        if (key == "notes") return first_time(seen, 4) && r.text(out.notes);
        if (key == "created") return first_time(seen, 5) && r.instant(out.created);
        return false;
    });
    constexpr unsigned required = 0b100011;  // id, name, created
    if (!ok || !r.end() || (seen & required) != required) return std::nullopt;
    return out;
}

json::Read<json::Json> parse_record_json(std::string_view text, bool known_valid_utf8) {
    // The quick reader takes the bytes of strings as they are: invalid UTF-8 is left to the
    // general parser, which refuses it with its own message.
    json::Json out;
    json::fast::Cursor in(text);
    if (!text.starts_with("\xEF\xBB\xBF") && (known_valid_utf8 || text::is_valid_utf8(text)) &&
        QuickReader(in).document(out)) {
        return out;
    }
    return json::parse(text);
}

}  // namespace gas_core::store
