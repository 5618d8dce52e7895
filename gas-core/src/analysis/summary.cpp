/*
 * Folds one flight's measurements into a FlightSummary in a single pass. The quality class decides
 * which counter a record raises and whether it may set the peak, while heights, times, scanning
 * flags and the track are taken from records of any class. An empty flight leaves the fields at
 * their initial values.
 */
#include <gas_core/analysis/summary.hpp>

#include <gas_core/analysis/quality.hpp>

#include "analysis/numeric.hpp"

namespace gas_core::summary {

FlightSummary summarize(const devices::Flight& flight, const settings::QualitySettings& quality) {
    FlightSummary s;
    s.file_name = flight.file_name;
    s.device = flight.device;
    std::uint64_t scanning_on = 0, scanning_known = 0;
    const Measurement* previous = nullptr;
    double previous_cos = 0.0;
    for (const Measurement& m : flight.measurements) {
        ++s.records;
        switch (quality::classify(m, quality)) {
            case quality::QualityClass::Ok: {
                ++s.valid;
                const double c = m.ppm_m();
                // An unset maximum lets the first Ok reading in, even one that is zero or
                // negative.
                if (!s.max_ppm_m || c > *s.max_ppm_m) s.max_ppm_m = c;
                break;
            }
            case quality::QualityClass::WeakSignal: ++s.weak_signal; break;
            case quality::QualityClass::NoReflection: ++s.no_reflection; break;
            case quality::QualityClass::TooFar: ++s.too_far; break;
            case quality::QualityClass::PoorFix: ++s.poor_fix; break;
            case quality::QualityClass::OnGround: ++s.on_ground; break;
        }
        if (m.height && (!s.max_height || *m.height > *s.max_height)) s.max_height = m.height;
        if (m.scanning) {
            // Records without the flag stay out of the share: three on, one off and six unknown
            // give 3 / 4 = 0.75.
            ++scanning_known;
            if (*m.scanning) ++scanning_on;
        }
        if (!s.started || m.time < *s.started) s.started = m.time;
        if (!s.ended || m.time > *s.ended) s.ended = m.time;
        const double cos_lat = numeric::latitude_cosine(m.lat);
        if (previous)
            s.track_m += numeric::haversine_m(previous->lat, previous->lon, previous_cos, m.lat, m.lon, cos_lat);
        previous = &m;
        // Carried to the next step, so each latitude's cosine is computed once.
        previous_cos = cos_lat;
    }
    if (scanning_known > 0) {
        s.scanning_share = static_cast<double>(scanning_on) / static_cast<double>(scanning_known);
    }
    return s;
}

}  // namespace gas_core::summary
