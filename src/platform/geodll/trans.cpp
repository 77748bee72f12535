/*
 * Converts one Gauss-Krueger coordinate pair between meridian strips through PROJ. trans reads the
 * source strip from the easting, takes the target from its argument or the home strip, and asks
 * the shared cache for the PROJ object of that pair. A call that cannot convert leaves the pair as
 * it came. The home strip is atomic, and one mutex covers the cached objects and their use, so
 * conversions from several threads run one after another.
 */
#include "platform/geodll/trans.h"

#include <proj.h>

#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace kv {

namespace {

std::atomic<int> g_home_strip{3};

// The CRS of a strip, easting first.
std::string strip_crs(int strip) {
    switch (strip) {
    case 1: return "EPSG:5680";
    case 2: return "EPSG:5676";
    case 3: return "EPSG:5677";
    case 4: return "EPSG:5678";
    case 5: return "EPSG:5679";
    default:
        // Strip 6 comes here, as trans admits 1 to 6: central meridian 18 degrees, false easting
        // 6500000, so the easting's millions name the strip again.
        return "+proj=tmerc +lat_0=0 +lon_0=" + std::to_string(3 * strip) + " +k=1 +x_0=" +
               std::to_string(strip * 1000000 + 500000) + " +y_0=0 +ellps=bessel +units=m +no_defs +type=crs";
    }
}

// One PROJ object per strip pair, made on first use: the distribution map
// converts every find record.
class Cache {
public:
    ~Cache() {
        // The objects belong to the context and go before it; null entries are failed creations.
        for (auto& [key, p] : ops_)
            if (p) proj_destroy(p);
        if (ctx_) proj_context_destroy(ctx_);
    }

    // False when PROJ cannot convert.
    bool convert(int from, int to, double& e, double& n) {
        // Held through proj_trans as well: a PJ object must not be used by two threads at once.
        std::lock_guard lock(mutex_);
        PJ* op = operation(from, to);
        if (!op) return false;
        const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(e, n, 0, 0));
        // PROJ marks a failed point with infinite coordinates. The error state is reset so that it
        // does not stay on the cached object.
        if (!std::isfinite(out.xy.x) || !std::isfinite(out.xy.y)) {
            proj_errno_reset(op);
            return false;
        }
        e = out.xy.x;
        n = out.xy.y;
        return true;
    }

private:
    PJ* operation(int from, int to) {
        const auto key = std::make_pair(from, to);
        if (auto it = ops_.find(key); it != ops_.end()) return it->second;
        if (!ctx_) {
            ctx_ = proj_context_create();
            // Nothing is stored for the pair here, so the next call tries again.
            if (!ctx_) return nullptr;
            proj_log_level(ctx_, PJ_LOG_NONE);
        }
        PJ* op = proj_create_crs_to_crs(ctx_, strip_crs(from).c_str(), strip_crs(to).c_str(), nullptr);
        ops_[key] = op;  // a failure is remembered too
        return op;
    }

    std::mutex mutex_;
    PJ_CONTEXT* ctx_ = nullptr;
    std::map<std::pair<int, int>, PJ*> ops_;
};

Cache& cache() {
    static Cache c;
    return c;
}

} // namespace

void set_home_strip(int strip) {
    if (strip >= 1 && strip <= 6) g_home_strip = strip;
}

int home_strip() { return g_home_strip; }

void trans(double easting, double northing, std::uint16_t src1, std::uint16_t src2, std::uint16_t src3,
           double* easting_out, double* northing_out, std::uint16_t dst1, std::uint16_t dst2,
           std::uint16_t dst3, std::uint16_t target_strip) {
    double e = easting;
    double n = northing;
    const bool codes = src1 == 2 && src2 == 0 && src3 == 0 && dst1 == 2 && dst2 == 0 && dst3 == 0;
    if (codes && std::isfinite(e) && std::isfinite(n)) {
        // An easting of 3456789 gives 3.
        const int from = static_cast<int>(std::floor(e / 1000000.0));
        const int to = target_strip == 0 ? home_strip() : target_strip;
        if (from >= 1 && from <= 6 && to >= 1 && to <= 6 && from != to) {
            double ce = e, cn = n;
            if (cache().convert(from, to, ce, cn)) {
                e = ce;
                n = cn;
            }
        }
    }
    if (easting_out) *easting_out = e;
    if (northing_out) *northing_out = n;
}

} // namespace kv
